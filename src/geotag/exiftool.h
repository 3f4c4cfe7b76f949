#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

// One run of ExifTool: how it ended and what it printed, standard output and standard error kept
// apart. Output lines end with CR, as every reader of a photo's EXIF text expects.
struct ExifToolRun
{
    bool started = false;   // the program could be started
    bool finished = false;  // it ended by itself (not killed, not crashed)
    int exitCode = -1;
    QString output;
    QString errors;

    bool ok() const { return finished && exitCode == 0; }
};

// The one way the program runs ExifTool: the program file held in MainModule::ExifTool and an
// argument list, never a shell, so no photo name can become an option or a command.
namespace ExifTool {

// The program file: MainModule::ExifTool, or the standard place when start-up has not set it.
QString program();
// True when that file exists and may be run.
bool available();

// Runs ExifTool with args and waits for it. stop is asked every few milliseconds while it runs;
// when it answers true the process is killed and the run reports not finished.
ExifToolRun run(const QStringList &args, const std::function<bool()> &stop = {});

// ExifTool's LF line ends made into CR ones.
QString crLines(const QByteArray &bytes);

} // namespace ExifTool

// One ExifTool kept running ("-stay_open") for many reads in a row: the same arguments, the same
// output and the same exit code as separate runs, without starting Perl for every photo. An
// argument that cannot travel on one line of the argument stream (a line end in a file name)
// gets a separate run. Used from one thread at a time.
class ExifToolSession
{
public:
    ExifToolSession();
    ~ExifToolSession();
    ExifToolSession(const ExifToolSession &) = delete;
    ExifToolSession &operator=(const ExifToolSession &) = delete;

    ExifToolRun run(const QStringList &args, const std::function<bool()> &stop = {});

    // What a stop does to a run under way: a read may be cut short; a write is left to end by
    // itself, as ExifTool writing a photo in place must not be killed halfway.
    enum class OnStop { Kill, Finish };

    // The same run in two halves, so several sessions can work at once: begin sets the run going
    // and returns; finish waits for the outcome. One run at a time per session. After a stop,
    // finish starts nothing: a kept-open ExifTool that died under a run is not followed by a
    // separate run of the same arguments then.
    void begin(const QStringList &args);
    ExifToolRun finish(const std::function<bool()> &stop = {}, OnStop onStop = OnStop::Kill);

private:
    bool ensureStarted();
    void end();

    std::unique_ptr<QProcess> m_process;
    bool m_broken = false;
    // The run begun: its arguments, and whether they went to the kept-open process; else they
    // went to a process of their own (none when it could not be started).
    struct Pending
    {
        QStringList args;
        bool sent = false;
        std::unique_ptr<QProcess> separate;
    };
    std::optional<Pending> m_pending;
};
