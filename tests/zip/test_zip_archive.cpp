// The archive object: life cycle, mark and rollback, its failure texts, misuse exceptions, the
// format's limits and failing writes.
#include "zip/ziparchive.h"
#include "zip/ziparchivedata.h"
#include "zip/zipbytes.h"
#include "zip/zipentry.h"
#include "zip/zipexceptions.h"
#include "zip/zipextrafield.h"
#include "zip/zipprogressnotifier.h"
#include "zip/zipstreams.h"
#include "ziptesthelpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ziptest;

namespace {

// Reaches the protected state the public interface never exposes.
class ProbeArchive : public ZipArchive
{
public:
    using ZipArchive::z_dblToLong;
    using ZipArchive::z_pathToEncName;
    // Exposes the offset at which the central directory will next be written, so tests can see
    // Mark, Rollback and reopening move it and can preset it to reach the format's size limits.
    qint64 dirStart() const { return startOfDirInArchive; }
    // Moves that offset without writing anything; the 4 GB cases set it near the limit so one
    // small add would cross it.
    void setDirStart(qint64 v) { startOfDirInArchive = v; }
    QString fileName() const { return d->theFile; }
};

// A data source of our own: hands out `content`, or fewer bytes than asked, or refuses to open.
class MemoryStream : public SeqDataInputStream
{
public:
    // `opens` decides what Open reports, and `shortBy` is taken off every request: with shortBy 1,
    // asking for 16384 bytes yields 16383, which the archive must treat as a read error.
    explicit MemoryStream(QByteArray content, bool opens = true, int shortBy = 0)
        : m_content(std::move(content)), m_opens(opens), m_shortBy(shortBy) {}
    QByteArray Read(int count) override
    {
        // mid clamps at the end of the content, so a request past the end returns fewer bytes or
        // none, and qMax keeps a shortBy larger than the request from asking for a negative count.
        QByteArray out = m_content.mid(m_pos, qMax(0, count - m_shortBy));
        m_pos += out.size();
        return out;
    }
    // End of data is reached once the read position has consumed all of the content, so an empty
    // content is at its end from the start.
    bool AtEOF() override { return m_pos >= m_content.size(); }
    bool HadError() override { return false; }
    bool Open() override { return m_opens; }
    void Close() override {}
    void GetErrorDescription(int &code, QString &msg) override { code = 0; msg.clear(); }
    // Skipping is never supported; the tests only need sequential reads.
    bool Skip(int) override { return false; }
    void ClearError() override {}

private:
    QByteArray m_content;
    bool m_opens;
    int m_shortBy;
    int m_pos = 0;
};

// Records the bytes done that each progress call reports and can ask the archive to stop at a
// chosen call.
class RecordingMonitor : public ZipProgressNotifier
{
public:
    // A zero-based call index; -1 never matches, because after the append the list holds at least
    // one value and so size minus one is at least 0.
    int stopAtCall = -1;
    QList<qint64> done;
    // Each call appends the count of bytes done, so a 40000-byte item read in 16384-byte chunks
    // records 0, 16384, 32768 and 40000.
    void EntryProgress(const std::shared_ptr<ZipEntry> &, qint64, qint64 d, bool &stop) override
    {
        done << d;
        if (done.size() - 1 == stopAtCall)
            stop = true;
    }
    void ItemError(const QString &, int, const QString &, bool &) override {}
    void AddingItem(const QString &, bool &) override {}
};

// Builds a 128-byte block of zeros with only the two fork lengths filled in, big-endian: the data
// fork length at offset 83 and the resource fork length at offset 87.
QByteArray macBinaryHeader(quint32 dataLength, quint32 rsrcLength)
{
    QByteArray h(128, '\0');
    zipbytes::putU32BE(h, 83, dataLength);
    zipbytes::putU32BE(h, 87, rsrcLength);
    return h;
}

// Each test gets its own temporary directory, so archives and source files from one test never
// meet another's.
class ZipArchiveTest : public ::testing::Test
{
public:
    QTemporaryDir tmp;
    QString path(const QString &name) const { return tmp.filePath(name); }
    // Counts up within one fixture, so repeated calls give fresh1.zip, fresh2.zip and so on and
    // never reopen an earlier archive.
    QString freshArchive() { return path(QString("fresh%1.zip").arg(++m_fresh)); }
    // Writes the file and returns its full path, so a call can be passed straight to an add.
    QString makeFile(const QString &name, const QByteArray &content)
    {
        writeFile(path(name), content);
        return path(name);
    }

private:
    int m_fresh = 0;
};

} // namespace

// A default object holds no file: every query answers as for a closed archive, and Close on it
// still succeeds.
TEST_F(ZipArchiveTest, NewObjectIsClosed)
{
    ZipArchive zip;
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_FALSE(zip.IsWritable());
    EXPECT_TRUE(zip.ErrorMessage().isEmpty());
    EXPECT_TRUE(zip.Comment().isEmpty());
    EXPECT_TRUE(zip.Close());
}

// Creating an archive writes nothing until an item is added, so the new file is 0 bytes long;
// entries are numbered from 1 in the order they were added.
TEST_F(ZipArchiveTest, CreatesAndNumbersEntries)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("a.kmz"), true));
    EXPECT_TRUE(zip.ErrorMessage().isEmpty());
    EXPECT_TRUE(zip.IsOpen());
    EXPECT_TRUE(zip.IsWritable());
    EXPECT_EQ(zip.EntryCount(), 0);
    EXPECT_EQ(QFileInfo(path("a.kmz")).size(), 0);
    const QString kml = makeFile("2009-05-03 080509.kml", "<kml/>");
    // Fixing the mode at 0644 makes the expected external attributes below independent of the
    // process umask.
    QFile::setPermissions(kml, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther);
    const QString png = makeFile("a/b\\c.png", "png");
    EXPECT_EQ(zip.AddItemToRoot(kml, ZipArchive::MacBinaryNever()), 1);
    EXPECT_EQ(zip.AddItemToRoot(png, ZipArchive::MacBinaryNever()), -38); // "a/" is no folder here
    const QString odd = path("b\\c.png");
    writeFile(odd, "png");
    // A backslash in a file name is not a separator on Unix; the entry stores it as a '-', so this
    // item becomes b-c.png.
    EXPECT_EQ(zip.AddItemToRoot(odd, ZipArchive::MacBinaryNever()), 2);
    EXPECT_EQ(zip.AllEntriesAsRawPaths(), (QStringList{"2009-05-03 080509.kml", "b-c.png"}));

    // Entry 1 is the 6-byte kml file: it is compressed with method 8 (deflate) and records its
    // uncompressed size of 6.
    const std::shared_ptr<ZipEntry> e = zip.Entry(1);
    const QByteArray &h = e->z_Header();
    EXPECT_EQ(e->CompressionMethod(), 8);
    EXPECT_EQ(e->Size(), 6);
    // The item's mode with its file-type bits, made by Unix; no MS-DOS read-only bit.
    EXPECT_EQ(quint32(e->ExternalFileAttributes()), 0100644u << 16);
    EXPECT_EQ(zipbytes::getU16(h, 8), 0);
    EXPECT_EQ(quint8(h[4]), 20);
    EXPECT_EQ(e->OSMadeBy(), 3);
    EXPECT_EQ(zipbytes::getU16(h, 6), 20);
    EXPECT_EQ(e->ExtraFieldInCentralDir()->AsData(), QByteArray("\x05\x27\x0C\x00ZPIT\0\0\0\0\0\0\0\0", 16));
    EXPECT_TRUE(zip.Close());
    EXPECT_FALSE(zip.IsOpen());
    // Closing twice succeeds; the second Close finds nothing open.
    EXPECT_TRUE(zip.Close());
}

// A folder added at the root becomes one stored entry named with a trailing slash, without the
// extra field that a file entry gets.
TEST_F(ZipArchiveTest, FolderAtRootIsAnEmptyStoredEntry)
{
    QDir().mkpath(path("images"));
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("f.zip"), true));
    // The folder's contents are not added; only the folder itself counts as entry 1.
    ASSERT_EQ(zip.AddItemToRoot(path("images"), ZipArchive::MacBinarySmart()), 1);
    const auto e = zip.Entry(1);
    EXPECT_EQ(e->RawPath(), "images/");
    EXPECT_TRUE(e->IsDirectory());
    EXPECT_EQ(e->CompressionMethod(), 0);
    EXPECT_TRUE(e->ExtraFieldInCentralDir()->AsData().isEmpty());
    EXPECT_EQ(quint32(e->ExternalFileAttributes()) & 0xFFFF, 0x10u); // the MS-DOS folder bit
    EXPECT_EQ(quint32(e->ExternalFileAttributes()) >> 28, 04u);      // a folder's file-type bits
}

// Every item records its full Unix mode in the upper 16 bits of the external attributes; the
// special bits such as setuid survive only when PreserveUnixPermissions is on.
TEST_F(ZipArchiveTest, UnixPermissionsGoIntoTheEntry)
{
    // Every item's mode is recorded; preserving Unix permissions adds the special bits.
    struct Case {
        int mode;
        bool preserve;
        quint32 attributes;
    };
    // Worked example: 04755 without preserve is stored as 0100755 shifted left 16, because the
    // setuid bit 04000 is dropped, while with preserve it is 0104755 shifted left 16.
    const Case cases[] = {
        {0644, false, 0100644u << 16},
        {0644, true, 0100644u << 16},
        {0600, false, 0100600u << 16},
        {04755, false, 0100755u << 16},
        {04755, true, 0104755u << 16},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const QString file = makeFile(QString("p%1.txt").arg(++n), "perm");
        // chmod sets the exact mode regardless of the umask, which a file created with open could
        // not.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode_t(c.mode)), 0);
        ZipArchive zip;
        zip.PreserveUnixPermissions(c.preserve);
        ASSERT_TRUE(zip.Open(path(QString("p%1.zip").arg(n)), true));
        ASSERT_EQ(zip.AddItemToRoot(file, ZipArchive::MacBinaryNever()), 1);
        EXPECT_EQ(zip.Entry(1)->OSMadeBy(), 3);
        EXPECT_EQ(quint32(zip.Entry(1)->ExternalFileAttributes()), c.attributes);
    }
}

// Each case runs on its own new writable archive, so an over-long value that one case leaves
// behind cannot affect the next case.
TEST_F(ZipArchiveTest, WriterRefusesEarlyAndNamesFoldersByTheirName)
{
    struct Case {
        const char *name;
        std::function<void(ProbeArchive &, ZipArchiveTest &)> run; // on a new, empty writable archive
    };
    const QList<Case> cases = {
        {"a new archive carries the zip type and creator",
         [](ProbeArchive &z, ZipArchiveTest &) {
             QByteArray info(32, '\0');
             const QByteArray file = QFile::encodeName(z.fileName());
             // The first 8 bytes of the Finder info hold the type and creator codes that the new
             // archive file is tagged with.
             ASSERT_EQ(::getxattr(file.constData(), "user.com.apple.FinderInfo", info.data(), 32), 32);
             EXPECT_EQ(info.left(8), QByteArray("ZIP ZIP "));
         }},
        {"an over-long entry comment is refused where it is set",
         [](ProbeArchive &z, ZipArchiveTest &t) {
             ASSERT_EQ(z.AddItemToRoot(t.makeFile("c.txt", "c"), 0), 1);
             // 65536 characters is one more than the 16-bit length field holds; the refusal leaves
             // the entry's comment unchanged, and exactly 65535 characters is still accepted.
             EXPECT_FALSE(z.Entry(1)->SetComment(QString(65536, 'x')));
             EXPECT_EQ(z.Entry(1)->ErrorMessage(), "The comment is longer than 65535 bytes");
             EXPECT_TRUE(z.Entry(1)->Comment().isEmpty());
             EXPECT_TRUE(z.Entry(1)->SetComment(QString(65535, 'x')));
             EXPECT_TRUE(z.Close()) << z.ErrorMessage().toStdString();
         }},
        {"an over-long central extra field is refused where it is set",
         [](ProbeArchive &z, ZipArchiveTest &t) {
             ASSERT_EQ(z.AddItemToRoot(t.makeFile("x.txt", "x"), 0), 1);
             const QByteArray before = z.Entry(1)->ExtraFieldInCentralDir()->AsData();
             // The extra field keeps its earlier bytes when the new one is refused, so the entry
             // can still be written when the archive is closed.
             EXPECT_FALSE(z.Entry(1)->SetExtraFieldInCentralDir(z.MakeZipExtraField(QByteArray(65536, 'e'))));
             EXPECT_EQ(z.Entry(1)->ErrorMessage(), "The extra field is longer than 65535 bytes");
             EXPECT_EQ(z.Entry(1)->ExtraFieldInCentralDir()->AsData(), before);
             EXPECT_TRUE(z.Close()) << z.ErrorMessage().toStdString();
         }},
        {"an over-long extra field given with streams is refused with its own text",
         [](ProbeArchive &z, ZipArchiveTest &) {
             MemoryStream s("abc");
             // The streams path checks the extra field length itself and gives the archive the
             // same text as the entry's setter does, returning -2 with no entry added.
             EXPECT_EQ(z.AddItemByStreams(&s, 3, nullptr, 0, {}, "s", z.MakeZipExtraField(QByteArray(65536, 'e')), {}), -2);
             EXPECT_EQ(z.ErrorMessage(), "The extra field is longer than 65535 bytes");
         }},
        {"a folder path ending in / or /. is stored under the folder's name",
         [](ProbeArchive &z, ZipArchiveTest &t) {
             QDir().mkpath(t.path("pics"));
             // A trailing slash, or a trailing slash and a dot, is dropped before naming, so both
             // adds store the entry as pics/ and a duplicate name is accepted.
             EXPECT_EQ(z.AddItemToRoot(t.path("pics") + "/", 0), 1);
             EXPECT_EQ(z.AddItemToRoot(t.path("pics") + "/.", 0), 2);
             EXPECT_EQ(z.AllEntriesAsRawPaths(), (QStringList{"pics/", "pics/"}));
         }},
        {"an entry that cannot fit under 4 GB is refused before anything is written",
         [](ProbeArchive &z, ZipArchiveTest &t) {
             QFile f(t.path("sparse1g.bin"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(qint64(1) << 30));
             f.close();
             // Moving the directory offset to 3 GiB makes a 1 GiB sparse item reach exactly 4 GiB,
             // and the add is refused before any byte reaches the file.
             z.setDirStart(qint64(3) << 30);
             EXPECT_EQ(z.AddItemToRoot(t.path("sparse1g.bin"), 0), -2);
             EXPECT_EQ(z.ErrorMessage(), "The archive would reach 4 GB, more than the archive format can hold");
             // A file size of 0 shows that not even the local header was written.
             EXPECT_EQ(QFileInfo(z.fileName()).size(), 0);
             EXPECT_EQ(z.EntryCount(), 0);
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeArchive zip;
        ASSERT_TRUE(zip.Open(path(QString("w%1.zip").arg(++n)), true));
        c.run(zip, *this);
    }
}

// Close ends the first archive's state, and the next Open starts from offset 0 with no comment and
// no mark.
TEST_F(ZipArchiveTest, ReopeningStartsClean)
{
    ProbeArchive zip;
    ASSERT_TRUE(zip.Open(path("first.zip"), true));
    ASSERT_EQ(zip.AddItemToRoot(makeFile("x.bin", randomBytes(3000, 1)), 0), 1);
    ASSERT_TRUE(zip.SetComment("first"));
    // The mark is set after the add and the comment, and then Close leaves it unused.
    zip.Mark();
    ASSERT_TRUE(zip.Close());
    ASSERT_GT(zip.dirStart(), 0);

    ASSERT_TRUE(zip.Open(path("second.zip"), true));
    // The offset of 0 shows that the new file starts empty instead of inheriting the first file's
    // layout.
    EXPECT_EQ(zip.dirStart(), 0);
    EXPECT_TRUE(zip.Comment().isEmpty());
    EXPECT_FALSE(zip.Rollback()); // the mark belonged to the first archive
    ASSERT_EQ(zip.AddItemToRoot(path("x.bin"), 0), 1);
    ASSERT_TRUE(zip.Close());
    const ToolResult py = runTool("python3", {checkerScript(), path("second.zip"), "x.bin=" + path("x.bin")});
    EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
    EXPECT_EQ(readFile(path("second.zip")).right(22).mid(20, 2), QByteArray(2, '\0')); // no comment carried over
}

// Mark records the archive's state; Rollback returns to it, keeps the mark, and returns false when
// no mark was set. Entries added after the mark are dropped from the directory.
TEST_F(ZipArchiveTest, MarkAndRollback)
{
    struct Case {
        const char *name;
        std::function<void(ProbeArchive &, const QString &)> steps;
        bool rollbackResult;
        QStringList entriesAtClose;
    };
    const QList<Case> cases = {
        {"two adds given up",
         [](ProbeArchive &z, const QString &f) { z.AddItemWithRawPath(f, "keep", 0); z.Mark();
             z.AddItemWithRawPath(f, "drop1", 0); z.AddItemWithRawPath(f, "drop2", 0); },
         true, {"keep"}},
        {"no mark", [](ProbeArchive &z, const QString &f) { z.AddItemWithRawPath(f, "keep", 0); }, false, {"keep"}},
        {"mark stays after a rollback",
         [](ProbeArchive &z, const QString &f) { z.Mark(); z.AddItemWithRawPath(f, "a", 0); z.Rollback();
             z.AddItemWithRawPath(f, "b", 0); },
         true, {}},
        {"add after rollback",
         [](ProbeArchive &z, const QString &f) { z.AddItemWithRawPath(f, "keep", 0); z.Mark();
             z.AddItemWithRawPath(f, "drop", 0); z.Rollback(); z.AddItemWithRawPath(f, "new", 0);
             z.Mark(); },
         true, {"keep", "new"}},
    };
    // One 20000-byte random source serves every add, so that each kept entry can be checked
    // against the same file.
    const QString source = makeFile("src.bin", randomBytes(20000, 5));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString("mark-%1.zip").arg(c.name));
        ProbeArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        c.steps(zip, source);
        // Taken before the rollback, so a rollback is seen to move the directory offset back,
        // never forward.
        const qint64 markedStart = zip.dirStart();
        EXPECT_EQ(zip.Rollback(), c.rollbackResult);
        if (c.rollbackResult) {
            EXPECT_LE(zip.dirStart(), markedStart);
        }
        EXPECT_EQ(zip.AllEntriesAsRawPaths(), c.entriesAtClose);
        const qint64 dirStart = zip.dirStart();
        ASSERT_TRUE(zip.Close());
        // The file ends right after the directory written at the kept offset.
        qint64 dirBytes = 0;
        // Each central directory record is 46 fixed bytes plus the name plus the 16-byte extra
        // field that file entries carry.
        for (const QString &n : c.entriesAtClose)
            dirBytes += 46 + n.size() + 16;
        // With no entries, the closed file still holds one record with a one-byte name and no
        // extra field: its local header is 30 + 1 bytes and its directory record is 46 + 1.
        if (c.entriesAtClose.isEmpty())
            dirBytes = 46 + 1;
        // The file ends with the 22-byte end record right after the directory; for the case with
        // only keep, that is dirStart + 46 + 4 + 16 + 22.
        EXPECT_EQ(QFileInfo(archive).size(), (c.entriesAtClose.isEmpty() ? 30 + 1 : dirStart) + dirBytes + 22);
        QStringList pairs;
        for (const QString &n : c.entriesAtClose)
            pairs << n + "=" + source;
        const ToolResult py = runTool("python3", QStringList{checkerScript(), archive} + pairs);
        EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
    }
}

// Each case starts from a new, closed object and opens whatever it needs, then both the return
// value and the archive's error text are compared.
TEST_F(ZipArchiveTest, FailureResultsAndTexts)
{
    struct Case {
        const char *name;
        std::function<int(ProbeArchive &, ZipArchiveTest &)> run; // opens what it needs
        int result;
        const char *text;
    };
    // Shared through a pointer, so that the copies of openNew held by the case lambdas all count
    // together and each call opens a different t<n>.zip.
    auto counter = std::make_shared<int>(0);
    auto openNew = [counter](ProbeArchive &z, ZipArchiveTest &t) {
        return z.Open(t.path(QString("t%1.zip").arg(++*counter)), true);
    };
    const QList<Case> cases = {
        {"open without a file", [](ProbeArchive &z, ZipArchiveTest &) { return int(z.Open("", true)); },
         0, "No file specified"},
        {"open a missing file read-only",
         [](ProbeArchive &z, ZipArchiveTest &t) { return int(z.Open(t.path("none.zip"), false)); },
         0, "Opening the archive file failed"},
        {"create in a missing folder",
         [](ProbeArchive &z, ZipArchiveTest &t) { return int(z.Open(t.path("no/such/dir/a.zip"), true)); },
         0, "Creating the archive file failed"},
        {"open twice",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); return int(z.Open(t.path("u.zip"), true)); },
         0, "Unexpected error (exception)"},
        {"add to an archive never opened",
         [](ProbeArchive &z, ZipArchiveTest &t) { return z.AddItemToRoot(t.makeFile("a", "a"), 0); },
         0, "Archive was opened read-only"},
        {"add without an item", [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); return z.AddItemToRoot("", 0); },
         0, "no file reference given"},
        {"add a missing item",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); return z.AddItemToRoot(t.path("gone.kml"), 0); },
         -38, "Opening the source data stream failed"},
        {"empty raw path",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); return z.AddItemWithRawPath(t.makeFile("a", "a"), "", 0); },
         -50, "Name must not be empty"},
        {"stream will not open",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); MemoryStream s("abc", false);
             return z.AddItemByStreams(&s, 3, nullptr, 0, {}, "s", nullptr, {}); },
         -38, "Opening the source data stream failed"},
        {"stream gives short reads",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); MemoryStream s(QByteArray(40000, 'a'), true, 1);
             return z.AddItemByStreams(&s, 40000, nullptr, 0, {}, "s", nullptr, {}); },
         -2, "Read error, the archived item may be corrupted"},
        {"MacBinary lengths disagree",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); MemoryStream s("abc");
             return z.AddItemByStreams(&s, 3, nullptr, 0, macBinaryHeader(4, 0), "s", nullptr, {}); },
         -2, "An unexpected error occured while storing an item"},
        {"streams on an archive never opened",
         [](ProbeArchive &z, ZipArchiveTest &) { MemoryStream s("abc");
             return z.AddItemByStreams(&s, 3, nullptr, 0, {}, "s", nullptr, {}); },
         0, "Archive was opened read-only"},
        {"monitor aborts",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); static RecordingMonitor m; m.stopAtCall = 0;
             // The monitor is static so that it persists after the lambda returns; stopAtCall 0
             // stops the archive at its first progress report, before any data is taken.
             z.SetProgressMonitor(&m); MemoryStream s("abc");
             const int r = z.AddItemByStreams(&s, 3, nullptr, 0, {}, "s", nullptr, {});
             // The monitor is detached again before returning, so the archive holds no pointer to
             // it.
             z.SetProgressMonitor(nullptr); return r; },
         0, "Aborted"},
        {"comment on an archive never opened",
         [](ProbeArchive &z, ZipArchiveTest &) { return int(z.SetComment("c")); }, 0, "Archive was opened read-only"},
        {"comment too long",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); return int(z.SetComment(QString(65536, 'c'))); },
         0, "The comment is longer than 65535 bytes"},
        {"flush never opened", [](ProbeArchive &z, ZipArchiveTest &) { return int(z.Flush()); },
         0, "Archive was opened read-only"},
        {"size of nothing", [](ProbeArchive &z, ZipArchiveTest &) { return z.CalcItemSize("", 0); },
         0, "no file reference given"},
        {"folder size of nothing", [](ProbeArchive &z, ZipArchiveTest &) { return z.CalcFolderSize("", false, 0); },
         -1, "no folder reference given"},
        {"item of 2 GiB",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); QFile f(t.path("sparse.bin"));
             // A resize to 2 GiB makes a sparse file whose length alone triggers the size check,
             // without writing 2 GiB of data.
             f.open(QIODevice::WriteOnly); f.resize(qint64(1) << 31); f.close();
             return z.AddItemToRoot(t.path("sparse.bin"), 0); },
         -2, "The item is too large for the archive (2 GB or more)"},
        {"archive reaching 4 GiB",
         [=](ProbeArchive &z, ZipArchiveTest &t) { openNew(z, t); z.setDirStart((qint64(1) << 32) - 1000);
             // With the directory 1000 bytes below 4 GiB, a 4000-byte random item cannot fit, and
             // random data keeps compression from shrinking it under the limit.
             return z.AddItemToRoot(t.makeFile("noise", randomBytes(4000, 9)), 0); },
         -2, "The archive would reach 4 GB, more than the archive format can hold"},
    };
    // A fresh archive for each case, so an error text from one case never carries into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeArchive zip;
        EXPECT_EQ(c.run(zip, *this), c.result);
        EXPECT_EQ(zip.ErrorMessage().toStdString(), c.text);
        // Only archives that the case managed to open writably have a count; EntryCount throws on
        // a closed archive.
        if (zip.IsWritable()) {
            EXPECT_EQ(zip.EntryCount(), 0); // a failed add leaves no entry
        }
    }
}

// The directory also lists the AppleDouble companions that the entry list hides; an add that would
// give it more than 65535 records is refused before it writes over the directory in the file.
TEST_F(ZipArchiveTest, EntryLimitCountsHiddenCompanions)
{
    // Builds a zip with 65533 empty entries, then Map.kml and its __MACOSX companion, for 65535
    // directory records in all, one more than the entry list shows.
    const ToolResult made = runTool("python3", {"-c",
        "import sys,struct,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
        "for i in range(65533): z.writestr(str(i),b'')\n"
        "z.writestr('Map.kml',b'<kml/>')\n"
        "i=zipfile.ZipInfo('__MACOSX/._Map.kml'); i.extra=struct.pack('<HHii',0x5855,8,0,0); z.writestr(i,b'ad')\n",
        path("full.zip")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(path("full.zip"), true)) << zip.ErrorMessage().toStdString();
        // The companion is hidden behind Map.kml, so the visible count is one short of the
        // directory's 65535 records.
        ASSERT_EQ(zip.EntryCount(), ZipArchive::kMaxEntries - 1); // the companion travels with Map.kml
        // One more record would give the directory 65536, so the add is refused even though the
        // visible count is only 65534.
        EXPECT_EQ(zip.AddItemByStreams(nullptr, 0, nullptr, 0, {}, "one too many", nullptr, {}), -2);
        EXPECT_EQ(zip.ErrorMessage(), "The archive cannot hold more than 65535 entries");
        ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
    }
    const ToolResult py = runTool("python3", {"-c", "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                                    "assert z.testzip() is None; print(len(z.infolist()))",
                                              path("full.zip")});
    // Still 65535 records after closing: the refused add wrote nothing that the rewritten
    // directory keeps.
    EXPECT_EQ(py.output.trimmed(), "65535") << py.output.toStdString();
    const ToolResult listing = runTool("unzip", {"-l", path("full.zip")});
    EXPECT_EQ(listing.exitCode, 0) << listing.output.right(500).toStdString();
}

TEST_F(ZipArchiveTest, FailedAddLeavesTheArchiveUsable)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("u.zip"), true));
    const QString good = makeFile("good.txt", QByteArray("good ").repeated(1000));
    ASSERT_EQ(zip.AddItemToRoot(good, 0), 1);
    // Every read comes back 100 bytes short, so the add fails partway through with -2.
    MemoryStream shortStream(QByteArray(50000, 'z'), true, 100);
    EXPECT_EQ(zip.AddItemByStreams(&shortStream, 50000, nullptr, 0, {}, "bad", nullptr, {}), -2);
    // The next add is numbered 2, not 3: the failed item took no number and left no entry.
    EXPECT_EQ(zip.AddItemToRoot(good, 0), 2);
    ASSERT_TRUE(zip.Close());
    const ToolResult py = runTool("python3", {checkerScript(), path("u.zip"), "good.txt=" + good});
    EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
}

// Misuse raises one of two exception types: a runtime error for a closed archive or stream, and
// out of bounds for an index below 1 or past the last entry.
TEST_F(ZipArchiveTest, MisuseThrows)
{
    struct Case {
        const char *name;
        std::function<void(ZipArchiveTest &)> run;
        enum { Runtime, OutOfBounds } expected;
    };
    const QList<Case> cases = {
        {"Entry on a closed archive", [](ZipArchiveTest &) { ZipArchive z; z.Entry(1); }, Case::Runtime},
        {"EntryCount on a closed archive", [](ZipArchiveTest &) { ZipArchive z; z.EntryCount(); }, Case::Runtime},
        {"Entry 0", [](ZipArchiveTest &t) { ZipArchive z; z.Open(t.freshArchive(), true); z.Entry(0); }, Case::OutOfBounds},
        {"Entry past the end",
         [](ZipArchiveTest &t) { ZipArchive z; z.Open(t.freshArchive(), true); z.AddItemWithRawPath(t.makeFile("e", ""), "e", 0);
             z.Entry(2); }, Case::OutOfBounds},
        {"Flush after Close",
         [](ZipArchiveTest &t) { ZipArchive z; z.Open(t.freshArchive(), true); z.Close(); z.Flush(); }, Case::Runtime},
        {"lookup on a closed archive", [](ZipArchiveTest &) { ZipArchive z; z.EntryIdxByRawPath("a", 1); }, Case::Runtime},
        {"lookup from index 0",
         [](ZipArchiveTest &t) { ZipArchive z; z.Open(t.freshArchive(), true); z.EntryIdxByRawPath("a", 0); }, Case::OutOfBounds},
        {"resource stream without MacBinary header",
         [](ZipArchiveTest &t) { ZipArchive z; z.Open(t.freshArchive(), true); MemoryStream s("a");
             // A resource fork stream is given without a MacBinary header, which the archive
             // treats as misuse and throws, instead of returning a failure code.
             z.AddItemByStreams(nullptr, 0, &s, 1, {}, "r", nullptr, {}); }, Case::Runtime},
        {"reading a closed file reader", [](ZipArchiveTest &t) { FileReader r(t.makeFile("r", "r")); r.Read(1); }, Case::Runtime},
        {"skipping in a closed file reader", [](ZipArchiveTest &t) { FileReader r(t.makeFile("r", "r")); r.Skip(1); }, Case::Runtime},
        {"writing a closed file writer", [](ZipArchiveTest &t) { FileWriter w(t.path("w")); w.Write("x"); }, Case::Runtime},
        {"flushing a closed file writer", [](ZipArchiveTest &t) { FileWriter w(t.path("w")); w.Flush(); }, Case::Runtime},
        {"reading a closed fork reader", [](ZipArchiveTest &t) { RsrcForkReader r(t.makeFile("r", "r")); r.Read(1); }, Case::Runtime},
        {"unlocked extra field",
         [](ZipArchiveTest &) { auto d = std::make_shared<ZipArchiveData>();
             // The entry is built directly, without an archive to lock its data, so reading its
             // extra field throws.
             ZipEntry e(d, {}, "n", std::make_shared<ZipExtraField>(d, QByteArray()), {});
             e.ExtraFieldInCentralDir(); }, Case::Runtime},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_THROW needs the exception type in the source, so each kind gets its own branch.
        if (c.expected == Case::Runtime) {
            EXPECT_THROW(c.run(*this), ZipRuntimeException);
        }
        else
            EXPECT_THROW(c.run(*this), ZipOutOfBoundsException);
    }
}

// A failed second Open neither creates the new file nor disturbs the archive already open, which
// still takes adds and closes into a valid zip.
TEST_F(ZipArchiveTest, SecondOpenKeepsTheFirstArchive)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("one.zip"), true));
    ASSERT_EQ(zip.AddItemToRoot(makeFile("k.kml", "k"), 0), 1);
    // The refusal happens before the new path is touched, as the following check on two.zip shows.
    EXPECT_FALSE(zip.Open(path("two.zip"), true));
    EXPECT_FALSE(QFileInfo::exists(path("two.zip")));
    EXPECT_EQ(zip.AddItemToRoot(path("k.kml"), 0), 2);
    EXPECT_TRUE(zip.Close());
    EXPECT_EQ(runTool("unzip", {"-tq", path("one.zip")}).exitCode, 0);
}

// The monitor is told once before any data and then after each 16384-byte chunk, with the running
// total.
TEST_F(ZipArchiveTest, ProgressReportsEachChunk)
{
    RecordingMonitor monitor;
    ZipArchive zip;
    zip.SetProgressMonitor(&monitor);
    ASSERT_TRUE(zip.Open(path("p.zip"), true));
    ASSERT_EQ(zip.AddItemToRoot(makeFile("p.bin", randomBytes(40000, 2)), 0), 1);
    // 40000 bytes gives two full chunks and a final one of 7232 bytes, hence 0, 16384, 32768,
    // 40000.
    EXPECT_EQ(monitor.done, (QList<qint64>{0, 16384, 32768, 40000}));
    monitor.done.clear();
    // For a 0-byte item no progress call happens at all, not even the opening report of 0.
    ASSERT_EQ(zip.AddItemToRoot(makeFile("e.bin", {}), 0), 2);
    EXPECT_TRUE(monitor.done.isEmpty()); // an empty source is never read
}

// An item with a MacBinary header is stored as the 128-byte header followed by the data fork,
// padded with zeros to a multiple of 128.
TEST_F(ZipArchiveTest, MacBinaryStreamLayout)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("mb.zip"), true));
    MemoryStream data("D");
    ASSERT_EQ(zip.AddItemByStreams(&data, 1, nullptr, 0, macBinaryHeader(1, 0), "mb.bin", nullptr, {}), 1);
    // 128 header bytes plus 1 data byte rounded up to 128 gives 256.
    EXPECT_EQ(zip.Entry(1)->Size(), 256);
    ASSERT_TRUE(zip.Close());
    QByteArray expected = macBinaryHeader(1, 0) + "D" + QByteArray(127, '\0');
    writeFile(path("expected.bin"), expected);
    const ToolResult py = runTool("python3", {checkerScript(), path("mb.zip"), "mb.bin=" + path("expected.bin")});
    EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
}

// The DOS time is hour << 11 | minute << 5 | second / 2, and the date is (year - 1980) << 9 |
// month << 5 | day.
TEST_F(ZipArchiveTest, DosDatesAndClamping)
{
    struct Case {
        QDateTime t;
        quint16 time, date;
    };
    // For 2008-05-17 14:30:10, the time is 14 << 11 + 30 << 5 + 5 = 29637 and the date is 28 << 9
    // + 5 << 5 + 17 = 14513; 2107-12-31 23:59:58 gives 49021 and 65439, the latest values the
    // fields hold.
    const QList<Case> cases = {
        {QDateTime(QDate(2008, 5, 17), QTime(14, 30, 10)), 29637, 14513},
        {QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)), 0, 33}, // before the field: 1980-01-01 00:00:00
        {QDateTime(), 0, 0},
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)), 49021, 65439},
        {QDateTime(QDate(2150, 6, 1), QTime(10, 0, 0)), 49021, 65439}, // past the field: the last time it holds
    };
    for (const Case &c : cases) {
        // Both outputs start at 1, so a case that expects 0 proves the function wrote the value.
        quint16 t = 1, d = 1;
        zipDosDateTime(c.t, &t, &d);
        EXPECT_EQ(t, c.time) << c.t.toString().toStdString();
        EXPECT_EQ(d, c.date) << c.t.toString().toStdString();
    }
}

// Exactly kMaxEntries (65535) adds succeed; the next is refused with -2 and a text, instead of
// letting the 16-bit count wrap to 0.
TEST_F(ZipArchiveTest, EntryLimitIsRefusedNotWrapped)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("many.zip"), true));
    // Streams of 0 bytes make each entry cheap, and each add returns the new entry's number.
    for (int i = 1; i <= ZipArchive::kMaxEntries; ++i)
        ASSERT_EQ(zip.AddItemByStreams(nullptr, 0, nullptr, 0, {}, QString::number(i), nullptr, {}), i);
    EXPECT_EQ(zip.AddItemByStreams(nullptr, 0, nullptr, 0, {}, "one too many", nullptr, {}), -2);
    EXPECT_EQ(zip.ErrorMessage(), "The archive cannot hold more than 65535 entries");
    ASSERT_TRUE(zip.Close());
    const ToolResult py = runTool("python3", {"-c", "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                                    "assert z.testzip() is None; print(len(z.infolist()))",
                                              path("many.zip")});
    EXPECT_EQ(py.output.trimmed(), "65535") << py.output.toStdString();

    // A full archive reopens: its count of 0xFFFF is no ZIP64 mark without a ZIP64 locator.
    {
        ZipArchive again;
        ASSERT_TRUE(again.Open(path("many.zip"), true)) << again.ErrorMessage().toStdString();
        // The reopened archive reads back all 65535 entries with their names in order.
        ASSERT_EQ(again.EntryCount(), ZipArchive::kMaxEntries);
        EXPECT_EQ(again.Entry(1)->RawPath(), "1");
        EXPECT_EQ(again.Entry(ZipArchive::kMaxEntries)->RawPath(), "65535");
        EXPECT_TRUE(again.IsWritable());
        // Removing one entry and closing rewrites the directory, so the listing below counts
        // 65534.
        ASSERT_TRUE(again.RemoveEntry(2));
        ASSERT_TRUE(again.Close()) << again.ErrorMessage().toStdString();
    }
    const ToolResult listing = runTool("unzip", {"-l", path("many.zip")});
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_TRUE(listing.output.trimmed().endsWith("65534 files")) << listing.output.right(200).toStdString();
}

// A full disk, played by a file size limit in a child process: every write that does not reach
// the file must give the archive's text and a failure, and a new archive that cannot be finished
// is removed when the object goes.
TEST_F(ZipArchiveTest, FullDiskIsAFailure)
{
    // Each case chooses the file size limit that makes a different write fail, and the child
    // reports its result through an exit code and a text file.
    struct Case {
        const char *name;
        rlim_t limit;
        int dataSize;
        bool flushInstead;
        const char *text;
        bool removed; // left open, it could not be finished, so the object removed the file it created
        bool valid;   // what is left is a good archive
    };
    const QList<Case> cases = {
        {"local header", 20, 1000, false, "Write error, the archived item may be corrupted", true, false},
        // The failed entry is left out; the directory of what is left still fits.
        {"entry data", 100000, 1000000, false, "Write error, the archived item may be corrupted", false, true},
        // An explicit Close that fails has closed the archive; the caller reports it, nothing is deleted.
        {"central directory on close", 1100, 1000, false, "Internal error (Exception in z_writeDirectory)", false, false},
        {"central directory on flush", 1100, 1000, true, "Internal error (Exception in z_writeDirectory)", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = makeFile("noise.bin", randomBytes(c.dataSize, 4));
        const QString archive = path(QString("full-%1.zip").arg(c.name));
        const QString report = path("report.txt");
        QFile::remove(report);
        // The size limit applies to the whole process, so it is set in a forked child that leaves
        // the test runner unaffected.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
            // the child.
            signal(SIGXFSZ, SIG_IGN);
            QString text;
            int code = 0;
            {
                ZipArchive zip;
                // Exit code 10 means the archive could not even be created, a result that no case
                // accepts.
                if (!zip.Open(archive, true))
                    _exit(10);
                // The limit is set only after Open, so that creating the archive is not affected.
                const rlimit lim {c.limit, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &lim);
                const int added = zip.AddItemToRoot(source, 0);
                bool ok;
                if (added <= 0)
                    ok = false;
                else
                    ok = c.flushInstead ? zip.Flush() : zip.Close();
                text = zip.ErrorMessage();
                // 1 means everything succeeded, 2 means the add failed, and 3 means the add
                // succeeded but the Close or Flush failed.
                code = ok ? 1 : (added <= 0 ? 2 : 3);
            } // the object goes while the disk is still full
            const rlimit none {RLIM_INFINITY, RLIM_INFINITY};
            // The limit is lifted before the report is written, or the report itself could fail to
            // be written.
            setrlimit(RLIMIT_FSIZE, &none);
            QFile out(report);
            out.open(QIODevice::WriteOnly);
            out.write(text.toUtf8());
            out.close();
            _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        // Every case must fail, either at the add or when finishing.
        EXPECT_TRUE(code == 2 || code == 3) << "exit " << code;
        EXPECT_EQ(readFile(report).toStdString(), c.text);
        EXPECT_EQ(QFileInfo::exists(archive), !c.removed);
        if (c.valid) {
            EXPECT_EQ(runTool("unzip", {"-tq", archive}).exitCode, 0);
        }
    }
}

// z_pathToEncName drops one leading slash and turns an empty path into "/"; z_dblToLong wraps a
// double into a signed 32-bit value.
TEST_F(ZipArchiveTest, NamesAndLookup)
{
    ProbeArchive zip;
    EXPECT_EQ(zip.z_pathToEncName(""), "/");
    EXPECT_EQ(zip.z_pathToEncName("/"), "/");
    EXPECT_EQ(zip.z_pathToEncName("/camera.png"), "camera.png");
    EXPECT_EQ(zip.z_pathToEncName("//camera.png"), "/camera.png");
    EXPECT_EQ(zip.z_pathToEncName("images/"), "images/");
    // 2147483648 is one past the largest int and wraps to the smallest, and 4294967295 wraps to
    // -1.
    EXPECT_EQ(zip.z_dblToLong(2147483648.0), -2147483647 - 1);
    EXPECT_EQ(zip.z_dblToLong(4294967295.0), -1);
    EXPECT_EQ(zip.z_dblToLong(5.0), 5);

    ASSERT_TRUE(zip.Open(path("n.zip"), true));
    const QString f = makeFile("c", "c");
    zip.AddItemWithRawPath(f, "/", 0);
    zip.AddItemWithRawPath(f, "camera.png", 0);
    zip.AddItemWithRawPath(f, "images/", 0);
    EXPECT_EQ(zip.AllEntriesAsRawPaths(), (QStringList{"/", "camera.png", "images/"}));
    EXPECT_EQ(zip.EntryIdxByRawPath("camera.png", 1), 2);
    // Lookup ignores a single leading slash and letter case, so "/camera.png" and "CAMERA.PNG"
    // both find entry 2.
    EXPECT_EQ(zip.EntryIdxByRawPath("/camera.png", 1), 2);
    EXPECT_EQ(zip.EntryIdxByRawPath("CAMERA.PNG", 1), 2);
    // A trailing slash is part of the name, so "images" does not match "images/" and the lookup
    // returns 0.
    EXPECT_EQ(zip.EntryIdxByRawPath("images", 1), 0);
    EXPECT_EQ(zip.EntryIdxByRawPath("images/", 1), 3);
    // The search starts at the given index; starting at 4, past the last entry, finds nothing and
    // returns 0.
    EXPECT_EQ(zip.EntryIdxByRawPath("camera.png", 4), 0);
    EXPECT_TRUE(zip.Entry(2)->SameRawPath("camera.png"));
    // SameRawPath compares exactly, without the slash stripping that the lookup does.
    EXPECT_FALSE(zip.Entry(2)->SameRawPath("/camera.png"));
}

// Sizes are measured from the source items alone; with MacBinary, a file counts as a 128-byte
// header plus its data rounded up to 128 bytes.
TEST_F(ZipArchiveTest, Sizes)
{
    ZipArchive zip; // measuring needs no open archive
    const QString file = makeFile("k.bin", QByteArray(1000, 'k'));
    EXPECT_EQ(zip.CalcItemSize(file, ZipArchive::MacBinaryNever()), 1000);
    EXPECT_EQ(zip.CalcItemSize(file, ZipArchive::MacBinarySmart()), 1000);
    // 128 + 1000 rounded up to 1024 gives 1152.
    EXPECT_EQ(zip.CalcItemSize(file, ZipArchive::MacBinaryAlways()), 1152);
    QDir().mkpath(path("tree/sub"));
    writeFile(path("tree/ten"), QByteArray(10, 't'));
    writeFile(path("tree/sub/twenty"), QByteArray(20, 't'));
    EXPECT_EQ(zip.CalcItemSize(path("tree"), ZipArchive::MacBinaryNever()), 0);
    // A folder has no data, so with MacBinary it counts as just the 128-byte header.
    EXPECT_EQ(zip.CalcItemSize(path("tree"), ZipArchive::MacBinaryAlways()), 128);
    // The folder size sums its files recursively: 10 + 20 = 30.
    EXPECT_EQ(zip.CalcFolderSize(path("tree"), false, ZipArchive::MacBinaryNever()), 30);
    QDir().mkpath(path("void"));
    EXPECT_EQ(zip.CalcFolderSize(path("void"), false, 0), 0);
    EXPECT_FALSE(zip.IsOpen());
}
