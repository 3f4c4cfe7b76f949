// A whole log memory download from the fake logger: MB/s with no line rate, and the share of a
// 115200-baud line's limit the download reaches when the fake logger keeps to that rate.
//   bench_download [megabytes-at-no-rate=2] [kilobytes-at-line-rate=256]
// (2 MB at 115200 baud take about six minutes: pass 2048 as the second argument for that.)
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "benchlogger.h"
#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

double download(MainWindow &window, FakeLogger &fake, int bytes, int lineRate)
{
    fake.setMemory(benchImage(bytes));
    FakeLogger::Knobs knobs;
    knobs.bytesPerSecond = lineRate;
    fake.setKnobs(knobs);
    QElapsedTimer t;
    t.start();
    const bool ok = window.Downloadlog();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!ok)
        std::printf("download failed\n");
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useBenchHome(home);
    QApplication app(argc, argv);
    const int fastMB = argc > 1 ? std::atoi(argv[1]) : 2;
    const int slowKB = argc > 2 ? std::atoi(argv[2]) : 256;
    MainModule::Preferences = std::make_unique<Prefs>();
    MainModule::MemoryTotal = FakeLogger::kFlashSize;
    MainModule::LogdataDir = home.path();

    FakeLogger fake;
    if (!startBenchLogger(fake))
        return 1;
    MainWindow window;
    if (!openBenchPort(window, fake))
        return 1;

    const int fastBytes = fastMB * 1048576;
    const double fast = download(window, fake, fastBytes, 0);
    std::printf("no line rate: %d MB in %.2f s = %.2f MB/s (goal: at least 1 MB/s)\n", fastMB, fast,
                fastBytes / 1048576.0 / fast);

    // A 115200-baud line carries 11520 characters a second (8N1); every memory byte travels as
    // two hex characters plus the sentence framing around each block.
    const int lineRate = 11520;
    const int slowBytes = slowKB * 1024;
    const double slow = download(window, fake, slowBytes, lineRate);
    const double blocks = slowBytes / 2048 + 1;
    const double charsOnLine = blocks * (4096 + 29 + 20); // block sentence, and its acknowledgement
    const double limit = charsOnLine / lineRate;
    std::printf("115200 baud: %d KB in %.2f s; the line's limit is %.2f s: %.1f %% of the line's rate "
                "(goal: at least 95 %%)\n",
                slowKB, slow, limit, limit / slow * 100.0);
    window.Serial1->close();
    fake.stop();
    return 0;
}
