// The ZIP directory reader and the member inflater on any file: the input is opened as an
// archive, every member verified, then extracted into a folder that nothing may leave.
#include "zip/ziparchive.h"
#include "zip/zipentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir *folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = folder->filePath(QStringLiteral("fuzz.zip"));
    const QString out = folder->filePath(QStringLiteral("out"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    ZipArchive zip;
    if (!zip.Open(path, false))
        return 0;
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const int count = zip.EntryCount();
    for (int i = 1; i <= count && i <= 64; ++i) {
        const std::shared_ptr<ZipEntry> entry = zip.Entry(i);
        entry->Verify();
        const QString dest = entry->MakeDestination(out, false);
        if (!dest.isEmpty())
            entry->Extract(dest);
    }
    zip.Close();
    // Whatever the names said, only the output folder and the archive are in the work folder.
    const QStringList left = QDir(folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : left)
        if (name != u"fuzz.zip" && name != u"out")
            abort();
    return 0;
}
