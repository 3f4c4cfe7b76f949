#include "dbfixture.h"
#include "downloadfile.h"
#include "lockholder.h"

#include "decoder/database.h"
#include "decoder/storewalk.h"

#include <QDateTime>
#include <QSet>

#include <atomic>
#include <thread>

namespace {

const double kBase = Date(2011, 3, 14, 9, 0, 0).TotalSeconds();

// Point i of a download that logs one point a second from firstUnix on.
LogEncoder::Point sectorPoint(qint64 firstUnix, int i)
{
    LogEncoder::Point p;
    p.utc = firstUnix + i;
    p.valid = 2;
    p.latitude = 48.1 + i * 1e-5;
    p.longitude = 11.5 + i * 1e-5;
    p.height = 500;
    return p;
}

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

    QString count() { return sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations")); }
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QString recordPath() const { return QDir(m_dir.path()).filePath(StoreWalk::recordName()); }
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

TEST_F(StoreWalkTest, ProgressCountsCommittedPointsOnly)
{
    GPSRecordList points;
    for (int i = 0; i < 2500; ++i)
        points.push_back(marked(i, "p"));
    DataBaseStuff::StoreBatch::Options options;
    options.clock = [] { return qint64(0); }; // only the rule of 1,000 points
    StoreWalk walk({}, options);
    std::vector<int> positions;
    QStringList seenByOthers;
    walk.setProgressSink([&](int position, int total) {
        EXPECT_EQ(total, 2500);
        positions.push_back(position);
        seenByOthers << count();
    });
    walk.enqueue(snapshot(points));
    walk.run();
    EXPECT_EQ(positions, (std::vector<int>{1000, 2000, 2500}));
    // Every point the progress counts is in the file for another program to see.
    EXPECT_EQ(seenByOthers, (QStringList{"1000", "2000", "2500"}));
    EXPECT_EQ(walk.position(), 2500);
    EXPECT_EQ(walk.total(), 2500);
    EXPECT_EQ(walk.storedCount(), 2500);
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
    EXPECT_EQ(walk.waiting(), 2);
    // The points offered before the stop are committed, not left in an open transaction.
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(*) FROM GPSLocations WHERE distance = 'A'"), "256");
    EXPECT_EQ(walk.position(), 256);

    // The next walk goes on where this one stopped.
    EXPECT_TRUE(walk.enqueue(snapshot({})));
    walk.run();
    EXPECT_EQ(walk.waiting(), 0);
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(*) FROM GPSLocations WHERE distance = 'A'"), "600");
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(*) FROM GPSLocations WHERE distance = 'B'"), "10");
}

// Another program (the sqlite3 tool) takes the write lock when the walk starts or right after
// one of its commits. Let go while the walk waits, every point is stored; kept, the walk stops,
// tells exactly how many points it did not store, and the next start stores them.
TEST_F(StoreWalkTest, AnotherWriterIsWaitedForOrItsPointsAreLeftForTheNextStart)
{
    // 1,200 points two a second, then 1,200 one a second: 1,800 seconds.
    const qint64 t0 = Date(2011, 3, 14, 9, 0, 0).toUnix();
    const qint64 run = QDateTime::currentSecsSinceEpoch();
    const QString folder = m_dir.path();
    Database::setBusyTimeout(100);

    struct Case { const char *name; bool atStart; bool letGo; };
    const Case cases[] = {
        {"taken at the start, let go", true, true},
        {"taken at a commit, let go", false, true},
        {"taken at the start, kept", true, false},
        {"taken at a commit, kept", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainModule::RealDB->execute(QStringLiteral("DELETE FROM GPSLocations"));
        {
            std::lock_guard guard(m_mutex);
            m_reports.clear();
        }
        {
            LogEncoder::Image image(LogEncoder::Layout::Normal, DownloadFile::kFormat);
            for (int i = 0; i < 2400; ++i) {
                LogEncoder::Point p;
                p.utc = i < 1200 ? t0 + i / 2 : t0 + 600 + (i - 1200);
                p.millisecond = i < 1200 ? (i % 2) * 500 : 0;
                p.latitude = 48.1;
                p.longitude = 11.5;
                image.addPoint(p);
            }
            QFile file(QDir(folder).filePath(QStringLiteral("LogData.hex")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(image.hex().toLatin1());
        }
        const PointSnapshot points = DownloadFile::decode(folder, run);
        ASSERT_EQ(points->size(), 2400u);
        const int seconds = DownloadFile::distinctSeconds(*points);
        ASSERT_EQ(seconds, 1800);
        const WalkSource source = WalkSource::ofFile(folder, QStringLiteral("LogData.hex"), run);
        ASSERT_TRUE(source.isValid());

        LockHolder other;
        DataBaseStuff::StoreBatch::Options options;
        options.clock = [] { return qint64(0); }; // commits every 1,000 stored points
        options.onBusyWait = [&] {
            if (c.letGo)
                other.release();
        };
        StoreWalk walk(folder, options);
        std::vector<int> positions;
        bool recordThroughout = true;
        walk.setProgressSink([&](int position, int total) {
            positions.push_back(position);
            recordThroughout = recordThroughout && QFile::exists(recordPath());
            if (!c.atStart && positions.size() == 1 && position < total) {
                ASSERT_TRUE(other.take(dbPath())) << other.error().toStdString();
            }
        });
        if (c.atStart) {
            ASSERT_TRUE(other.take(dbPath())) << other.error().toStdString();
        }
        ASSERT_TRUE(walk.enqueue(points, source));
        EXPECT_TRUE(QFile::exists(recordPath()));
        walk.run();
        other.release();
        EXPECT_GT(walk.busyWaits(), 0);
        EXPECT_FALSE(walk.busy());
        EXPECT_TRUE(recordThroughout);

        if (c.letGo) {
            EXPECT_EQ(count(), "1800");
            EXPECT_TRUE(walk.failure().isEmpty());
            EXPECT_EQ(walk.notStored(), 0);
            EXPECT_EQ(walk.waiting(), 0);
            EXPECT_FALSE(QFile::exists(recordPath()));
            EXPECT_TRUE(reports().isEmpty()) << reports().join(u'\n').toStdString();
            continue;
        }
        // The first commit came after 1,000 stored points, at point 1,600.
        const int rows = c.atStart ? 0 : 1000;
        EXPECT_EQ(count(), QString::number(rows));
        EXPECT_EQ(walk.position(), c.atStart ? 0 : 1600);
        EXPECT_EQ(walk.failure(), "database is locked");
        EXPECT_EQ(walk.notStored(), seconds - rows);
        EXPECT_EQ(reports(), QStringList{QStringLiteral("Database Error: database is locked\n%1 points were not "
                                                        "stored. They will be stored at the next start.")
                                             .arg(seconds - rows)});
        EXPECT_TRUE(QFile::exists(recordPath()));

        // The next start.
        StoreWalk next(folder);
        ASSERT_TRUE(next.resume());
        next.run();
        EXPECT_TRUE(next.failure().isEmpty());
        EXPECT_EQ(count(), "1800");
        EXPECT_EQ(next.storedCount(), seconds - rows);
        EXPECT_EQ(sqlite(dbPath(), "SELECT count(DISTINCT UTCTotalSeconds) FROM GPSLocations"), "1800");
        EXPECT_FALSE(QFile::exists(recordPath()));
    }
    Database::setBusyTimeout(5000);
}

// Download A is cut short, the logger is erased and download B replaces "LogData.hex" while A is
// still waiting (and the same memory is handed in twice): the next start stores every point from
// the walk's own copies, which go once their points are stored.
TEST_F(StoreWalkTest, DownloadsReplacedSinceAreStoredFromTheWalksOwnCopies)
{
    const qint64 t0 = Date(2012, 4, 1, 6, 0, 0).toUnix();
    const qint64 run = QDateTime::currentSecsSinceEpoch();
    const QString folder = m_dir.path();
    QStringList copies;
    {
        StoreWalk walk(folder);
        for (const auto &[first, count] : {std::pair{t0, 300}, std::pair{t0 + 86400, 50}, std::pair{t0 + 86400, 50}}) {
            ASSERT_TRUE(DownloadFile::write(folder, first, count));
            const WalkSource source = WalkSource::ofFile(folder, "LogData.hex", run);
            walk.enqueue(DownloadFile::decode(folder, run), source);
            copies << StoreWalk::copyName(source.sha1);
            // On the disk before the walk could commit a point of it.
            EXPECT_EQ(readAll(QDir(folder).filePath(copies.last())), source.bytes);
        }
        walk.run([] { return true; }); // cut short before its first point
    }
    ASSERT_EQ(copies.size(), 3);
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_EQ(copies[1], copies[2]);
    QStringList kept{copies[0], copies[1]};
    kept.sort();
    EXPECT_EQ(QDir(folder).entryList({"StoreWalk-*"}, QDir::Files, QDir::Name), kept);
    const QByteArray record = readAll(recordPath());
    EXPECT_EQ(record.count(copies[0].toLatin1()), 1);
    EXPECT_EQ(record.count(copies[1].toLatin1()), 2);
    EXPECT_FALSE(record.contains("LogData.hex"));
    // A copy that no record names, and from which no point can be read: kept, and told.
    const QString stray = StoreWalk::copyName(QByteArray(40, 'e'));
    writeFile(QDir(folder).filePath(stray), "stray");
    // The next download is in "LogData.hex" by now.
    ASSERT_TRUE(DownloadFile::write(folder, t0 + 2 * 86400, 20));
    const QByteArray newest = readAll(QDir(folder).filePath("LogData.hex"));

    StoreWalk next(folder);
    ASSERT_TRUE(next.resume());
    // Stopped between the twin downloads: the copy they share stays for the second one.
    int asked = 0;
    next.run([&] { return ++asked == 4; }); // asked before A's points 0 and 256, B's 0, the twin's 0
    EXPECT_EQ(next.waiting(), 2) << "the twin and the stray copy";
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(copies[0])));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(copies[1])));
    next.run();
    EXPECT_EQ(count(), "350");
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations WHERE UTCTotalSeconds >= %1")
                                   .arg(t0 + 86400 + Date::kUnixEpoch)),
              "50");
    EXPECT_FALSE(QFile::exists(recordPath()));
    EXPECT_EQ(QDir(folder).entryList({"StoreWalk*"}, QDir::Files | QDir::Hidden), QStringList{stray})
        << "no copy left but the one that gave no point";
    EXPECT_EQ(next.takeNotices(), QStringList{StoreWalk::copyKeptText(QDir(folder).filePath(stray),
                                                                      "no point could be read from it")});
    EXPECT_EQ(readAll(QDir(folder).filePath("LogData.hex")), newest) << "the user's download is left alone";
}

namespace {

// A download of sectors of perSector points each, one point a second from firstUnix on, as
// "LogData.hex" in folder.
bool writeSectors(const QString &folder, qint64 firstUnix, int sectors, int perSector)
{
    LogEncoder::Image image(LogEncoder::Layout::Normal, DownloadFile::kFormat);
    image.setRecordsPerSector(perSector);
    for (int i = 0; i < sectors * perSector; ++i)
        image.addPoint(sectorPoint(firstUnix, i));
    QFile file(QDir(folder).filePath(QStringLiteral("LogData.hex")));
    return file.open(QIODevice::WriteOnly) && file.write(image.hex().toLatin1()) > 0;
}

} // namespace

// A copy that no longer matches its record (one character changed, cut short) or that no
// readable record line names (a line cut off, a size that is not a number, a zero-filled or an
// empty record) still holds a download: the next start stores what the decoder reads of it,
// and only then removes it. sqlite3 counts the rows.
TEST_F(StoreWalkTest, AKeptCopyThatNoLongerMatchesItsRecordIsStoredBeforeItGoes)
{
    const qint64 t0 = Date(2012, 4, 1, 6, 0, 0).toUnix();
    const qint64 run = QDateTime::currentSecsSinceEpoch();
    const QString folder = m_dir.path();
    constexpr int kSectors = 4, kPerSector = 500, kPoints = kSectors * kPerSector;
    enum class Damage { OneCharacter, CutAfterTwoSectors, LineCutOff, SizeNotANumber, ZeroFilledRecord, EmptyRecord };
    struct Case { const char *name; Damage damage; int stored; };
    const Case cases[] = {
        {"one character of the copy changed", Damage::OneCharacter, kPoints},
        {"the copy cut after two sectors", Damage::CutAfterTwoSectors, 2 * kPerSector},
        {"its record line cut off", Damage::LineCutOff, kPoints},
        {"a size that is not a number", Damage::SizeNotANumber, kPoints},
        {"the record zero-filled", Damage::ZeroFilledRecord, kPoints},
        {"the record empty", Damage::EmptyRecord, kPoints},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainModule::RealDB->execute(QStringLiteral("DELETE FROM GPSLocations"));
        ASSERT_TRUE(writeSectors(folder, t0, kSectors, kPerSector));
        const WalkSource source = WalkSource::ofFile(folder, "LogData.hex", run);
        // Killed while the download was decoded: its copy and record are on the disk.
        ASSERT_NE(StoreWalk(folder).expect(source), 0u);
        const QString copy = QDir(folder).filePath(StoreWalk::copyName(source.sha1));
        ASSERT_EQ(readAll(copy), source.bytes);
        QByteArray bytes = source.bytes;
        QByteArray record = readAll(recordPath());
        const QByteArray line = record.mid(record.indexOf('\n') + 1);
        switch (c.damage) {
        case Damage::OneCharacter: {
            // A digit of a point's latitude in the middle of the download.
            const QByteArray hex = LogEncoder::Image::record(sectorPoint(t0, 1234), DownloadFile::kFormat,
                                                             LogEncoder::Layout::Normal)
                                       .toHex()
                                       .toUpper();
            const qsizetype at = bytes.indexOf(hex);
            ASSERT_GT(at, 0);
            bytes[at + 12] = bytes[at + 12] == '0' ? '1' : '0';
            break;
        }
        case Damage::CutAfterTwoSectors:
            bytes.truncate(2 * 2 * 0x10000);
            break;
        case Damage::LineCutOff:
            record.truncate(record.size() - line.size() + line.indexOf('\t', line.indexOf('\t') + 1));
            break;
        case Damage::SizeNotANumber:
            record.replace('\t' + QByteArray::number(source.size) + '\t', "\t12x4\t");
            break;
        case Damage::ZeroFilledRecord:
            record.fill('\0');
            break;
        case Damage::EmptyRecord:
            record.clear();
            break;
        }
        ASSERT_TRUE(bytes != source.bytes || record != readAll(recordPath()));
        writeFile(copy, bytes);
        writeFile(recordPath(), record);
        // The user's next download is in "LogData.hex" by now.
        ASSERT_TRUE(DownloadFile::write(folder, t0 + 10 * 86400, 5));

        StoreWalk next(folder);
        EXPECT_TRUE(next.resume());
        next.run();
        const qint64 first = t0 + Date::kUnixEpoch;
        EXPECT_EQ(sqlite(dbPath(), "SELECT count(*), count(DISTINCT UTCTotalSeconds), CAST(min(UTCTotalSeconds) AS "
                                   "INTEGER), CAST(max(UTCTotalSeconds) AS INTEGER) FROM GPSLocations"),
                  QStringLiteral("%1|%1|%2|%3").arg(c.stored).arg(first).arg(first + c.stored - 1));
        EXPECT_EQ(next.takeNotices(), QStringList());
        EXPECT_FALSE(QFile::exists(recordPath()));
        EXPECT_EQ(QDir(folder).entryList({"StoreWalk*"}, QDir::Files | QDir::Hidden), QStringList())
            << "removed once its points are stored";
    }
}

// A copy from which no point can be read, named by its record or by none: it stays as it is,
// and every start says so with its name.
TEST_F(StoreWalkTest, AKeptCopyThatGivesNoPointStaysAndIsToldAtEveryStart)
{
    const qint64 t0 = Date(2012, 4, 1, 6, 0, 0).toUnix();
    const qint64 run = QDateTime::currentSecsSinceEpoch();
    const QString folder = m_dir.path();
    struct Case { const char *name; bool named; };
    for (const Case c : {Case{"zero-filled, named by its record", true}, Case{"zero-filled, named by none", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSectors(folder, t0, 2, 300));
        const WalkSource source = WalkSource::ofFile(folder, "LogData.hex", run);
        ASSERT_NE(StoreWalk(folder).expect(source), 0u);
        const QString copy = QDir(folder).filePath(StoreWalk::copyName(source.sha1));
        const QByteArray zeros(source.bytes.size(), '\0');
        writeFile(copy, zeros);
        if (!c.named) {
            ASSERT_TRUE(QFile::remove(recordPath()));
        }
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            StoreWalk next(folder);
            next.resume();
            next.run();
            EXPECT_EQ(count(), "0");
            EXPECT_EQ(next.takeNotices(), QStringList{StoreWalk::copyKeptText(copy, "no point could be read from it")});
            EXPECT_TRUE(next.takeNotices().isEmpty()) << "told once a start";
            EXPECT_EQ(readAll(copy), zeros);
            EXPECT_FALSE(QFile::exists(recordPath()));
        }
        ASSERT_TRUE(QFile::remove(copy));
    }
}

// A record of the earlier form names "LogData.hex" itself: followed while the file still holds
// that download (which then gets a copy of its own, so a download after the start cannot take
// it away), dropped once it does not. Names outside the LogData folder are never followed.
TEST_F(StoreWalkTest, ARecordOfTheEarlierFormIsFollowedWhileItsDownloadIsUnchanged)
{
    const qint64 t0 = Date(2012, 4, 1, 6, 0, 0).toUnix();
    const qint64 run = QDateTime::currentSecsSinceEpoch();
    const QString folder = m_dir.path();
    struct Case { const char *name; bool replacedBefore; QString stored; };
    const Case cases[] = {
        {"unchanged", false, "300"},
        {"replaced before the start", true, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainModule::RealDB->execute(QStringLiteral("DELETE FROM GPSLocations"));
        ASSERT_TRUE(DownloadFile::write(folder, t0, 300));
        const WalkSource source = WalkSource::ofFile(folder, "LogData.hex", run);
        writeFile(recordPath(), QStringLiteral("# Downloads whose points are not all stored yet\n"
                                               "LogData.hex\t%1\t%2\tnormal\t%3\t0\t-1\n")
                                    .arg(source.size)
                                    .arg(QString::fromLatin1(source.sha1))
                                    .arg(run)
                                    .toUtf8());
        if (c.replacedBefore) {
            ASSERT_TRUE(DownloadFile::write(folder, t0 + 86400, 50));
        }

        StoreWalk next(folder);
        ASSERT_TRUE(next.resume());
        if (!c.replacedBefore) {
            EXPECT_TRUE(readAll(recordPath()).startsWith("#"));
            EXPECT_TRUE(readAll(recordPath()).contains(StoreWalk::copyName(source.sha1).toLatin1() + "\t"));
            // A download after the start.
            ASSERT_TRUE(DownloadFile::write(folder, t0 + 86400, 50));
        }
        next.run();
        EXPECT_EQ(count(), c.stored);
        EXPECT_FALSE(QFile::exists(recordPath()));
        EXPECT_EQ(QDir(folder).entryList({"StoreWalk-*"}, QDir::Files), QStringList());
        EXPECT_FALSE(next.busy());
    }

    // A record naming anything but a plain file in the LogData folder is not followed.
    writeFile(recordPath(), "../LogData.hex\t1\tab\tnormal\t0\t0\t-1\n/etc/passwd\t1\tab\tnormal\t0\t0\t-1\n");
    StoreWalk third(folder);
    EXPECT_FALSE(third.resume());
    EXPECT_FALSE(QFile::exists(recordPath()));
}
