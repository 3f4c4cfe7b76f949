// Archives we write, checked by independent readers: Info-ZIP unzip/zipinfo, 7-Zip and Python's
// zipfile (with a structural walk of our own in check_zip.py).
#include "zip/ziparchive.h"
#include "zip/zipdeflater.h"
#include "zip/zipentry.h"
#include "ziptesthelpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ziptest;

namespace {

// Pairs a member's name in the archive with its bytes; pack writes the bytes to src/<name> and
// uses the name both for the root-level entry and as the key of the checker's NAME=PATH argument.
struct Member {
    QString name;
    QByteArray content;
};

// Each test gets its own temporary directory, and path() resolves names inside it, so archives,
// sources and extraction folders of different tests never meet.
class ZipExternal : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString path(const QString &name) const { return tmp.filePath(name); }

    // Writes each member to a source file, packs them at the root, and returns the checker's
    // NAME=PATH arguments.
    QStringList pack(const QString &archive, const QList<Member> &members, const QString &comment = {})
    {
        // The src folder must exist before writeFile puts member sources into it; mkpath also
        // succeeds when it already exists.
        QDir().mkpath(path("src"));
        ZipArchive zip;
        // Opening with true makes the archive writable, while the read-only reopenings elsewhere
        // pass false.
        EXPECT_TRUE(zip.Open(archive, true)) << zip.ErrorMessage().toStdString();
        QStringList pairs;
        for (const Member &m : members) {
            const QString file = path("src/" + m.name);
            EXPECT_TRUE(writeFile(file, m.content));
            // A successful add returns the new entry's number, which is positive. EXPECT rather
            // than ASSERT lets the remaining members still be packed and their failures reported.
            EXPECT_GT(zip.AddItemToRoot(file, ZipArchive::MacBinaryNever()), 0) << zip.ErrorMessage().toStdString();
            // The checker compares each member's extracted bytes with the source file named after
            // the equals sign.
            pairs << m.name + "=" + file;
        }
        // With the empty default no comment is set, so the archive keeps none.
        if (!comment.isEmpty()) {
            EXPECT_TRUE(zip.SetComment(comment));
        }
        EXPECT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
        return pairs;
    }

    // Three readers judge the archive on their own: unzip and 7z must both exit with 0 and print
    // their success line, and the checker script gets the archive followed by every NAME=PATH
    // pair.
    void expectAllReadersAccept(const QString &archive, const QStringList &pairs)
    {
        const ToolResult unzip = runTool("unzip", {"-t", archive});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
        EXPECT_TRUE(unzip.output.contains("No errors detected")) << unzip.output.toStdString();
        const ToolResult sevenZip = runTool("7z", {"t", archive});
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
        EXPECT_TRUE(sevenZip.output.contains("Everything is Ok")) << sevenZip.output.toStdString();
        const ToolResult py = runTool("python3", QStringList{checkerScript(), archive} + pairs);
        EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
    }
};

// Three short lines repeated 200 times make highly repetitive text, so this member compresses
// well.
const QByteArray kKmlText = QByteArray(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
    "<Placemark><Point><coordinates>8.5417,47.3769,408</coordinates></Point></Placemark>\r\n").repeated(200);

} // namespace

TEST_F(ZipExternal, MixedMembersPassEveryReader)
{
    const QString archive = path("mixed.zip");
    // The five members cover an empty file, a single byte, incompressible random bytes, repetitive
    // text and a non-ASCII name.
    const QStringList pairs = pack(archive, {
        {"empty.txt", QByteArray()},
        {"one.bin", QByteArray("x")},
        {"noise.bin", randomBytes(100000, 7)},
        {"doc.kml", kKmlText},
        {QString::fromUtf8("Größe ☃.txt"), QByteArray("non-ASCII name")},
    }, QStringLiteral("Mac Wayloom track"));
    expectAllReadersAccept(archive, pairs);

    const ToolResult info = runTool("zipinfo", {"-v", archive});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    const std::string out = info.output.toStdString();
    // The comment "Mac Wayloom track" is 3 + 1 + 7 + 1 + 5 = 17 bytes long.
    EXPECT_NE(out.find("The zipfile comment is 17 bytes long"), std::string::npos) << out;
    EXPECT_NE(out.find("version of encoding software:                   2.0"), std::string::npos) << out;
    EXPECT_NE(out.find("minimum software version required to extract:   2.0"), std::string::npos) << out;
    EXPECT_NE(out.find("file system or operating system of origin:      Unix"), std::string::npos) << out;
    // Both methods must appear in the listing: at least one member deflated and at least one
    // stored.
    EXPECT_NE(out.find("compression method:                             deflated"), std::string::npos) << out;
    EXPECT_NE(out.find("compression method:                             none (stored)"), std::string::npos) << out;
    EXPECT_NE(out.find("subfield with ID 0x2705"), std::string::npos) << out;
    // The count must equal the five members, one subfield line for each.
    EXPECT_EQ(info.output.count("subfield with ID 0x2705"), 5) << out;

    const ToolResult details = runTool("zipdetails", {archive});
    EXPECT_EQ(details.exitCode, 0) << details.output.toStdString();
    // zipdetails must show one local header per member, five in all.
    EXPECT_EQ(details.output.count("LOCAL HEADER"), 5) << details.output.toStdString();
    // Ten matches for five members means two per member.
    EXPECT_EQ(details.output.count("ZipIt Macintosh"), 10) << details.output.toStdString();

    // The non-ASCII name comes back as written.
    const ToolResult names = runTool("python3", {"-c",
        "import sys,zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", archive});
    // The name must come back with the same umlaut and snowman it was packed under.
    EXPECT_TRUE(names.output.contains(QString::fromUtf8("Größe ☃.txt"))) << names.output.toStdString();
}

TEST_F(ZipExternal, EmptyArchiveHoldsTheRootFolderEntry)
{
    // Nothing is added between Open and Close.
    const QString archive = path("empty.zip");
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        ASSERT_TRUE(zip.Close());
    }
    expectAllReadersAccept(archive, {});
    const ToolResult names = runTool("python3", {"-c",
        "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print([(i.filename,i.compress_type,i.file_size) for i in z.infolist()])",
        archive});
    // The archive still lists one entry, "/", stored (method 0) with size 0.
    EXPECT_EQ(names.output.trimmed(), "[('/', 0, 0)]");
}

TEST_F(ZipExternal, FlushThenAddThenCloseLeavesOneDirectory)
{
    const QString archive = path("flushed.zip");
    writeFile(path("a.kml"), kKmlText);
    writeFile(path("b.bin"), randomBytes(5000, 3));
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        ASSERT_EQ(zip.AddItemToRoot(path("a.kml"), ZipArchive::MacBinaryNever()), 1);
        // After the flush the file on disk must already be a complete archive that the checker
        // accepts, while the archive stays open.
        ASSERT_TRUE(zip.Flush());
        // After a flush the archive is already complete.
        const ToolResult mid = runTool("python3", {checkerScript(), archive, "a.kml=" + path("a.kml")});
        EXPECT_EQ(mid.exitCode, 0) << mid.output.toStdString();
        // Entry numbering continues after the flush, so the second file becomes entry 2.
        ASSERT_EQ(zip.AddItemToRoot(path("b.bin"), ZipArchive::MacBinaryNever()), 2);
        ASSERT_TRUE(zip.Close());
    }
    expectAllReadersAccept(archive, {"a.kml=" + path("a.kml"), "b.bin=" + path("b.bin")});
    // Exactly one end-of-central-directory signature means the directory written at the flush did
    // not stay behind as a second one.
    EXPECT_EQ(readFile(archive).count("PK\x05\x06"), 1);
}

TEST_F(ZipExternal, LargeEntryStreamsWithFlatMemory)
{
    // The full size takes a few seconds unsanitized; under the sanitizers a smaller entry keeps the
    // run short while still crossing thousands of chunks.
#if defined(__SANITIZE_ADDRESS__)
    const qint64 size = 20LL << 20;
#else
    // 300 << 20 is 300 MiB of source text.
    const qint64 size = 300LL << 20;
#endif
    const QString source = path("big.kml");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The fixed seed 11 makes the generated lines the same on every run.
        QRandomGenerator gen(11);
        QByteArray line;
        qint64 written = 0;
        while (written < size) {
            line = QByteArray("<when>2009-05-03T08:05:") + QByteArray::number(gen.bounded(60)) + "Z</when><gx:coord>"
                + QByteArray::number(8.5 + gen.bounded(1000) / 1e5, 'f', 6) + " "
                + QByteArray::number(47.3 + gen.bounded(1000) / 1e5, 'f', 6) + " 408</gx:coord>\r\n";
            // The last line is cut to the bytes still missing, so the file ends at exactly size.
            // For example, with 10 bytes left only the line's first 10 bytes are written.
            line = line.left(int(qMin<qint64>(line.size(), size - written)));
            ASSERT_EQ(f.write(line), line.size());
            written += line.size();
        }
    }
    // ru_maxrss is a peak, so the difference only shows how far packing raised the process's peak
    // above the one reached while writing the source.
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const QString archive = path("big.zip");
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, true));
        ASSERT_EQ(zip.AddItemToRoot(source, ZipArchive::MacBinaryNever()), 1) << zip.ErrorMessage().toStdString();
        // The entry's recorded size must equal the source size, with no byte lost or added.
        EXPECT_EQ(zip.Entry(1)->Size(), size);
        ASSERT_TRUE(zip.Close());
    }
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed chunks in quarantine, so its peak says nothing about our buffers.
    std::printf("peak memory grew by %ld KiB while packing (sanitized build)\n", grownKiB);
#else
    // A growth below 32 MiB while packing 300 MiB shows the entry was never held in memory whole.
    EXPECT_LT(grownKiB, 32 * 1024) << "peak memory grew by " << grownKiB << " KiB";
#endif
    expectAllReadersAccept(archive, {"big.kml=" + source});
}

// Members large enough to be deflated in pieces side by side, one of them mostly text with a
// stretch of noise in the middle, others ending right at or just past a piece's end.
TEST_F(ZipExternal, LargeMembersDeflatedInPiecesPassEveryReader)
{
    // The members' lengths are measured in the deflater's own chunk size.
    const qint64 piece = ZipDeflater::kChunkSize;
    QByteArray text;
    // The loop overshoots to at least ten pieces of text, and the truncate below trims it to
    // exactly ten.
    for (int i = 0; text.size() < 10 * piece; ++i)
        text += QByteArray("<Placemark><TimeStamp><when>2009-05-03T08:") + QByteArray::number(i % 60)
            + "Z</when></TimeStamp><Point><coordinates>8." + QByteArray::number(540000 + i % 9973) + ",47."
            + QByteArray::number(370000 + i % 7919) + ",408</coordinates></Point></Placemark>\r\n";
    text.truncate(10 * piece);
    // 1500 KiB of random bytes replace the text starting 12345 bytes past the end of the fourth
    // piece, giving an incompressible stretch inside compressible text.
    text.replace(4 * piece + 12345, 1500 * 1024, randomBytes(1500 * 1024, 5));
    const QStringList pairs = pack(path("pieces.zip"), {
        {"doc.kml", text},
        {"whole.kml", text.left(3 * piece)},
        {"onemore.kml", text.left(3 * piece + 1)},
        {"oneless.kml", text.right(3 * piece - 1)},
        {"small.kml", kKmlText},
    });
    expectAllReadersAccept(path("pieces.zip"), pairs);
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("pieces.zip"), false));
    // Entry 1 is doc.kml, the first member packed.
    ASSERT_EQ(zip.Entry(1)->Size(), 10 * piece);
    // Text still compresses well although each piece starts its own blocks.
    EXPECT_LT(zip.Entry(1)->CompressedSize(), 3 * piece);
}

TEST_F(ZipExternal, ExtractedFilesGetTheItemsPermissions)
{
    // A KMZ-like archive of plain files and an archive of a folder tree, as the program writes
    // them without being asked to preserve anything.
    QDir().mkpath(path("tree/sub"));
    // The modes cover the common file mode, a private file (0600) and an executable (0755).
    const QList<QPair<QString, int>> files = {
        {"tree/doc.kml", 0644}, {"tree/camera.png", 0644}, {"tree/sub/private.txt", 0600}, {"tree/sub/run.sh", 0755}};
    for (const auto &[name, mode] : files) {
        ASSERT_TRUE(writeFile(path(name), name.toUtf8()));
        // The mode is set explicitly so it does not depend on the umask in force when writeFile
        // created the file.
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode_t(mode)), 0);
    }
    const QString kmz = path("perm.kmz");
    const QString tree = path("tree.zip");
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(kmz, true));
        ASSERT_EQ(zip.AddItemToRoot(path("tree/doc.kml"), ZipArchive::MacBinaryNever()), 1);
        ASSERT_EQ(zip.AddItemToRoot(path("tree/camera.png"), ZipArchive::MacBinaryNever()), 2);
        ASSERT_TRUE(zip.Close());
    }
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(tree, true));
        // The folder is added at the root as entry 1. The sub folder's raw path ends in a slash,
        // and the files follow under their relative paths, whose entry numbers are only required
        // to be positive.
        ASSERT_EQ(zip.AddItemToRoot(path("tree"), ZipArchive::MacBinaryNever()), 1);
        ASSERT_EQ(zip.AddItemWithRawPath(path("tree/sub"), "tree/sub/", ZipArchive::MacBinaryNever()), 2);
        for (const auto &[name, mode] : files)
            ASSERT_GT(zip.AddItemWithRawPath(path(name), name, ZipArchive::MacBinaryNever()), 0);
        ASSERT_TRUE(zip.Close());
    }
    expectAllReadersAccept(kmz, {"doc.kml=" + path("tree/doc.kml"), "camera.png=" + path("tree/camera.png")});
    QStringList pairs;
    for (const auto &[name, mode] : files)
        pairs << name + "=" + path(name);
    expectAllReadersAccept(tree, pairs);

    const ToolResult info = runTool("zipinfo", {kmz});
    // The two 0644 files of the KMZ-like archive must both be listed as -rw-r--r--.
    EXPECT_EQ(info.output.count("-rw-r--r--"), 2) << info.output.toStdString();
    const ToolResult treeInfo = runTool("zipinfo", {tree});
    EXPECT_TRUE(treeInfo.output.contains("-rw-------")) << treeInfo.output.toStdString();
    EXPECT_TRUE(treeInfo.output.contains("-rwxr-xr-x")) << treeInfo.output.toStdString();
    // A drwx line shows the folder entries carry directory permissions too.
    EXPECT_TRUE(treeInfo.output.contains("drwx")) << treeInfo.output.toStdString();

    auto modeOf = [](const QString &file) {
        struct stat st {};
        // Only the permission and special bits (07777) are compared, and -1 for a failed stat
        // makes a missing file fail the check.
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    struct Tool {
        const char *name;
        QStringList args; // the archive and the destination folder are added
    };
    // Each tool gets the archive and the destination in its own way: unzip as "-d out", 7z as "-o"
    // joined to the folder.
    const Tool tools[] = {{"unzip", {"-q", "-o"}}, {"7z", {"x", "-y"}}};
    for (const Tool &tool : tools) {
        SCOPED_TRACE(tool.name);
        const QString out = path(QString("out-%1").arg(tool.name));
        QDir().mkpath(out);
        // Both archives are extracted into the same folder: the KMZ-like members land at its top,
        // and the tree's members land under tree/.
        for (const QString &archive : {kmz, tree}) {
            const QStringList args = QString(tool.name) == "unzip" ? tool.args + QStringList{archive, "-d", out}
                                                                   : tool.args + QStringList{archive, "-o" + out};
            const ToolResult r = runTool(tool.name, args);
            ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        }
        // Files from the KMZ-like archive must come out 0644, as they went in.
        EXPECT_EQ(modeOf(out + "/doc.kml"), 0644);
        EXPECT_EQ(modeOf(out + "/camera.png"), 0644);
        // Every file extracted from the tree must get back the mode it was given before packing.
        for (const auto &[name, mode] : files)
            EXPECT_EQ(modeOf(out + "/" + name), mode) << name.toStdString();
    }
}
