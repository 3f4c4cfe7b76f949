#include "geotag/exiftool.h"

#include "core/mainmodule.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace ExifTool {

QString program()
{
    return MainModule::ExifTool.isEmpty() ? QStringLiteral("/usr/bin/exiftool") : MainModule::ExifTool;
}

bool available()
{
    const QFileInfo file(program());
    return file.isFile() && file.isExecutable();
}

QString crLines(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text;
}

namespace {

// A run of its own: started, its input closed. False when the program could not be started.
bool start(QProcess &process, const QStringList &args)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program(), args, QIODevice::ReadOnly);
    return process.waitForStarted(-1);
}

// Waits for a started run, killing it when stop says so.
ExifToolRun waitFor(QProcess &process, const std::function<bool()> &stop)
{
    ExifToolRun result;
    result.started = true;
    // Poll rather than block, so a window that closes need not wait for a slow photo.
    while (!process.waitForFinished(40)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (stop && stop()) {
            process.kill();
            process.waitForFinished(-1);
            return result;
        }
    }
    result.output = crLines(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    return result;
}

} // namespace

ExifToolRun run(const QStringList &args, const std::function<bool()> &stop)
{
    QProcess process;
    if (!start(process, args))
        return {};
    return waitFor(process, stop);
}

} // namespace ExifTool

ExifToolSession::ExifToolSession() = default;

ExifToolSession::~ExifToolSession()
{
    end();
}

bool ExifToolSession::ensureStarted()
{
    if (m_process && m_process->state() == QProcess::Running)
        return true;
    if (m_broken)
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(ExifTool::program(), {QStringLiteral("-stay_open"), QStringLiteral("True"), QStringLiteral("-@"),
                                           QStringLiteral("-")});
    if (!m_process->waitForStarted(-1)) {
        m_process.reset();
        m_broken = true;
        return false;
    }
    return true;
}

void ExifToolSession::end()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        m_process->write("-stay_open\nFalse\n");
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(-1);
        }
    }
    m_process.reset();
}

ExifToolRun ExifToolSession::run(const QStringList &args, const std::function<bool()> &stop)
{
    begin(args);
    return finish(stop);
}

void ExifToolSession::begin(const QStringList &args)
{
    if (m_pending)
        finish();
    m_pending = Pending{args, false, nullptr};
    // Whatever cannot go to the kept-open process is set going all the same, so that a run begun
    // is a run under way, as with the kept-open process.
    const auto separately = [this, &args] {
        auto process = std::make_unique<QProcess>();
        if (ExifTool::start(*process, args))
            m_pending->separate = std::move(process);
    };
    // The argument stream has no "--": after it even "-execute" would be a file name. The names
    // that follow it go without, so long as none looks like an option.
    QStringList lineArgs = args;
    if (const qsizetype end = lineArgs.indexOf(QStringLiteral("--")); end >= 0) {
        lineArgs.removeAt(end);
        for (qsizetype i = end; i < lineArgs.size(); ++i)
            if (lineArgs.at(i).startsWith(QLatin1Char('-')))
                return separately();
    }
    // One argument per line; leading blanks and a "#" would be read differently, line ends cannot
    // be carried at all.
    const bool fits = std::all_of(lineArgs.cbegin(), lineArgs.cend(), [](const QString &a) {
        return !a.contains(QLatin1Char('\n')) && !a.contains(QLatin1Char('\r')) && !a.startsWith(QLatin1Char('#'))
            && !a.startsWith(QLatin1Char(' ')) && !a.startsWith(QLatin1Char('\t')) && !a.isEmpty();
    });
    if (!fits || !ensureStarted())
        return separately();

    QByteArray command;
    for (const QString &a : lineArgs)
        command += a.toUtf8() + '\n';
    command += "-echo4\n{wayloom-status=${status}}\n-execute\n";
    m_process->write(command);
    // Without an event loop on this thread the command would wait in the buffer until finish.
    m_process->waitForBytesWritten(10000);
    m_pending->sent = true;
}

ExifToolRun ExifToolSession::finish(const std::function<bool()> &stop, OnStop onStop)
{
    if (!m_pending)
        return {};
    const Pending pending = std::move(*m_pending);
    m_pending.reset();
    const std::function<bool()> cut = onStop == OnStop::Kill ? stop : std::function<bool()>();
    if (!pending.sent)
        return pending.separate ? ExifTool::waitFor(*pending.separate, cut) : ExifToolRun{};

    static const QByteArray kReady("{ready}\n");
    static const QByteArray kStatusStart("{wayloom-status=");
    ExifToolRun result;
    result.started = true;
    QByteArray out, err;
    qsizetype statusAt = -1;
    for (;;) {
        out += m_process->readAllStandardOutput();
        err += m_process->readAllStandardError();
        statusAt = err.lastIndexOf(kStatusStart);
        if (out.endsWith(kReady) && statusAt >= 0 && err.indexOf('\n', statusAt) >= 0)
            break;
        if (m_process->state() != QProcess::Running) {
            m_process.reset();
            // The kept-open ExifTool died under the run: the run again on its own, unless the
            // caller has stopped meanwhile.
            if (stop && stop())
                return ExifToolRun{true, false, -1, {}, {}};
            return ExifTool::run(pending.args, cut);
        }
        if (cut && cut()) {
            m_process->kill();
            m_process->waitForFinished(-1);
            m_process.reset();
            return ExifToolRun{true, false, -1, {}, {}};
        }
        m_process->waitForReadyRead(40);
    }
    out.chop(kReady.size());
    const qsizetype statusEnd = err.indexOf('\n', statusAt);
    result.exitCode = err.mid(statusAt + kStatusStart.size(), statusEnd - statusAt - kStatusStart.size() - 1).toInt();
    err.remove(statusAt, statusEnd + 1 - statusAt);
    result.finished = true;
    result.output = ExifTool::crLines(out);
    result.errors = QString::fromUtf8(err).trimmed();
    return result;
}
