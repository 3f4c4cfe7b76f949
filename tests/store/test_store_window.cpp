// The store walk, the data log list's menus, the stored days and the column widths, driven
// through the real window.
#include "../support/windowteardown.h"
#include "core/alternatinglist.h"
#include "core/downloadwindow.h"
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "core/prefsfile.h"
#include "plist/plist.h"
#include "decoder/database.h"
#include "decoder/databasestuff.h"
#include "decoder/datalogmodel.h"
#include "decoder/listmenus.h"
#include "downloadfile.h"
#include "lockholder.h"
#include "qstringprint.h"
#include "logencoder.h"
#include "decoder/storewalk.h"
#include "ui/columnsizer.h"
#include "ui/tabpanel.h"
#include "ui/workerthread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using ListMenus::Route;

namespace {

// One record per call of the window's exportHook: which route was asked for, the whole seconds of
// the points handed on in the order they came, and the two flags exactly as passed.
struct Export
{
    Route route;
    // Whole seconds rather than records, so a case can compare them with a plain vector built from
    // the points it stored or showed.
    std::vector<qint64> seconds;
    bool allowSplit;
    bool fromSelection;
};

// Each action's text in menu order, with a separator as an empty string, so an expected list like
// {"Select 2010-12-07", "", "Google Earth"} pins down where the separators fall too.
QStringList texts(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QString() : a->text());
    return out;
}

// The first action whose text matches exactly, or nullptr when there is none; the menus are
// searched as they are filled at that moment.
QAction *actionNamed(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A point that differs from the others only in its time, its Valid value and the mark kept in
// distance; the mark lets a query or a list of GPSRecords tell rows apart. Valid defaults to 2;
// the "no fix" row below passes 1 and is expected to be left out when its day is read.
GPSRecord stored(const Date &utc, const QString &mark, int valid = 2)
{
    GPSRecord p;
    p.UTC = utc;
    p.Valid = valid;
    p.Latitude = QStringLiteral("48.137154");
    p.Longitude = QStringLiteral("11.575382");
    p.Height = QStringLiteral("512.5");
    p.Speed = QStringLiteral("12.250");
    p.distance = mark;
    return p;
}

// Each test gets a temporary LogData folder with a database of its own, and every message or
// database error is collected in m_messages instead of being shown.
class StoreWindowTest : public ::testing::Test
{
protected:
    // LogdataDir must point at the temporary folder before OpenDataBase, so that the database file
    // is created where dbPath() and the sqlite3 helper look for it.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        MainModule::LogdataDir = m_data.path();
        auto prefs = std::make_unique<Prefs>();
        prefs->BaudrateIndex = 14;
        prefs->TimeGap = 2;
        prefs->CheckTimeGap = true;
        prefs->TrackColor = QStringLiteral("0|0|255");
        prefs->TrackWidth = 4;
        prefs->MemSize = 16;
        MainModule::Preferences = std::move(prefs);
        // Both sinks append to the same list, so one EXPECT on m_messages covers message boxes and
        // database errors alike.
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &) { m_messages << text; });
        DataBaseStuff::setErrorReporter([this](const QString &text) { m_messages << text; });
        ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    }

    // The window is closed and the database shut before the fixture's members go, so no walk is
    // left running against a folder that is about to be deleted.
    void TearDown() override { closeWindowAndDatabase(m_window); }

    // Builds the window and runs its opening events, which also start the walk of anything a
    // previous run left. The hook is set afterwards and records each export into m_exports instead
    // of carrying it out.
    MainWindow &openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->runOpenEvents();
        m_window->exportHook = [this](int route, const GPSRecordList &points, bool split, bool selection) {
            Export e{Route(route), {}, split, selection};
            for (const GPSRecord &p : points)
                e.seconds.push_back(p.UTC.wholeSeconds());
            m_exports.push_back(e);
        };
        return *m_window;
    }

    // The database file that OpenDataBase made inside the temporary folder.
    QString dbPath() const { return QDir(m_data.path()).filePath(QStringLiteral("Mac Wayloom.db")); }

    // The sqlite3 program's answer to a query on our database file.
    QString sqlite(const QString &query) const
    {
        // A separate sqlite3 process, so the answer shows only what has reached the file, not what
        // the program's own connection holds. Columns come back joined by "|", as in "600|600".
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {dbPath(), query});
        // On a timeout the marker text makes the comparison that follows fail with a readable
        // value instead of an empty one.
        if (!p.waitForFinished(60000))
            return QStringLiteral("<sqlite3 did not finish>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Writes a logger memory of count points, perSecond of them in every whole second, as a
    // finished download leaves it.
    void writeDownload(qint64 firstUnix, int count, int perSecond)
    {
        // An ASSERT inside a void helper returns from the helper only; the calling test carries on
        // after a failed write.
        ASSERT_TRUE(DownloadFile::write(m_data.path(), firstUnix, count, perSecond));
    }

    // Keeps the event loop turning until the worker thread and the walk are both done, giving up
    // after 120 s; the final processEvents delivers whatever the thread posted as it ended.
    void waitForTheWalk(MainWindow &w)
    {
        QElapsedTimer guard;
        guard.start();
        while ((w.DatabaseThread->IsRunning() || w.storeWalkBusy()) && guard.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        // Only the thread is asserted; if the walk were still busy after the timeout, the
        // expectations that follow would catch it.
        ASSERT_FALSE(w.DatabaseThread->IsRunning());
        QCoreApplication::processEvents();
    }

    // Shows points in the list the way a decoding run does.
    void showPoints(MainWindow &w, const GPSRecordList &points)
    {
        // The model keeps a pointer to w.GPSRecords, not a copy, so the list is cleared before the
        // vector it points into is replaced.
        w.dataLogModel()->clear();
        w.GPSRecords = points;
        w.dataLogModel()->setPoints(&w.GPSRecords, 8);
    }

    void rightClick(MainWindow &w, const QPoint &at)
    {
        // The position is in viewport coordinates, below the header.
        QTest::mouseClick(w.DataLogList->viewport(), Qt::RightButton, {}, at);
    }
    QPoint rowCentre(MainWindow &w, int row)
    {
        // The centre of the row's cell in column 1, a point inside the row's rectangle.
        return w.DataLogList->visualRect(w.DataLogList->model()->index(row, 1)).center();
    }

    QTemporaryDir m_data;
    QStringList m_messages;
    std::vector<Export> m_exports;
    // Declared last so it is destroyed first: the hook lambda writes into m_exports, which must
    // outlive the window.
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

TEST_F(StoreWindowTest, AFreshDownloadIsStoredInTheBackgroundOneRowPerSecond)
{
    // t0 is a Unix time; the database counts from 1904, hence the Date::kUnixEpoch offset in the
    // query below.
    const qint64 t0 = Date(2010, 12, 7, 8, 0, 0).toUnix();
    // An earlier download stored the first 20 seconds already, with points of its own.
    for (int s = 0; s < 20; ++s)
        DataBaseStuff::AddGPSLocation(stored(Date::fromUnix(t0 + s), QStringLiteral("earlier")));
    // And a day of its own to read back while the walk runs.
    DataBaseStuff::AddGPSLocation(stored(Date(2009, 6, 21, 12, 0, 0), QStringLiteral("old day")));
    // 3000 points at five per second cover t0 to t0+599. Twenty of those seconds are already
    // stored, so 580 are new, and with the old day the table should end at 20 + 580 + 1 = 601
    // rows.
    writeDownload(t0, 3000, 5); // 600 seconds, five points in each

    MainWindow &w = openWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // The walk waits for the database while another program holds its write lock: the window
    // must carry on meanwhile.
    LockHolder other;
    // With the write lock taken by another program, ParseLog returns with all 3000 points in the
    // window while the store goes on in the worker thread.
    ASSERT_TRUE(other.take(dbPath())) << other.error().toStdString();
    w.ParseLog(true);
    ASSERT_EQ(w.GPSRecords.size(), 3000u);
    EXPECT_TRUE(w.DatabaseThread->IsRunning());
    EXPECT_TRUE(w.storeWalkBusy());

    bool handled = false;
    // The zero-delay timer only runs if the event loop is free, which shows the waiting walk does
    // not block the window.
    QTimer::singleShot(0, &w, [&] { handled = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
    // A day read replaces the window's points; the walk keeps its own.
    QAction *oldDay = actionNamed(w.ReadPopup, QStringLiteral("2009-06-21"));
    ASSERT_NE(oldDay, nullptr);
    oldDay->trigger();
    EXPECT_EQ(w.GPSRecords.size(), 1u);
    // Still 21: the read of the old day worked while nothing of the download had been written yet.
    EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations"), "21");
    // Releasing the lock lets the walk, still waiting, go on and commit.
    other.release();

    waitForTheWalk(w);
    // Both counters are read only after the commit; the test of a stopped walk below expects
    // TimeCounter to stay 0 when nothing was committed.
    EXPECT_EQ(w.TimeCounter, 3000);
    EXPECT_EQ(w.TimeIncrease, 1);
    EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations"), "601");
    // As many distinct seconds as rows: no second was stored twice, including the twenty that
    // overlap the earlier rows.
    EXPECT_EQ(sqlite("SELECT count(DISTINCT UTCTotalSeconds) FROM GPSLocations"), "601");
    // The earlier rows stay; of each new second the first point (millisecond 0) was kept.
    EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations WHERE distance = 'earlier'"), "20");
    EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations WHERE milisecond <> 0"), "0");
    // The ".0" suffixes show the seconds come back from the column as real numbers.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT min(UTCTotalSeconds), max(UTCTotalSeconds) FROM GPSLocations "
                                    "WHERE distance <> 'old day'")),
              QStringLiteral("%1.0|%2.0").arg(t0 + Date::kUnixEpoch).arg(t0 + 599 + Date::kUnixEpoch));

    // Reading the stored file again stores nothing.
    w.ParseLog(false);
    EXPECT_FALSE(w.DatabaseThread->IsRunning());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}

TEST_F(StoreWindowTest, TheFirstDownloadIntoAnEmptyDatabaseOpensTheGeoTagPageOnceStored)
{
    // Skipped when exiftool is missing.
    if (!QFileInfo(QStringLiteral("/usr/bin/exiftool")).isExecutable())
        GTEST_SKIP() << "exiftool is not installed";
    writeDownload(Date(2010, 12, 7, 8, 0, 0).toUnix(), 600, 1);
    MainWindow &w = openWindow();
    QTabBar *tabs = w.TabPanel1->tabBar();
    const QColor greyed = w.TabPanel1->palette().color(QPalette::Disabled, QPalette::WindowText);
    // With no stored point, the tab is disabled and its caption drawn in the palette's disabled
    // text colour.
    EXPECT_FALSE(isTabEnabledByNumber(w.TabPanel1, 5)) << "no point stored yet";
    EXPECT_EQ(tabs->tabTextColor(4), greyed);
    w.ParseLog(true);
    waitForTheWalk(w);
    // 600 points at one per second give exactly 600 rows.
    EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations"), "600");
    EXPECT_TRUE(isTabEnabledByNumber(w.TabPanel1, 5));
    EXPECT_NE(tabs->tabTextColor(4), greyed) << "the caption no longer looks disabled";
}

TEST_F(StoreWindowTest, ASecondDownloadIsStoredAfterTheFirst)
{
    const qint64 t0 = Date(2011, 5, 1, 8, 0, 0).toUnix();
    MainWindow &w = openWindow();
    LockHolder other;
    // Holding the lock makes both downloads queue up before either is stored.
    ASSERT_TRUE(other.take(dbPath()));
    writeDownload(t0, 500, 1);
    w.ParseLog(true);
    // Seconds 250 to 499 are already in the first download, so only 250 are new: 500 + 250 = 750
    // rows.
    writeDownload(t0 + 250, 500, 1); // overlaps the first by 250 seconds
    w.ParseLog(true);
    other.release();
    waitForTheWalk(w);
    EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations"), "750");
    // Rows in the order they were written: the first download's, then the new part of the second.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM GPSLocations a JOIN GPSLocations b ON b.rowid = a.rowid + 1 "
                                    "WHERE b.UTCTotalSeconds <= a.UTCTotalSeconds")),
              "0");
}

TEST_F(StoreWindowTest, ClosingDuringTheWalkWaitsForIt)
{
    const qint64 t0 = Date(2012, 2, 29, 23, 0, 0).toUnix();
    writeDownload(t0, 2000, 1);
    MainWindow &w = openWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    LockHolder other;
    ASSERT_TRUE(other.take(dbPath()));
    w.ParseLog(true);
    ASSERT_TRUE(w.DatabaseThread->IsRunning());

    bool sheetSeen = false;
    // close() waits for the walk, so this timer fires inside that wait: it checks the waiting
    // sheet and then releases the lock, which is what lets the walk, and with it close(), finish.
    QTimer::singleShot(0, &w, [&] {
        DownloadWindow *sheet = DownloadWindow::existing();
        sheetSeen = sheet && sheet->isVisible()
                    && sheet->StaticText1->text() == QStringLiteral("Waiting for background process to finish.\nPlease Wait.....");
        other.release();
    });
    w.close();
    EXPECT_TRUE(sheetSeen);
    EXPECT_FALSE(w.DatabaseThread->IsRunning());
    EXPECT_FALSE(w.storeWalkBusy());
    // All 2000 points are stored once close returns.
    EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations"), "2000");
}

TEST_F(StoreWindowTest, StoredDaysAreListedAndReadBackExactly)
{
    // Day two holds a point at 00:00:00 and is followed by a point at the next midnight.
    const GPSRecordList rows = {
        stored(Date(2010, 12, 9, 0, 0, 0), "next midnight"),
        stored(Date(2010, 12, 8, 0, 0, 0), "midnight"),
        stored(Date(2010, 12, 8, 0, 0, 5), "a"),
        stored(Date(2010, 12, 8, 0, 0, 6), "no fix", 1),
        stored(Date(2010, 12, 8, 3, 0, 0), "b"),
        stored(Date(2010, 12, 8, 23, 59, 59), "c"),
        stored(Date(2010, 12, 7, 23, 59, 59), "day before"),
        stored(Date(2009, 1, 3, 12, 0, 0), "old"),
    };
    for (const GPSRecord &p : rows)
        DataBaseStuff::AddGPSLocation(p);

    MainWindow &w = openWindow();
    // One entry per stored date, sorted, each shown once however many rows it has.
    EXPECT_EQ(texts(w.ReadPopup), (QStringList{"2009-01-03", "2010-12-07", "2010-12-08", "2010-12-09"}));

    for (int round = 0; round < 2; ++round) { // reading the same day twice gives the same
        // The "no fix" row (Valid 1) and the neighbouring days' rows at 23:59:59 and 00:00:00 are
        // expected to be left out.
        actionNamed(w.ReadPopup, QStringLiteral("2010-12-08"))->trigger();
        QStringList marks;
        for (const GPSRecord &p : w.GPSRecords)
            marks << p.distance;
        EXPECT_EQ(marks, (QStringList{"midnight", "a", "b", "c"}));
        ASSERT_EQ(w.DataLogList->ListCount(), 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(w.dataLogModel()->point(row), &w.GPSRecords[size_t(row)]);
        EXPECT_EQ(w.DataLogList->model()->index(0, DataLogModel::Date).data().toString(), "2010-12-08");
        for (QMenu *menu : w.MyPopup)
            EXPECT_EQ(texts(menu), (QStringList{"2010-12-08 00:00:00", "2010-12-08 03:00:00", "2010-12-08 23:59:59"}));
        // Four rows keep the export group hidden.
        EXPECT_TRUE(w.GroupBox1[11]->isHidden());
    }

    // Eleven rows show the export group; ten do not.
    for (int i = 0; i < 11; ++i)
        DataBaseStuff::AddGPSLocation(stored(Date(2011, 1, 1, 10, 0, i), "x"));
    for (int i = 0; i < 10; ++i)
        DataBaseStuff::AddGPSLocation(stored(Date(2011, 1, 2, 10, 0, i), "y"));
    // The read menu was filled when the window opened, so the two new days are added to it here by
    // hand.
    w.ReadPopup->addAction(QStringLiteral("2011-01-01"));
    w.ReadPopup->addAction(QStringLiteral("2011-01-02"));
    actionNamed(w.ReadPopup, QStringLiteral("2011-01-01"))->trigger();
    EXPECT_EQ(w.DataLogList->ListCount(), 11);
    EXPECT_FALSE(w.GroupBox1[11]->isHidden());
    actionNamed(w.ReadPopup, QStringLiteral("2011-01-02"))->trigger();
    EXPECT_EQ(w.DataLogList->ListCount(), 10);
    EXPECT_TRUE(w.GroupBox1[11]->isHidden());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}

TEST_F(StoreWindowTest, TheListMenuHandsTheSelectedPointsOn)
{
    MainWindow &w = openWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    GPSRecordList points;
    for (int i = 0; i < 12; ++i)
        points.push_back(stored(Date(Date(2010, 12, 7, 20, 0, 0).TotalSeconds() + i * 1800.0), QString::number(i)));
    showPoints(w, points); // rows 0 to 7 on 2010-12-07, 8 to 11 on 2010-12-08
    for (int row : {3, 7, 8})
        w.DataLogList->setSelected(row, true);
    const std::vector<qint64> selected = {points[3].UTC.wholeSeconds(), points[7].UTC.wholeSeconds(),
                                          points[8].UTC.wholeSeconds()};

    // A right-click on row 2 offers to select row 2's date, and the command list follows.
    rightClick(w, rowCentre(w, 2));
    EXPECT_TRUE(w.ListboxPopup->isVisible());
    EXPECT_EQ(texts(w.ListboxPopup), (QStringList{"Select 2010-12-07", "", "Google Earth", "", "Google Maps", "",
                                                  "GPX", "", "CSV", "", "Show Graph"}));
    w.ListboxPopup->hide();
    // The right-click did not change the selection, so the commands act on rows 3, 7 and 8, two of
    // them on one date and one on the next.
    EXPECT_EQ(w.DataLogList->selectedRows(), (QList<int>{3, 7, 8})); // the click left them alone

    // The same menu entry "GPX" leads to GPXSpeedy when the SpeedyGPX preference is on.
    struct Case { const char *row; bool speedy; Route route; };
    const Case cases[] = {
        {"Google Earth", false, Route::GoogleEarth}, {"Google Maps", false, Route::GoogleMaps},
        {"GPX", false, Route::GPX}, {"GPX", true, Route::GPXSpeedy}, {"CSV", false, Route::CSV},
    };
    for (const Case &c : cases) {
        m_exports.clear();
        MainModule::Preferences->SpeedyGPX = c.speedy;
        actionNamed(w.ListboxPopup, QString::fromLatin1(c.row))->trigger();
        ASSERT_EQ(m_exports.size(), 1u) << c.row;
        EXPECT_EQ(m_exports[0].route, c.route) << c.row;
        EXPECT_EQ(m_exports[0].seconds, selected) << c.row;
        // Exports from the list menu hand on the selection with splitting off.
        EXPECT_FALSE(m_exports[0].allowSplit);
        EXPECT_TRUE(m_exports[0].fromSelection);
    }
    m_exports.clear();
    actionNamed(w.ListboxPopup, QStringLiteral("Show Graph"))->trigger();
    ASSERT_EQ(m_exports.size(), 1u);
    EXPECT_EQ(m_exports[0].route, Route::Graph);
    EXPECT_EQ(m_exports[0].seconds, selected);

    // Selecting a day takes exactly its rows, whatever was selected before.
    rightClick(w, rowCentre(w, 9));
    // Hiding the menu leaves its actions in place, so the day entry filled for row 9 can still be
    // triggered.
    w.ListboxPopup->hide();
    actionNamed(w.ListboxPopup, QStringLiteral("Select 2010-12-08"))->trigger();
    // Rows 8 to 11 only: the earlier selection of 3 and 7 is replaced, not added to.
    EXPECT_EQ(w.DataLogList->selectedRows(), (QList<int>{8, 9, 10, 11}));

    // Nothing selected: the exports do nothing, the graph tells its own message.
    w.DataLogList->clearSelection();
    m_exports.clear();
    actionNamed(w.ListboxPopup, QStringLiteral("GPX"))->trigger();
    // With nothing selected an export never reaches the hook, while Show Graph still calls it with
    // an empty list.
    EXPECT_TRUE(m_exports.empty());
    actionNamed(w.ListboxPopup, QStringLiteral("Show Graph"))->trigger();
    ASSERT_EQ(m_exports.size(), 1u);
    EXPECT_TRUE(m_exports[0].seconds.empty());

    // Below the last row: no date to select, the commands still there.
    rightClick(w, QPoint(20, w.DataLogList->viewport()->height() - 3));
    // A click below the rows has no date, so the list starts with the first command.
    EXPECT_EQ(texts(w.ListboxPopup).value(0), QStringLiteral("Google Earth"));
    w.ListboxPopup->hide();
}

TEST_F(StoreWindowTest, ShortAndEmptyListsAndDoubleClicksWithoutSelection)
{
    MainWindow &w = openWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // An empty list opens no menu.
    w.ListboxPopup->clear();
    // With no rows the right-click shows no menu and adds nothing to it.
    rightClick(w, QPoint(20, 20));
    EXPECT_FALSE(w.ListboxPopup->isVisible());
    EXPECT_TRUE(w.ListboxPopup->actions().isEmpty());

    GPSRecordList points;
    for (int i = 0; i < 9; ++i)
        points.push_back(stored(Date(2010, 12, 7, 10, i, 0), "p"));
    showPoints(w, points);
    rightClick(w, rowCentre(w, 0));
    // With these nine rows only the select entry is offered, no export commands.
    EXPECT_EQ(texts(w.ListboxPopup), QStringList{"Select 2010-12-07"});
    w.ListboxPopup->hide();
    // Below the last row of a short list there is nothing to offer.
    w.ListboxPopup->clear();
    // Below the last row of this short list there is neither a date nor a command, so no menu
    // opens.
    rightClick(w, QPoint(20, w.DataLogList->viewport()->height() - 3));
    EXPECT_FALSE(w.ListboxPopup->isVisible());

    w.DataLogList->clearSelection();
    // A double-click with nothing selected must return without a message.
    w.DataLogList_DoubleClick(); // nothing selected: nothing to show, no failure
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(StoreWindowTest, ATrackStartMenuHandsOnItsTrackToTheNextStart)
{
    // Two tracks: points 90 minutes apart for six hours, then a gap of three hours.
    const double t0 = Date(2010, 12, 7, 6, 0, 0).TotalSeconds();
    std::vector<qint64> first, second;
    for (int i = 0; i < 5; ++i) {
        DataBaseStuff::AddGPSLocation(stored(Date(t0 + i * 5400.0), "t1"));
        first.push_back(qint64(t0) + i * 5400);
    }
    for (int i = 0; i < 3; ++i) {
        DataBaseStuff::AddGPSLocation(stored(Date(t0 + 4 * 5400.0 + 3 * 3600 + i * 60.0), "t2"));
        second.push_back(qint64(t0) + 4 * 5400 + 3 * 3600 + i * 60);
    }
    MainWindow &w = openWindow();
    actionNamed(w.ReadPopup, QStringLiteral("2010-12-07"))->trigger();
    ASSERT_EQ(texts(w.MyPopup[0]), (QStringList{"2010-12-07 06:00:00", "2010-12-07 15:00:00"}));

    struct Case { int element; bool speedy; Route route; };
    // Element 3 with SpeedyGPX on still gives CSV: the preference changes only the GPX menu's
    // route.
    const Case cases[] = {{0, false, Route::GoogleEarth}, {1, false, Route::GoogleMaps}, {2, false, Route::GPX},
                          {2, true, Route::GPXSpeedy}, {3, true, Route::CSV}};
    for (const Case &c : cases) {
        MainModule::Preferences->SpeedyGPX = c.speedy;
        m_exports.clear();
        actionNamed(w.MyPopup[size_t(c.element)], QStringLiteral("2010-12-07 06:00:00"))->trigger();
        ASSERT_EQ(m_exports.size(), 1u) << c.element;
        EXPECT_EQ(m_exports[0].route, c.route) << c.element;
        EXPECT_EQ(m_exports[0].seconds, first) << c.element;
        EXPECT_FALSE(m_exports[0].allowSplit);
        // A track menu hands on the whole track, not a selection, with splitting off.
        EXPECT_FALSE(m_exports[0].fromSelection);
    }
    m_exports.clear();
    actionNamed(w.MyPopup[3], QStringLiteral("2010-12-07 15:00:00"))->trigger();
    ASSERT_EQ(m_exports.size(), 1u);
    EXPECT_EQ(m_exports[0].seconds, second);

    // A start that no point has any more: nothing is exported.
    m_exports.clear();
    // A start text matching no point exports nothing.
    w.MyPopup_Action(0, QStringLiteral("2001-01-01 00:00:00"));
    EXPECT_TRUE(m_exports.empty());
}

TEST_F(StoreWindowTest, AWalkTheDatabaseStoppedIsFinishedAtTheNextStart)
{
    const qint64 t0 = Date(2013, 7, 1, 8, 0, 0).toUnix();
    writeDownload(t0, 3000, 5); // 600 seconds
    const QString record = QDir(m_data.path()).filePath(StoreWalk::recordName());
    // A 50 ms busy timeout makes the walk give up quickly against the held lock instead of waiting
    // it out.
    Database::setBusyTimeout(50);
    {
        MainWindow &w = openWindow();
        LockHolder other;
        ASSERT_TRUE(other.take(dbPath()));
        w.ParseLog(true);
        waitForTheWalk(w);
        other.release();
        // The walk reports all 600 seconds as deferred to the next start.
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("Database Error: database is locked\n600 points were not "
                                                         "stored. They will be stored at the next start.")});
        EXPECT_EQ(w.storeWalk()->notStored(), 600);
        EXPECT_EQ(w.TimeCounter, 0); // nothing committed, nothing counted
        EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations"), "0");
        // The record the walk leaves in the folder is what the next start resumes from.
        EXPECT_TRUE(QFile::exists(record));
        // The window goes inside the block, before the lock holder is destroyed at its end.
        m_window.reset();
    }
    // A long timeout again, so the resumed walk waits out any short contention instead of giving
    // up.
    Database::setBusyTimeout(5000);

    // The next start finishes it in the background, from the file.
    m_messages.clear();
    MainWindow &again = openWindow();
    // The resumed walk stores from the file; it loads nothing into the window's points.
    EXPECT_TRUE(again.GPSRecords.empty());
    waitForTheWalk(again);
    EXPECT_EQ(sqlite("SELECT count(*), count(DISTINCT UTCTotalSeconds) FROM GPSLocations"), "600|600");
    EXPECT_EQ(sqlite("SELECT count(*) FROM GPSLocations WHERE milisecond <> 0"), "0");
    // With every second stored, the walk removes its record.
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}

TEST_F(StoreWindowTest, AFailedDayReadLeavesTheListAndMenusAsTheyWere)
{
    // A day of one-second points from 08:00, with a gap of three hours after the first 1,000.
    const double t0 = Date(2010, 12, 7, 8, 0, 0).TotalSeconds();
    {
        DataBaseStuff::StoreBatch batch;
        for (int i = 0; i < 3000; ++i)
            batch.add(stored(Date(t0 + i + (i >= 1000 ? 3 * 3600 : 0)), QString::number(i)));
    }
    // Everything into the database file itself, and a copy to start each case from.
    ASSERT_TRUE(MainModule::RealDB->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    const QString pristine = dbPath() + QStringLiteral(".pristine");
    // Each case below starts by restoring this copy, so the damage of one case cannot affect the
    // other.
    ASSERT_TRUE(QFile::copy(dbPath(), pristine));

    MainWindow &w = openWindow();
    actionNamed(w.ReadPopup, QStringLiteral("2010-12-07"))->trigger();
    ASSERT_EQ(w.DataLogList->ListCount(), 3000);
    // The address of the first point, to show later that a failed read left the same vector in
    // place.
    const GPSRecord *first = &w.GPSRecords[0];
    const QStringList starts = texts(w.MyPopup[0]);
    ASSERT_EQ(starts, (QStringList{"2010-12-07 08:00:00", "2010-12-07 11:16:40"}));

    // A table page in the middle of the day zeroed: the read breaks off partway.
    auto zeroAPage = [this] {
        // dbstat lists the table's leaf pages; the middle one of a sorted list holds rows from
        // partway through the day.
        const QStringList pages = sqlite("SELECT pageno FROM dbstat WHERE name = 'GPSLocations' AND pagetype = 'leaf' "
                                         "ORDER BY pageno").split(u'\n');
        const qint64 pageSize = sqlite("PRAGMA page_size").toLongLong();
        ASSERT_GT(pages.size(), 10);
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Page numbers count from 1, so page n starts at (n - 1) × page size.
        ASSERT_TRUE(file.seek((pages[pages.size() / 2].toLongLong() - 1) * pageSize));
        file.write(QByteArray(int(pageSize), '\0'));
    };
    auto dropTheTable = [this] { sqlite("DROP TABLE GPSLocations"); };
    struct Case { const char *name; std::function<void()> damage; QString message; };
    const Case cases[] = {
        {"a damaged page", zeroAPage, "Database Error: database disk image is malformed"},
        {"no table", dropTheTable, "Database Error: no such table: GPSLocations"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath());
        ASSERT_TRUE(QFile::copy(pristine, dbPath()));
        c.damage();
        m_messages.clear();
        actionNamed(w.ReadPopup, QStringLiteral("2010-12-07"))->trigger();
        // Exactly one message, with the database's own error text.
        EXPECT_EQ(m_messages, QStringList{c.message});
        EXPECT_EQ(w.DataLogList->ListCount(), 3000);
        EXPECT_EQ(w.GPSRecords.size(), 3000u);
        // Same size and same storage: the failed read replaced nothing in the window.
        EXPECT_EQ(&w.GPSRecords[0], first);
        EXPECT_EQ(w.dataLogModel()->point(2999), &w.GPSRecords[2999]);
        for (QMenu *menu : w.MyPopup)
            EXPECT_EQ(texts(menu), starts);
        EXPECT_FALSE(w.GroupBox1[11]->isHidden());
        // No busy cursor may be left behind after the read broke off.
        EXPECT_FALSE(QApplication::overrideCursor());
    }
}

TEST_F(StoreWindowTest, ColumnWidthsSurviveARestart)
{
    const QString prefsFile = QDir(m_data.path()).filePath(QStringLiteral("Mac Wayloom.plist"));
    // Loads the preferences file into Preferences and keeps the document so the same file can be
    // written back later.
    std::unique_ptr<plist> doc = PrefsFile::readFile(prefsFile, *MainModule::Preferences, m_data.path());
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MainModule::Preferences->ColWidths.isEmpty());
    {
        MainWindow &w = openWindow();
        // Fourteen columns, 90 pixels each by default.
        EXPECT_EQ(w.DataLogList->ColumnWidths(), QStringLiteral("90,90,90,90,90,90,90,90,90,90,90,90,90,90"));
        EXPECT_EQ(w.ColumnSizer1->list(), w.DataLogList);
        EXPECT_EQ(w.ColumnSizer1->minSize(), 30);
        EXPECT_EQ(w.DataLogList->header()->minimumSectionSize(), 30);
        w.DataLogList->header()->resizeSection(3, 150);
        w.close();
        m_window.reset();
    }
    // Closing the window put the widths back into Preferences, with column 3 now 150.
    EXPECT_EQ(MainModule::Preferences->ColWidths, QStringLiteral("90,90,90,150,90,90,90,90,90,90,90,90,90,90"));
    ASSERT_TRUE(PrefsFile::writeFile(*doc, *MainModule::Preferences));

    // The file holds the text under its key, as another reader sees it.
    QProcess python;
    // python3's plistlib reads the file independently and prints the value under the key
    // ColWidths3.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb'))['ColWidths3'])"),
                                             prefsFile});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("90,90,90,150,90,90,90,90,90,90,90,90,90,90"));

    // Fresh Preferences filled only from the file, so the 150 that follows can only come from what
    // was written.
    MainModule::Preferences = std::make_unique<Prefs>();
    doc = PrefsFile::readFile(prefsFile, *MainModule::Preferences, m_data.path());
    MainWindow &again = openWindow();
    EXPECT_EQ(again.DataLogList->header()->sectionSize(3), 150);
    // Decoding a log replaces the rows, not the widths.
    const qint64 t0 = Date(2010, 12, 7, 8, 0, 0).toUnix();
    writeDownload(t0, 20, 1);
    again.ParseLog(false);
    EXPECT_EQ(again.DataLogList->ListCount(), 20);
    // ParseLog replaced the rows with 20 new ones; the widths stay as they were.
    EXPECT_EQ(again.DataLogList->ColumnWidths(), QStringLiteral("90,90,90,150,90,90,90,90,90,90,90,90,90,90"));
}

TEST_F(StoreWindowTest, DraggingAHeadingBorderResizesDownToThirtyPixels)
{
    MainWindow &w = openWindow();
    w.show();
    // Tab index 3 is made current before the window is shown and checked for exposure, so the
    // list's header has been laid out.
    w.TabPanel1->setCurrentIndex(3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QHeaderView *heading = w.DataLogList->header();
    QWidget *strip = heading->viewport();
    const int y = strip->height() / 2;
    // The last pixel of column 0, where a press starts a resize of that column.
    const int border = heading->sectionViewportPosition(0) + heading->sectionSize(0) - 1;

    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(border, y));
    QTest::mouseMove(strip, QPoint(border + 40, y));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(border + 40, y));
    // A 40-pixel drag turns 90 into 130 and leaves the other columns alone.
    EXPECT_EQ(w.DataLogList->ColumnWidths(), QStringLiteral("130,90,90,90,90,90,90,90,90,90,90,90,90,90"));

    const int moved = heading->sectionViewportPosition(0) + heading->sectionSize(0) - 1;
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(moved, y));
    QTest::mouseMove(strip, QPoint(2, y));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(2, y));
    // A drag far past the left edge stops at the 30-pixel minimum set on the header.
    EXPECT_EQ(heading->sectionSize(0), 30);
}
