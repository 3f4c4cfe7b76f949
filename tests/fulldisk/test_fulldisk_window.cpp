// The window on a full disk: a download, the debug log and every export format keep the old
// files byte for byte, leave nothing half written, and say which file failed and why.
#include "linkfixture.h"
#include "smalldisk.h"

#include "../support/exportwindow.h"
#include "core/app.h"
#include "export/kmzpacker.h"
#include "logger/logdownload.h"

#include <QCoreApplication>

using namespace DiskFiles;

namespace {

struct Shown
{
    QString text;
    Messages::Icon icon;
    QString explanation;
    bool operator==(const Shown &o) const { return text == o.text && icon == o.icon && explanation == o.explanation; }
};

void PrintTo(const Shown &s, std::ostream *out)
{
    *out << '"' << s.text.toStdString() << "\" icon " << int(s.icon) << " \"" << s.explanation.toStdString() << '"';
}

class FullDiskDownload : public LinkWindowTest
{
protected:
    void SetUp() override
    {
        LinkWindowTest::SetUp();
        Messages::setSink([this](const QString &text, Messages::Icon icon, const QString &explanation) {
            shown.push_back({text, icon, explanation});
        });
    }
    void TearDown() override
    {
        FileSave::setRoomForTests(-1);
        LinkWindowTest::TearDown();
    }

    // The old pair of a download before, the new memory in the logger: its hex text is 12,288
    // characters, its raw copy 6,144 bytes.
    void oldPairAndNewMemory(const QString &folder)
    {
        writeAll(QDir(folder).filePath("LogData.hex"), "OLDHEX");
        writeAll(QDir(folder).filePath("LogData.bin"), "oldbin");
        fake.setMemory(randomImage(5000, 7));
    }
    void expectOldPairAndTold(const QString &folder, const char *failed)
    {
        EXPECT_EQ(readAll(QDir(folder).filePath("LogData.hex")), "OLDHEX");
        EXPECT_EQ(readAll(QDir(folder).filePath("LogData.bin")), "oldbin");
        EXPECT_EQ(filesIn(folder), (QStringList{"LogData.bin", "LogData.hex"}));
        EXPECT_EQ(shown, (std::vector<Shown>{{LogDownload::notSavedText(), Messages::Icon::Caution,
                                             failureFor(QDir(folder).filePath(QString::fromLatin1(failed)))}}));
    }

    std::vector<Shown> shown;
};

} // namespace

// Room for nothing, and room for the hex text but not for the raw copy beside it.
TEST_F(FullDiskDownload, ADownloadThatCannotBeSavedKeepsTheOldPairAndSaysWhy)
{
    connectLogger();
    struct Case { qint64 room; const char *failed; };
    for (const Case c : {Case{0, "LogData.hex"}, Case{12288 + 100, "LogData.bin"}}) {
        SCOPED_TRACE(c.room);
        shown.clear();
        oldPairAndNewMemory(data.path());
        {
            NoRoom full(c.room);
            EXPECT_FALSE(window->Downloadlog());
        }
        expectOldPairAndTold(data.path(), c.failed);
    }
    // The resumed download writes the hex text alone.
    shown.clear();
    fake.setMemory(randomImage(20 * 2048, 8));
    ASSERT_TRUE(window->Downloadlog());
    const QByteArray hex = readAll(QDir(data.path()).filePath("LogData.hex"));
    {
        NoRoom full(1000);
        EXPECT_FALSE(window->DownloadPartialLog());
    }
    EXPECT_EQ(readAll(QDir(data.path()).filePath("LogData.hex")), hex);
    EXPECT_EQ(shown, (std::vector<Shown>{{LogDownload::notSavedText(), Messages::Icon::Caution,
                                         failureFor(QDir(data.path()).filePath("LogData.hex"))}}));
}

TEST_F(FullDiskDownload, ARealFullDiskKeepsTheOldPair)
{
    SmallDisk disk(1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    MainModule::LogdataDir = disk.path();
    connectLogger();
    oldPairAndNewMemory(disk.path());
    ASSERT_TRUE(disk.fill(12288));
    EXPECT_FALSE(window->Downloadlog());
    expectOldPairAndTold(disk.path(), "LogData.bin");
}

// The first line that cannot be written is said once; the log is left alone until the next start.
TEST_F(FullDiskDownload, TheDebugLogStopsOnceAndSaysSo)
{
    MainModule::Preferences->Log2File = true;
    const QString log = QDir(data.path()).filePath(App::programBaseName() + QStringLiteral(".log"));
    window->DebugLog(QStringLiteral("$PMTK000*32\r\n"), true);
    const QByteArray before = readAll(log);
    ASSERT_EQ(before, "> $PMTK000*32\n");
    {
        NoRoom full(5);
        window->DebugLog(QStringLiteral("$PMTK001,0,3*30"), false);
        window->DebugLog(QStringLiteral("$PMTK001,0,3*30"), false);
        QCoreApplication::processEvents();
    }
    window->DebugLog(QStringLiteral("$PMTK605*31"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(readAll(log), before) << "no piece of a line, nothing more this run";
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.at(0).icon, Messages::Icon::Caution);
    EXPECT_EQ(shown.at(0).explanation, failureFor(log));
    EXPECT_EQ(window->DebugList->ListCount(), 4) << "the Debug page goes on";

    // The next start writes it again.
    window.reset();
    window = std::make_unique<MainWindow>();
    window->runOpenEvents();
    window->DebugLog(QStringLiteral("$PMTK605*31"), true);
    EXPECT_EQ(readAll(log), before + "> $PMTK605*31\n");
}

TEST_F(FullDiskDownload, TheDebugLogOnARealFullDisk)
{
    SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    MainModule::LogdataDir = disk.path();
    MainModule::Preferences->Log2File = true;
    const QString log = QDir(disk.path()).filePath(App::programBaseName() + QStringLiteral(".log"));
    // A whole page of lines, so the next one needs a page the disk no longer has.
    QByteArray page;
    while (page.size() < 4096)
        page += "> $PMTK000*32\n";
    page.truncate(4096 - 1);
    page += '\n';
    writeAll(log, page);
    ASSERT_TRUE(disk.fill());
    window->DebugLog(QStringLiteral("$PMTK001,0,3*30"), false);
    window->DebugLog(QStringLiteral("$PMTK001,0,3*30"), false);
    QCoreApplication::processEvents();
    EXPECT_EQ(readAll(log), page);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.at(0).explanation, failureFor(log));
}

namespace {

// Every export format over a file an earlier export left.
class FullDiskExport : public ::testing::Test, protected ExportWindowParts
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        openExportWindow(m_data.path(), false);
        Messages::setSink([this](const QString &text, Messages::Icon icon, const QString &explanation) {
            m_shown.push_back({text, icon, explanation});
        });
    }
    void TearDown() override
    {
        FileSave::setRoomForTests(-1);
        closeExportWindow();
    }

    // One track of two points: one file, named after the first point.
    static GPSRecordList points()
    {
        GPSRecordList list;
        for (int i = 0; i < 2; ++i) {
            GPSRecord p;
            p.UTC = Date(2010, 12, 7, 20, 29, 46 + 10 * i);
            p.Valid = 2;
            p.Latitude = QStringLiteral("52.5");
            p.Longitude = QStringLiteral("13.25");
            p.Height = QStringLiteral("34.5");
            p.Speed = QStringLiteral("12.300");
            p.Heading = QStringLiteral("10");
            p.distance = QStringLiteral("0");
            list.push_back(p);
        }
        return list;
    }

    struct Format
    {
        const char *name;
        const char *folder;
        const char *file;      // the file an earlier export left
        const char *failing;   // the file the failure names
        void (MainWindow::*create)(const GPSRecordList &, bool, bool);
        bool speedy = false;
    };
    static std::vector<Format> formats()
    {
        return {{"KMZ", "Google Earth", "2010-12-07 202946.kmz", "2010-12-07 202946.kml", &MainWindow::CreateGoogleEarthFiles},
                {"map page", "Google Maps", "2010-12-07 202946.html", nullptr, &MainWindow::CreateGoogleMapsFiles},
                {"GPX", "GPX", "2010-12-07 202946.gpx", nullptr, &MainWindow::CreateGPXFiles},
                {"streamed GPX", "GPX", "2010-12-07 202946.gpx", nullptr, &MainWindow::CreateGPXFilesSpeedy, true},
                {"CSV", "CSV", "2010-12-07 202946.CSV", nullptr, &MainWindow::CreateCSVFiles}};
    }

    // Runs every format into folders under root with room for nothing; old files stay, nothing
    // else is left, and the message names the file and the reason.
    void exportEach(const QString &root, const std::function<void()> &fillUp)
    {
        MainModule::LogdataDir = root;
        for (const Format &f : formats()) {
            SCOPED_TRACE(f.name);
            m_shown.clear();
            MainModule::Preferences->SpeedyGPX = f.speedy;
            const QString folder = QDir(root).filePath(QString::fromLatin1(f.folder));
            QDir(folder).removeRecursively();
            const QString old = QDir(folder).filePath(QString::fromLatin1(f.file));
            const QByteArray oldBytes = "an earlier export of " + QByteArray(f.name) + QByteArray(4700, '.');
            writeAll(old, oldBytes);
            fillUp();
            (m_window.get()->*f.create)(points(), false, false);
            FileSave::setRoomForTests(-1);
            if (m_disk)
                m_disk->makeRoom();
            EXPECT_EQ(readAll(old), oldBytes);
            EXPECT_EQ(filesIn(folder), QStringList{QString::fromLatin1(f.file)});
            const QString failing = QDir(folder).filePath(QString::fromLatin1(f.failing ? f.failing : f.file));
            ASSERT_EQ(m_shown.size(), 1u);
            EXPECT_EQ(m_shown[0].text, failureFor(failing));
            EXPECT_EQ(m_shown[0].icon, Messages::Icon::Caution);
        }
    }

    QTemporaryDir m_data;
    SmallDisk *m_disk = nullptr;
    std::vector<Shown> m_shown;
};

} // namespace

TEST_F(FullDiskExport, EveryFormatKeepsTheOldFileOnAFullDisk)
{
    exportEach(m_data.path(), [] { FileSave::setRoomForTests(0); });
}

TEST_F(FullDiskExport, EveryFormatKeepsTheOldFileOnARealFullDisk)
{
    SmallDisk disk(1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    m_disk = &disk;
    exportEach(disk.path(), [&disk] { ASSERT_TRUE(disk.fill()); });
    m_disk = nullptr;
}

// Room for the KML but not for the archive it is packed into: whatever the room, the old KMZ
// stays; where the KML fits, the packing names the archive and the reason.
TEST_F(FullDiskExport, AKmzThatDoesNotFitKeepsTheOldOne)
{
    SmallDisk disk(1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    MainModule::LogdataDir = disk.path();
    const QString folder = QDir(disk.path()).filePath(QStringLiteral("Google Earth"));
    MainModule::Preferences->LastGoogleEarthPath = folder;
    const QString kmz = QDir(folder).filePath(QStringLiteral("2010-12-07 202946.kmz"));
    const QString kml = QDir(folder).filePath(QStringLiteral("2010-12-07 202946.kml"));
    m_window->CreateGoogleEarthFiles(points(), false, false);
    ASSERT_TRUE(QFile::exists(kmz));
    const QByteArray oldBytes = readAll(kmz);
    bool packingFailed = false;
    for (int pages = 0; pages < 16 && !packingFailed; ++pages) {
        SCOPED_TRACE(pages);
        m_shown.clear();
        ASSERT_TRUE(disk.fill(pages * 4096));
        m_window->CreateGoogleEarthFiles(points(), false, false);
        disk.makeRoom();
        EXPECT_EQ(readAll(kmz), oldBytes);
        ASSERT_EQ(m_shown.size(), 1u);
        // The old archive stays; a KML that never got into the new one stays whole beside it, one
        // that did goes with the failed packing.
        packingFailed = m_shown[0].text.startsWith(QStringLiteral("ZipError: "));
        EXPECT_EQ(m_shown[0].text, packingFailed ? QStringLiteral("ZipError: ") + failureFor(kmz) : failureFor(kml));
        QStringList files = filesIn(folder);
        if (packingFailed && files.contains("2010-12-07 202946.kml")) {
            EXPECT_TRUE(QFile::remove(kml));
            files.removeAll("2010-12-07 202946.kml");
        }
        EXPECT_EQ(files, QStringList{"2010-12-07 202946.kmz"});
    }
    EXPECT_TRUE(packingFailed);
}
