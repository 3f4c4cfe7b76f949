// Time per command round trip through MainWindow::SendCommand against the fake logger, with
// no line rate: what the link itself costs beyond the reply's transfer.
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

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useBenchHome(home);
    QApplication app(argc, argv);
    MainModule::Preferences = std::make_unique<Prefs>();
    MainModule::MemoryTotal = 2 * 1048576;

    FakeLogger fake;
    if (!startBenchLogger(fake))
        return 1;
    fake.setMemory(benchImage(1 << 20));

    MainWindow window;
    if (!openBenchPort(window, fake))
        return 1;

    struct Case { const char *what, *command, *awaited; int replyBytes; } cases[] = {
        {"status query (PMTK182,2,8)", "PMTK182,2,8", "PMTK182,3,8", 44},
        {"handshake (PMTK000)", "PMTK000", "PMTK001", 17},
        {"2048-byte block (PMTK182,7)", "PMTK182,7,00000800,00000800", "PMTK182,8", 4140},
    };
    std::printf("%-30s %8s %12s %14s %12s\n", "command", "rounds", "ms/round", "115200 Bd ms", "answered");
    for (const Case &c : cases) {
        const int rounds = 300;
        int answered = 0;
        for (int i = 0; i < 10; ++i)   // warm up
            window.SendCommand(QString::fromLatin1(c.command), QString::fromLatin1(c.awaited));
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i) {
            window.SendCommand(QString::fromLatin1(c.command), QString::fromLatin1(c.awaited));
            answered += window.GotAnswer ? 1 : 0;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6 / rounds;
        // What the same reply takes on a real 115200-baud line (10 bits per byte), for scale.
        const double lineMs = c.replyBytes * 10.0 / 115200.0 * 1000.0;
        std::printf("%-30s %8d %12.3f %14.3f %9d/%d\n", c.what, rounds, ms, lineMs, answered, rounds);
    }
    std::printf("goal: under 2 ms per round beyond the reply's transfer time (no line rate here)\n");
    window.Serial1->close();
    fake.stop();
    return 0;
}
