#include "plist/plist.h"

#include "core/filesave.h"
#include "core/translate.h"
#include "plist/plistconvert.h"
#include "plist/pliststream.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtDebug>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

plist::DebugSink &debugSink()
{
    static plist::DebugSink sink;
    return sink;
}

plist::DumpSink &dumpSink()
{
    static plist::DumpSink sink;
    return sink;
}

QString &converterProgram()
{
    static QString program;
    return program;
}

// The whole of a file that is still a regular file once it is open (it may have been replaced
// since it was looked at); opening does not wait, whatever stands there by then.
bool readRegularFile(const QString &path, QByteArray *bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    *bytes = in.readAll();
    return true;
}

} // namespace

plist::plist(const QString &file) : plist(file, file)
{
}

plist::plist(const QString &file, const QString &fallback)
{
    Load(file, fallback);
}

plist::~plist() = default;

QStringList plist::newFileHeaders()
{
    return {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
        QStringLiteral("<plist version=\"1.0\">"),
        QStringLiteral("<dict>"),
    };
}

void plist::setDebugSink(DebugSink sink)
{
    debugSink() = std::move(sink);
}

void plist::showDebug(const QString &message)
{
    if (debugSink())
        debugSink()(message);
    else
        qWarning().noquote() << message;
}

bool plist::isBinaryBytes(const QByteArray &bytes)
{
    return bytes.startsWith("bplist");
}

void plist::setDumpSink(DumpSink sink)
{
    dumpSink() = std::move(sink);
}

void plist::dumpOut(const QString &text, bool replace)
{
    if (dumpSink())
        dumpSink()(text, replace);
}

void plist::setConverter(const QString &program)
{
    converterProgram() = program;
}

QString plist::converter()
{
    if (!converterProgram().isEmpty())
        return converterProgram();
    const QString found = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/plistutil") : found;
}

void plist::startEmpty(const QString &why, bool isDamaged)
{
    error = true;
    errorMessage = why;
    if (isDamaged)
        damaged = true;
    // The new head declares UTF-8, whatever the file read was in.
    m_encoding = plistEncoding();
    headers = newFileHeaders();
    root = std::make_unique<plistDict>();
    root->Load(nullptr, QStringLiteral("root"), false, nullptr, this, false);
}

void plist::Load(const QString &file, const QString &fallback)
{
    root = std::make_unique<plistDict>();
    savePath = file;
    const QString chosen = QFileInfo::exists(file) ? file : fallback;
    if (!QFileInfo::exists(chosen)) {
        startEmpty(QFileInfo(chosen).absoluteFilePath() + QStringLiteral(" does not exist"), false);
        return;
    }

    // Only a regular file is read: reading a FIFO waits for a writer that never comes, and a
    // device may never end (or, like a serial port, act on being opened at all).
    if (!QFileInfo(chosen).isFile()) {
        startEmpty(QFileInfo(chosen).absoluteFilePath() + QStringLiteral(" is not a regular file"), true);
        return;
    }
    QByteArray bytes;
    if (!readRegularFile(chosen, &bytes)) {
        startEmpty(QStringLiteral("Could not open ") + QFileInfo(chosen).absoluteFilePath(), false);
        return;
    }

    if (isBinaryBytes(bytes)) {
        // Read through an XML working copy beside the file that is saved.
        isBinary = true;
        org = file;
        const QString work = file + QStringLiteral(" temp");
        QFile::remove(work);
        savePath = work;
        QString why;
        if (!plistConvert::toXml(converter(), chosen, work, &why)) {
            QFile::remove(work);
            startEmpty(why, true);
            return;
        }
        QFile in(work);
        bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QString text;
    QString why;
    if (!m_encoding.decode(bytes, &text, &why)) {
        startEmpty(why, true);
        return;
    }
    plistStream stream(text, isBinary ? plistStream::LineEnds::AsWritten : plistStream::LineEnds::Xml);
    QStringList lines;
    bool emptyRoot = false;
    if (!stream.findRoot(&lines, &emptyRoot)) {
        // Keeping such lines as the head would write a file that can never be read again.
        startEmpty(QStringLiteral("Not a plist file"), true);
        return;
    }
    headers = lines;
    root->Load(&stream, QStringLiteral("root"), false, nullptr, this, !emptyRoot);
    if (stream.tooDeep) {
        // Only the levels beyond the bound are gone; everything else was read.
        error = true;
        errorMessage = QStringLiteral("Nested too deeply: levels below ") + QString::number(plistDict::kMaxDepth)
                       + QStringLiteral(" dropped");
        damaged = true;
        return;
    }
    if (stream.endedEarly) {
        error = true;
        errorMessage = QStringLiteral("Not a complete plist file");
        damaged = true;
    }
}

QString plist::headText() const
{
    QString text;
    for (const QString &line : headers) {
        text += line;
        text += u'\n';
    }
    return text;
}

QString plist::bodyText() const
{
    QString text;
    root->Write(text, 1);
    text += QLatin1String("</dict>\n</plist>\n");
    return text;
}

QString plist::xmlText() const
{
    return headText() + bodyText();
}

QByteArray plist::fileBytes() const
{
    QByteArray bytes = m_encoding.encode(headText(), bodyText());
    // Head lines kept from a file may begin with "bplist"; behind a byte-order mark such a
    // text is still read as XML, as it was this time.
    if (!isBinary && isBinaryBytes(bytes))
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

void plist::Save(bool cleanup)
{
    lastSaveOk = false;
    const QByteArray xml = fileBytes();
    lastSaveFailure.clear();
    if (isBinary) {
        lastSaveOk = saveBinary(xml);
    } else if (FileSave::writeWhole(savePath, xml, &lastSaveFailure)) {
        lastSaveOk = true;
    } else {
        error = true;
        errorMessage = translate::xCouldnot();
    }
    if (cleanup)
        Cleanup();
}

bool plist::saveBinary(const QByteArray &xml)
{
    // The working copy first, then its binary form into a file of its own; the binary file is
    // replaced only by a conversion that proved sound.
    if (!FileSave::writeWhole(savePath, xml, &lastSaveFailure)) {
        error = true;
        errorMessage = translate::xCouldnot();
        return false;
    }
    // Only read back, so it stays out of the user's folder: a crash leaves nothing there.
    QTemporaryFile converted;
    if (!converted.open()) {
        error = true;
        errorMessage = translate::xCouldnot();
        return false;
    }
    converted.close();
    QString why;
    if (!plistConvert::toBinary(converter(), savePath, converted.fileName(), &why)) {
        error = true;
        errorMessage = why;
        return false;
    }
    QByteArray binary;
    {
        QFile in(converted.fileName());
        if (in.open(QIODevice::ReadOnly))
            binary = in.readAll();
    }
    if (binary.isEmpty() || !FileSave::writeWhole(org, binary, &lastSaveFailure)) {
        error = true;
        errorMessage = translate::xCouldnot();
        return false;
    }
    return true;
}

void plist::Cleanup()
{
    if (isBinary)
        QFile::remove(savePath);
}
