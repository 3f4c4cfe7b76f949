// Mac metadata on Linux: MacBinary III headers made and recognised, resource forks and Finder
// information carried through an archive in MacBinary and in AppleDouble form, duplicates.
#include "zip/macmeta.h"
#include "zip/ziparchive.h"
#include "zip/ziparchivedata.h"
#include "zip/zipbytes.h"
#include "zip/zipentry.h"
#include "zip/zipstreams.h"
#include "ziptesthelpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace ziptest;
using namespace zipbytes;

namespace {

class ProbeEntry : public ZipEntry
{
public:
    explicit ProbeEntry(std::shared_ptr<ZipArchiveData> d) : ZipEntry(std::move(d), QByteArray(46, '\0'), "f", nullptr, {}) {}
    using ZipEntry::z_MBHdrLevel;
    using ZipEntry::z_unzipMBHdr;
};

class ZipMac : public ::testing::Test
{
public:
    QTemporaryDir tmp;
    QString path(const QString &name) const { return tmp.filePath(name); }
};

// The names of the files in folder, hidden ones included, in byte order.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// A member's data handed over as one piece.
class BytesStream : public SeqDataInputStream
{
public:
    explicit BytesStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QByteArray Read(int count) override
    {
        const QByteArray out = m_bytes.mid(m_at, count);
        m_at += out.size();
        return out;
    }
    bool AtEOF() override { return m_at >= m_bytes.size(); }
    bool HadError() override { return false; }
    bool Open() override { m_at = 0; return true; }
    void Close() override {}
    void GetErrorDescription(int &code, QString &msg) override { code = 0; msg.clear(); }
    bool Skip(int) override { return false; }
    void ClearError() override {}

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

QByteArray finderInfo(const QByteArray &type, const QByteArray &creator, quint16 flags, quint8 script = 0)
{
    QByteArray info(32, '\0');
    info.replace(0, 4, type);
    info.replace(4, 4, creator);
    info[8] = char(flags >> 8);
    info[9] = char(flags & 0xFF);
    info[24] = char(script);
    return info;
}

} // namespace

// Builds a MacBinary III header and compares it, byte for byte, with one put together by hand
// here. The CRC of the reference comes from Python's binascii, so the comparison does not depend
// on the CRC code being tested.
TEST_F(ZipMac, MacBinaryHeaderIsByteEqualToTheReference)
{
    ZipArchive zip;
    const QDateTime created(QDate(2009, 5, 3), QTime(8, 5, 9));
    const QDateTime modified(QDate(2039, 12, 31), QTime(23, 59, 58)); // top bit of the Mac date set
    const QByteArray h = zip.MakeMacBinaryHeader(1000, 300, QString::fromUtf8("Track log ä"), "TEXT", "R*ch", created, modified);

    // Field offsets in the reference header: name length at 1, name from 2, type and creator at
    // 65, data and resource fork lengths at 83 and 87, creation and modification dates at 91 and
    // 95, and the signature at 102.
    QByteArray ref(128, '\0');
    const QByteArray name("Track log \x8A"); // MacRoman
    ref[1] = char(name.size());
    ref.replace(2, name.size(), name);
    ref.replace(65, 8, "TEXTR*ch");
    // Counts seconds from 1904-01-01 to the given wall-clock time. Both ends are read as UTC, so
    // no time-zone offset enters; the result is cut to 32 unsigned bits.
    auto macDate = [](const QDateTime &t) {
        return quint32(QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC)
                           .secsTo(QDateTime(t.date(), t.time(), Qt::UTC)));
    };
    // Dates are stored big-endian: created at 91, modified at 95.
    putU32BE(ref, 91, macDate(created));
    putU32BE(ref, 95, macDate(modified));
    // Data fork length 1000 goes at 83 and resource fork length 300 at 87, matching the first two
    // arguments of MakeMacBinaryHeader.
    putU32BE(ref, 83, 1000);
    putU32BE(ref, 87, 300);
    ref.replace(102, 4, "mBIN");
    // MacBinary III stores 130 as the version that wrote the header and 129 as the lowest version
    // a reader must have.
    ref[122] = char(130);
    ref[123] = char(129);
    // The CRC-16 is taken over the first 124 bytes with a start value of 0. The bytes go to Python
    // as hex on the command line, and the result comes back as a decimal number.
    const ToolResult crc = runTool("python3", {"-c", "import binascii,sys\nprint(binascii.crc_hqx(bytes.fromhex(sys.argv[1]),0))",
                                               QString::fromLatin1(ref.left(124).toHex())});
    ASSERT_EQ(crc.exitCode, 0) << crc.output.toStdString();
    const int value = crc.output.trimmed().toInt();
    // The CRC is stored high byte first at offsets 124 and 125.
    ref[124] = char(value >> 8);
    ref[125] = char(value & 0xFF);
    // Comparing hex strings makes a failure show exactly which bytes differ.
    EXPECT_EQ(h.toHex().toStdString(), ref.toHex().toStdString());
    // 2039 lies more than 2^31 seconds (about 4.26e9 s) after 1904. Read as a signed 32-bit value,
    // the stored date is therefore negative; the header must carry it as plain unsigned bits.
    EXPECT_LT(qint32(getU32BE(h, 95)), 0);

    // A name of 64 bytes keeps its first 63; an empty name is misuse.
    EXPECT_EQ(quint8(zip.MakeMacBinaryHeader(0, 0, QString(64, 'n'), "TEXT", "ttxt", {}, {})[1]), 63);
    // MakeMacBinaryHeader throws on an empty name instead of returning a header.
    EXPECT_ANY_THROW(zip.MakeMacBinaryHeader(0, 0, QString(), "TEXT", "ttxt", {}, {}));
}

TEST_F(ZipMac, HeaderVersionsAreRecognised)
{
    ZipArchive zip;
    const QByteArray three = zip.MakeMacBinaryHeader(10, 0, "short name", "TEXT", "ttxt", {}, {});
    // Recomputes the CRC after an edit, so that the edited field is the only difference from the
    // III header. The 16-bit z_CRC result is stored big-endian at 124.
    auto withCrc = [](QByteArray h) {
        const int crc = ZipEntry::z_CRC(h, 124);
        h[124] = char(crc >> 8);
        h[125] = char(crc & 0xFF);
        return h;
    };
    QByteArray two = three;
    // Zeroing the signature at 102 and fixing the CRC is enough to turn a III header into a II
    // header (level 2).
    two.replace(102, 4, QByteArray(4, '\0'));
    two = withCrc(two);
    QByteArray later = three;
    // A lowest reader version of 131, above the 129 the header was made with, gives level 4 in
    // both modes.
    later[123] = char(131);
    later = withCrc(later);
    QByteArray one = three;
    one[124] = char(~one[124]);
    QByteArray longNameOne = one;
    // The same CRC-failing header with its name length set to 40 is refused in both modes.
    longNameOne[1] = char(40);
    // A non-zero byte at 126 is refused even though the CRC matches.
    QByteArray stray = withCrc([&] { QByteArray h = three; h[126] = 1; return h; }());
    struct Case {
        const char *name;
        QByteArray header;
        int levelWithoutMB1;
        int levelWithMB1;
    };
    const Case cases[] = {
        {"III", three, 3, 3},   {"II", two, 2, 2},          {"III asking for a newer reader", later, 4, 4},
        {"I", one, 0, 1},       {"I with a 40-byte name", longNameOne, 0, 0}, {"bytes 126-127 set", stray, 0, 0},
        {"plain data", QByteArray(128, 'x'), 0, 0},
    };
    auto d = std::make_shared<ZipArchiveData>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh entry for each case keeps the previous case's detection setting from carrying
        // over.
        ProbeEntry e(d);
        EXPECT_EQ(e.z_MBHdrLevel(c.header), c.levelWithoutMB1);
        e.EnableMacBinary1Detection(true);
        EXPECT_EQ(e.z_MBHdrLevel(c.header), c.levelWithMB1);
    }

    // The resource fork offset is computed in 64 bits; AppleDouble fields must lie in the record.
    ProbeEntry e(d);
    QByteArray big = three;
    // A data fork length of 0x7FFFFFF0 sits just below the largest signed 32-bit value.
    putU32BE(big, 83, 0x7FFFFFF0);
    big = withCrc(big);
    QByteArray header;
    qint64 offset = 0;
    ASSERT_TRUE(e.z_unzipMBHdr(false, big, header, offset));
    // The resource fork starts after the 128-byte header plus the data fork rounded up to 128.
    // That is 128 + ((len+127) & ~127) = (len+255) & ~127. For 0x7FFFFFF0 the sum 0x800000EF is
    // past the signed 32-bit range, so only a 64-bit calculation gives the right offset.
    EXPECT_EQ(offset, (qint64(0x7FFFFFF0) + 255) & ~qint64(127));
    // A minimal AppleDouble record of 82 bytes: 24 bytes of header, a 2-byte entry count, two
    // 12-byte entries ending at 50, then 32 bytes of Finder information ending at 82.
    QByteArray ad(82, '\0');
    // These are the same two leading words that the Python-built companions in the later tests
    // carry.
    putU32BE(ad, 0, 0x00051607);
    putU32BE(ad, 4, 0x00020000);
    // Entry count 2, big-endian at bytes 24-25.
    ad[25] = 2;
    // First entry: id 9, which the later cases name as the Finder information.
    putU32BE(ad, 26, 9);
    // 60 + 32 = 92, which is ten bytes past the end of the record.
    putU32BE(ad, 30, 60); // Finder information past the 82 bytes
    putU32BE(ad, 34, 32);
    // Second entry: id 2 (the fork), with its offset and length left at zero.
    putU32BE(ad, 38, 2);
    EXPECT_FALSE(e.z_unzipMBHdr(true, ad, header, offset));
    EXPECT_EQ(e.ErrorMessage(), "Invalid or unsupported AppleDouble header");
    // 50 + 32 = 82 ends exactly at the record's last byte, so the header is accepted.
    putU32BE(ad, 30, 50);
    EXPECT_TRUE(e.z_unzipMBHdr(true, ad, header, offset));
}

// For each fork size: write a file with a fork and Finder information, pack it in Smart and in
// Never mode, check the entry list and size, then extract and compare the data, fork and Finder
// bytes.
TEST_F(ZipMac, ForksAndFinderInfoSurviveAnArchiveInMacBinaryForm)
{
    struct Case {
        const char *name;
        int forkSize;
    };
    // 600 and 100 KB sit on the two sides of the 4000-byte line that decides where the fork is
    // stored.
    const Case cases[] = {{"small fork (attribute)", 600}, {"100 KB fork (AppleDouble file)", 100 * 1024}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // n is counted up in folder names, archive names and fork seeds, so the cases never share
        // files or fork contents.
        const QString folder = path(QString("in%1").arg(++n));
        QDir().mkpath(folder);
        const QString file = folder + "/Track.kml";
        ASSERT_TRUE(writeFile(file, "<kml/>"));
        const QByteArray fork = randomBytes(c.forkSize, quint32(n));
        const QByteArray info = finderInfo("TEXT", "R*ch", 0x0400);
        ASSERT_TRUE(macmeta::setResourceFork(file, fork));
        ASSERT_TRUE(macmeta::setFinderInfo(file, info));
        EXPECT_EQ(macmeta::resourceFork(file), fork);
        // A fork of more than 4000 bytes is stored in a "._" AppleDouble file beside the data
        // file; a smaller one stays in the attribute.
        EXPECT_EQ(QFileInfo::exists(folder + "/._Track.kml"), c.forkSize > 4000);

        const QString archive = path(QString("mb%1.zip").arg(n));
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true));
            // In Smart mode the fork and Finder information are packed into a MacBinary stream
            // inside the one entry.
            ASSERT_TRUE(zip.AddFolderContents(folder, "", ZipArchive::MacBinarySmart(), false))
                << zip.ErrorMessage().toStdString();
            // The AppleDouble file travels inside its file's entry, not as an entry of its own.
            EXPECT_EQ(zip.AllEntriesAsRawPaths(), QStringList{"Track.kml"});
            // The entry size is the whole MacBinary stream: 128 for the header, 6 data bytes
            // padded to 128, and the fork rounded up to 128. For 600 bytes that is 128 + 128 + 640
            // = 896; for 102400 it is 102656.
            EXPECT_EQ(zip.Entry(1)->Size(), 128 + 128 + ((c.forkSize + 127) & ~127));
            ASSERT_TRUE(zip.Close());
        }
        {
            // Packing as the KMZ export does (mode "never") takes the folder as it is.
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(path(QString("never%1.zip").arg(n)), true));
            // Never mode packs no headers, so a "._Track.kml" file, when there is one, becomes an
            // entry of its own.
            ASSERT_TRUE(zip.AddFolderContents(folder, "", ZipArchive::MacBinaryNever(), false));
            EXPECT_EQ(zip.AllEntriesAsRawPaths(),
                      c.forkSize > 4000 ? QStringList({"._Track.kml", "Track.kml"}) : QStringList{"Track.kml"});
            // The last entry is Track.kml itself, stored as its 6 plain bytes.
            EXPECT_EQ(zip.Entry(zip.EntryCount())->Size(), 6);
        }
        expectReadersAccept(archive);
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        const auto e = zip.Entry(1);
        QByteArray header;
        // The header read back from the archive still carries the type and creator at 65.
        EXPECT_TRUE(e->GetMacBinaryHeader(header));
        EXPECT_EQ(header.mid(65, 8), QByteArray("TEXTR*ch"));
        const QString out = path(QString("out%1").arg(n));
        const QString dest = e->MakeDestination(out, false);
        ASSERT_TRUE(e->Extract(dest)) << e->ErrorMessage().toStdString();
        EXPECT_EQ(readFile(out + "/Track.kml"), QByteArray("<kml/>"));
        EXPECT_EQ(macmeta::resourceFork(out + "/Track.kml"), fork);
        // Only the first 10 bytes are compared: type, creator and flags.
        EXPECT_EQ(macmeta::finderInfo(out + "/Track.kml").left(10), info.left(10));
        // Without MacBinary decoding the member is the MacBinary stream itself.
        EXPECT_TRUE(e->Extract(path(QString("raw%1.bin").arg(n)), false, false));
        // With MacBinary decoding off, the written file is exactly as long as the entry's Size():
        // header, padded data and padded fork.
        EXPECT_EQ(readFile(path(QString("raw%1.bin").arg(n))).size(), e->Size());
    }
}

TEST_F(ZipMac, MacBinaryMembersExtractWhateverTheirPadding)
{
    // A fork followed by a little padding: the padding is one match back into the zeros after the
    // data fork, so the last compressed byte is taken in while the read of the fork ends, before
    // the padding has come out. Every padding length from 127 down to 0 once.
    const QString archive = path("paddings.zip");
    const QDateTime when(QDate(2026, 12, 14), QTime(13, 11, 42));
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        // Fork lengths 513 to 640 give a padding of (128 - len % 128) % 128. That runs from 127 at
        // 513 down to 0 at 640, one member for each value.
        for (int forkLength = 513; forkLength <= 640; ++forkLength) {
            // The header declares 6 data bytes and the fork length being tested, so the reader
            // expects exactly that much padding.
            const QByteArray header = zip.MakeMacBinaryHeader(6, forkLength, "Track.kml", "TEXT", "R*ch", when, when);
            BytesStream data("<kml/>");
            BytesStream fork(randomBytes(forkLength, quint32(forkLength)));
            // AddItemByStreams returns a positive index on success. The member is named "f"
            // followed by its fork length.
            ASSERT_GT(zip.AddItemByStreams(&data, 6, &fork, forkLength, header, QString("f%1").arg(forkLength), nullptr,
                                           when), 0)
                << zip.ErrorMessage().toStdString();
        }
        ASSERT_TRUE(zip.Close());
    }
    expectReadersAccept(archive);
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(archive, false));
    QStringList failures;
    for (int i = 1; i <= zip.EntryCount(); ++i) {
        const auto e = zip.Entry(i);
        // mid(1) drops the leading "f", so "f600" gives 600. The same seed then regenerates the
        // expected fork.
        const int forkLength = e->RawPath().mid(1).toInt();
        const QString dest = e->MakeDestination(path("paddings"), false);
        // Failures are collected rather than asserted, so one run reports every bad padding length
        // at once.
        if (!e->Extract(dest))
            failures << e->RawPath() + ": " + e->ErrorMessage();
        else if (macmeta::resourceFork(dest) != randomBytes(forkLength, quint32(forkLength)))
            failures << e->RawPath() + ": wrong fork";
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

TEST_F(ZipMac, DittoArchiveRestoresTheMetadata)
{
    // Archives in AppleDouble form, as ditto makes them: each file, and its AppleDouble companion
    // under __MACOSX with the Finder information and the fork; the companion carries no Unix times.
    struct Case {
        const char *name;
        int forkSize;
        int flags;
        const char *extracted;
    };
    const Case cases[] = {
        {"small fork (attribute)", 600, 0x0400, "Map.kml"},
        {"100 KB fork (AppleDouble file)", 100 * 1024, 0x0400, "Map.kml"},
        {"invisible", 600, 0x4400, ".Map.kml"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString("ditto%1.zip").arg(++n));
        // The Python script builds the archive. The fork is random, seeded and sized by argv[2].
        // The Finder record holds type, creator, flags from argv[3], 14 zero bytes, 1 and 0x10 at
        // offset 24, then zeros to 32 bytes. The companion is the 26-byte header, the entries
        // (9,50,32) and (2,82,fork length), the record, then the fork. Its extra field has id
        // 0x5855 and two zero 32-bit values. The fork is also saved beside the archive for
        // comparison.
        const ToolResult made = runTool("python3", {"-c",
            "import random,struct,sys,zipfile\n"
            "fork=random.Random(int(sys.argv[2])).randbytes(int(sys.argv[2]))\n"
            "info=b'TEXTR*ch'+struct.pack('>H',int(sys.argv[3]))+bytes(14)+bytes([1,0x10])+bytes(6)\n"
            "ad=struct.pack('>IIxxxxxxxxxxxxxxxxH',0x51607,0x20000,2)+struct.pack('>III',9,50,32)+struct.pack('>III',2,82,len(fork))+info+fork\n"
            "open(sys.argv[1]+'.fork','wb').write(fork)\n"
            "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
            " i=zipfile.ZipInfo('Map.kml',(2009,5,3,8,5,10)); z.writestr(i,b'<kml/>')\n"
            " i=zipfile.ZipInfo('__MACOSX/._Map.kml'); i.extra=struct.pack('<HHii',0x5855,8,0,0); z.writestr(i,ad)\n",
            archive, QString::number(c.forkSize), QString::number(c.flags)});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        // The fork that the script wrote out is the reference for the restored one.
        const QByteArray fork = readFile(archive + ".fork");
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true));
            // The archive is opened for writing, because the same archive is extended and closed
            // further down.
            EXPECT_TRUE(zip.UsesAppleDittoFormat());
            // The "__MACOSX" companion is not listed as an entry; it is read as part of Map.kml.
            ASSERT_EQ(zip.AllEntriesAsRawPaths(), QStringList{"Map.kml"});
            const auto e = zip.Entry(1);
            const QString out = path(QString("out%1").arg(n));
            const QString dest = e->MakeDestination(out, false);
            ASSERT_TRUE(e->Extract(dest)) << e->ErrorMessage().toStdString();
            const QString file = out + "/" + c.extracted;
            QStringList expected{c.extracted};
            // A fork of more than 4000 bytes lands in a "._" file named after the extracted name,
            // leading dot included.
            if (c.forkSize > 4000)
                expected << QString("._") + c.extracted;
            expected.sort();
        EXPECT_EQ(filesIn(out), expected);
            EXPECT_EQ(readFile(file), QByteArray("<kml/>"));
            EXPECT_EQ(macmeta::resourceFork(file), fork);
            // The flags are compared as their high byte and a zero low byte: for 0x4400, bytes
            // 0x44 and 0x00.
            EXPECT_EQ(macmeta::finderInfo(file).left(10).toHex(),
                      (QByteArray("TEXTR*ch") + char(c.flags >> 8) + char(0)).toHex());
            EXPECT_EQ(macmeta::finderInfo(file).mid(24, 2), QByteArray("\x01\x10", 2)); // script, extended flags
            // No Unix times in the companion: the member's own date stands, not 1904.
            EXPECT_EQ(QFileInfo(file).lastModified(), QDateTime(QDate(2009, 5, 3), QTime(8, 5, 10)));
            // Opened for writing, changed and closed: the directory is written anew, companions and all.
            ASSERT_TRUE(writeFile(path("added.txt"), "added"));
            // Adding a file in Never mode and closing makes the archive write its directory again.
            ASSERT_GT(zip.AddItemToRoot(path("added.txt"), ZipArchive::MacBinaryNever()), 0) << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
        }
        // Reads the rewritten archive with Python's zipfile and prints the sorted names and the
        // companion's length.
        const ToolResult names = runTool("python3", {"-c",
            "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nprint(sorted(z.namelist()), len(z.read('__MACOSX/._Map.kml')))",
            archive});
        // The companion's length is 82 + fork size, e.g. 682 for the 600-byte fork; this shows it
        // survived the rewrite whole.
        EXPECT_EQ(names.output.trimmed(), QString("['Map.kml', '__MACOSX/._Map.kml', 'added.txt'] %1").arg(82 + c.forkSize));
        expectReadersAccept(archive);
    }
}

TEST_F(ZipMac, StreamedMacBinaryMembersAreDecoded)
{
    // Written by a tool that could not seek back: the local header holds no sizes (flag bit 3), so
    // whether the member is long enough for a header is known from the central record only.
    ZipArchive maker;
    const QByteArray fork = randomBytes(300, 5);
    // The stream is laid out as: header 128, data 6 padded by 122 to 128, fork 300 padded by 84 to
    // 384. That makes 640 bytes, all multiples of 128.
    const QByteArray stream = maker.MakeMacBinaryHeader(6, 300, "Track.kml", "TEXT", "R*ch", {}, {}) + "<kml/>"
        + QByteArray(122, '\0') + fork + QByteArray(84, '\0');
    ASSERT_TRUE(writeFile(path("stream.bin"), stream));
    const QString archive = path("streamed.zip");
    // The Out wrapper offers write, tell and flush but no seek. zipfile therefore writes the sizes
    // after the data and sets flag bit 3. The script prints that bit.
    const ToolResult made = runTool("python3", {"-c",
        "import sys,zipfile\n"
        "class Out:\n"
        " def __init__(s,f): s.f=f; s.n=0\n"
        " def write(s,b): s.n+=len(b); return s.f.write(b)\n"
        " def tell(s): return s.n\n"
        " def flush(s): s.f.flush()\n"
        "with open(sys.argv[1],'wb') as f:\n"
        " with zipfile.ZipFile(Out(f),'w',zipfile.ZIP_DEFLATED) as z:\n"
        "  with z.open('Track.kml','w') as m: m.write(open(sys.argv[2],'rb').read())\n"
        "print(zipfile.ZipFile(sys.argv[1]).getinfo('Track.kml').flag_bits & 8)\n",
        archive, path("stream.bin")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // "8" confirms that bit 3 is set, so the local header holds no sizes.
    ASSERT_EQ(made.output.trimmed(), "8");
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(archive, false));
    const auto e = zip.Entry(1);
    const QString dest = e->MakeDestination(path("out"), false);
    ASSERT_TRUE(e->Extract(dest)) << e->ErrorMessage().toStdString();
    EXPECT_EQ(readFile(dest), QByteArray("<kml/>"));
    EXPECT_EQ(macmeta::resourceFork(dest), fork);
    // Only type and creator are compared, the two fields the header was given.
    EXPECT_EQ(macmeta::finderInfo(dest).left(8), QByteArray("TEXTR*ch"));
}

TEST_F(ZipMac, CompanionsThatClaimMoreThanTheyHoldAreRefused)
{
    // Each entry of an AppleDouble companion must lie inside it, however large its offset.
    struct Case {
        const char *name;
        const char *entries; // Python: the (id, offset, length) of the Finder information and the fork
        const char *error;
    };
    // Each companion here has 50 bytes of header and entries, 32 of Finder record and 100 more,
    // 182 bytes in all. A fork of 5000 at 82 runs past that end. 0xFFFFFF00 + 100 is 0x100000064,
    // which wraps to 100 in 32 bits, so the end must be worked out wider. Finder information at 60
    // ends at 92, past the 82-byte header area.
    const Case cases[] = {
        {"fork longer than the companion", "(9,50,32),(2,82,5000)", "Data appears to be corrupted"},
        {"fork offset near 4 GB", "(9,50,32),(2,0xFFFFFF00,100)", "Data appears to be corrupted"},
        {"Finder information past the header", "(9,60,32),(2,92,100)", "Invalid or unsupported AppleDouble header"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString("claims%1.zip").arg(++n));
        // %1 splices the case's entry triples into the Python tuple, so only the entries differ
        // between cases.
        const ToolResult made = runTool("python3", {"-c",
            QString("import struct,sys,zipfile\n"
                    "ad=struct.pack('>IIxxxxxxxxxxxxxxxxH',0x51607,0x20000,2)+b''.join(struct.pack('>III',*e) for e in (%1))\n"
                    "ad+=b'TEXTR*ch'+bytes(24)+bytes(100)\n"
                    "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                    " z.writestr('Map.kml',b'<kml/>')\n"
                    " i=zipfile.ZipInfo('__MACOSX/._Map.kml'); i.extra=struct.pack('<HHii',0x5855,8,0,0); z.writestr(i,ad)\n")
                .arg(c.entries),
            archive});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        ASSERT_EQ(zip.AllEntriesAsRawPaths(), QStringList{"Map.kml"});
        const auto e = zip.Entry(1);
        const QString out = path(QString("claims-out%1").arg(n));
        // Extraction with Mac data decoded is refused, and the case's message is checked next.
        EXPECT_FALSE(e->Extract(e->MakeDestination(out, false)));
        EXPECT_EQ(e->ErrorMessage(), c.error);
        // After the refusal the destination folder holds no files at all.
        EXPECT_EQ(filesIn(out), QStringList());
        // The member itself is sound: without the Mac data it comes out as it is.
        const QString plain = path(QString("claims-plain%1.kml").arg(n));
        // With MacBinary decoding off, the same entry extracts as its plain 6 bytes.
        EXPECT_TRUE(e->Extract(plain, false, false)) << e->ErrorMessage().toStdString();
        EXPECT_EQ(readFile(plain), QByteArray("<kml/>"));
    }
}

TEST_F(ZipMac, AFailedMemberLeavesTheDestinationAndItsForkAlone)
{
    // A stored MacBinary member with a 100 KB fork, once with a wrong CRC-32: its fork is read
    // whole before the check fails.
    ZipArchive maker;
    const QByteArray fork = randomBytes(100 * 1024, 11);
    // The member is the header, the data padded to 128, and a 102400-byte fork. 102400 is already
    // a multiple of 128, so the fork needs no padding.
    ASSERT_TRUE(writeFile(path("stream.bin"), maker.MakeMacBinaryHeader(6, fork.size(), "Track.kml", "TEXT", "R*ch", {}, {})
                                                  + "<kml/>" + QByteArray(122, '\0') + fork));
    // The script writes two stored copies. In bad.zip it flips byte 14 of the local header and
    // byte 16 of the central record, the first CRC-32 byte of each. The two records still agree
    // with each other, but neither matches the data.
    const ToolResult made = runTool("python3", {"-c",
        "import sys,zipfile,struct\n"
        "for name,spoil in ((sys.argv[1],True),(sys.argv[2],False)):\n"
        " with zipfile.ZipFile(name,'w',zipfile.ZIP_STORED) as z: z.write(sys.argv[3],'Track.kml')\n"
        " if spoil:\n"
        "  b=bytearray(open(name,'rb').read())\n"
        "  for at in (14, b.rfind(b'PK\\x01\\x02')+16): b[at]^=0xFF\n"
        "  open(name,'wb').write(b)\n",
        path("bad.zip"), path("good.zip"), path("stream.bin")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    const QString out = path("out");
    QDir().mkpath(out);
    // The old 100 KB fork is over 4000 bytes, so it sits in "._Track.kml". The check after the
    // failure looks at both files.
    const QByteArray oldFork = randomBytes(100 * 1024, 12);
    ASSERT_TRUE(writeFile(out + "/Track.kml", "old"));
    ASSERT_TRUE(macmeta::setResourceFork(out + "/Track.kml", oldFork));
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(path("bad.zip"), false));
        // The full 100 KB fork is read before the CRC check fails. Even so, neither the file nor
        // the "._" file may change.
        EXPECT_FALSE(zip.Entry(1)->Extract(out + "/Track.kml"));
        EXPECT_EQ(zip.Entry(1)->ErrorMessage(), "Data appears to be corrupted (CRC-32 mismatch)");
    }
    EXPECT_EQ(filesIn(out), (QStringList{"._Track.kml", "Track.kml"}));
    EXPECT_EQ(readFile(out + "/Track.kml"), QByteArray("old"));
    EXPECT_EQ(macmeta::resourceFork(out + "/Track.kml"), oldFork);
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(path("good.zip"), false));
        // The sound copy replaces the data and the fork together, keeping the same two files.
        EXPECT_TRUE(zip.Entry(1)->Extract(out + "/Track.kml")) << zip.Entry(1)->ErrorMessage().toStdString();
    }
    EXPECT_EQ(filesIn(out), (QStringList{"._Track.kml", "Track.kml"}));
    EXPECT_EQ(readFile(out + "/Track.kml"), QByteArray("<kml/>"));
    EXPECT_EQ(macmeta::resourceFork(out + "/Track.kml"), fork);
}

TEST_F(ZipMac, ForksLongerThanAResourceForkCanBeAreReadPastInFlatMemory)
{
    // Members whose headers declare forks of 1 GiB (deflated zeros, about a megabyte each), one in
    // MacBinary form and one in an AppleDouble companion, and one with the longest fork kept. The
    // extraction runs in a child process without the sanitizer's quarantine of freed blocks, so
    // that its peak memory says what the extraction holds.
    const QString archive = qEnvironmentVariable("ZIPMAC_BIG_FORKS");
    if (archive.isEmpty()) {
        ZipArchive maker;
        // This header declares a 1 GiB resource fork for Big.kml with 6 data bytes.
        ASSERT_TRUE(writeFile(path("big.hdr"), maker.MakeMacBinaryHeader(6, 1 << 30, "Big.kml", "TEXT", "R*ch", {}, {})));
        // This header declares a fork of exactly kMaxResourceFork bytes for Limit.kml.
        ASSERT_TRUE(writeFile(path("limit.hdr"), maker.MakeMacBinaryHeader(6, int(macmeta::kMaxResourceFork), "Limit.kml",
                                                                            "TEXT", "R*ch", {}, {})));
        const QString made = path("bigforks.zip");
        // Big.kml is the header, 6 data bytes padded with 122 zeros, then 1024 writes of 1 MiB of
        // zeros. Limit.kml carries a 16 MiB random fork, also saved as ".fork". Ditto.kml's
        // companion declares a fork of 2^30 + 1 bytes, written as 1024 MiB of zeros plus one more
        // byte.
        const ToolResult python = runTool("python3", {"-c",
            "import random,struct,sys,zipfile\n"
            "out,big,limit=sys.argv[1:4]\n"
            "zeros=bytes(1<<20)\n"
            "with zipfile.ZipFile(out,'w',zipfile.ZIP_DEFLATED,compresslevel=1) as z:\n"
            " with z.open('Big.kml','w') as m:\n"
            "  m.write(open(big,'rb').read()+b'<kml/>'+bytes(122))\n"
            "  for _ in range(1024): m.write(zeros)\n"
            " fork=random.Random(7).randbytes(16<<20)\n"
            " open(out+'.fork','wb').write(fork)\n"
            " z.writestr('Limit.kml',open(limit,'rb').read()+b'<kml/>'+bytes(122)+fork)\n"
            " z.writestr('Ditto.kml',b'<kml/>')\n"
            " i=zipfile.ZipInfo('__MACOSX/._Ditto.kml'); i.compress_type=zipfile.ZIP_DEFLATED\n"
            " i.extra=struct.pack('<HHii',0x5855,8,0,0)\n"
            " with z.open(i,'w') as m:\n"
            "  m.write(struct.pack('>IIxxxxxxxxxxxxxxxxH',0x51607,0x20000,2)+struct.pack('>III',9,50,32)\n"
            "          +struct.pack('>III',2,82,(1<<30)+1)+b'TEXTR*ch'+bytes(24))\n"
            "  for _ in range(1024): m.write(zeros)\n"
            "  m.write(b'\\0')\n",
            made, path("big.hdr"), path("limit.hdr")});
        ASSERT_EQ(python.exitCode, 0) << python.output.toStdString();

        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZIPMAC_BIG_FORKS", made);
        const QString asan = env.value("ASAN_OPTIONS");
        // The quarantine settings are added to any ASAN_OPTIONS already set, joined with ':'.
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
        child.setProcessEnvironment(env);
        // The child runs this binary again, limited to this one test.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ZipMac.ForksLongerThanAResourceForkCanBeAreReadPastInFlatMemory"});
        // The child is given up to 600000 ms, ten minutes, to finish.
        ASSERT_TRUE(child.waitForFinished(600000));
        const QString output = QString::fromUtf8(child.readAll());
        // Copies the child's "peak memory" line into this process's output: the text after the
        // first "peak memory" up to the end of that line, with the words put back in front.
        std::printf("child's %s\n", qPrintable(output.section("peak memory", 1, 1).section('\n', 0, 0).prepend("peak memory")));
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The summary line shows that the child's single test ran and passed, not only that its
        // exit code was 0.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    // ru_maxrss is the process's peak resident size, in KiB on Linux. It is taken before and after
    // extracting.
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const QString out = path("out");
    QStringList notes;
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        ASSERT_EQ(zip.AllEntriesAsRawPaths(), (QStringList{"Big.kml", "Limit.kml", "Ditto.kml"}));
        for (int i = 1; i <= zip.EntryCount(); ++i) {
            const auto e = zip.Entry(i);
            ASSERT_TRUE(e->Extract(e->MakeDestination(out, false))) << e->ErrorMessage().toStdString();
            // After a successful extraction, ErrorMessage holds the note about a fork that was
            // left out, or is empty.
            notes << e->ErrorMessage();
        }
    }
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
    std::printf("peak memory %ld KiB, grown by %ld KiB while extracting\n", after.ru_maxrss, grownKiB);
    // 100 * 1024 KiB is 100 MiB, a tenth of one declared fork. Each fork must therefore be read
    // past, not held in memory.
    EXPECT_LT(after.ru_maxrss, 100 * 1024);
    EXPECT_LT(grownKiB, 100 * 1024);

    // The data forks come out whole; the forks too long for a resource fork are left out, with a note.
    EXPECT_EQ(notes, (QStringList{
        "The resource fork of 1073741824 bytes is larger than a resource fork can be (16 MB); it was not restored", "",
        "The resource fork of 1073741825 bytes is larger than a resource fork can be (16 MB); it was not restored"}));
    // Only Limit.kml's fork is restored. Being over 4000 bytes, it gets a "._" file.
    EXPECT_EQ(filesIn(out), (QStringList{"._Limit.kml", "Big.kml", "Ditto.kml", "Limit.kml"}));
    for (const char *name : {"Big.kml", "Limit.kml", "Ditto.kml"}) {
        EXPECT_EQ(readFile(out + "/" + name), QByteArray("<kml/>")) << name;
        EXPECT_EQ(macmeta::finderInfo(out + "/" + name).left(8), QByteArray("TEXTR*ch")) << name;
    }
    // The two forks of 1 GiB and more are not restored at all, so their length reads back as 0.
    EXPECT_EQ(macmeta::resourceForkLength(out + "/Big.kml"), 0);
    EXPECT_EQ(macmeta::resourceForkLength(out + "/Ditto.kml"), 0);
    // == is used instead of EXPECT_EQ so that a mismatch does not print 16 MiB of bytes.
    EXPECT_TRUE(macmeta::resourceFork(out + "/Limit.kml") == readFile(archive + ".fork"));
}

TEST_F(ZipMac, ForkWriterAndReaderAgreeOnWhereAForkGoesAndHowLongItMayBe)
{
    // A fork that fits the attribute goes there, a longer one into the AppleDouble file, up to the
    // longest a resource fork can be; one byte more is refused. Whichever place takes the new fork,
    // the other holds no fork afterwards.
    const qint64 longest = macmeta::kMaxResourceFork;
    struct Case {
        const char *name;
        qint64 oldFork;
        qint64 newFork;
        bool taken;
    };
    const Case cases[] = {
        {"attribute over none", 0, 600, true},
        {"AppleDouble file over attribute", 600, 100 * 1024, true},
        {"attribute over AppleDouble file", 100 * 1024, 600, true},
        {"the longest over attribute", 600, longest, true},
        {"one byte more", 100 * 1024, longest + 1, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString("agree%1").arg(++n));
        QDir().mkpath(folder);
        const QString file = folder + "/f.kml";
        ASSERT_TRUE(writeFile(file, "<kml/>"));
        if (c.oldFork > 0) {
            // The old fork is set in its usual place before the writer runs, so each case starts
            // from one known place.
            ASSERT_TRUE(macmeta::setResourceFork(file, randomBytes(int(c.oldFork), quint32(n))));
        }
        // Written as extraction writes it, in pieces.
        const QByteArray fork = randomBytes(int(c.newFork), quint32(100 + n));
        // The writer is fed 1 MiB slices, the way extraction passes a fork on. The loop stops at
        // the first write that fails.
        RsrcForkWriter writer(file);
        ASSERT_TRUE(writer.Open());
        bool written = true;
        for (qint64 at = 0; at < fork.size() && written; at += 1 << 20)
            written = writer.Write(fork.mid(at, 1 << 20));
        const bool closed = writer.Close();
        // A refusal may come from a Write or from Close; either one counts as not taken.
        EXPECT_EQ(written && closed, c.taken);
        if (!c.taken) {
            EXPECT_EQ(filesIn(folder), QStringList{"f.kml"});
            EXPECT_EQ(macmeta::resourceForkLength(file), 0);
            // setResourceFork refuses the same over-long fork, so the writer and it draw the same
            // line.
            EXPECT_FALSE(macmeta::setResourceFork(file, fork));
            continue;
        }
        // The 4000-byte line decides whether the fork is in the attribute or beside the file.
        const bool beside = c.newFork > 4000;
        EXPECT_EQ(filesIn(folder), beside ? QStringList({"._f.kml", "f.kml"}) : QStringList{"f.kml"});
        // getxattr with a null buffer and size 0 returns the attribute's length, or -1 if there is
        // none. It is positive only when the fork stayed in the attribute.
        EXPECT_EQ(::getxattr(QFile::encodeName(file).constData(), "user.com.apple.ResourceFork", nullptr, 0) > 0, !beside);
        EXPECT_EQ(macmeta::resourceForkLength(file), c.newFork);
        EXPECT_TRUE(macmeta::resourceFork(file) == fork);
        // The reader is read back in 1 MiB pieces until AtEOF, the same way extraction reads.
        RsrcForkReader reader(file);
        ASSERT_TRUE(reader.Open());
        QByteArray back;
        while (!reader.AtEOF())
            back += reader.Read(1 << 20);
        EXPECT_TRUE(back == fork);
        if (beside) {
            // The AppleDouble file as another reader takes it apart.
            ASSERT_TRUE(writeFile(folder + "/fork", fork));
            // The script reads the entry count at 24 and each 12-byte entry from 26 + 12k, then
            // maps id to bytes. It prints the total length, the Finder length, the fork length and
            // whether the fork matches; for 102400 that is "102482 32 102400 True".
            const ToolResult parsed = runTool("python3", {"-c",
                "import struct,sys\nd=open(sys.argv[1],'rb').read()\nn=struct.unpack('>H',d[24:26])[0]\n"
                "e={i:d[o:o+l] for i,o,l in (struct.unpack('>III',d[26+12*k:38+12*k]) for k in range(n))}\n"
                "print(len(d),len(e[9]),len(e[2]),e[2]==open(sys.argv[2],'rb').read())",
                folder + "/._f.kml", folder + "/fork"});
            EXPECT_EQ(parsed.output.trimmed(), QString("%1 32 %2 True").arg(82 + c.newFork).arg(c.newFork));
        }
    }
}

TEST_F(ZipMac, AFileWithoutAForkTakesNoneFromTheFileItReplaces)
{
    // The file replaced kept its fork in an AppleDouble file beside it: one of ours (the Finder
    // record and the fork), or one as macOS writes them, whose long Finder entry also holds
    // extended attributes. The fork goes; the AppleDouble file goes too when nothing else is in it.
    const QString archive = path("replacing.zip");
    const QByteArray newFork = randomBytes(600, 1);
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        BytesStream plain("<kml>new</kml>");
        // Plain.kml is added with no fork stream and no header, so it carries no Mac data at all.
        ASSERT_GT(zip.AddItemByStreams(&plain, 14, nullptr, 0, {}, "Plain.kml", nullptr, {}), 0);
        BytesStream data("<kml>new</kml>");
        BytesStream rsrc(newFork);
        // Forked.kml carries a 600-byte fork, which fits the attribute.
        ASSERT_GT(zip.AddItemByStreams(&data, 14, &rsrc, 600, zip.MakeMacBinaryHeader(14, 600, "Forked.kml", "TEXT", "R*ch", {}, {}),
                                       "Forked.kml", nullptr, {}), 0);
        ASSERT_TRUE(zip.Close());
    }
    const QByteArray oldFork = randomBytes(100 * 1024, 2);
    struct Case {
        const char *name;
        int entry;
        bool macOsSidecar;
        bool decodeMacBinary;
    };
    const Case cases[] = {
        {"our AppleDouble file", 1, false, true},
        {"our AppleDouble file, extracted without Mac data", 1, false, false},
        {"macOS's AppleDouble file", 1, true, true},
        {"a new fork in the attribute", 2, false, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString("replace%1").arg(++n));
        QDir().mkpath(folder);
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        const auto e = zip.Entry(c.entry);
        // The file to be replaced is named like the entry, and its AppleDouble file is that name
        // with "._" in front.
        const QString file = folder + "/" + e->RawPath();
        const QString sidecar = folder + "/._" + e->RawPath();
        ASSERT_TRUE(writeFile(file, "old"));
        if (c.macOsSidecar) {
            ASSERT_TRUE(writeFile(folder + "/fork", oldFork));
            // The Finder entry built here is 32 + 6 + 3584 + 190 = 3812 bytes: the Finder record,
            // "\0\0ATTR", then attribute bytes. The fork entry starts after it, at 50 + 3812.
            const ToolResult made = runTool("python3", {"-c",
                "import struct,sys\nfork=open(sys.argv[2],'rb').read()\n"
                "attrs=b'TEXTR*ch'+bytes(24)+b'\\0\\0ATTR'+bytes(range(256))*14+bytes(190)\n"
                "open(sys.argv[1],'wb').write(struct.pack('>IIxxxxxxxxxxxxxxxxH',0x51607,0x20000,2)\n"
                " +struct.pack('>III',9,50,len(attrs))+struct.pack('>III',2,50+len(attrs),len(fork))+attrs+fork)\n",
                sidecar, folder + "/fork"});
            ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
            // The temporary fork copy is removed, so the folder listing sees only the file and its
            // sidecar.
            QFile::remove(folder + "/fork");
        } else {
            ASSERT_TRUE(macmeta::setResourceFork(file, oldFork));
        }
        ASSERT_TRUE(macmeta::resourceFork(file) == oldFork);
        const QByteArray before = readFile(sidecar);

        // The second argument turns MacBinary decoding on or off. Either way, the fork the file
        // had must not outlive it.
        ASSERT_TRUE(e->Extract(file, c.decodeMacBinary, false)) << e->ErrorMessage().toStdString();
        EXPECT_EQ(readFile(file), QByteArray("<kml>new</kml>"));
        // Entry 2 brings its own 600-byte fork; entry 1 leaves the file with none.
        EXPECT_TRUE(macmeta::resourceFork(file) == (c.entry == 2 ? newFork : QByteArray()));
        if (!c.macOsSidecar) {
            // Our own AppleDouble file held nothing but the fork and Finder record, so it is
            // removed entirely.
            EXPECT_EQ(filesIn(folder), QStringList{e->RawPath()});
            continue;
        }
        // macOS's entry stays as it was; the fork's entry is empty and its bytes are gone.
        EXPECT_EQ(filesIn(folder), (QStringList{"._" + e->RawPath(), e->RawPath()}));
        const QByteArray after = readFile(sidecar);
        // The macOS file shrinks by exactly the fork's length.
        EXPECT_EQ(after.size(), before.size() - oldFork.size());
        // 46 bytes is the 26 header bytes, the 12-byte Finder entry, and the id and offset of the
        // fork entry. The fork length at 46 is now zero, and the rest from 50 is the kept Finder
        // entry.
        EXPECT_EQ(after.left(46), before.left(46));
        EXPECT_EQ(getU32BE(after, 46), 0u);
        EXPECT_EQ(after.mid(50), before.mid(50, after.size() - 50));
    }
}

TEST_F(ZipMac, InvisibleFlagIsALeadingDot)
{
    // Extracting: the header's invisible flag hides the file by a leading dot; an AppleDouble file
    // holding its fork moves with it, as it does with a restored Mac name.
    struct Case {
        const char *macName;
        const char *entry;
        quint8 flagsHigh;
        int forkSize;
        const char *result;
    };
    // Each case gives the header's Mac name, the entry name, the Finder flags high byte, the fork
    // size and the expected file name.
    const Case cases[] = {
        {"Hidden.kml", "Hidden.kml", 0x44, 600, ".Hidden.kml"},
        {"Hidden.kml", "Hidden.kml", 0x44, 100 * 1024, ".Hidden.kml"},
        {".dot.kml", ".dot.kml", 0x40, 0, ".dot.kml"},
        {"a/b", "a-b", 0x00, 100 * 1024, "a:b"},
        {"Shown.kml", "Shown.kml", 0x04, 600, "Shown.kml"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        const QString archive = path(QString("hidden%1.zip").arg(++n));
        const QByteArray fork = randomBytes(c.forkSize, quint32(n));
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true));
            QByteArray header = zip.MakeMacBinaryHeader(4, c.forkSize, c.macName, "TEXT", "R*ch", {}, {});
            // Byte 73 is the high byte of the Finder flags. Changing it invalidates the CRC, which
            // is computed again below.
            header[73] = char(c.flagsHigh);
            const int crc = ZipEntry::z_CRC(header, 124);
            header[124] = char(crc >> 8);
            header[125] = char(crc & 0xFF);
            BytesStream data("data");
            BytesStream rsrc(fork);
            // A null fork stream is passed when the fork size is 0.
            ASSERT_GT(zip.AddItemByStreams(&data, 4, c.forkSize ? &rsrc : nullptr, c.forkSize, header, c.entry, nullptr, {}), 0)
                << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.Close());
        }
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        const auto e = zip.Entry(1);
        const QString out = path(QString("hidden-out%1").arg(n));
        ASSERT_TRUE(e->Extract(e->MakeDestination(out, false))) << e->ErrorMessage().toStdString();
        const QString file = out + "/" + c.result;
        QStringList expected{c.result};
        // A fork over 4000 bytes goes into a "._" file named after the final name, dot or restored
        // colon included.
        if (c.forkSize > 4000)
            expected << QString("._") + c.result;
        expected.sort();
        EXPECT_EQ(filesIn(out), expected);
        EXPECT_EQ(readFile(file), QByteArray("data"));
        EXPECT_EQ(macmeta::resourceFork(file), fork);
        // The flags high byte from the header comes back as byte 8 of the restored Finder record.
        EXPECT_EQ(quint8(macmeta::finderInfo(file).at(8)), c.flagsHigh);
        // Extracted under a name of the caller's own, the file keeps that name.
        const QString mine = path(QString("mine%1.kml").arg(n));
        // Extract with only a path uses the given name as it is, even when the header's flag is
        // set.
        ASSERT_TRUE(e->Extract(mine));
        EXPECT_TRUE(QFileInfo::exists(mine));
    }

    // Adding: a leading dot sets the flag, and the flag of the record alone does not.
    const QString folder = path("visible-and-not");
    QDir().mkpath(folder);
    ASSERT_TRUE(writeFile(folder + "/.hidden.kml", "<kml/>"));
    ASSERT_TRUE(writeFile(folder + "/shown.kml", "<kml/>"));
    // shown.kml has a Finder record whose flags high byte is 0x44.
    ASSERT_TRUE(macmeta::setFinderInfo(folder + "/shown.kml", finderInfo("TEXT", "R*ch", 0x4400)));
    const QString archive = path("visible-and-not.zip");
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        // In Always mode every file gets a header, so both entries can be read back with
        // GetMacBinaryHeader.
        ASSERT_TRUE(zip.AddFolderContents(folder, "", ZipArchive::MacBinaryAlways(), false)) << zip.ErrorMessage().toStdString();
        ASSERT_TRUE(zip.Close());
    }
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(archive, false));
    ASSERT_EQ(zip.AllEntriesAsRawPaths(), (QStringList{".hidden.kml", "shown.kml"}));
    // .hidden.kml gets 0x40 from its leading dot alone. shown.kml's 0x44 comes out as 0x04,
    // because its record's 0x40 is not kept without a dot.
    const quint8 flagsHigh[] = {0x40, 0x04};
    for (int i = 1; i <= 2; ++i) {
        const auto e = zip.Entry(i);
        SCOPED_TRACE(e->RawPath().toStdString());
        QByteArray header;
        ASSERT_TRUE(e->GetMacBinaryHeader(header));
        EXPECT_EQ(quint8(header[73]), flagsHigh[i - 1]);
        ASSERT_TRUE(e->Extract(e->MakeDestination(path("visible-and-not-out"), false))) << e->ErrorMessage().toStdString();
        // The extracted Finder byte 8 matches the header, so the dotted file keeps its name as it
        // is.
        EXPECT_EQ(quint8(macmeta::finderInfo(path("visible-and-not-out/") + e->RawPath()).at(8)), flagsHigh[i - 1]);
    }
    EXPECT_EQ(filesIn(path("visible-and-not-out")),
              (QStringList{".hidden.kml", "shown.kml"}));
}

TEST_F(ZipMac, WithoutUserAttributesTheForkGoesBesideAndFinderInfoIsSkipped)
{
    // The variable is empty in the parent and set to the ramfs mount point in the child.
    const QString noAttributes = qEnvironmentVariable("ZIPMAC_NO_XATTR_DIR");
    if (noAttributes.isEmpty()) {
        // The test runs again in a mount namespace of its own, with a ramfs (which keeps no user
        // attributes) at a fresh folder; the mount ends with that process.
        const QString mountPoint = path("ramfs");
        QDir().mkpath(mountPoint);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZIPMAC_NO_XATTR_DIR", mountPoint);
        p.setProcessEnvironment(env);
        // unshare -m with private propagation gives the child its own mounts. The inner sh mounts
        // a ramfs at $1, shifts that argument off, then execs the test binary limited to this
        // test; the second "sh" becomes $0.
        p.start("unshare", {"-m", "--propagation", "private", "sh", "-c", "mount -t ramfs none \"$1\" && shift && exec \"$@\"",
                            "sh", mountPoint, QCoreApplication::applicationFilePath(),
                            "--gtest_filter=ZipMac.WithoutUserAttributesTheForkGoesBesideAndFinderInfoIsSkipped"});
        ASSERT_TRUE(p.waitForFinished(600000));
        const QString output = QString::fromUtf8(p.readAll());
        // If the child never reached the test, because it could not unshare or mount, the test is
        // skipped, not failed.
        if (!output.contains("[ RUN      ]"))
            GTEST_SKIP() << "No mount namespace with a ramfs here: " << output.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    ASSERT_TRUE(writeFile(noAttributes + "/probe", "x"));
    // setxattr must fail here, which shows the folder really keeps no user attributes.
    ASSERT_NE(::setxattr(QFile::encodeName(noAttributes + "/probe").constData(), "user.probe", "1", 1, 0), 0);

    // Extracting: the small fork, which would fit an attribute, goes into the AppleDouble file,
    // and the Finder information with it; a file without a fork gets no AppleDouble file for its
    // Finder information alone.
    const QString archive = noAttributes + "/mac.zip";
    const QByteArray fork = randomBytes(600, 3);
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        QByteArray header = zip.MakeMacBinaryHeader(6, 600, "Track.kml", "TEXT", "R*ch", {}, {});
        // Flags high byte 0x04; the CRC is then recomputed for the changed header.
        header[73] = 0x04;
        const int crc = ZipEntry::z_CRC(header, 124);
        header[124] = char(crc >> 8);
        header[125] = char(crc & 0xFF);
        BytesStream data("<kml/>");
        BytesStream rsrc(fork);
        ASSERT_GT(zip.AddItemByStreams(&data, 6, &rsrc, 600, header, "Track.kml", nullptr, {}), 0);
        BytesStream plain("<kml/>");
        // Plain.kml has a header but a zero-length fork, so it has Finder information and nothing
        // else.
        ASSERT_GT(zip.AddItemByStreams(&plain, 6, nullptr, 0, zip.MakeMacBinaryHeader(6, 0, "Plain.kml", "TEXT", "R*ch", {}, {}),
                                       "Plain.kml", nullptr, {}), 0);
        ASSERT_TRUE(zip.Close());
    }
    const QString out = noAttributes + "/out";
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        for (int i = 1; i <= 2; ++i) {
            const auto e = zip.Entry(i);
            ASSERT_TRUE(e->Extract(e->MakeDestination(out, false))) << e->ErrorMessage().toStdString();
        }
    }
    // Only Track.kml gets a "._" file, for its fork, even though 600 bytes would fit an attribute
    // elsewhere.
    EXPECT_EQ(filesIn(out), (QStringList{"._Track.kml", "Plain.kml", "Track.kml"}));
    EXPECT_EQ(macmeta::resourceFork(out + "/Track.kml"), fork);
    EXPECT_EQ(macmeta::finderInfo(out + "/Track.kml").left(10), QByteArray("TEXTR*ch\x04\x00", 10));
    EXPECT_EQ(macmeta::finderInfo(out + "/Plain.kml"), QByteArray());
    EXPECT_EQ(readFile(out + "/Plain.kml"), QByteArray("<kml/>"));
    // The AppleDouble file as another reader takes it apart.
    ASSERT_TRUE(writeFile(noAttributes + "/fork", fork));
    // The script prints the first two words, the first 10 bytes of the Finder entry, the fork
    // length, and whether the fork matches the saved copy.
    const ToolResult parsed = runTool("python3", {"-c",
        "import struct,sys\nd=open(sys.argv[1],'rb').read()\nm,v=struct.unpack('>II',d[:8]);n=struct.unpack('>H',d[24:26])[0]\n"
        "e={i:d[o:o+l] for i,o,l in (struct.unpack('>III',d[26+12*k:38+12*k]) for k in range(n))}\n"
        "print(hex(m),hex(v),e[9][:10],len(e[2]),e[2]==open(sys.argv[2],'rb').read())",
        out + "/._Track.kml", noAttributes + "/fork"});
    EXPECT_EQ(parsed.output.trimmed(), "0x51607 0x20000 b'TEXTR*ch\\x04\\x00' 600 True");

    // Adding from there: the fork and the Finder information come back out of the AppleDouble
    // file, which is no entry of its own.
    const QString again = noAttributes + "/again.zip";
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(again, true));
        // Adding in Smart mode reads the "._" file back into Track.kml's header instead of making
        // it an entry.
        ASSERT_TRUE(zip.AddFolderContents(out, "", ZipArchive::MacBinarySmart(), false)) << zip.ErrorMessage().toStdString();
        ASSERT_TRUE(zip.Close());
    }
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(again, false));
    ASSERT_EQ(zip.AllEntriesAsRawPaths(), (QStringList{"Plain.kml", "Track.kml"}));
    QByteArray header;
    ASSERT_TRUE(zip.Entry(2)->GetMacBinaryHeader(header));
    // The first 9 bytes are type, creator and the flags high byte 0x04, all recovered from the
    // AppleDouble file.
    EXPECT_EQ(header.mid(65, 9), QByteArray("TEXTR*ch\x04", 9));
    // The resource fork length at 87 is the 600 bytes restored from the "._" file.
    EXPECT_EQ(getU32BE(header, 87), 600u);
}

TEST_F(ZipMac, RestoredMacNamesStayInTheirFolder)
{
    // The header's Mac name returns when the file bears the cleaned entry name: "/" becomes ":".
    ZipArchive maker;
    struct Case {
        const char *macName;
        const char *entry;
        const char *result; // the name the extracted file ends with
    };
    // "a/b" as entry "a-b" gives "a:b". "../../x" gives the single name "..:..:x" inside the
    // folder. "other name" does not match the entry "kept.txt", so the entry name stays.
    const Case cases[] = {
        {"a/b", "a-b", "a:b"},
        {"../../x", "..-..-x", "..:..:x"},
        {"other name", "kept.txt", "kept.txt"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.macName);
        const QString archive = path(QString("names%1.zip").arg(++n));
        // The header's Mac name is taken from the case's Latin-1 text.
        const QByteArray header = maker.MakeMacBinaryHeader(4, 0, QString::fromLatin1(c.macName), "TEXT", "ttxt", {}, {});
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true));
            BytesStream data("data");
            ASSERT_GT(zip.AddItemByStreams(&data, 4, nullptr, 0, header, c.entry, nullptr, {}), 0) << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.Close());
        }
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        const QString out = path(QString("names-out%1").arg(n));
        const QString dest = zip.Entry(1)->MakeDestination(out, false);
        // An empty destination would mean no place for the file, and the entry's message says why.
        ASSERT_FALSE(dest.isEmpty()) << zip.Entry(1)->ErrorMessage().toStdString();
        ASSERT_TRUE(zip.Entry(1)->Extract(dest)) << zip.Entry(1)->ErrorMessage().toStdString();
        // Exactly one file appears in the output folder, under the expected name.
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{c.result});
        EXPECT_EQ(readFile(out + "/" + c.result), QByteArray("data"));
        // Nothing named "x" appeared in the temporary folder above the output, so "../../x" stayed
        // inside.
        EXPECT_EQ(QDir(path("")).entryList({"x"}), QStringList());
    }
}

TEST_F(ZipMac, DuplicatesAreWholeMembers)
{
    // The file is the 15-byte line repeated 100 times, 1500 bytes.
    writeFile(path("a.kml"), QByteArray("<kml>dup</kml>\n").repeated(100));
    const QString archive = path("dup.zip");
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        // The first item added gets index 1.
        ASSERT_EQ(zip.AddItemToRoot(path("a.kml"), 0), 1);
        // The first entry is flushed to the archive before it is duplicated.
        ASSERT_TRUE(zip.Flush());
        // The duplicate becomes entry 2.
        EXPECT_EQ(zip.AddFakeDuplicate(zip.Entry(1), "copy.kml", QDateTime(QDate(2010, 6, 15), QTime(14, 30, 41)), nullptr), 2);
        // Offsets 12 and 14 of the record hold the DOS time and date. Time: 14*2048 + 30*32 + 41/2
        // = 29652, the seconds halved down to 20. Date: (2010-1980)*512 + 6*32 + 15 = 15567.
        EXPECT_EQ(getU16(zip.Entry(2)->z_Header(), 12), 29652);
        EXPECT_EQ(getU16(zip.Entry(2)->z_Header(), 14), 15567);
        // A null entry reference adds nothing, returns 0 and leaves a message.
        EXPECT_EQ(zip.AddFakeDuplicate(nullptr, "x", {}, nullptr), 0);
        EXPECT_EQ(zip.ErrorMessage(), "no entry reference given");
        ASSERT_TRUE(zip.Close()); // written although nothing else changed after the flush
    }
    expectReadersAccept(archive);
    const ToolResult names = runTool("python3", {"-c",
        "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nprint(z.namelist(), z.read('a.kml')==z.read('copy.kml'))", archive});
    // Python reads both names, and the two members' bytes are equal.
    EXPECT_EQ(names.output.trimmed(), "['a.kml', 'copy.kml'] True");
}
