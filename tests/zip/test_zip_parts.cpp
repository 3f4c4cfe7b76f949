// The archive's smaller pieces: name encodings, streams, stream adapters, extra fields, entries.
#include "zip/macmeta.h"
#include "zip/ziparchive.h"
#include "zip/ziparchivedata.h"
#include "zip/zipbinaryfile.h"
#include "zip/zipentry.h"
#include "zip/zipextrafield.h"
#include "zip/zipnames.h"
#include "zip/zipstreamadapters.h"
#include "zip/zipstreams.h"
#include "ziptesthelpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <zlib.h>

using namespace ziptest;

// Our upper-half tables against Python's codecs, all 128 bytes of each.
TEST(ZipNames, TablesMatchPythonCodecs)
{
    // Each case pairs one of the library's single-byte encodings with the Python codec whose
    // decoding of bytes 128 to 255 it must reproduce.
    const struct { ZipTextEncoding enc; const char *codec; } cases[] = {
        {ZipTextEncoding::WindowsLatin1, "cp1252"},
        {ZipTextEncoding::DOSLatinUS, "cp437"},
        {ZipTextEncoding::MacRoman, "mac_roman"},
    };
    for (const auto &c : cases) {
        // The script decodes each upper-half byte alone and prints its code point. Where the codec
        // has no character for a byte, it prints the byte's own value, so upperHalf must also
        // return the byte unchanged for those gaps.
        const ToolResult py = runTool("python3", {"-c",
            "import sys\n"
            "out=[]\n"
            "for b in range(128,256):\n"
            "    try: out.append(ord(bytes([b]).decode(sys.argv[1])))\n"
            "    except UnicodeDecodeError: out.append(b)\n"
            "print(' '.join(map(str,out)))", c.codec});
        // A good run prints 128 space-separated decimal code points. A failed or absent python3
        // gives a different count, which stops this codec's case and shows the raw output.
        const QStringList codes = py.output.trimmed().split(' ');
        ASSERT_EQ(codes.size(), 128) << py.output.toStdString();
        // Index i corresponds to byte 0x80 + i, so codes[0] is byte 128 and codes[127] is byte
        // 255.
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(int(zipnames::upperHalf(c.enc, quint8(0x80 + i))), codes[i].toInt()) << c.codec << " byte " << 0x80 + i;
    }
}

TEST(ZipNames, EncodeAndDecode)
{
    // Every character of this text exists in all four encodings, so each case must round-trip
    // exactly in both directions.
    const QString text = QString::fromUtf8("Zürich ÿ é ±");
    struct Case { ZipTextEncoding enc; QByteArray bytes; };
    // The expected strings give the upper-half byte each encoding uses for ü, ÿ, é and ±. The
    // ASCII letters and spaces stay as they are.
    const Case cases[] = {
        {ZipTextEncoding::UTF8, text.toUtf8()},
        {ZipTextEncoding::WindowsLatin1, QByteArray("Z\xFCrich \xFF \xE9 \xB1")},
        {ZipTextEncoding::MacRoman, QByteArray("Z\x9Frich \xD8 \x8E \xB1")},
        {ZipTextEncoding::DOSLatinUS, QByteArray("Z\x81rich \x98 \x82 \xF1")},
    };
    for (const Case &c : cases) {
        // Encode and decode are checked against the same pair, so a table change that breaks only
        // one direction still fails here.
        EXPECT_EQ(zipnames::encode(text, c.enc), c.bytes);
        EXPECT_EQ(zipnames::decode(c.bytes, c.enc), text);
    }
    // Code page 437 has box drawing that 1252 lacks; DOS names pass through 1252, so it is lost.
    EXPECT_EQ(zipnames::encode(QString::fromUtf8("a─b"), ZipTextEncoding::DOSLatinUS), QByteArray("a?b"));
    // A character with no byte in the target encoding becomes a single question mark, not an error
    // and not an empty result.
    EXPECT_EQ(zipnames::encode(QString::fromUtf8("☃"), ZipTextEncoding::WindowsLatin1), QByteArray("?"));
}

TEST(ZipNames, CleanName)
{
    // cleanName turns both slash and backslash into a dash, so the result can serve as a single
    // path element. The colon is left alone.
    EXPECT_EQ(zipnames::cleanName("a/b\\c"), "a-b-c");
    EXPECT_EQ(zipnames::cleanName("a:b"), "a:b");
    EXPECT_EQ(zipnames::cleanName(""), "");
    // lastInStr returns the one-based position of the last match, and 0 when there is none. In
    // "a/b/c" the last slash is at zero-based 3, so the result is 4.
    EXPECT_EQ(ZipArchiveData::lastInStr("a/b/c", "/"), 4);
    EXPECT_EQ(ZipArchiveData::lastInStr("abc", "/"), 0);
    // Matches may overlap. In "aaa" the last "aa" starts at zero-based 1, giving 2 rather than the
    // non-overlapping match at 1.
    EXPECT_EQ(ZipArchiveData::lastInStr("aaa", "aa"), 2);
}

TEST(ZipEntryRecord, PathElements)
{
    // Each case gives the stored name, the elements GetPath yields, whether the entry is a folder,
    // and whether z_hasDittoName is set.
    struct Case { const char *stored; QStringList elements; bool folder; bool ditto; };
    // The cases show the rules. A leading or inner "." element is dropped, but a final one is
    // kept. ".." and empty elements are kept. A colon inside an element becomes a dash. A trailing
    // slash makes a folder. Only the exact-case "__MACOSX" folder or a "._" name prefix sets
    // z_hasDittoName.
    const Case cases[] = {
        {"camera.png", {"camera.png"}, false, false},
        {"images/", {"images"}, true, false},
        {"a/b/", {"a", "b"}, true, false},
        {"a//b", {"a", "", "b"}, false, false},
        {"./a", {"a"}, false, false},
        {"a/./b", {"a", "b"}, false, false},
        {"a/.", {"a", "."}, false, false},
        {"../a", {"..", "a"}, false, false},
        {"a:b", {"a-b"}, false, false},
        {"/", {""}, true, false},
        {"__MACOSX/x", {"__MACOSX", "x"}, false, true},
        {"dir/._x", {"dir", "._x"}, false, true},
        {"__macosx/x", {"__macosx", "x"}, false, false},
    };
    // All entries share one fresh archive data object. Each is built with an empty header and no
    // extra fields, so only its stored name varies.
    auto d = std::make_shared<ZipArchiveData>();
    for (const Case &c : cases) {
        ZipEntry e(d, {}, c.stored, nullptr, {});
        QStringList elements;
        e.GetPath(elements);
        EXPECT_EQ(elements, c.elements) << c.stored;
        EXPECT_EQ(e.IsDirectory(), c.folder) << c.stored;
        EXPECT_EQ(e.z_hasDittoName, c.ditto) << c.stored;
        // RawPath gives back the stored name exactly, even where GetPath cleaned or dropped
        // elements.
        EXPECT_EQ(e.RawPath(), QString::fromUtf8(c.stored));
    }
}

TEST(ZipEntryRecord, HeaderFields)
{
    auto d = std::make_shared<ZipArchiveData>();
    // The 46 zero bytes take the fixed central directory header layout. Offset 4 is the version
    // made by, 5 the host, 8 the flags, 10 the method, 12 and 14 the DOS time and date, 20 the
    // compressed size and 36 the internal attributes.
    QByteArray h(46, '\0');
    // Offset 4 holds 20, a version byte that SetOSMadeBy must leave as it is when it writes the
    // host byte beside it.
    h[4] = 20;
    ZipEntry e(d, h, "f", nullptr, {});
    // An all-zero DOS date has no valid month or day, so Time is invalid until the date byte is
    // set.
    EXPECT_FALSE(e.Time().isValid());
    e.z_Header()[14] = 0x21; // 1 January 1980
    EXPECT_EQ(e.Time(), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    // As a DOS time, 0xBF7D holds hours 23 in bits 11 to 15, minutes 59 in bits 5 to 10, and 29
    // two-second units, which gives 23:59:58.
    e.z_Header()[12] = char(0x7D);
    e.z_Header()[13] = char(0xBF);
    EXPECT_EQ(e.Time(), QDateTime(QDate(1980, 1, 1), QTime(23, 59, 58)));
    // Setting only the top byte of the four-byte little-endian size gives 0x80000000.
    // CompressedSize must read it as 2147483648, not as a negative number.
    e.z_Header()[23] = char(0x80);
    EXPECT_EQ(e.CompressedSize(), 2147483648); // unsigned, as every reader takes it
    // SetTextFileFlag touches only bit 0 of the internal attributes: 3 becomes 2, then 3 again,
    // and bit 1 is kept throughout.
    e.z_Header()[36] = 3;
    e.SetTextFileFlag(false);
    EXPECT_EQ(int(e.z_Header()[36]), 2);
    e.SetTextFileFlag(true);
    EXPECT_EQ(int(e.z_Header()[36]), 3);
    e.SetOSMadeBy(3);
    EXPECT_EQ(int(e.z_Header()[5]), 3);
    EXPECT_EQ(int(e.z_Header()[4]), 20);
    // With method 0, no flags and a file name, the entry can be extracted. Method 12 at offset 10
    // prevents it, and so does flag bit 0 at offset 8.
    EXPECT_TRUE(e.CanExtract());
    e.z_Header()[10] = 12;
    EXPECT_FALSE(e.CanExtract());
    e.z_Header()[10] = 0;
    e.z_Header()[8] = 1;
    EXPECT_FALSE(e.CanExtract());
    // A name ending in a slash makes a folder, and CanExtract refuses a folder whatever its header
    // holds.
    ZipEntry folder(d, {}, "dir/", nullptr, {});
    EXPECT_FALSE(folder.CanExtract());
    // With no central extra data given, the entry still returns an extra field object, which is
    // locked and empty.
    EXPECT_TRUE(e.ExtraFieldInCentralDir()->IsLocked());
    EXPECT_TRUE(e.ExtraFieldInCentralDir()->AsData().isEmpty());
    // Clearing dirty first shows that SetComment alone marks the shared archive data as changed.
    d->dirty = false;
    e.SetComment("c");
    EXPECT_TRUE(d->dirty);
    // The local extra field has to be read from the archive file. With none open, the call yields
    // nothing and leaves "Archive is closed" as the entry's error.
    EXPECT_FALSE(e.ExtraField());
    EXPECT_EQ(e.ErrorMessage(), "Archive is closed");
}

TEST(ZipExtraFields, ParseAndBuild)
{
    // A ZipArchive that was never opened can still build extra field records.
    ZipArchive zip;
    auto shortRec = zip.MakeZipExtraField(QByteArray("TEXT"), QByteArray("ttxt"), QString());
    // The record is sixteen bytes: a four-byte head (tag, then size 12 little-endian), the four
    // signature letters, and eight bytes of type and creator. Without a name this is the short
    // form.
    EXPECT_EQ(shortRec->AsData(), QByteArray("\x05\x27\x0C\x00ZPITTEXTttxt", 16));
    // A name selects the long form, which has a different tag. Its length is 4 head + 4 signature
    // + 1 length byte + 5 name bytes + 8 type and creator = 22, and the size field holds 22 - 4 =
    // 18.
    auto longRec = zip.MakeZipExtraField(QByteArray("TEXT"), QByteArray("ttxt"), "hello");
    const QByteArray l = longRec->AsData();
    ASSERT_EQ(l.size(), 22);
    EXPECT_EQ(l.left(4), QByteArray("\x05\x26\x12\x00", 4));
    // Byte 8 comes right after the head and the signature. It holds the name's length, 5 for
    // "hello".
    EXPECT_EQ(int(l[8]), 5);
    QByteArray type, creator;
    QString name;
    ASSERT_TRUE(longRec->GetTypeCreatorName(type, creator, name));
    EXPECT_EQ(type, "TEXT");
    EXPECT_EQ(creator, "ttxt");
    EXPECT_EQ(name, "hello");
    // The short record parses too and clears name, which still held "hello" from the previous
    // call.
    ASSERT_TRUE(shortRec->GetTypeCreatorName(type, creator, name));
    EXPECT_TRUE(name.isEmpty());

    // A twelve-byte Unix record with size 8 holds access time 1, then modification time 2, each
    // four bytes little-endian, in the order GetUnixTimes reads them below.
    const QByteArray ux("\x55\x58\x08\x00\x01\x00\x00\x00\x02\x00\x00\x00", 12);
    struct Case { const char *what; QByteArray block; bool zipIt; bool uxOnly; };
    // A record head with no data is no ZipIt record. The Unix record counts as the short one only
    // at size 8, not at the 12 of its local form. A zero-size record is stepped over. A record
    // claiming 255 bytes in a 20-byte block ends the walk before the ZipIt record after it. A name
    // length of 255 inside a 13-byte record is refused.
    const Case cases[] = {
        {"empty", {}, false, false},
        {"bare record header", QByteArray("\x05\x27\x00\x00", 4), false, false},
        {"lone short UX", ux, false, true},
        {"UX in its local form", QByteArray("\x55\x58\x0C\x00", 4) + QByteArray(12, '\1'), false, false},
        {"ZipIt then UX", shortRec->AsData() + ux, true, false},
        {"size 0 before ZipIt", QByteArray("\x01\x00\x00\x00", 4) + shortRec->AsData(), true, false},
        {"ZipIt after a record running past the block", QByteArray("\x01\x00\xFF\x00", 4) + shortRec->AsData(), false, false},
        {"long name pointing past its record", QByteArray("\x05\x26\x0D\x00ZPIT\xFFTEXTttxt", 17), false, false},
    };
    // AsData must return each of these blocks unchanged, whether or not parsing found anything in
    // it.
    for (const Case &c : cases) {
        auto f = zip.MakeZipExtraField(c.block);
        EXPECT_EQ(f->AsData(), c.block) << c.what;
        EXPECT_EQ(f->GetTypeCreatorName(type, creator, name), c.zipIt) << c.what;
        EXPECT_EQ(f->IsUnixType1Only(), c.uxOnly) << c.what;
    }
    int acc = 0, mod = 0;
    ASSERT_TRUE(zip.MakeZipExtraField(ux)->GetUnixTimes(acc, mod));
    EXPECT_EQ(acc, 1);
    EXPECT_EQ(mod, 2);
    // Two ZipIt records: the second counts.
    auto two = zip.MakeZipExtraField(shortRec->AsData() + longRec->AsData());
    // With a short and a long record in one block, the walk continues past the first one, so the
    // later record's name is the one reported.
    ASSERT_TRUE(two->GetTypeCreatorName(type, creator, name));
    EXPECT_EQ(name, "hello");
}

TEST(ZipExtraFields, FinderInfoGivesTypeAndCreator)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath("doc.kml");
    writeFile(file, "k");
    QTemporaryDir folder;
    ZipArchive zip;
    // A folder gets no record at all, so the result is nullptr.
    EXPECT_EQ(zip.MakeZipExtraField(folder.path(), QString()), nullptr);
    // A plain file with no type or creator still yields a record. After its eight bytes of head
    // and signature come eight zero bytes.
    EXPECT_EQ(zip.MakeZipExtraField(file, QString())->AsData().mid(8), QByteArray(8, '\0'));
    // If setTypeAndCreator fails, as it does on a file system without user extended attributes,
    // the test is skipped rather than failed.
    if (!macmeta::setTypeAndCreator(file, "TEXT", "GEar"))
        GTEST_SKIP() << "file system without user extended attributes";
    QByteArray type, creator;
    macmeta::typeAndCreator(file, &type, &creator);
    EXPECT_EQ(type, "TEXT");
    EXPECT_EQ(creator, "GEar");
    // A record built after setting them carries exactly the eight bytes that typeAndCreator read
    // back.
    EXPECT_EQ(zip.MakeZipExtraField(file, QString())->AsData().mid(8), QByteArray("TEXTGEar"));
}

TEST(ZipStreams, FileReaderAndWriter)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath("w.bin");
    // FileWriter takes the path at construction and opens nothing until Open is called.
    FileWriter w(file);
    ASSERT_TRUE(w.Open());
    EXPECT_TRUE(w.Open()); // second open changes nothing
    EXPECT_TRUE(w.Write(QByteArray(10, 'a')));
    // An empty write succeeds and adds nothing, so the file ends up with 10 + 0 + 5 = 15 bytes.
    EXPECT_TRUE(w.Write(QByteArray()));
    EXPECT_TRUE(w.Write(QByteArray(5, 'b')));
    EXPECT_TRUE(w.Flush());
    EXPECT_TRUE(w.Close());
    // A second Close after a successful one still reports success.
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(QFileInfo(file).size(), 15);
    int code = 1;
    QString msg = "x";
    // With no error, GetErrorDescription overwrites both outputs with code 0 and an empty message,
    // rather than leaving the caller's 1 and "x".
    w.GetErrorDescription(code, msg);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(msg.isEmpty());

    FileWriter again(file);
    ASSERT_TRUE(again.Open());
    // Open truncates an existing file at once, before any Write.
    EXPECT_EQ(QFileInfo(file).size(), 0); // emptied before the first write
    again.Write(QByteArray(200, 'c'));
    again.Close();

    FileReader r(file);
    // Before Open, the reader already reports end of file.
    EXPECT_TRUE(r.AtEOF());
    ASSERT_TRUE(r.Open());
    // Skip moves relative to the current position, backwards as well. Here 100 + 20 - 50 = 70, so
    // 130 of the 200 bytes remain for the read.
    EXPECT_TRUE(r.Skip(100));
    EXPECT_TRUE(r.Skip(20));
    EXPECT_TRUE(r.Skip(-50));
    EXPECT_EQ(r.Read(1000).size(), 130);
    // At end of file a read returns an empty array without recording an error.
    EXPECT_EQ(r.Read(1), QByteArray());
    EXPECT_TRUE(r.AtEOF());
    // Skipping past the end of a file opened for reading fails and records code -1 with the
    // generic read text. ClearError then resets the code to 0.
    EXPECT_FALSE(r.Skip(10)); // past the end of a read-only file
    r.GetErrorDescription(code, msg);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(msg, "open or read error");
    r.ClearError();
    r.GetErrorDescription(code, msg);
    EXPECT_EQ(code, 0);
    r.Close();
    // After Close the reader reports end of file again, as it did before Open.
    EXPECT_TRUE(r.AtEOF());

    FileReader missing(tmp.filePath("none"));
    // A nonexistent file fails at Open and leaves HadError set.
    EXPECT_FALSE(missing.Open());
    EXPECT_TRUE(missing.HadError());

    // The writer does not create the folders on its path, so Open fails and reports the write-side
    // text.
    FileWriter bad(tmp.filePath("no/such/dir/x"));
    EXPECT_FALSE(bad.Open());
    bad.GetErrorDescription(code, msg);
    EXPECT_EQ(msg, "open or write error");
}

TEST(ZipStreams, FileWriterNoticesAFullDisk)
{
    // The result of Write is not checked. Close must report the failure to store 100000 bytes on a
    // device that is always full.
    FileWriter w("/dev/full");
    // Systems without /dev/full skip this test rather than fail it.
    if (!w.Open())
        GTEST_SKIP() << "no /dev/full";
    w.Write(QByteArray(100000, 'x'));
    EXPECT_FALSE(w.Close());
}

TEST(ZipStreams, ResourceForkStreams)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath("f");
    writeFile(file, "data");
    // A Linux file without a fork reads as an empty one.
    RsrcForkReader r(file);
    // There are no fork bytes, so the reader is at end of file both before and after Open.
    EXPECT_TRUE(r.AtEOF());
    ASSERT_TRUE(r.Open());
    EXPECT_TRUE(r.AtEOF());
    EXPECT_EQ(r.Read(10), QByteArray());
    // Skipping zero bytes in an empty fork succeeds. Skipping one fails, but that failure is not
    // recorded as an error.
    EXPECT_TRUE(r.Skip(0));
    EXPECT_FALSE(r.Skip(1));
    EXPECT_FALSE(r.HadError());
    r.Close();
    // What the writer gathers is stored at Close and read back whole.
    RsrcForkWriter w(file);
    ASSERT_TRUE(w.Open());
    // The two writes are gathered in order. Together they make the ten bytes read back below.
    EXPECT_TRUE(w.Write("fork "));
    EXPECT_TRUE(w.Write("bytes"));
    int code = 1;
    QString msg;
    w.GetErrorDescription(code, msg);
    EXPECT_EQ(code, 0);
    // A second Close after the first also reports success.
    EXPECT_TRUE(w.Close());
    EXPECT_TRUE(w.Close());
    // The same reader object can be opened again after Close, and it now sees the ten stored
    // bytes.
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.Read(4), QByteArray("fork"));
    EXPECT_EQ(r.Read(100), QByteArray(" bytes"));
    EXPECT_TRUE(r.AtEOF());
    // A nonexistent file fails at Open for both the reader and the writer. The reader's text
    // carries a numeric code in parentheses.
    RsrcForkReader missing(tmp.filePath("none"));
    EXPECT_FALSE(missing.Open());
    missing.GetErrorDescription(code, msg);
    EXPECT_EQ(msg, "open or read error (-43)");
    RsrcForkWriter nowhere(tmp.filePath("none"));
    EXPECT_FALSE(nowhere.Open());
}

TEST(ZipStreams, Adapters)
{
    QTemporaryDir tmp;
    // ZipBinaryFile::create makes a new file, and all three writers below write into that one
    // file.
    auto file = ZipBinaryFile::create(tmp.filePath("a.bin"));
    ASSERT_TRUE(file);
    {
        // With 10 as the second argument, the first 10 bytes given are not written. After 8 bytes
        // nothing has reached the file. "ijkl" crosses 10, so 2 of its bytes do.
        ZipBinaryStreamWriter w(file.get(), 10);
        w.EnableCRCCalculation();
        w.Write("abcd");
        w.Write("efgh");
        EXPECT_EQ(w.BytesWritten(), 0);
        w.Write("ijkl");
        EXPECT_EQ(w.BytesWritten(), 2);
        // The CRC covers all 12 bytes given, including the 10 that were held back.
        EXPECT_EQ(w.CRC(), crc32(0, reinterpret_cast<const Bytef *>("abcdefghijkl"), 12)); // dropped bytes count too
        EXPECT_EQ(file->length(), 2);
    }
    {
        // A fresh writer with the same count holds back exactly the first 10 bytes, and the next 2
        // are written.
        ZipBinaryStreamWriter w(file.get(), 10);
        w.Write("0123456789");
        EXPECT_EQ(w.BytesWritten(), 0);
        w.Write("xy");
        EXPECT_EQ(w.BytesWritten(), 2);
    }
    {
        // With a count of 0, every byte given is written.
        ZipBinaryStreamWriter w(file.get(), 0);
        w.EnableCRCCalculation();
        w.Write("123456789");
        EXPECT_EQ(w.BytesWritten(), 9);
        EXPECT_EQ(w.CRC(), 0xCBF43926u); // the CRC-32 check value
    }
    // Overwriting the first three bytes gives the reader known contents. Seeking back to 0 sets
    // where the reader starts.
    file->seek(0);
    file->write("cde");
    file->seek(0);
    // The reader yields the prefix "ab", then 3 bytes from the file, then the suffix "fg", 7 bytes
    // in all. Reads may straddle these parts, as "bcd" and "efg" do.
    ZipBinaryStreamReader r(file.get(), 3, "ab", "fg");
    EXPECT_EQ(r.Read(1), "a");
    EXPECT_EQ(r.Read(3), "bcd");
    // A zero-length read returns an empty array and sets no error.
    EXPECT_EQ(r.Read(0), "");
    EXPECT_EQ(r.ErrorValue(), 0);
    // Asking for 10 bytes when 3 remain returns the 3. The next read past the end returns an empty
    // array and sets the error value to -39.
    EXPECT_EQ(r.Read(10), "efg");
    EXPECT_EQ(r.Read(1), "");
    EXPECT_EQ(r.ErrorValue(), -39);
    EXPECT_EQ(r.Remaining(), 0);
}
