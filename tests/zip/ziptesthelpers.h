#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ziptest {

struct ToolResult {
    int exitCode = -1;
    QString output;
};

inline ToolResult runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000))
        return r;
    p.waitForFinished(600000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// unzip, 7-Zip and Python's zipfile each test archive and find every member whole.
inline void expectReadersAccept(const QString &archive)
{
    const ToolResult unzip = runTool("unzip", {"-t", archive});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    const ToolResult sevenZip = runTool("7z", {"t", archive});
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
    const ToolResult py = runTool("python3", {"-c",
        "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "for i in z.infolist(): z.read(i)\n", archive});
    EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
}

inline QString checkerScript()
{
    return QStringLiteral(WAYLOOM_SOURCE_DIR "/tests/zip/check_zip.py");
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(gen.generate() & 0xFF);
    return b;
}

} // namespace ziptest
