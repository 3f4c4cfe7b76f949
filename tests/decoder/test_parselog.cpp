// Decoding from the window: the memory file, the list, the track-start menus, the sheet.
#include "../ui/windowfixture.h"
#include "decodertest.h"

#include "core/alternatinglist.h"
#include "core/downloadwindow.h"
#include "decoder/datalogmodel.h"
#include "ui/workerthread.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// The trip's first point; trip() places every later point relative to this time.
constexpr qint64 kTrip = 1245593109; // 2009-06-21 14:05:09

// Builds a memory image of the given layout with points one minute apart, cut into two tracks by a
// three-hour jump halfway through.
LogEncoder::Image trip(LogEncoder::Layout layout, int points)
{
    LogEncoder::Image image(layout, 0x3F | (1u << 17));
    for (int i = 0; i < points; ++i) {
        LogEncoder::Point p;
        // With 12 points the jump starts at i = 6, so point 6 lies at kTrip + 6*60 + 10800
        // seconds, 17:11:09, which is the second start listed in the menus.
        p.utc = kTrip + i * 60 + (i >= points / 2 ? 3 * 3600 : 0); // two tracks
        p.valid = 2;
        p.latitude = 48.1 + i * 0.001;
        p.longitude = 11.5;
        p.height = 500;
        p.speed = 10;
        image.addPoint(p);
    }
    return image;
}

class ParseLogTest : public WindowTest
{
protected:
    // The log folder is a shared setting. It is pointed at this test's temporary folder and put
    // back in TearDown, so other tests never see these files.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_oldDir = MainModule::LogdataDir;
        MainModule::LogdataDir = m_dir.path();
    }
    void TearDown() override
    {
        MainModule::LogdataDir = m_oldDir;
        WindowTest::TearDown();
    }
    // Writes the text as the LogData.hex file that ParseLog reads from the log folder.
    void writeMemory(const QString &hex)
    {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("LogData.hex")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hex.toLatin1());
    }
    // Menu rows as texts in menu order, so whole menus can be compared at once.
    static QStringList menuRows(QMenu *menu)
    {
        QStringList rows;
        for (QAction *a : menu->actions())
            rows << a->text();
        return rows;
    }

    QTemporaryDir m_dir;
    QString m_oldDir;
};

} // namespace

// With no memory file in the folder, ParseLog leaves the point list as it was, here three default
// points.
TEST_F(ParseLogTest, NoFileChangesNothing)
{
    auto window = openWindow();
    window->GPSRecords.resize(3);
    window->ParseLog(false);
    EXPECT_EQ(window->GPSRecords.size(), 3u);
}

TEST_F(ParseLogTest, ReadListsThePointsAndTrackStartsOnce)
{
    auto window = openWindow();
    writeMemory(trip(LogEncoder::Layout::Normal, 12).hex());
    window->TimeCounter = 7;
    window->TimeIncrease = 10;
    // Parsing twice must still give twelve rows and exactly two menu entries, so a second Read
    // replaces the first result rather than adding to it.
    for (int run = 0; run < 2; ++run) {
        window->ParseLog(false);
        ASSERT_EQ(window->GPSRecords.size(), 12u);
        EXPECT_EQ(window->DataLogList->model()->rowCount(), 12);
        EXPECT_EQ(window->DataLogList->model()->data(window->DataLogList->model()->index(0, 1)).toString(),
                  QStringLiteral("2009-06-21"));
        // The model hands out the window's own records: point 11 must be the very object
        // GPSRecords[11].
        EXPECT_EQ(window->dataLogModel()->point(11), &window->GPSRecords[11]);
        for (QMenu *menu : window->MyPopup)
            EXPECT_EQ(menuRows(menu), (QStringList{QStringLiteral("2009-06-21 14:05:09"), QStringLiteral("2009-06-21 17:11:09")}));
    }
    // 12 points: the export group shows; a Read neither moves nor starts the store walk.
    EXPECT_FALSE(window->GroupBox1[11]->isHidden());
    EXPECT_EQ(window->TimeCounter, 7);
    EXPECT_EQ(window->TimeIncrease, 10);
    // The sheet is gone and the pages usable again.
    EXPECT_EQ(DownloadWindow::existing(), nullptr);
    EXPECT_TRUE(window->TabPanel1->isEnabled());
}

TEST_F(ParseLogTest, HoluxMemoryIsReadAsHolux)
{
    auto window = openWindow();
    LogEncoder::Image image = trip(LogEncoder::Layout::Holux, 10);
    writeMemory(image.hex());
    window->ParseLog(false);
    ASSERT_EQ(window->GPSRecords.size(), 10u);
    EXPECT_EQ(window->dataLogModel()->highestValidBit(), 9);
    // Ten points are too few for the export group.
    EXPECT_TRUE(window->GroupBox1[11]->isHidden());
}

TEST_F(ParseLogTest, FreshDownloadStartsTheStoreWalkFromTheStart)
{
    auto window = openWindow();
    writeMemory(trip(LogEncoder::Layout::Normal, 4).hex());
    window->TimeCounter = 7;
    window->TimeIncrease = 10;
    // The recorder is how the walk's start is seen: its calls are searched below for
    // DatabaseThread_Run.
    HandlerRecorder recorder(true); // the walk's body is not run here
    window->ParseLog(true);
    // Lets the worker finish before its recorded calls are searched.
    window->DatabaseThread->wait(10000);
    EXPECT_EQ(window->GPSRecords.size(), 4u);
    // A fresh download resets the walk to TimeCounter 0 and TimeIncrease 1, where a Read kept 7
    // and 10.
    EXPECT_EQ(window->TimeCounter, 0);
    EXPECT_EQ(window->TimeIncrease, 1);
    bool walked = false;
    for (const auto &call : recorder.calls())
        walked = walked || call.first == QLatin1String("DatabaseThread_Run");
    EXPECT_TRUE(walked);
}

TEST_F(ParseLogTest, DistanceOfTheWindowIsThePointDistance)
{
    auto window = openWindow();
    GPSRecord a, b;
    a.Latitude = QStringLiteral("48");
    a.Longitude = QStringLiteral("11");
    b.Latitude = QStringLiteral("48.001");
    b.Longitude = QStringLiteral("11");
    // 111.1949... metres is 0.001 degree of arc on a sphere of 6371 km radius: 6371000 × 0.001 × π
    // / 180.
    EXPECT_NEAR(window->GetDistance(a, b), 111.1949266442786, 1e-9);
    // LSB reverses the order of the two-digit groups: 0A 0B 0C 0D becomes 0D 0C 0B 0A.
    EXPECT_EQ(window->LSB(QStringLiteral("0A0B0C0D")), QStringLiteral("0D0C0B0A"));
}
