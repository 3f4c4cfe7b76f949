// The property-list reader and writer on any file: the input is written as a preferences file,
// read, and its text built again.
#include "plist/plist.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {
QTemporaryDir *folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    folder = new QTemporaryDir;
    // A binary list would start the converter for every input; keep the run in this process.
    plist::setConverter(QStringLiteral("/nonexistent/plistutil"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = folder->filePath(QStringLiteral("fuzz.plist"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    plist doc(path);
    doc.fileBytes();
    if (doc.root) {
        doc.root->GetInteger(QStringLiteral("TimeGap"), 2);
        doc.root->GetString(QStringLiteral("SerialPort"));
        doc.root->GetDate(QStringLiteral("Date"));
    }
    QFile::remove(path + QStringLiteral(".damaged"));
    return 0;
}
