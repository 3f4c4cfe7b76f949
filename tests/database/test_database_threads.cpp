#include "dbfixture.h"

#include "decoder/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace {

// 3 days of points, one every 60 s.
constexpr int kPoints = 3 * 1440;

Date pointTime(int i)
{
    return Date(Date(2019, 6, 1).TotalSeconds() + 60.0 * i);
}

void waitForReports(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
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
        DataBaseStuff::StoreBatch batch(500);
        // Every point offered twice: the second offer must always find the first.
        for (int i = 0; i < kPoints; ++i) {
            const GPSRecord p = makePoint(pointTime(i), i);
            if (batch.add(p))
                ++stored;
            if (batch.add(p))
                ++stored;
        }
        finished = true;
    });

    int queries = 0;
    size_t lastDays = 0;
    while (!finished) {
        const std::vector<Date> days = DataBaseStuff::StoredDays();
        EXPECT_GE(days.size(), lastDays);
        lastDays = days.size();
        const GPSRecordList first = DataBaseStuff::PointsOfDay(pointTime(0));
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
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*), count(DISTINCT UTCTotalSeconds) FROM GPSLocations")),
              QStringLiteral("%1|%1").arg(kPoints));
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(DatabaseTest, StoringThreadFailuresReachTheMainThreadOnce)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    ASSERT_TRUE(MainModule::RealDB->execute(QStringLiteral("DROP TABLE GPSLocations")));

    std::atomic<int> answeredTrue{0};
    std::thread storer([&] {
        DataBaseStuff::StoreBatch batch;
        for (int i = 0; i < 200; ++i)
            if (batch.add(makePoint(pointTime(i), i)))
                ++answeredTrue;
    });
    storer.join();
    // Nothing is shown on the storing thread; the main thread's event loop shows it.
    EXPECT_TRUE(reports().isEmpty());
    waitForReports([this] { return !reports().isEmpty(); });
    QCoreApplication::processEvents();

    EXPECT_EQ(answeredTrue.load(), 200);
    const QStringList shown = reports();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QLatin1String("Database Error: "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QLatin1String("GPSLocations"))) << shown[0].toStdString();
    {
        std::lock_guard guard(m_mutex);
        EXPECT_EQ(m_reportThreads.value(0), QCoreApplication::instance()->thread());
    }

    // A new run reports again.
    std::thread again([] {
        DataBaseStuff::StoreBatch batch;
        batch.add(makePoint(pointTime(0)));
    });
    again.join();
    waitForReports([this] { return reports().size() >= 2; });
    EXPECT_EQ(reports().size(), 2);
}
