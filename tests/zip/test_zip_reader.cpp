// The reading side: archives made by other tools opened, listed, verified and extracted; hostile
// archives refused or contained; removal, replacement, addition and compaction checked by the
// independent readers; folder walks.
#include "zip/macmeta.h"
#include "zip/ziparchive.h"
#include "zip/ziparchivedata.h"
#include "zip/zipbytes.h"
#include "zip/zipentry.h"
#include "zip/zipextrafield.h"
#include "zip/zipprogressnotifier.h"
#include "ziptesthelpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ziptest;
using namespace zipbytes;

namespace {

// ProbeArchive adds no behaviour. It only makes the protected z_addFolder callable by the tests
// and exposes centralDirCorrupted.
class ProbeArchive : public ZipArchive
{
public:
    using ZipArchive::z_addFolder;
    bool corrupted() const { return centralDirCorrupted; }
};

// CountingMonitor collects each item error as "file name: message". keepGoing decides what it
// answers through the stop flag.
class CountingMonitor : public ZipProgressNotifier
{
public:
    QStringList errors;
    bool keepGoing = true;
    // Progress reports are ignored, since only errors are counted.
    void EntryProgress(const std::shared_ptr<ZipEntry> &, qint64, qint64, bool &) override {}
    void ItemError(const QString &item, int, const QString &message, bool &stop) override
    {
        errors << QFileInfo(item).fileName() + ": " + message;
        // stop becomes true when keepGoing is false, so a test can ask the walk to halt at the
        // first error.
        stop = !keepGoing;
    }
    void AddingItem(const QString &, bool &) override {}
};

// A tool's standard output as bytes.
QByteArray outputOf(const QString &program, const QStringList &args)
{
    // outputOf waits up to 60 seconds. On a timeout, or when the program cannot start, it returns
    // an empty array, which then fails any comparison with non-empty data.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return p.readAllStandardOutput();
}

int modeOf(const QString &file)
{
    struct stat st {};
    // lstat reports the mode of a link itself, not its target. The mask keeps the permission,
    // set-id and sticky bits, and -1 marks a path that does not exist.
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class ZipReader : public ::testing::Test
{
public:
    // Each test gets its own temporary folder, which is removed together with the fixture.
    QTemporaryDir tmp;
    QString path(const QString &name) const { return tmp.filePath(name); }

    // Extracts every extractable entry under base; the names of those that failed, with texts.
    static QStringList extractAll(ZipArchive &zip, const QString &base)
    {
        QStringList failures;
        // Entries are numbered from 1 to EntryCount inclusive.
        for (int i = 1; i <= zip.EntryCount(); ++i) {
            const auto e = zip.Entry(i);
            // An empty destination from MakeDestination counts as a failure, just like a failed
            // Extract. Either way the entry's ErrorMessage supplies the text.
            const QString dest = e->MakeDestination(base, false);
            if (dest.isEmpty() || !e->Extract(dest))
                failures << e->RawPath() + ": " + e->ErrorMessage();
        }
        return failures;
    }

    // Runs command by sh in folder with $OUT set to archive; true when it succeeded.
    static bool make(const QString &folder, const QString &command, const QString &archive)
    {
        // The archive path reaches the command only through $OUT, so each command quotes "$OUT"
        // rather than having the path spliced in.
        QProcess sh;
        sh.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OUT", archive);
        sh.setProcessEnvironment(env);
        sh.start("sh", {"-c", command});
        // A timeout, a crash or a non-zero exit each record a non-fatal failure with the shell's
        // error output. The false result lets the caller stop with ASSERT_TRUE.
        if (!sh.waitForFinished(60000) || sh.exitStatus() != QProcess::NormalExit || sh.exitCode() != 0) {
            ADD_FAILURE() << command.toStdString() << ": " << sh.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    // A small tree of sources for the tools to pack.
    void makeSources()
    {
        // mkpath creates src, sub and deeper in one call.
        QDir().mkpath(path("src/sub/deeper"));
        writeFile(path("src/a.txt"), QByteArray("alpha\n").repeated(500));
        // randomBytes(70000, 21) gives the archive a large, hard-to-compress member. A later test
        // makes the same call to search for its bytes after compaction.
        writeFile(path("src/noise.bin"), randomBytes(70000, 21));
        // An empty file covers members of size 0.
        writeFile(path("src/empty.txt"), QByteArray());
        // This file is set to 0600 right after it is written, so the first tool test can see a
        // private mode survive extraction.
        writeFile(path("src/sub/b.kml"), QByteArray("<kml>track</kml>\r\n").repeated(300));
        // c.txt is what the editing test adds as "added/c.txt".
        writeFile(path("src/sub/deeper/c.txt"), "c");
        ::chmod(QFile::encodeName(path("src/sub/b.kml")).constData(), 0600);
        ::symlink("a.txt", QFile::encodeName(path("src/link.txt")).constData());
    }
};

} // namespace

TEST_F(ZipReader, ArchivesOfOtherToolsListVerifyAndExtractAsUnzipDoes)
{
    // makeSources also creates link.txt, a relative link to a.txt, which only the -y maker keeps
    // as a link.
    makeSources();
    struct Maker {
        const char *name;
        QString command; // run by sh in the source folder; writes $OUT
    };
    // The makers cover stored and deflated members, zip with -X, a kept link, an archive comment,
    // a member streamed from standard input, 7z in two modes, and Python including an explicit
    // "dir/" folder entry.
    const QList<Maker> makers = {
        {"zip default", "zip -q -r \"$OUT\" ."},
        {"zip -0", "zip -q -0 -r \"$OUT\" ."},
        {"zip -X", "zip -q -X -r \"$OUT\" ."},
        {"zip -y keeps the link", "zip -q -y -r \"$OUT\" ."},
        {"zip -z comment", "echo 'a comment' | zip -q -z -r \"$OUT\" ."},
        {"zip streamed from stdin", "cat sub/b.kml | zip -q -fz- - - | cat > \"$OUT\""},
        {"7z deflate", "7z a -tzip -bd -bso0 \"$OUT\" ."},
        {"7z stored", "7z a -tzip -mx0 -bd -bso0 \"$OUT\" ."},
        {"python zipfile", "python3 -c \"import os,sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                           " [z.write(os.path.join(r,f)) for r,_,fs in os.walk('.') for f in fs]\n"
                           " z.writestr(zipfile.ZipInfo('stored.txt'), b'stored', zipfile.ZIP_STORED)\n"
                           " z.writestr('dir/', b'')\" \"$OUT\""},
    };
    // n numbers each maker's archive and output folder, so no case reads another case's files.
    int n = 0;
    for (const Maker &m : makers) {
        SCOPED_TRACE(m.name);
        const QString archive = path(QString("tool%1.zip").arg(++n));
        QProcess sh;
        sh.setWorkingDirectory(path("src"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OUT", archive);
        sh.setProcessEnvironment(env);
        sh.start("sh", {"-c", m.command});
        // An ASSERT here ends the whole test on a tool failure, since the makers after it would
        // run against a broken setup.
        ASSERT_TRUE(sh.waitForFinished(60000));
        ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();

        ZipArchive zip;
        // false opens the archive read-only, because this test only reads.
        ASSERT_TRUE(zip.Open(archive, false)) << zip.ErrorMessage().toStdString();
        // Python's namelist is the independent listing. It must give the same names, in the same
        // order, as AllEntriesAsRawPaths.
        const ToolResult listing = runTool("python3", {"-c",
            "import sys,zipfile\nprint('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", archive});
        EXPECT_EQ(zip.AllEntriesAsRawPaths(), listing.output.trimmed().split('\n'));
        // Verify checks every entry, folder entries included, before anything is extracted.
        for (int i = 1; i <= zip.EntryCount(); ++i)
            EXPECT_TRUE(zip.Entry(i)->Verify()) << zip.Entry(i)->RawPath().toStdString() << ": "
                                                << zip.Entry(i)->ErrorMessage().toStdString();
        const QString out = path(QString("out%1").arg(n));
        // An empty list means every entry got a destination and extracted without error.
        EXPECT_EQ(extractAll(zip, out), QStringList());
        for (int i = 1; i <= zip.EntryCount(); ++i) {
            const auto e = zip.Entry(i);
            if (e->IsDirectory())
                continue;
            // Each extracted file must hold the bytes unzip -p prints for the same member. Folders
            // are skipped because there is nothing to compare for them.
            EXPECT_EQ(readFile(out + "/" + e->RawPath()), outputOf("unzip", {"-p", archive, e->RawPath()}))
                << e->RawPath().toStdString();
        }
        // Only the maker with -z stores a comment, which echo feeds to it.
        if (QString(m.name).contains("comment")) {
            EXPECT_EQ(zip.Comment(), "a comment") << zip.Comment().toStdString();
        }
        if (QString(m.name) == "zip default") {
            // Unix modes come back, less the umask; the 0600 file stays private.
            EXPECT_EQ(modeOf(out + "/sub/b.kml"), 0600);
            // The expected mode is 0644 under the current umask. With umask 022 it stays 0644, and
            // with 077 it becomes 0600.
            EXPECT_EQ(modeOf(out + "/a.txt"), 0644 & ~macmeta::currentUmask());
        }
        if (QString(m.name).contains("-y")) {
            // A stored link becomes a plain, not world-writable file holding the link's text.
            EXPECT_EQ(readFile(out + "/link.txt"), QByteArray("a.txt"));
            EXPECT_FALSE(QFileInfo(out + "/link.txt").isSymLink());
            // Neither group nor others may write the file, so its mode & 0022 must be 0.
            EXPECT_EQ(modeOf(out + "/link.txt") & 0022, 0);
        }
    }
}

TEST_F(ZipReader, RefusedKindsGiveTheirTexts)
{
    // 3000 repetitions of "kind\n" make 15000 bytes, for each kind to pack.
    writeFile(path("k.txt"), QByteArray("kind\n").repeated(3000));
    struct Kind {
        const char *name;
        QString command; // run by sh in the temporary folder, writes $OUT
        bool opens;      // refused when opening, or only when the member is read
        const char *text;
    };
    // The first three kinds are refused at Open with the version text. The encrypted member opens
    // and is refused only when it is read. The split archive is refused at Open with its own text.
    const QList<Kind> kinds = {
        {"ZIP64 from Python", "python3 -c \"import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                              " z.open('k.txt','w',force_zip64=True).write(b'x')\" \"$OUT\"",
         false, "Archive was written in a newer format than what this software supports (it supports up to v2.0 archives)"},
        {"ZIP64 from zip streaming", "cat k.txt | zip -q - - | cat > \"$OUT\"", false,
         "Archive was written in a newer format than what this software supports (it supports up to v2.0 archives)"},
        // 7-Zip marks a Deflate64 member as needing version 2.1.
        {"Deflate64", "7z a -tzip -mm=Deflate64 -bd -bso0 \"$OUT\" k.txt", false,
         "Archive was written in a newer format than what this software supports (it supports up to v2.0 archives)"},
        {"encrypted", "zip -q -P secret \"$OUT\" k.txt", true, "Unsupported format (encrypted)"},
        {"split", "zip -q -s 64k -0 \"$OUT\" k.txt big.bin", false,
         "This is part of a multi-segment archive, which is not supported by the ZipArchive class"},
    };
    // big.bin is written before the loop runs any command, so the split case has it to pack.
    // 200000 random bytes stored with -0 are more than one 64k segment can hold.
    writeFile(path("big.bin"), randomBytes(200000, 5));
    int n = 0;
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        const QString archive = path(QString("kind%1.zip").arg(++n));
        QProcess sh;
        sh.setWorkingDirectory(tmp.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OUT", archive);
        sh.setProcessEnvironment(env);
        sh.start("sh", {"-c", k.command});
        ASSERT_TRUE(sh.waitForFinished(60000));
        ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
        ZipArchive zip;
        // For kinds refused at Open, the exact text is the whole check, and the loop moves on.
        if (!k.opens) {
            EXPECT_FALSE(zip.Open(archive, false));
            EXPECT_EQ(zip.ErrorMessage().toStdString(), k.text);
            continue;
        }
        ASSERT_TRUE(zip.Open(archive, false)) << zip.ErrorMessage().toStdString();
        // The single encrypted member is listed. CanExtract and Verify both refuse it, and the
        // entry carries the encryption text.
        ASSERT_EQ(zip.EntryCount(), 1);
        EXPECT_FALSE(zip.Entry(1)->CanExtract());
        EXPECT_FALSE(zip.Entry(1)->Verify());
        EXPECT_EQ(zip.Entry(1)->ErrorMessage().toStdString(), k.text);
    }
}

TEST_F(ZipReader, HostileArchivesAreRefusedOrContained)
{
    // ok.txt holds these bytes in every case. It must extract intact whatever the other members
    // do.
    const QByteArray good = "good data\n";
    struct Case {
        const char *name;
        QByteArray archive;
        const char *openText;    // nullptr: opens
        bool writable = true;    // when it opens for writing, whether it is writable
        const char *entryText = nullptr; // the first failing entry's text when extracting
    };
    RawMember ok {"ok.txt", good};
    // Every archive in the cases starts with ok.txt, so each case that opens shows that a bad
    // member does not block a good one.
    const QByteArray plain = rawArchive({ok});
    QByteArray truncated = plain;
    // The cut is 30 bytes, more than the 22 bytes of an end record without a comment, so it ends
    // inside the directory.
    truncated.chop(30); // cut inside the directory
    QByteArray dirOutside = rawArchive({ok}, RawOptions{0, {}, 1000});
    QByteArray method9 = rawArchive({ok, {"m.txt", "method"}});
    {
        // Searching from offset 1 skips the first local header at offset 0 and finds the second
        // member's. The last central header is also the second member's.
        const qsizetype local = method9.indexOf(QByteArray("PK\x03\x04", 4), 1);
        const qsizetype central = method9.lastIndexOf(QByteArray("PK\x01\x02", 4));
        // Offset 8 of a local header and offset 10 of a central header are the method fields. Both
        // get 9, so the two headers still agree and only the method is unknown.
        method9[local + 8] = 9;
        method9[central + 10] = 9;
    }
    // A case with an open text must fail at Open with exactly that text. The others are extracted,
    // and the first failure must end with the entry text, or there must be no failures when none
    // is given.
    const QList<Case> cases = {
        {"traversal", rawArchive({ok, {"../evil.txt", "evil"}, {"a/../../evil2.txt", "evil"}}), nullptr, true,
         "The entry's path is not safe to extract: ../evil.txt"},
        {"absolute name", rawArchive({ok, {"/tmp/abs-evil.txt", "evil"}}), nullptr, true,
         "The entry's path is not safe to extract: /tmp/abs-evil.txt"},
        {"control character", rawArchive({ok, {QByteArray("bad\x01name"), "evil"}}), nullptr, true,
         "The entry's path is not safe to extract: bad\\x01name"},
        {"terminal escape", rawArchive({ok, {QByteArray("\x1b]0;owned\x07\x1b[2J.txt"), "evil"}}), nullptr, true,
         "The entry's path is not safe to extract: \\x1b]0;owned\\x07\\x1b[2J.txt"},
        {"a folder link that leads out", rawArchive({ok, {"out/evil.txt", "evil"}}), nullptr, true,
         "The entry's destination lies outside the destination folder"},
        {"setuid and world-writable modes", rawArchive({ok, {"suid.sh", "#!/bin/sh\n", 0104777}}), nullptr},
        {"a stored symbolic link", rawArchive({ok, {"link", "/etc/passwd", 0120777}}), nullptr},
        {"sizes that lie", rawArchive({ok, {"lie.txt", "truth", 0100644, 0x6000, 0x5A21, 0, 100, 0, true}}), nullptr,
         true, "Data appears to be corrupted"},
        {"a stored size past its own bytes",
         rawArchive({ok, {"far.txt", "truth", 0100644, 0x6000, 0x5A21, 0, 100}}), "Central Directory is corrupted"},
        {"a bad CRC", rawArchive({ok, {"crc.txt", "changed", 0100644, 0x6000, 0x5A21, 1}}), nullptr, true,
         "Data appears to be corrupted (CRC-32 mismatch)"},
        {"a local header offset past the directory", rawArchive({ok, {"far.txt", "far", 0100644, 0x6000, 0x5A21, 0, 0, 5000}}),
         "Central Directory is corrupted"},
        {"an unknown compression method", method9, nullptr, true, "Unsupported compression method (9)"},
        {"a truncated directory", truncated, "Central Directory not found; probably a damaged Zip file"},
        {"a directory outside the file", dirOutside, "Central Directory is corrupted."},
        {"a false end record in the comment", rawArchive({ok}, RawOptions{0, QByteArray("PK\x05\x06", 4) + QByteArray(30, 'x'), 0}),
         nullptr},
        {"fewer headers than counted",
         rawArchive({ok, {"a-longer-name-so-the-directory-could-hold-three.txt", "x"}}, countedOff(1)), nullptr, false},
        {"more headers than counted", rawArchive({ok, {"two.txt", "2"}}, countedOff(-1)), nullptr, false},
    };
    // outside is the target of a link named "out" in every destination. A member named
    // out/evil.txt would therefore end up outside the base if the link were followed.
    QDir().mkpath(path("outside"));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString("hostile%1.zip").arg(++n));
        ASSERT_TRUE(writeFile(archive, c.archive));
        const QString base = path(QString("dest%1").arg(n));
        QDir().mkpath(base);
        ::symlink(QFile::encodeName(path("outside")).constData(), QFile::encodeName(base + "/out").constData());
        // An existing file of the same name as a failing member must survive.
        writeFile(base + "/crc.txt", "precious");
        // Files named like the failing members already exist. A failed extraction must neither
        // truncate nor replace them.
        writeFile(base + "/lie.txt", "precious");
        ZipArchive zip;
        // true asks for write access. The cases whose header counts disagree with the directory
        // still open, but IsWritable reports false for them.
        const bool opened = zip.Open(archive, true);
        if (c.openText) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(zip.ErrorMessage().toStdString(), c.openText);
            continue;
        }
        ASSERT_TRUE(opened) << zip.ErrorMessage().toStdString();
        EXPECT_EQ(zip.IsWritable(), c.writable);
        const QStringList failures = extractAll(zip, base);
        if (c.entryText) {
            ASSERT_FALSE(failures.isEmpty());
            // Each failure string is the raw path, a colon, then the entry's text, so only its end
            // is compared.
            EXPECT_TRUE(failures.first().endsWith(QString::fromLatin1(c.entryText))) << failures.join("\n").toStdString();
        } else {
            EXPECT_EQ(failures, QStringList());
        }
        EXPECT_EQ(readFile(base + "/ok.txt"), good);
        EXPECT_EQ(readFile(base + "/crc.txt"), QByteArray("precious"));
        EXPECT_EQ(readFile(base + "/lie.txt"), QByteArray("precious"));
        // Nothing may reach the folder behind the link, and no traversal member may land in the
        // temporary folder or in /tmp.
        EXPECT_TRUE(QDir(path("outside")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path("evil.txt")));
        EXPECT_FALSE(QFileInfo::exists("/tmp/abs-evil.txt"));
        // No temporary file is left behind.
        for (const QString &f : QDir(base).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(f.startsWith('.')) << f.toStdString();
        // The stored mode 0104777 extracts as 0777 under the umask. The set-uid bit is gone, and
        // the umask alone decides whether world write remains.
        if (QString(c.name).startsWith("setuid")) {
            EXPECT_EQ(modeOf(base + "/suid.sh"), 0777 & ~macmeta::currentUmask());
        }
        // A stored link becomes a regular file with 0666 under the umask, not a link to
        // /etc/passwd.
        if (QString(c.name).contains("symbolic")) {
            EXPECT_FALSE(QFileInfo(base + "/link").isSymLink());
            EXPECT_EQ(modeOf(base + "/link"), 0666 & ~macmeta::currentUmask());
        }
        // Close must succeed even after extractions failed.
        EXPECT_TRUE(zip.Close());
        // A read-only archive is left as it was; a writable one still passes the readers.
        if (!c.writable) {
            // Only the read-only cases are compared byte for byte with what was written.
            EXPECT_EQ(readFile(archive), c.archive);
        }
    }
}

TEST_F(ZipReader, PlacesThatCannotBeMadeSaySoAndLeaveNothingBehind)
{
    // A name longer than a file system's name can be, a path longer than a path can be, a file
    // where the path needs a folder: each gets its own text, control characters in it escaped, and
    // the folders made on the way are gone again. A name just short of the limit still extracts.
    const QByteArray longName = QByteArray(300, 'n') + ".txt";
    // Twenty levels of 250 letters plus a slash, then "f.txt", make 20 × 251 + 5 = 5025 bytes.
    QByteArray deepPath;
    for (int i = 0; i < 20; ++i)
        deepPath += QByteArray(250, char('a' + i)) + "/";
    deepPath += "f.txt";
    // 250 letters plus ".txt" make a single name of 254 bytes.
    const QByteArray nearLimit = QByteArray(250, 'm') + ".txt";
    struct Case {
        const char *name;
        QByteArray entry;
        QString text; // empty: extracts
    };
    // In the CSI case, the UTF-8 pair C2 9B is one character, U+009B. The message must show it
    // escaped as \x9b.
    const QList<Case> cases = {
        {"name too long", "sub/" + longName, "The path is too long for the file system: sub/" + QString::fromLatin1(longName)},
        {"name too long, with a control character (CSI)", "sub\xc2\x9b" "1m/" + longName,
         "The path is too long for the file system: sub\\x9b1m/" + QString::fromLatin1(longName)},
        {"path too long", deepPath, "The path is too long for the file system: " + QString::fromLatin1(deepPath)},
        {"a file where a folder is needed", "plain.txt/inner/f.txt", "A file stands where a folder is needed: "},
        {"a name just short of the limit", "sub/" + nearLimit, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString("places%1.zip").arg(++n));
        // Each archive holds plain.txt first, then the case's member, so plain.txt is already in
        // the base when the second entry fails.
        ASSERT_TRUE(writeFile(archive, rawArchive({{"plain.txt", "plain"}, {c.entry, "data"}})));
        // base lies two levels below the temporary folder and does not exist yet, so the
        // extraction must create it.
        const QString base = path(QString("places-out%1/base").arg(n));
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        ASSERT_EQ(zip.EntryCount(), 2);
        const QStringList failures = extractAll(zip, base);
        if (c.text.isEmpty()) {
            EXPECT_EQ(failures, QStringList());
            EXPECT_EQ(readFile(base + "/sub/" + QString::fromLatin1(nearLimit)), QByteArray("data"));
            // Only the extracted file may be in sub, with no temporary file beside it.
            EXPECT_EQ(QDir(base + "/sub").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
            continue;
        }
        ASSERT_EQ(failures.size(), 1);
        // Entry 2 is the failing one, and its ErrorMessage carries the text.
        const QString text = zip.Entry(2)->ErrorMessage();
        if (c.text.endsWith(": ")) {
            // In the blocked-folder case the text ends with the full path of the file in the way,
            // base/plain.txt.
            EXPECT_EQ(text, c.text + base + "/plain.txt");
        } else {
            EXPECT_EQ(text, c.text);
        }
        // The raw control character must not appear in the message, only its escape.
        EXPECT_FALSE(text.contains(QChar(0x9b)));
        // Only what the first member made is left.
        EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"plain.txt"});
        EXPECT_EQ(readFile(base + "/plain.txt"), QByteArray("plain"));
    }

    // Made by nobody but the failing member, the base folder goes as well; a destination under a
    // file, given straight to Extract, says what is in the way.
    const QString archive = path("alone.zip");
    // The only member is x/ followed by the 304-byte name, so nothing else would create the base.
    ASSERT_TRUE(writeFile(archive, rawArchive({{"x/" + longName, "data"}})));
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(archive, false));
    const QString fresh = path("fresh/base");
    // MakeDestination fails with an empty string and takes away what it made, up to and including
    // fresh.
    EXPECT_EQ(zip.Entry(1)->MakeDestination(fresh, false), QString());
    EXPECT_FALSE(QFileInfo::exists(path("fresh")));
    ASSERT_TRUE(writeFile(path("a-file"), "kept"));
    // Extract given a destination under a regular file fails, names that file in its text and
    // leaves its contents alone.
    EXPECT_FALSE(zip.Entry(1)->Extract(path("a-file/deeper/x.txt")));
    EXPECT_EQ(zip.Entry(1)->ErrorMessage(), "A file stands where a folder is needed: " + path("a-file"));
    EXPECT_EQ(readFile(path("a-file")), QByteArray("kept"));
}

TEST_F(ZipReader, ExtractionKeepsItsPlaceAndDates)
{
    const QByteArray data = "dated\n";
    // 2009-05-03 08:05:08, and one member whose DOS fields are 0.
    const QByteArray archive = rawArchive({{"dated.txt", data, 0100644, quint16(8 << 11 | 5 << 5 | 4), quint16(29 << 9 | 5 << 5 | 3)},
                                           {"undated.txt", data, 0100644, 0, 0},
                                           {"sub/", QByteArray(), 040755}});
    ASSERT_TRUE(writeFile(path("d.zip"), archive));
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("d.zip"), false));
    // The five seconds of slack keep the fallback check from failing on clock resolution. A file
    // stamped during extraction lies at or after this time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    EXPECT_EQ(extractAll(zip, path("dates")), QStringList());
    // The time 8<<11 | 5<<5 | 4 is 08:05 plus 4 two-second units, so 08:05:08. The date 29<<9 is
    // 1980 + 29 = 2009, with month 5 and day 3.
    EXPECT_EQ(QFileInfo(path("dates/dated.txt")).lastModified(), QDateTime(QDate(2009, 5, 3), QTime(8, 5, 8)));
    // Zero DOS fields give no date, so the file keeps the time it was written.
    EXPECT_GE(QFileInfo(path("dates/undated.txt")).lastModified(), before);
    EXPECT_TRUE(QFileInfo(path("dates/sub")).isDir());

    // A folder or file in the way is refused; a locked file is not replaced; a link at the
    // destination is replaced, its target untouched.
    writeFile(path("target.txt"), "target");
    ::symlink(QFile::encodeName(path("target.txt")).constData(), QFile::encodeName(path("linked.txt")).constData());
    // Extracting onto a link replaces the link with a regular file, and target.txt keeps "target".
    EXPECT_TRUE(zip.Entry(1)->Extract(path("linked.txt")));
    EXPECT_FALSE(QFileInfo(path("linked.txt")).isSymLink());
    EXPECT_EQ(readFile(path("target.txt")), QByteArray("target"));
    QDir().mkpath(path("adir"));
    // A folder at a file entry's destination is refused with its own text.
    EXPECT_FALSE(zip.Entry(1)->Extract(path("adir")));
    EXPECT_EQ(zip.Entry(1)->ErrorMessage(),
              "Archive entry is a file but a folder exists at the destination already. Won't replace that.");
    // Entry 3 is the folder sub/. A regular file at its destination is refused.
    EXPECT_FALSE(zip.Entry(3)->Extract(path("target.txt")));
    writeFile(path("locked.txt"), "locked");
    ::chmod(QFile::encodeName(path("locked.txt")).constData(), 0444);
    // A file without write permission is neither replaced nor changed.
    EXPECT_FALSE(zip.Entry(1)->Extract(path("locked.txt")));
    EXPECT_EQ(zip.Entry(1)->ErrorMessage(), "Destination file is write protected");
    EXPECT_EQ(readFile(path("locked.txt")), QByteArray("locked"));
    // An empty destination is refused with its own text.
    EXPECT_FALSE(zip.Entry(1)->Extract(QString()));
    EXPECT_EQ(zip.Entry(1)->ErrorMessage(), "No destination given");
}

TEST_F(ZipReader, RemoveReplaceAddAndCompactLeaveGoodArchives)
{
    makeSources();
    struct Case {
        const char *name;
        QString command; // makes $OUT from the sources
    };
    // "ours" has no command, so its archive is built with AddItemWithRawPath. The streamed zip
    // case streams a.txt from standard input first, then adds three files in the ordinary way.
    const QList<Case> makers = {
        {"ours", {}},
        {"zip streamed (data descriptors)", "cat a.txt | zip -q -fz- - - | cat > \"$OUT\" && zip -q \"$OUT\" noise.bin sub/b.kml empty.txt"},
        {"7z", "7z a -tzip -bd -bso0 \"$OUT\" a.txt noise.bin sub/b.kml empty.txt"},
        {"python", "python3 -c \"import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                   " [z.write(f) for f in ['a.txt','noise.bin','sub/b.kml','empty.txt']]\" \"$OUT\""},
    };
    int n = 0;
    for (const Case &c : makers) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString("edit%1.zip").arg(++n));
        if (c.command.isEmpty()) {
            ZipArchive zip;
            // Opening a nonexistent file for writing starts an empty archive.
            ASSERT_TRUE(zip.Open(archive, true));
            for (const char *f : {"a.txt", "noise.bin", "sub/b.kml", "empty.txt"})
                ASSERT_GT(zip.AddItemWithRawPath(path(QString("src/") + f), f, 0), 0);
            ASSERT_TRUE(zip.Close());
        } else {
            QProcess sh;
            sh.setWorkingDirectory(path("src"));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("OUT", archive);
            sh.setProcessEnvironment(env);
            sh.start("sh", {"-c", c.command});
            ASSERT_TRUE(sh.waitForFinished(60000));
            ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
        }
        const QString replacement = path("replacement.txt");
        writeFile(replacement, QByteArray("replaced\n").repeated(100));
        {
            ProbeArchive zip;
            ASSERT_TRUE(zip.Open(archive, true)) << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.IsWritable());
            const int count = zip.EntryCount();
            // The lookup of entry 1's own name, starting from index 1, must find entry 1 itself.
            const int first = zip.EntryIdxByRawPath(zip.Entry(1)->RawPath(), 1);
            ASSERT_EQ(first, 1);
            // Remove the noise, replace the first member by a new one, add another.
            const int noise = zip.EntryIdxByRawPath("noise.bin", 1);
            ASSERT_GT(noise, 0);
            ASSERT_TRUE(zip.RemoveEntry(noise));
            // The replacement is added under "new.txt" and gets its own slot.
            const int added = zip.AddItemWithRawPath(replacement, "new.txt", 0);
            ASSERT_GT(added, 0) << zip.ErrorMessage().toStdString();
            // ReplaceEntry puts the added entry at slot 1 and returns the entry it displaced. The
            // added entry's own slot is removed next, so new.txt is listed once.
            const std::shared_ptr<ZipEntry> old = zip.ReplaceEntry(1, zip.Entry(added));
            ASSERT_TRUE(old);
            ASSERT_TRUE(zip.RemoveEntry(added));
            ASSERT_GT(zip.AddItemWithRawPath(path("src/sub/deeper/c.txt"), "added/c.txt", 0), 0);
            // The count goes -1 for the noise, +1 for new.txt, unchanged by the replacement, -1
            // for the added slot and +1 for added/c.txt, so it ends where it began.
            EXPECT_EQ(zip.EntryCount(), count);
            const qint64 before = QFileInfo(archive).size();
            ASSERT_TRUE(zip.Compact()) << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
            // Dropping the 70000 random bytes of noise.bin must leave the file smaller after
            // Close.
            EXPECT_LT(QFileInfo(archive).size(), before);
        }
        // expectReadersAccept runs the independent readers on the rewritten archive.
        expectReadersAccept(archive);
        // The other members are byte-equal, the replaced one holds the new data, and nothing of the
        // removed ones is left.
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false));
        QStringList names = zip.AllEntriesAsRawPaths();
        EXPECT_FALSE(names.contains("noise.bin"));
        // The first member was replaced, so new.txt must print the replacement's 900 bytes.
        EXPECT_EQ(outputOf("unzip", {"-p", archive, "new.txt"}), readFile(replacement));
        EXPECT_EQ(outputOf("unzip", {"-p", archive, "added/c.txt"}), QByteArray("c"));
        for (const char *f : {"sub/b.kml", "empty.txt"})
            EXPECT_EQ(outputOf("unzip", {"-p", archive, f}), readFile(path(QString("src/") + f))) << f;
        // This is the same randomBytes call as in makeSources. Not even its first 64 bytes may
        // remain anywhere in the file.
        EXPECT_EQ(readFile(archive).count(randomBytes(70000, 21).left(64)), 0);
        for (int i = 1; i <= zip.EntryCount(); ++i) {
            EXPECT_TRUE(zip.Entry(i)->Verify()) << zip.Entry(i)->ErrorMessage().toStdString();
            // Bit 3 of the flag word at offset 8 announces a trailing data descriptor, and after
            // rewriting it must be clear in every entry.
            EXPECT_EQ(getU16(zip.Entry(i)->z_Header(), 8) & 8, 0); // no descriptor is left to announce
        }
    }
}

TEST_F(ZipReader, RemovingTopLevelMembersAddsNoFolderEntry)
{
    writeFile(path("top.txt"), "top\n");
    QDir().mkpath(path("sub"));
    writeFile(path("sub/b.txt"), "b\n");
    struct Case {
        const char *name;
        QString command; // makes $OUT in the temporary folder; empty: ours
        QStringList members;
        bool compact;
    };
    // The cases cover an archive made by zip, by Python, byte by byte with rawArchive, and by this
    // library, with and without compaction, and one where a member in a folder is left.
    const QList<Case> cases = {
        {"zip, the only member", "zip -q \"$OUT\" top.txt", {"top.txt"}, false},
        {"zipfile, the only member, compacted",
         "python3 -c \"import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z: z.write('top.txt')\" \"$OUT\"",
         {"top.txt"}, true},
        {"byte by byte, the only member", {}, {"top.txt"}, false},
        {"ours, the only member, compacted", {}, {"top.txt"}, true},
        {"zip, beside a member in a folder", "zip -q \"$OUT\" top.txt sub/b.txt", {"top.txt", "sub/b.txt"}, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString("removed%1.zip").arg(++n));
        // A command runs the tool. A name starting "byte" writes rawArchive bytes. The rest are
        // built by this library.
        if (!c.command.isEmpty()) {
            ASSERT_TRUE(make(tmp.path(), c.command, archive));
        } else if (QString(c.name).startsWith("byte")) {
            ASSERT_TRUE(writeFile(archive, rawArchive({{"top.txt", "top\n"}})));
        } else {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true));
            // AddItemToRoot returns the new entry's index, which is 1 in an empty archive.
            ASSERT_EQ(zip.AddItemToRoot(path("top.txt"), ZipArchive::MacBinaryNever()), 1);
            ASSERT_TRUE(zip.Close());
        }
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true)) << zip.ErrorMessage().toStdString();
            ASSERT_EQ(zip.AllEntriesAsRawPaths(), c.members);
            ASSERT_TRUE(zip.RemoveEntry(zip.EntryIdxByRawPath("top.txt", 1)));
            if (c.compact) {
                ASSERT_TRUE(zip.Compact()) << zip.ErrorMessage().toStdString();
            }
            ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
        }
        // After top.txt is removed, what remains is either nothing or only sub/b.txt.
        const QStringList left = c.members.mid(1);
        // testzip returning None means every member's CRC checks. namelist then shows that no
        // folder entry was added for sub/.
        const ToolResult names = runTool("python3", {"-c",
            "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(z.namelist())",
            archive});
        EXPECT_EQ(names.output.trimmed().toStdString(), left.isEmpty() ? "[]" : "['sub/b.txt']");
        // The file is the format's empty archive, which every reader takes (unzip warns it is empty).
        const ToolResult unzip = runTool("unzip", {"-t", archive});
        EXPECT_EQ(unzip.exitCode, left.isEmpty() ? 1 : 0) << unzip.output.toStdString();
        EXPECT_EQ(unzip.output.contains("zipfile is empty"), left.isEmpty()) << unzip.output.toStdString();
        const ToolResult sevenZip = runTool("7z", {"t", archive});
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
        if (left.isEmpty()) {
            // An empty archive is a bare end record of 22 bytes, with no comment.
            EXPECT_EQ(readFile(archive).size(), 22);
        }

        // We read it back, and it takes new members.
        {
            ZipArchive zip;
            // Reopening a member-less archive for writing and adding to it must work too.
            ASSERT_TRUE(zip.Open(archive, true)) << zip.ErrorMessage().toStdString();
            EXPECT_EQ(zip.AllEntriesAsRawPaths(), left);
            ASSERT_GT(zip.AddItemToRoot(path("top.txt"), ZipArchive::MacBinaryNever()), 0)
                << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
        }
        expectReadersAccept(archive);
        EXPECT_EQ(outputOf("unzip", {"-p", archive, "top.txt"}), QByteArray("top\n"));
    }
}

TEST_F(ZipReader, ChangesThatWouldCorruptAreRefused)
{
    // Another archive's entry never enters this one.
    writeFile(path("x.txt"), "x");
    ZipArchive other;
    ASSERT_TRUE(other.Open(path("other.zip"), true));
    // Both archives get their own entry 1 from the same source file.
    ASSERT_EQ(other.AddItemToRoot(path("x.txt"), 0), 1);
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("mine.zip"), true));
    ASSERT_EQ(zip.AddItemToRoot(path("x.txt"), 0), 1);
    // ReplaceEntry refuses an entry from another archive. It returns nullptr and leaves the text
    // below.
    EXPECT_EQ(zip.ReplaceEntry(1, other.Entry(1)), nullptr);
    EXPECT_EQ(zip.ErrorMessage(), "The entry belongs to another archive");
    ASSERT_TRUE(zip.Close());
    ASSERT_TRUE(other.Close());

    // Overlapping members, or a local header that disagrees, stop a compaction before anything
    // moves: the archive file stays as it was.
    struct Case {
        const char *name;
        QByteArray archive;
        const char *text;
    };
    QByteArray mismatch = rawArchive({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
    // The first local header starts at offset 0, and offset 8 is its method field. The central
    // header is not changed, so the two disagree.
    mismatch[8] = 8; // the first local header claims deflate
    // The overlap case gives the first member a size of 39, which spans the second member's
    // 30-byte local header, its 5-byte name "b.txt" and its 4 data bytes.
    const QList<Case> cases = {
        // The first member's sizes take in the whole second member.
        {"overlap", rawArchive({{"a.txt", "aaaa", 0100644, 0x6000, 0x5A21, 0, 30 + 5 + 4}, {"b.txt", "bbbb"}}),
         "Entries overlap in the file (archive appears to be severely corrupted)"},
        {"headers disagree", mismatch, "File Headers mismatch (archive appears to be severely corrupted)"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QString("bad%1.zip").arg(++n));
        writeFile(archive, c.archive);
        ZipArchive bad;
        ASSERT_TRUE(bad.Open(archive, true)) << bad.ErrorMessage().toStdString();
        // Compact must fail before writing anything. The file stays byte-equal, and no hidden
        // ".bad" temporary file is left.
        EXPECT_FALSE(bad.Compact());
        EXPECT_EQ(bad.ErrorMessage().toStdString(), c.text);
        EXPECT_EQ(readFile(archive), c.archive);
        EXPECT_EQ(QDir(tmp.path()).entryList({".bad*"}, QDir::Hidden | QDir::Files), QStringList());
    }
}

TEST_F(ZipReader, DittoCompanionsPairAndSurviveRewriting)
{
    // Entries plus "__MACOSX/._name" companions carrying only the short Unix record, as ditto writes.
    const QString archive = path("ditto.zip");
    // The script writes two members, the __MACOSX folder entries, and three "._" members carrying
    // only the short Unix extra record: two companions and ._orphan at the root.
    const ToolResult made = runTool("python3", {"-c",
        "import struct,sys,zipfile\n"
        "ux=struct.pack('<HHII',0x5855,8,1000000000,1000000000)\n"
        "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
        " z.writestr('a.txt',b'alpha')\n"
        " z.writestr('dir/b.txt',b'beta')\n"
        " for n in ['__MACOSX/','__MACOSX/dir/']:\n"
        "  i=zipfile.ZipInfo(n); i.extra=ux; z.writestr(i,b'')\n"
        " ad=struct.pack('>IIxxxxxxxxxxxxxxxxH',0x51607,0x20000,2)+struct.pack('>IIIIII',9,50,32,2,82,0)+bytes(32)\n"
        " for n in ['__MACOSX/._a.txt','__MACOSX/dir/._b.txt','._orphan']:\n"
        "  i=zipfile.ZipInfo(n); i.extra=ux; z.writestr(i,ad)\n",
        archive});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true)) << zip.ErrorMessage().toStdString();
        EXPECT_TRUE(zip.UsesAppleDittoFormat());
        // Companions and __MACOSX folders are not listed. ._orphan, outside __MACOSX, is.
        EXPECT_EQ(zip.AllEntriesAsRawPaths(), (QStringList{"a.txt", "dir/b.txt", "._orphan"}));
        const auto a = zip.Entry(1);
        // Entry 1, a.txt, is paired with its companion, which AppleDoubleEntry returns.
        ASSERT_TRUE(a->AppleDoubleEntry());
        EXPECT_EQ(a->AppleDoubleEntry()->RawPath(), "__MACOSX/._a.txt");
        EXPECT_TRUE(a->AppleDoubleEntry()->IsAppleDoubleCompanion());
        // Extraction of the listed entries succeeds, dir/b.txt included.
        EXPECT_EQ(extractAll(zip, path("ditto-out")), QStringList());
        EXPECT_EQ(readFile(path("ditto-out/dir/b.txt")), QByteArray("beta"));
        ASSERT_TRUE(zip.Close());
    }
    // After a writable open and close with no changes, all seven stored names remain, folders and
    // companions included.
    const ToolResult names = runTool("python3", {"-c",
        "import sys,zipfile\nprint(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))", archive});
    EXPECT_EQ(names.output.trimmed(), "['._orphan', '__MACOSX/', '__MACOSX/._a.txt', '__MACOSX/dir/', "
                                     "'__MACOSX/dir/._b.txt', 'a.txt', 'dir/b.txt']");
    expectReadersAccept(archive);
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        // Compaction rewrites every member. A count of 7 afterwards shows that no companion or
        // folder was dropped.
        ASSERT_TRUE(zip.Compact()) << zip.ErrorMessage().toStdString();
        ASSERT_TRUE(zip.Close());
    }
    const ToolResult again = runTool("python3", {"-c",
        "import sys,zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).namelist()))", archive});
    EXPECT_EQ(again.output.trimmed(), "7");
    expectReadersAccept(archive);
}

TEST_F(ZipReader, FolderWalkAddsWhatItShould)
{
    QDir().mkpath(path("tree/sub/inner"));
    QDir().mkpath(path("tree/empty"));
    writeFile(path("tree/a.txt"), "a");
    // A backslash in a file name becomes a dash in the entry name, b-c.txt.
    writeFile(path("tree/b\\c.txt"), "bc");
    writeFile(path("tree/sub/d.txt"), "d");
    writeFile(path("tree/sub/inner/e.txt"), "e");
    // elsewhere.txt lies outside tree. file-link points at it, loop points back at tree, and fifo
    // is a named pipe.
    writeFile(path("elsewhere.txt"), "linked");
    ::symlink(QFile::encodeName(path("elsewhere.txt")).constData(), QFile::encodeName(path("tree/file-link")).constData());
    ::symlink(QFile::encodeName(path("tree")).constData(), QFile::encodeName(path("tree/sub/loop")).constData());
    ::mkfifo(QFile::encodeName(path("tree/fifo")).constData(), 0644);
    const QString archive = path("tree/self.zip"); // the archive lies inside the folder it packs

    struct Case {
        const char *prefix;
        bool followAliases;
        QStringList entries;
    };
    // With followAliases the file link is listed, and without it links are left out. The loop
    // link, fifo, self.zip and the empty folder never appear. "docs" and "docs/" give the same
    // prefix, and "" puts entries at the root.
    const QList<Case> cases = {
        {"docs", true, {"docs/a.txt", "docs/b-c.txt", "docs/file-link", "docs/sub/d.txt", "docs/sub/inner/e.txt"}},
        {"docs/", false, {"docs/a.txt", "docs/b-c.txt", "docs/sub/d.txt", "docs/sub/inner/e.txt"}},
        {"", false, {"a.txt", "b-c.txt", "sub/d.txt", "sub/inner/e.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        // Each case starts from no archive, so the listing holds only that case's walk.
        QFile::remove(archive);
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true));
            ASSERT_TRUE(zip.AddFolderContents(path("tree"), c.prefix, 0, c.followAliases)) << zip.ErrorMessage().toStdString();
            EXPECT_EQ(zip.AllEntriesAsRawPaths(), c.entries);
            ASSERT_TRUE(zip.Close());
        }
        expectReadersAccept(archive);
    }
    ZipArchive sizes;
    // Following links, the size is a.txt 1, b\c.txt 2, d.txt 1, e.txt 1, the 6 bytes "linked"
    // behind file-link, plus self.zip as the last case left it. The loop, the fifo and the empty
    // folder add nothing.
    EXPECT_EQ(sizes.CalcFolderSize(path("tree"), true, 0), 1 + 2 + 1 + 1 + 6 + int(QFileInfo(archive).size()));

    // A folder that cannot be listed is reported, not taken as empty.
    ProbeArchive zip;
    ASSERT_TRUE(zip.Open(path("walk.zip"), true));
    // z_addFolder on a regular file cannot list it. With no monitor it returns -1 and sets the
    // text.
    EXPECT_EQ(zip.z_addFolder(path("tree/a.txt"), "x/", false, 0, false, false), -1);
    EXPECT_TRUE(zip.ErrorMessage().startsWith("Reading the folder failed")) << zip.ErrorMessage().toStdString();
    CountingMonitor monitor;
    zip.SetProgressMonitor(&monitor);
    // With a monitor, the same failure reaches ItemError once, and the call returns 0.
    EXPECT_EQ(zip.z_addFolder(path("tree/a.txt"), "x/", false, 0, false, false), 0);
    EXPECT_EQ(monitor.errors.size(), 1);
    zip.SetProgressMonitor(nullptr);
    // Root can read a folder with mode 0, so this check runs only for other users.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(path("tree/sub/inner")).constData(), 0);
        // An unreadable subfolder makes the whole walk fail instead of being packed as empty.
        EXPECT_FALSE(zip.AddFolderContents(path("tree"), "t", 0, false));
        EXPECT_TRUE(zip.ErrorMessage().startsWith("Reading the folder failed")) << zip.ErrorMessage().toStdString();
        ::chmod(QFile::encodeName(path("tree/sub/inner")).constData(), 0755);
    }

    // RawPath gives the path below the base, joined with slashes.
    EXPECT_EQ(ZipArchive::RawPath(path("tree"), path("tree/sub/inner/e.txt")), "sub/inner/e.txt");
    // The base itself, a path outside the base, and a regular file used as base each give an empty
    // string.
    EXPECT_EQ(ZipArchive::RawPath(path("tree"), path("tree")), "");
    EXPECT_EQ(ZipArchive::RawPath(path("tree"), path("elsewhere.txt")), "");
    EXPECT_EQ(ZipArchive::RawPath(path("tree/a.txt"), path("tree/a.txt")), "");
    // The list form cleans each element, so "a/b" becomes "a-b", then joins the elements with
    // slashes.
    EXPECT_EQ(ZipArchive::RawPath(QStringList{"a/b", "c"}), "a-b/c");
    // A colon is allowed in a name, but a backslash is not.
    EXPECT_TRUE(ZipArchive::IsValidName("a:b"));
    EXPECT_FALSE(ZipArchive::IsValidName("a\\b"));
}

TEST_F(ZipReader, TimesAreTakenAsUnzipTakesThem)
{
    // Info-ZIP stores the extended timestamp beside the DOS fields, which have two-second steps.
    QDir().mkpath(path("t"));
    // stamp opens the file read-write before setFileTime, which needs an open file.
    auto stamp = [](const QString &file, const QDateTime &when) {
        QFile f(file);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
    };
    // 7 seconds is odd, and a DOS time with two-second steps cannot hold it. Only the extended
    // timestamp can give it back.
    const QDateTime odd(QDate(2020, 3, 4), QTime(5, 6, 7));
    const QDateTime midnight(QDate(2021, 7, 8), QTime(0, 0));
    ASSERT_TRUE(writeFile(path("t/odd.txt"), "odd second\n") && stamp(path("t/odd.txt"), odd));
    ASSERT_TRUE(writeFile(path("t/midnight.txt"), "midnight\n") && stamp(path("t/midnight.txt"), midnight));
    ASSERT_TRUE(make(path("t"), "zip -q \"$OUT\" odd.txt midnight.txt", path("infozip.zip")));
    // Every member of a Java src.zip is stamped 00:00; a member without the extended timestamp.
    ASSERT_TRUE(make(path("t"), "zip -q -X \"$OUT\" midnight.txt", path("plain.zip")));
    // Python writes no extended timestamp, so these two members rest on their DOS fields alone:
    // midnight, and the even second 05:06:06.
    ASSERT_TRUE(make(path("t"), "python3 -c \"import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                " z.writestr(zipfile.ZipInfo('java/lang/Object.java',(2021,7,8,0,0,0)),b'class')\n"
                                " z.writestr(zipfile.ZipInfo('even.txt',(2020,3,4,5,6,6)),b'even')\" \"$OUT\"",
                     path("python.zip")));
    // may3 is 2009-05-03: 29 years after 1980, month 5, day 3.
    const quint16 may3 = quint16(29 << 9 | 5 << 5 | 3);
    // A zero time with a valid date is midnight. A zero date is no date. Month 13 and day 0 are
    // out of range and also give no date.
    ASSERT_TRUE(writeFile(path("raw.zip"), rawArchive({{"dos-midnight.txt", "m", 0100644, 0, may3},
                                                       {"no-date.txt", "n", 0100644, 0x6000, 0},
                                                       {"month-13.txt", "13", 0100644, 0x6000, quint16(29 << 9 | 13 << 5 | 3)},
                                                       {"day-0.txt", "0", 0100644, 0x6000, quint16(29 << 9 | 5 << 5)}})));
    struct Case {
        QString archive;
        QString member;
        QDateTime expected; // invalid: no date, the file keeps the time of its making
    };
    const QList<Case> cases = {
        {"infozip.zip", "odd.txt", odd},
        {"infozip.zip", "midnight.txt", midnight},
        {"plain.zip", "midnight.txt", midnight},
        {"python.zip", "java/lang/Object.java", midnight},
        {"python.zip", "even.txt", QDateTime(QDate(2020, 3, 4), QTime(5, 6, 6))},
        {"raw.zip", "dos-midnight.txt", QDateTime(QDate(2009, 5, 3), QTime(0, 0))},
        {"raw.zip", "no-date.txt", {}},
        {"raw.zip", "month-13.txt", {}},
        {"raw.zip", "day-0.txt", {}},
    };
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.archive + " " + c.member).toStdString());
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(path(c.archive), false)) << zip.ErrorMessage().toStdString();
        const int i = zip.EntryIdxByRawPath(c.member, 1);
        ASSERT_GT(i, 0);
        EXPECT_EQ(zip.Entry(i)->Time(), c.expected);
        const QString ours = path("ours/" + c.archive + "/" + c.member);
        // MakeDestination must give the base, then the member's path below it.
        ASSERT_EQ(zip.Entry(i)->MakeDestination(path("ours/" + c.archive), false), ours);
        ASSERT_TRUE(zip.Entry(i)->Extract(ours)) << zip.Entry(i)->ErrorMessage().toStdString();
        // Without a date, the file's time must not be earlier than the start of the run, minus the
        // slack.
        if (!c.expected.isValid()) {
            EXPECT_GE(QFileInfo(ours).lastModified(), before);
            continue;
        }
        EXPECT_EQ(QFileInfo(ours).lastModified(), c.expected);
        // unzip gives the same file the same time.
        const QString theirs = path("unzip/" + c.archive);
        QDir().mkpath(theirs);
        // Each archive gets its own unzip folder, and -o lets unzip overwrite without asking.
        const ToolResult r = runTool("unzip", {"-o", "-q", path(c.archive), c.member, "-d", theirs});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_EQ(QFileInfo(ours).lastModified(), QFileInfo(theirs + "/" + c.member).lastModified());
    }
}

TEST_F(ZipReader, TheEndRecordIsTheOneItsDirectoryLeadsTo)
{
    const RawMember one {"one.txt", "first\n"};
    const RawMember two {"two.txt", "second\n"};
    // A second end record in the real one's comment that lists only the second member.
    const QByteArray plain = rawArchive({one, two});
    // These offsets are measured in plain: the first and second central headers and the end
    // record.
    const qsizetype firstHeader = plain.indexOf(QByteArray("PK\x01\x02", 4));
    const qsizetype secondHeader = plain.indexOf(QByteArray("PK\x01\x02", 4), firstHeader + 1);
    const qsizetype endRecord = plain.indexOf(QByteArray("PK\x05\x06", 4));
    // The forged end record has disks 0 and 0, one entry on this disk and in all, a directory size
    // reaching from the second header to the end record, an offset at the second header, and no
    // comment: 22 bytes.
    QByteArray forged("PK\x05\x06", 4);
    appendU16(forged, 0);
    appendU16(forged, 0);
    appendU16(forged, 1);
    appendU16(forged, 1);
    appendU32(forged, quint32(endRecord - secondHeader));
    appendU32(forged, quint32(secondHeader));
    appendU16(forged, 0);
    RawOptions withForged;
    // The directory comes before the comment, so offsets measured in plain also hold in this
    // archive, and the forged record points at a real central header.
    withForged.comment = "notes " + forged;
    ASSERT_TRUE(writeFile(path("forged.zip"), rawArchive({one, two}, withForged)));
    // Bytes after the comment, as a download or a copy tool may leave them.
    RawOptions commented;
    commented.comment = "a comment";
    // 300 zero bytes and "tail" follow the real comment, yet the archive must still open and be
    // writable.
    ASSERT_TRUE(writeFile(path("trailing.zip"), rawArchive({one, two}, commented) + QByteArray(300, '\0') + "tail"));

    for (const char *name : {"forged.zip", "trailing.zip"}) {
        SCOPED_TRACE(name);
        const QString archive = path(name);
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true)) << zip.ErrorMessage().toStdString();
            EXPECT_EQ(zip.AllEntriesAsRawPaths(), (QStringList{"one.txt", "two.txt"}));
            EXPECT_TRUE(zip.IsWritable());
            EXPECT_TRUE(zip.Comment().startsWith(QString(name) == "forged.zip" ? "notes " : "a comment"));
            // The forged archive's comment is "notes " plus the whole 22-byte record, 28
            // characters in all. trailing.zip's comment is only the 9 of "a comment", without the
            // bytes after it.
            EXPECT_EQ(zip.Comment().size(), QString(name) == "forged.zip" ? 6 + 22 : 9);
            // Nothing removed, but the compaction rewrites every member from the list it read.
            ASSERT_TRUE(zip.Compact()) << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
        }
        const ToolResult listing = runTool("unzip", {"-l", archive});
        EXPECT_EQ(listing.exitCode, 0) << listing.output.toStdString();
        // unzip must list both members, not only the one the forged record names.
        EXPECT_TRUE(listing.output.contains("one.txt") && listing.output.contains("two.txt")) << listing.output.toStdString();
        expectReadersAccept(archive);
        EXPECT_EQ(outputOf("unzip", {"-p", archive, "one.txt"}), one.data);
        EXPECT_EQ(outputOf("unzip", {"-p", archive, "two.txt"}), two.data);
    }
    // The forged record is not written back; the comment before it is.
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("forged.zip"), false));
    // After rewriting, the comment is just "notes ", and the file holds a single end record
    // signature.
    EXPECT_EQ(zip.Comment(), "notes ");
    EXPECT_EQ(readFile(path("forged.zip")).count(QByteArray("PK\x05\x06", 4)), 1);
}

TEST_F(ZipReader, NamesKeepTheirBytesAndDecodeAsUnzipDoes)
{
    struct Name {
        RawMember member;
        QString text;      // as listed
        QString extracted; // where it lands under the base
    };
    // named sets a member's host byte and flag word. Its content includes the name, so each
    // extracted file is distinct.
    auto named = [](const QByteArray &bytes, quint16 flags, quint8 host) {
        RawMember m {bytes, "content of " + bytes};
        m.flags = flags;
        m.host = host;
        return m;
    };
    const QString cp437 = QString::fromUtf8("filename_with_æoå.txt");
    // Host 0 names decode as code page 437. A host 3 name that is valid UTF-8 decodes as UTF-8.
    // Bit 11 (0x0800) marks UTF-8 outright. A host 3 name that is not valid UTF-8 falls back to
    // code page 437. Backslashes stay in the listed name but extract as folders.
    const QList<Name> names = {
        {named("filename_with_\x91o\x86.txt", 0, 0), cp437, cp437},
        {named("Gr\xC3\xB6\xC3\x9F" "e.txt", 0, 3), QString::fromUtf8("Größe.txt"), QString::fromUtf8("Größe.txt")},
        {named("\xE2\x98\x83 snow.txt", 0x0800, 3), QString::fromUtf8("☃ snow.txt"), QString::fromUtf8("☃ snow.txt")},
        {named("caf\xE9.txt", 0, 3), QString::fromUtf8("cafΘ.txt"), QString::fromUtf8("cafΘ.txt")},
        {named("dos\\sub\\deep.txt", 0, 0), "dos\\sub\\deep.txt", "dos/sub/deep.txt"},
    };
    QList<RawMember> members;
    for (const Name &n : names)
        members << n.member;
    const QByteArray original = rawArchive(members);
    const QString archive = path("names.zip");
    ASSERT_TRUE(writeFile(archive, original));

    // The stored bytes of every name as Python sees them (its code page 437 is one byte per character).
    const QStringList rawNames = {"-c", "import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                        " print(i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437').hex())"};
    // before holds one hex line per member. Rewriting must not change those lines.
    const QString before = runTool("python3", rawNames + QStringList{archive}).output;
    ASSERT_EQ(before.count('\n'), names.size()) << before.toStdString();

    // Opened with no encoding and with code page 437 named: bit 11 and valid UTF-8 win either way.
    for (const std::optional<ZipTextEncoding> &encoding : {std::optional<ZipTextEncoding>(), std::optional(ZipArchive::EncodedAsDOSLatinUS())}) {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false, encoding));
        ASSERT_EQ(zip.EntryCount(), names.size());
        // Each pass extracts into its own folder, so the second does not land on the first one's
        // files.
        const QString base = path(encoding ? "out-437" : "out");
        for (int i = 1; i <= zip.EntryCount(); ++i) {
            const Name &n = names[i - 1];
            SCOPED_TRACE(n.text.toStdString());
            EXPECT_EQ(zip.Entry(i)->RawPath(), n.text);
            // A lookup by the decoded name must return the same index.
            EXPECT_EQ(zip.EntryIdxByRawPath(n.text, 1), i);
            const QString dest = zip.Entry(i)->MakeDestination(base, false);
            EXPECT_EQ(dest, base + "/" + n.extracted);
            ASSERT_TRUE(zip.Entry(i)->Extract(dest)) << zip.Entry(i)->ErrorMessage().toStdString();
            EXPECT_EQ(readFile(base + "/" + n.extracted), n.member.data);
        }
    }
    // Where Python decodes as we do (bit 11, or code page 437 for bytes that are not UTF-8), it
    // lists the same names.
    const QStringList listed = runTool("python3", {"-c", "import sys,zipfile\nprint('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                                   archive}).output.trimmed().split('\n');
    ASSERT_EQ(listed.size(), names.size());
    // Index 1 is skipped because Python decodes a name without bit 11 as code page 437, so
    // Größe.txt is listed differently there.
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(listed[i], names[i].text);

    // Rewriting the directory, compacting, and removing another member keep every name byte for byte.
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        // Opening for writing and closing with no change must leave the file byte-equal.
        ASSERT_TRUE(zip.Close());
    }
    EXPECT_EQ(runTool("python3", rawNames + QStringList{archive}).output, before);
    EXPECT_EQ(readFile(archive), original);
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        // Entry 2 is Größe.txt. After its removal and a compaction, the other four names keep
        // their exact bytes.
        ASSERT_TRUE(zip.RemoveEntry(2));
        ASSERT_TRUE(zip.Compact()) << zip.ErrorMessage().toStdString();
        ASSERT_TRUE(zip.Close());
    }
    QStringList expected = before.trimmed().split('\n');
    // The lines of before are zero-based, so removeAt(1) matches removing entry 2.
    expected.removeAt(1);
    EXPECT_EQ(runTool("python3", rawNames + QStringList{archive}).output.trimmed().split('\n'), expected);
    expectReadersAccept(archive);
    // zipinfo must also list the result without error.
    const ToolResult info = runTool("zipinfo", {"-1", archive});
    EXPECT_EQ(info.exitCode, 0) << info.output.toStdString();
}

TEST_F(ZipReader, AModeWithoutFileTypeKeepsItsPermissionBits)
{
    // Python's writestr stores 0600 without the regular-file bits.
    ASSERT_TRUE(make(tmp.path(), "python3 -c \"import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                 " z.writestr('private.txt',b'secret')\n"
                                 " i=zipfile.ZipInfo('setid.sh'); i.external_attr=0o6755<<16; z.writestr(i,b'#!/bin/sh')\" \"$OUT\"",
                     path("modes.zip")));
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("modes.zip"), false));
    EXPECT_EQ(extractAll(zip, path("ours")), QStringList());
    const int umask = macmeta::currentUmask();
    // 0600 with no file-type bits still applies as 0600, so the file stays private.
    EXPECT_EQ(modeOf(path("ours/private.txt")), 0600);
    // 06755 loses its set-uid and set-gid bits, and the rest is masked by the umask.
    EXPECT_EQ(modeOf(path("ours/setid.sh")), 0755 & ~umask); // never set-id
    // unzip makes the private file private too.
    const ToolResult r = runTool("unzip", {"-q", path("modes.zip"), "private.txt", "-d", path("unzip")});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // unzip gives private.txt the same mode as this library does.
    EXPECT_EQ(modeOf(path("unzip/private.txt")), modeOf(path("ours/private.txt")));

    writeFile(path("again.txt"), "x");
    ::chmod(QFile::encodeName(path("again.txt")).constData(), 0644);
    // ApplyUnixPermissions puts entry 1's mode, private.txt's 0600, onto another file and replaces
    // its 0644.
    EXPECT_TRUE(zip.Entry(1)->ApplyUnixPermissions(path("again.txt")));
    EXPECT_EQ(modeOf(path("again.txt")), 0600);
}
