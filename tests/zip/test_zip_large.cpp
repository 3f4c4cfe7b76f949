// Classic archives (no ZIP64) between 2 and 4 GiB: their 32-bit sizes and offsets are unsigned.
// The archives hold gigabytes of zeros; those built here keep them as a hole in the file, the one
// Info-ZIP's zip makes takes the space while the test runs.
#include "zip/ziparchive.h"
#include "zip/zipbytes.h"
#include "zip/zipentry.h"
#include "ziptesthelpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>

using namespace ziptest;
using namespace zipbytes;

namespace {

constexpr qint64 kBig = (qint64(1) << 31) + 4096;

// Built from the CRC of 1 MiB of zeros by joining pieces of doubling length: gigabytes at once.
quint32 crcOfZeros(qint64 n)
{
    const QByteArray zeros(1 << 20, '\0');
    const uLong empty = crc32(0, nullptr, 0);
    uLong piece = crc32(empty, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    uLong crc = crc32(empty, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(n % zeros.size()));
    for (qint64 pieces = n / zeros.size(), length = zeros.size(); pieces > 0; pieces >>= 1, length <<= 1) {
        if (pieces & 1)
            crc = crc32_combine64(crc, piece, length);
        piece = crc32_combine64(piece, piece, length);
    }
    return quint32(crc);
}

struct Member {
    QByteArray name;
    QByteArray data;
    qint64 size;
    quint32 crc;
    qint64 offset = 0;
};

// Stored members with their central directory after them; a member without data is that many
// zeros, never written. By default first.txt, zeros.bin (kBig zeros) and third.txt: a sparse file
// of a few kilobytes on disk.
bool writeSparseArchive(const QString &file, QList<Member> members = {
                                                 {"first.txt", "first\n", 6, 0},
                                                 {"zeros.bin", {}, kBig, crcOfZeros(kBig)},
                                                 {"third.txt", "third member, past 2 GiB\n", 25, 0},
                                             })
{
    for (Member &m : members) {
        if (!m.data.isEmpty())
            m.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()), uInt(m.data.size())));
    }
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    auto fields = [](QByteArray &out, const Member &m) {
        appendU16(out, 10);
        appendU16(out, 0);
        appendU16(out, 0); // stored
        appendU16(out, 0x6000);
        appendU16(out, 0x5A21);
        appendU32(out, m.crc);
        appendU32(out, quint32(m.size));
        appendU32(out, quint32(m.size));
        appendU16(out, quint32(m.name.size()));
        appendU16(out, 0);
    };
    for (Member &m : members) {
        m.offset = f.pos();
        QByteArray local;
        appendU32(local, kLocalSignature);
        fields(local, m);
        local += m.name;
        if (f.write(local + m.data) != local.size() + m.data.size())
            return false;
        if (m.data.isEmpty() && !f.seek(f.pos() + m.size))
            return false;
    }
    QByteArray dir;
    for (const Member &m : members) {
        appendU32(dir, kCentralSignature);
        appendU16(dir, 3 << 8 | 20);
        fields(dir, m);
        appendU16(dir, 0);
        appendU16(dir, 0);
        appendU16(dir, 0);
        appendU32(dir, quint32(0100644) << 16);
        appendU32(dir, quint32(m.offset));
        dir += m.name;
    }
    QByteArray end;
    appendU32(end, kEndSignature);
    appendU16(end, 0);
    appendU16(end, 0);
    appendU16(end, quint32(members.size()));
    appendU16(end, quint32(members.size()));
    appendU32(end, quint32(dir.size()));
    appendU32(end, quint32(f.pos()));
    appendU16(end, 0);
    return f.write(dir + end) == dir.size() + end.size();
}

QByteArray lastBytes(const QString &file, qint64 n)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(qMax<qint64>(0, f.size() - n)))
        return {};
    return f.read(n);
}

struct Listed {
    qint64 size = -1;
    qint64 compressed = -1;
    qint64 offset = -1;
};

// Python's zipfile: every member's sizes and local header offset.
QMap<QString, Listed> zipfileListing(const QString &archive)
{
    const ToolResult r = runTool("python3", {"-c",
        "import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():"
        " print(i.filename,i.file_size,i.compress_size,i.header_offset)",
        archive});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    QMap<QString, Listed> out;
    for (const QString &line : r.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ');
        if (f.size() == 4)
            out[f[0]] = {f[1].toLongLong(), f[2].toLongLong(), f[3].toLongLong()};
    }
    return out;
}

// unzip -Z: every member's size.
QMap<QString, qint64> unzipSizes(const QString &archive)
{
    QMap<QString, qint64> out;
    const ToolResult r = runTool("unzip", {"-Z", "-T", archive});
    for (const QString &line : r.output.split('\n')) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() == 8 && f[6].size() == 15)
            out[f[7]] = f[3].toLongLong();
    }
    return out;
}

QByteArray unzipPrint(const QString &archive, const QString &member)
{
    QProcess p;
    p.start("unzip", {"-p", archive, member});
    p.waitForFinished(600000);
    return p.readAllStandardOutput();
}

} // namespace

TEST(ZipLarge, ClassicArchivesOf2To4GiBOpenReadAndRewrite)
{
    QTemporaryDir tmp;
    const QString sparse = tmp.filePath("sparse.zip");
    ASSERT_TRUE(writeSparseArchive(sparse));
    // Info-ZIP's zip stores a member of 2 GiB without ZIP64 records. (Python's zipfile cannot make
    // such an archive: it writes ZIP64 records for any member of 2 GiB or more.)
    const QString src = tmp.filePath("src");
    QDir().mkpath(src);
    ASSERT_TRUE(writeFile(src + "/first.txt", "first\n") && writeFile(src + "/third.txt", "third member, past 2 GiB\n"));
    {
        QFile zeros(src + "/zeros.bin");
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(kBig));
    }
    const QString infozip = tmp.filePath("infozip.zip");
    const ToolResult made = runTool("sh", {"-c", "cd \"$0\" && zip -q -0 \"$1\" first.txt zeros.bin third.txt", src, infozip});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    ASSERT_TRUE(writeFile(tmp.filePath("added.txt"), "added at an offset past 2 GiB\n"));

    for (const QString &archive : {sparse, infozip}) {
        SCOPED_TRACE(QFileInfo(archive).fileName().toStdString());
        const QMap<QString, Listed> theirs = zipfileListing(archive);
        const QMap<QString, qint64> unzipped = unzipSizes(archive);
        ASSERT_EQ(theirs.keys(), (QStringList{"first.txt", "third.txt", "zeros.bin"}));
        ASSERT_GT(theirs["third.txt"].offset, qint64(1) << 31);
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, false)) << zip.ErrorMessage().toStdString();
            ASSERT_EQ(zip.AllEntriesAsRawPaths(), (QStringList{"first.txt", "zeros.bin", "third.txt"}));
            for (int i = 1; i <= 3; ++i) {
                const auto e = zip.Entry(i);
                SCOPED_TRACE(e->RawPath().toStdString());
                EXPECT_EQ(e->Size(), theirs[e->RawPath()].size);
                EXPECT_EQ(e->CompressedSize(), theirs[e->RawPath()].compressed);
                EXPECT_EQ(e->Size(), unzipped[e->RawPath()]);
                EXPECT_EQ(qint64(getU32(e->z_Header(), 42)), theirs[e->RawPath()].offset);
                EXPECT_TRUE(e->Verify()) << e->ErrorMessage().toStdString();
            }
            EXPECT_EQ(zip.Entry(2)->Size(), kBig);
            const QString out = tmp.filePath("third.out");
            ASSERT_TRUE(zip.Entry(3)->Extract(out)) << zip.Entry(3)->ErrorMessage().toStdString();
            EXPECT_EQ(readFile(out), unzipPrint(archive, "third.txt"));
        }
        // Rewritten in place: a member removed, one added behind the 2 GiB, the directory after it.
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true)) << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.IsWritable());
            ASSERT_TRUE(zip.RemoveEntry(1));
            ASSERT_EQ(zip.AddItemToRoot(tmp.filePath("added.txt"), ZipArchive::MacBinaryNever()), 3)
                << zip.ErrorMessage().toStdString();
            ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
        }
        const QMap<QString, Listed> after = zipfileListing(archive);
        EXPECT_EQ(after.keys(), (QStringList{"added.txt", "third.txt", "zeros.bin"})) << QStringList(after.keys()).join(' ').toStdString();
        EXPECT_EQ(after["zeros.bin"].size, kBig);
        EXPECT_EQ(unzipPrint(archive, "added.txt"), readFile(tmp.filePath("added.txt")));
        EXPECT_EQ(unzipPrint(archive, "third.txt"), QByteArray("third member, past 2 GiB\n"));
        const ToolResult tested = runTool("unzip", {"-t", "-q", archive});
        EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
        ZipArchive reopened;
        ASSERT_TRUE(reopened.Open(archive, false)) << reopened.ErrorMessage().toStdString();
        EXPECT_EQ(reopened.AllEntriesAsRawPaths(), (QStringList{"zeros.bin", "third.txt", "added.txt"}));
        EXPECT_TRUE(reopened.Entry(3)->Verify()) << reopened.Entry(3)->ErrorMessage().toStdString();
        reopened.Close();
        QFile::remove(archive);
    }
}

// An add writes over the directory in the file and the directory is written again after it. Near
// 4 GiB that directory may no longer fit: such an add is refused before a byte is written, a file,
// a folder of 2000 small files and a duplicate alike, and the archive stays whole; one that fits is
// made. The archive's two stored members are first.txt and 4 GiB of zeros that stay a hole.
TEST(ZipLarge, AddsNear4GiBKeepTheDirectory)
{
    QTemporaryDir tmp;
    const QString six = tmp.filePath("six.txt");
    ASSERT_TRUE(writeFile(six, "added\n"));
    const QString folder = tmp.filePath("many");
    QDir().mkpath(folder);
    QStringList folderNames;
    for (int i = 1; i <= 2000; ++i) {
        const QString name = QString("n%1.txt").arg(i, 4, 10, QChar('0'));
        ASSERT_TRUE(writeFile(folder + "/" + name, QString("n%1\n").arg(i, 4, 10, QChar('0')).toLatin1()));
        folderNames << "many/" + name;
    }
    enum Kind { File, Folder, Duplicate };
    struct Case {
        const char *name;
        Kind kind;
        qint64 below; // how far below 0xFFFFFFFF the directory starts
        bool fits;
    };
    const Case cases[] = {
        {"a 6-byte file, directory 150 bytes below", File, 150, false},
        {"a 6-byte file, directory 4 KiB below", File, 4096, true},
        // Their entries fit in 200,000 bytes, but not with their 2000 records after them.
        {"2000 files, directory 200,000 bytes below", Folder, 200000, false},
        {"2000 files, directory 1 MiB below", Folder, 1 << 20, true},
        {"a duplicate of first.txt, directory 150 bytes below", Duplicate, 150, false},
    };
    const QString tooLarge = "The archive would reach 4 GB, more than the archive format can hold";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = tmp.filePath("near4g.zip");
        const qint64 dirAt = qint64(0xFFFFFFFF) - c.below;
        const qint64 zeros = dirAt - (30 + 9 + 6) - (30 + 9);
        ASSERT_TRUE(writeSparseArchive(archive, {{"first.txt", "first\n", 6, 0}, {"zeros.bin", {}, zeros, crcOfZeros(zeros)}}));
        const QByteArray before = lastBytes(archive, 200);
        QStringList expected = {"first.txt", "zeros.bin"};
        {
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, true)) << zip.ErrorMessage().toStdString();
            bool added = false;
            switch (c.kind) {
            case File:
                added = zip.AddItemWithRawPath(six, "six.txt", ZipArchive::MacBinaryNever()) == 3;
                expected << "six.txt";
                break;
            case Folder:
                added = zip.AddFolderContents(folder, "many", ZipArchive::MacBinaryNever(), false);
                expected << folderNames;
                break;
            case Duplicate:
                added = zip.AddFakeDuplicate(zip.Entry(1), "copy.txt", {}, nullptr) == 3;
                expected << "copy.txt";
                break;
            }
            EXPECT_EQ(added, c.fits) << zip.ErrorMessage().toStdString();
            if (!c.fits) {
                expected = QStringList{"first.txt", "zeros.bin"};
                if (c.kind != Duplicate) { // a duplicate reports every failure with one text
                    EXPECT_EQ(zip.ErrorMessage(), tooLarge);
                }
                EXPECT_EQ(zip.EntryCount(), 2);
                // Refused before anything was written: the directory in the file is untouched.
                EXPECT_EQ(QFileInfo(archive).size(), dirAt + 2 * 46 + 18 + 22);
                EXPECT_EQ(lastBytes(archive, 200), before);
            }
            EXPECT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
        }
        // Every member but the 4 GiB of zeros is tested whole; listing them reads the directory.
        const ToolResult listed = runTool("unzip", {"-l", archive});
        EXPECT_EQ(listed.exitCode, 0) << listed.output.toStdString();
        EXPECT_TRUE(listed.output.contains(QString(" %1 files").arg(expected.size()))) << listed.output.toStdString();
        const ToolResult tested = runTool("unzip", {"-tq", archive, "-x", "zeros.bin"});
        EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
        const ToolResult py = runTool("python3", {"-c",
            "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
            "for i in z.infolist():\n"
            "  if i.filename!='zeros.bin': z.read(i)\n"
            "with z.open('zeros.bin') as f: assert f.read(1)==b'\\0'\n"
            "assert z.read('first.txt')==b'first\\n'\n"
            "print('\\n'.join(z.namelist()))", archive});
        EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
        EXPECT_EQ(py.output.trimmed().split('\n'), expected);
        QFile::remove(archive);
    }
}
