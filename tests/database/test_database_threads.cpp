/*
 * Exercises the database from two threads: a storing thread writes points in batches while the
 * main thread reads through the same connection, and a failed background store is reported on the
 * main thread. pointTime spaces points 60 s apart from midnight of 1 June 2019, so kPoints fills
 * exactly three days. waitForReports runs the event loop, because reports raised on the storing
 * thread reach the collector only through it.
 */
#include "dbfixture.h"

#include "decoder/database.h"
#include "decoder/storewalk.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace {

// 3 days of points, one every 60 s.
constexpr int kPoints = 3 * 1440;

Date pointTime(int i)
{
    // Example: i = 1440 gives midnight of 2 June, so points 0 to 1439 fill the first day.
    return Date(Date(2019, 6, 1).TotalSeconds() + 60.0 * i);
}

void waitForReports(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    // Processing events delivers reports posted from other threads; the 10 s cap turns a missing
    // report into a failed expectation rather than a hang.
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST_F(DatabaseTest, StoringThreadAndMainThreadShareTheConnection)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    std::atomic<bool> finished{false};
    std::atomic<int> stored{0};
    std::thread storer([&] {
        using Result = DataBaseStuff::StoreBatch::Result;
        DataBaseStuff::StoreBatch::Options options;
        options.maxPoints = 500;
        DataBaseStuff::StoreBatch batch(options);
        // Every point offered twice: the second offer must always find the first.
        for (int i = 0; i < kPoints; ++i) {
            const GPSRecord p = makePoint(pointTime(i), i);
            if (batch.add(p) == Result::Added)
                ++stored;
            // The repeat offer must come back as Found, not Added; only then does stored end at
            // exactly kPoints.
            if (batch.add(p) == Result::Added)
                ++stored;
            // Commits whenever the 500-point size rule or the time rule fires, so the reader sees
            // rows appear between commits.
            if (batch.commitDue())
                batch.commit();
        }
        // Commits the last partial batch before telling the reader loop to stop.
        batch.commit();
        finished = true;
    });

    int queries = 0;
    size_t lastDays = 0;
    while (!finished) {
        const std::vector<Date> days = DataBaseStuff::StoredDays();
        // The number of days may only grow: committed rows never vanish from the reader's view.
        EXPECT_GE(days.size(), lastDays);
        lastDays = days.size();
        const GPSRecordList first = DataBaseStuff::PointsOfDay(pointTime(0));
        // Even mid-write, the first day's rows arrive strictly ordered by time, with no second row
        // for any second.
        for (size_t i = 1; i < first.size(); ++i)
            ASSERT_LT(first[i - 1].UTC.TotalSeconds(), first[i].UTC.TotalSeconds());
        DataBaseStuff::DBHasRecords();
        ++queries;
    }
    storer.join();

    EXPECT_GT(queries, 0);
    EXPECT_EQ(stored.load(), kPoints);
    EXPECT_EQ(DataBaseStuff::StoredDays().size(), 3u);
    EXPECT_EQ(DataBaseStuff::PointsOfDay(pointTime(0)).size(), 1440u);
    // The sqlite3 tool, as an outside reader, sees one row per second value: total count and
    // distinct count both equal kPoints.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*), count(DISTINCT UTCTotalSeconds) FROM GPSLocations")),
              QStringLiteral("%1|%1").arg(kPoints));
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(DatabaseTest, StoringThreadFailuresReachTheMainThreadOnce)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    // With the table gone every insert of the walk fails, driving the reporting path.
    ASSERT_TRUE(MainModule::RealDB->execute(QStringLiteral("DROP TABLE GPSLocations")));

    auto points = std::make_shared<GPSRecordList>();
    for (int i = 0; i < 200; ++i)
        points->push_back(makePoint(pointTime(i), i));
    StoreWalk walk;
    walk.enqueue(points);
    std::thread storer([&] { walk.run(); });
    // Joined before checking, so any report raised on the storing thread already exists; the empty
    // list shows it was not delivered there.
    storer.join();
    // Nothing is shown on the storing thread; the main thread's event loop shows it.
    EXPECT_TRUE(reports().isEmpty());
    // processEvents afterwards flushes anything still queued, so the check for exactly one report
    // cannot pass early.
    waitForReports([this] { return !reports().isEmpty(); });
    QCoreApplication::processEvents();

    // Without a record of the download nothing leads a later start to these points: the message
    // says which they are.
    const QString expected = QStringLiteral("Database Error: no such table: GPSLocations\n"
                                            "200 points from 2019-06-01 00:00:00 to 2019-06-01 03:19:00 were not "
                                            "stored. Download again to store them.");
    // Example: 200 points 60 s apart starting at 00:00:00 end 199 minutes later, at 03:19:00, as
    // the message states.
    EXPECT_EQ(reports(), QStringList{expected});
    // All 200 count as not stored and the list stays queued, which lets a second run retry it.
    EXPECT_EQ(walk.notStored(), 200);
    EXPECT_EQ(walk.waiting(), 1);
    {
        std::lock_guard guard(m_mutex);
        // The first report was delivered on the application's own thread.
        EXPECT_EQ(m_reportThreads.value(0), QCoreApplication::instance()->thread());
    }

    // A new walk tries them again and reports again.
    std::thread again([&] { walk.run(); });
    again.join();
    waitForReports([this] { return reports().size() >= 2; });
    EXPECT_EQ(reports(), (QStringList{expected, expected}));
}
