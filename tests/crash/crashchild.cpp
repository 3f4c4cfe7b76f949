// The program's own code doing one writing operation over and over, so a test can kill it with
// SIGKILL at any moment and look at what is left on disk:
//   crashchild download|prefs|export FOLDER
// FOLDER is the LogData folder. It prints "ready" once a first round is complete on disk (so an
// old version exists), then goes on until it is killed.
#include "../support/exportprefs.h"
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "core/prefsfile.h"
#include "ui/bevelbutton.h"
#include "fakelogger.h"
#include "logencoder.h"
#include "plist/plist.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTest>
#include <cstdio>

namespace {

void say(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

QByteArray memoryImage(int points, int offsetSeconds)
{
    LogEncoder::Image image(LogEncoder::Layout::Normal, 0x0000003F);
    for (int i = 0; i < points; ++i) {
        LogEncoder::Point p;
        p.utc = 1262304000 + offsetSeconds + i;
        p.latitude = 51.5 + i * 1e-5;
        p.longitude = -0.12 + i * 1e-5;
        p.height = 30;
        p.speed = 10;
        image.addPoint(p);
    }
    return image.bytes();
}

int download(const QString &folder)
{
    // Two memories of different lengths; each round downloads the other one, so "LogData.hex"
    // changes every round. The test reads both from the folder to compare against.
    const QByteArray images[2] = {memoryImage(6000, 0), memoryImage(9000, 100000)};
    FakeLogger fake;
    if (!fake.start())
        return 2;
    MainModule::Preferences->PortName = fake.portPath();
    MainModule::Preferences->BaudrateIndex = 14;
    MainWindow window;
    window.setExtraPortNames({fake.portPath()});
    window.runOpenEvents();
    window.commandWaitMs = 1000;
    QTest::mouseClick(window.ConnectButton, Qt::LeftButton);
    if (!window.Serial1->isOpen())
        return 3;
    for (int round = 0;; ++round) {
        fake.setMemory(images[round % 2]);
        if (!window.Downloadlog())
            return 4;
        if (round < 2) {
            // What a whole download of each memory leaves, for the test to compare against.
            QFile::remove(folder + QStringLiteral("/expected-%1.hex").arg(round));
            if (!QFile::copy(folder + "/LogData.hex", folder + QStringLiteral("/expected-%1.hex").arg(round)))
                return 2;
        }
        if (round == 1)
            say("ready");
    }
}

int prefs(const QString &folder)
{
    const QString path = folder + "/Mac Wayloom.plist";
    Prefs values;
    std::unique_ptr<plist> doc = PrefsFile::readFile(path, values, folder);
    for (int round = 0;; ++round) {
        values.TimeGap = 1 + round % 1000;
        values.ColWidths = QString::number(round).repeated(200);
        if (!PrefsFile::writeFile(*doc, values))
            return 4;
        if (round == 0)
            say("ready");
    }
}

int exports(const QString &folder)
{
    MainModule::Preferences = exportPreferences(false);
    GPSRecordList points;
    for (int i = 0; i < 20000; ++i) {
        GPSRecord r;
        r.UTC = Date::fromUnix(1262304000 + i);
        r.Latitude = QString::number(51.5 + i * 1e-5, 'f', 6);
        r.Longitude = QString::number(-0.12 + i * 1e-5, 'f', 6);
        r.Height = QStringLiteral("30.5");
        r.Speed = QStringLiteral("10.000");
        r.Heading = QStringLiteral("90");
        r.recordmethod = 1;
        points.push_back(r);
    }
    MainWindow window;
    for (int round = 0;; ++round) {
        window.CreateGoogleEarthFiles(points, true, false);
        window.CreateGoogleMapsFiles(points, true, false);
        window.CreateGPXFiles(points, true, false);
        window.CreateCSVFiles(points, true, false);
        if (round == 0)
            say("ready");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString op = QString::fromLocal8Bit(argv[1]);
    const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(folder);
    for (const char *sub : {"Google Earth", "Google Maps", "GPX", "CSV"})
        QDir(folder).mkpath(QString::fromLatin1(sub));
    MainModule::LogdataDir = folder;
    MainModule::Preferences = std::make_unique<Prefs>();
    Messages::setSink([](const QString &text, Messages::Icon, const QString &) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    if (op == u"download")
        return download(folder);
    if (op == u"prefs")
        return prefs(folder);
    if (op == u"export")
        return exports(folder);
    return 2;
}
