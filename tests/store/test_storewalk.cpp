#include "dbfixture.h"

#include "decoder/database.h"
#include "decoder/storewalk.h"

#include <QSet>

#include <atomic>
#include <thread>

namespace {

const double kBase = Date(2011, 3, 14, 9, 0, 0).TotalSeconds();

// A point marked by its text so the row that won a second can be told apart.
GPSRecord marked(double offset, const QString &mark)
{
    GPSRecord p = makePoint(Date(kBase + offset));
    p.distance = mark;
    return p;
}

PointSnapshot snapshot(GPSRecordList points)
{
    return std::make_shared<const GPSRecordList>(std::move(points));
}

class StoreWalkTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    }

    // What sqlite3 sees: "seconds-from-base|mark" per row, in the order the rows were written.
    QStringList rows()
    {
        DataBaseStuff::CloseDataBase();
        const QString out = sqlite(dbPath(), QStringLiteral("SELECT CAST(UTCTotalSeconds - %1 AS INTEGER) || '|' || "
                                                            "distance FROM GPSLocations ORDER BY rowid")
                                                 .arg(qint64(kBase)));
        EXPECT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }

    void storeEarlier(const GPSRecordList &points)
    {
        DataBaseStuff::StoreBatch batch;
        for (const GPSRecord &p : points)
            batch.add(p);
    }
};

} // namespace

// One row per distinct whole second, the first point of each second kept, in list order, for
// lists with and without points stored by an earlier download.
TEST_F(StoreWalkTest, StoresOneRowPerWholeSecondInListOrder)
{
    struct Case
    {
        const char *name;
        int points;
        int perSecond;                 // points that share one whole second
        std::vector<int> storedBefore; // indices stored by an earlier download
    };
    const Case cases[] = {
        {"empty list", 0, 1, {}},
        {"five new points", 5, 1, {}},
        {"all stored already", 25, 1, [] { std::vector<int> v; for (int i = 0; i < 25; ++i) v.push_back(i); return v; }()},
        {"head stored", 15, 1, {0, 1, 2, 3, 4}},
        // A stored head longer than ten points once made the tail beyond the list's end unreachable.
        {"long head stored", 40, 1, [] { std::vector<int> v; for (int i = 0; i < 15; ++i) v.push_back(i); return v; }()},
        {"stored islands", 60, 1, {3, 4, 5, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 59}},
        {"five points a second", 50, 5, {}},
        {"five a second, some stored", 50, 5, {0, 1, 2, 3, 4, 25, 26, 27, 28, 29}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainModule::RealDB->execute(QStringLiteral("DELETE FROM GPSLocations"));
        GPSRecordList points;
        for (int i = 0; i < c.points; ++i)
            points.push_back(marked(double(i / c.perSecond) + 0.2 * (i % c.perSecond),
                                    QStringLiteral("new%1").arg(i)));
        GPSRecordList earlier;
        QSet<int> earlierSeconds;
        for (int i : c.storedBefore) {
            earlier.push_back(marked(double(i / c.perSecond), QStringLiteral("old%1").arg(i)));
            earlierSeconds.insert(i / c.perSecond);
        }
        storeEarlier(earlier);

        StoreWalk walk;
        ASSERT_TRUE(walk.enqueue(snapshot(points)));
        walk.run();
        EXPECT_FALSE(walk.busy());

        QStringList expected;
        for (int i : c.storedBefore)
            if (i % c.perSecond == 0)
                expected << QStringLiteral("%1|old%2").arg(i / c.perSecond).arg(i);
        for (int i = 0; i < c.points; ++i)
            if (i % c.perSecond == 0 && !earlierSeconds.contains(i / c.perSecond))
                expected << QStringLiteral("%1|new%2").arg(i / c.perSecond).arg(i);
        EXPECT_EQ(rows(), expected);
        EXPECT_EQ(walk.storedCount(), c.points / c.perSecond - earlierSeconds.size());
    }
}

TEST_F(StoreWalkTest, FirstPointOfASecondWinsWhateverItsFraction)
{
    // 09:00:00.9 comes first in the list, 09:00:00.1 second: the list's order decides.
    StoreWalk walk;
    walk.enqueue(snapshot({marked(0.9, "first"), marked(0.1, "second"), marked(1.0, "third")}));
    walk.run();
    EXPECT_EQ(rows(), (QStringList{"0|first", "1|third"}));
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(*) FROM GPSLocations"), "2");
}

TEST_F(StoreWalkTest, WorksOnItsOwnSnapshot)
{
    GPSRecordList current;
    for (int i = 0; i < 3000; ++i)
        current.push_back(marked(i, QStringLiteral("d%1").arg(i)));
    StoreWalk walk;
    ASSERT_TRUE(walk.enqueue(std::make_shared<const GPSRecordList>(current)));

    std::thread worker([&] { walk.run(); });
    // Meanwhile the window replaces its list twice (a day read, then a shorter decoding run) and
    // reads the day back, as the day menu does.
    current.clear();
    for (int i = 0; i < 10; ++i)
        current.push_back(marked(100000 + i, QStringLiteral("other")));
    for (int round = 0; round < 20; ++round) {
        const GPSRecordList day = DataBaseStuff::PointsOfDay(Date(kBase));
        for (size_t i = 1; i < day.size(); ++i)
            ASSERT_LT(day[i - 1].UTC.TotalSeconds(), day[i].UTC.TotalSeconds());
        current.resize(3);
    }
    worker.join();

    const QStringList stored = rows();
    ASSERT_EQ(stored.size(), 3000);
    EXPECT_EQ(stored.first(), "0|d0");
    EXPECT_EQ(stored.last(), "2999|d2999");
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(*) FROM GPSLocations WHERE distance = 'other'"), "0");
}

TEST_F(StoreWalkTest, QueuedDownloadsAreStoredInTurn)
{
    // The second download overlaps the first by 50 seconds: the first one's points keep them.
    GPSRecordList first, second;
    for (int i = 0; i < 100; ++i)
        first.push_back(marked(i, QStringLiteral("A")));
    for (int i = 50; i < 150; ++i)
        second.push_back(marked(i, QStringLiteral("B")));

    StoreWalk walk;
    EXPECT_TRUE(walk.enqueue(snapshot(first)));
    EXPECT_FALSE(walk.enqueue(snapshot(second))); // the walk to come takes it
    EXPECT_EQ(walk.waiting(), 2);
    walk.run();
    EXPECT_EQ(walk.waiting(), 0);

    QStringList expected;
    for (int i = 0; i < 100; ++i)
        expected << QStringLiteral("%1|A").arg(i);
    for (int i = 100; i < 150; ++i)
        expected << QStringLiteral("%1|B").arg(i);
    EXPECT_EQ(rows(), expected);
}

TEST_F(StoreWalkTest, ADownloadHandedInWhileAWalkEndsIsNeverLost)
{
    // Many short downloads, each handed in while the thread may be just finishing: every one is
    // either taken by the walk under way or starts a new one.
    StoreWalk walk;
    std::vector<std::thread> threads;
    constexpr int kDownloads = 40;
    for (int d = 0; d < kDownloads; ++d) {
        GPSRecordList points;
        for (int i = 0; i < 20; ++i)
            points.push_back(marked(d * 20 + i, QStringLiteral("%1").arg(d)));
        if (walk.enqueue(snapshot(points))) {
            // The thread that ended its walk may still be returning from run().
            if (!threads.empty())
                threads.back().join();
            threads.emplace_back([&] { walk.run(); });
        }
    }
    for (std::thread &t : threads)
        if (t.joinable())
            t.join();
    EXPECT_FALSE(walk.busy());
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(*) FROM GPSLocations"), QString::number(kDownloads * 20));
    const QStringList stored = rows();
    ASSERT_EQ(stored.size(), kDownloads * 20);
    for (int k = 0; k < stored.size(); ++k)
        EXPECT_EQ(stored[k], QStringLiteral("%1|%2").arg(k).arg(k / 20)) << k;
}

TEST_F(StoreWalkTest, ReportsItsPositionForTheCloseSheet)
{
    GPSRecordList points;
    for (int i = 0; i < 7; ++i)
        points.push_back(marked(i, "p"));
    StoreWalk walk;
    std::vector<std::pair<int, int>> seen;
    walk.setProgressSink([&](int position, int total) { seen.emplace_back(position, total); });
    walk.enqueue(snapshot(points));
    walk.run();
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i <= 7; ++i)
        expected.emplace_back(i, 7);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(walk.position(), 7);
    EXPECT_EQ(walk.total(), 7);
}

TEST_F(StoreWalkTest, AStoppedWalkKeepsWhatIsLeftForTheNextOne)
{
    GPSRecordList first, second;
    for (int i = 0; i < 600; ++i)
        first.push_back(marked(i, "A"));
    for (int i = 600; i < 610; ++i)
        second.push_back(marked(i, "B"));
    StoreWalk walk;
    walk.enqueue(snapshot(first));
    walk.enqueue(snapshot(second));
    int asked = 0;
    walk.run([&] { return ++asked >= 2; }); // asked before point 0, then before point 256
    EXPECT_FALSE(walk.busy());
    EXPECT_EQ(walk.waiting(), 1);
    // The points offered before the stop are committed, not left in an open transaction.
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(*) FROM GPSLocations WHERE distance = 'A'"), "256");

    EXPECT_TRUE(walk.enqueue(snapshot({})));
    walk.run();
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(*) FROM GPSLocations WHERE distance = 'B'"), "10");
}
