#include "plist/plistconvert.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace plistConvert {
namespace {

// Runs the converter with an argument list and waits for it; its status is not trusted, only
// what it leaves in the target file.
QString run(const QString &program, const QStringList &args, bool *started)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    *started = p.waitForStarted(10000);
    if (!*started)
        return QString();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool convert(const QString &program, const QString &source, const QString &target, const char *format,
             bool (*sound)(const QByteArray &), QString *why)
{
    // Absolute paths, so that no file name can ever be taken for an option.
    const QString in = QFileInfo(source).absoluteFilePath();
    const QString out = QFileInfo(target).absoluteFilePath();
    {
        QFile t(out);
        if (t.exists() && !t.resize(0)) {
            *why = QStringLiteral("Could not convert ") + in;
            return false;
        }
    }
    bool started = false;
    const QString said = run(program, {QStringLiteral("-i"), in, QStringLiteral("-o"), out, QStringLiteral("-f"),
                                       QString::fromLatin1(format)},
                             &started);
    if (!started) {
        *why = QStringLiteral("Could not run ") + program;
        return false;
    }
    if (!sound(contents(out))) {
        *why = QStringLiteral("Could not convert ") + in + (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
        return false;
    }
    return true;
}

bool soundXml(const QByteArray &bytes)
{
    return bytes.trimmed().startsWith("<?xml") && bytes.contains("<plist") && bytes.contains("</plist>");
}

bool soundBinary(const QByteArray &bytes)
{
    // Magic and version, then at least the 32-byte trailer.
    return bytes.startsWith("bplist00") && bytes.size() >= 8 + 32;
}

} // namespace

bool toXml(const QString &program, const QString &source, const QString &target, QString *why)
{
    return convert(program, source, target, "xml", soundXml, why);
}

bool toBinary(const QString &program, const QString &source, const QString &target, QString *why)
{
    return convert(program, source, target, "bin", soundBinary, why);
}

} // namespace plistConvert
