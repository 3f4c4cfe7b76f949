#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What an independent program said about our output.
struct ToolRun
{
    int exitCode = -1; // -1 when it did not start or crashed
    QByteArray out, err;
};

// Runs program with args (never through a shell), input on its standard input and each
// "NAME=value" of extraEnv added to the environment, and waits up to a minute for it.
inline ToolRun runTool(const QString &program, const QStringList &args, const QByteArray &input = {},
                       const QStringList &extraEnv = {})
{
    ToolRun t;
    QProcess p;
    if (!extraEnv.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &kv : extraEnv)
            env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return t;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    t.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    t.out = p.readAllStandardOutput();
    t.err = p.readAllStandardError();
    return t;
}
