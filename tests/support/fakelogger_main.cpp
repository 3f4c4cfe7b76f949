// Serves a logger memory image on a pseudo-terminal until stopped (SIGINT or SIGTERM).
// Prints the terminal's path on the first line of standard output.
//
//   fakelogger [--holux] [--rate BYTES_PER_SECOND] [--chatter] [--split] [--log FILE] IMAGE
#include "fakelogger.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
// Written only by the signal handler and polled by the main loop; volatile sig_atomic_t makes that
// single write safe to share between them.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int)
{
    stopRequested = 1;
}
} // namespace

int main(int argc, char **argv)
{
    FakeLogger::Knobs knobs;
    QString imagePath, logPath;
    // If a value flag is the last word, it falls through to the usage message, and so does a
    // second bare word or an unknown option. Exit code 2 means bad usage and 1 means a failure at
    // run time.
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!std::strcmp(a, "--holux"))
            knobs.holux = true;
        else if (!std::strcmp(a, "--chatter"))
            knobs.chatter = true;
        else if (!std::strcmp(a, "--split"))
            knobs.splitReplies = true;
        else if (!std::strcmp(a, "--rate") && i + 1 < argc)
            knobs.bytesPerSecond = std::atoi(argv[++i]);
        else if (!std::strcmp(a, "--log") && i + 1 < argc)
            logPath = QString::fromLocal8Bit(argv[++i]);
        else if (a[0] != '-' && imagePath.isEmpty())
            imagePath = QString::fromLocal8Bit(a);
        else {
            std::fprintf(stderr, "usage: fakelogger [--holux] [--rate N] [--chatter] [--split] [--log FILE] IMAGE\n");
            return 2;
        }
    }
    if (imagePath.isEmpty()) {
        std::fprintf(stderr, "fakelogger: no memory image given\n");
        return 2;
    }
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fakelogger: cannot read %s\n", argv[argc - 1]);
        return 1;
    }
    FakeLogger logger;
    logger.setMemory(image.readAll());
    logger.setKnobs(knobs);
    if (!logger.start()) {
        std::fprintf(stderr, "fakelogger: %s\n", qPrintable(logger.errorString()));
        return 1;
    }
    // The handlers and the printed path come only after start succeeds, so the first line a parent
    // reads is a path that exists.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("%s\n", qPrintable(logger.portPath()));
    // When stdout is a pipe it is buffered, so without this flush the parent could wait forever
    // for the path.
    std::fflush(stdout);

    // Polls every 20 ms instead of sleeping until a signal.
    while (!stopRequested)
        ::usleep(20000);
    logger.stop();
    // Writes one received entry per line with a final newline. If the file cannot be opened it is
    // skipped without a message, and the exit code stays 0.
    if (!logPath.isEmpty()) {
        QFile log(logPath);
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(logger.received().join(QLatin1Char('\n')).toLatin1() + "\n");
    }
    return 0;
}
