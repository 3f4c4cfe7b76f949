// The store walk's record on a full disk: written before the first commit, the last good one
// kept when a newer one cannot be written, the next start finishing from it, and no promise
// made when no record could be kept at all.
#include "dbfixture.h"
#include "downloadfile.h"
#include "lockholder.h"
#include "smalldisk.h"

#include "decoder/database.h"
#include "decoder/storewalk.h"

#include <QDateTime>
#include <QProcess>

using namespace DiskFiles;

namespace {

class FullDiskStore : public DatabaseTest
{
protected:
    void TearDown() override
    {
        FileSave::setRoomForTests(-1);
        Database::setBusyTimeout(5000);
        DatabaseTest::TearDown();
    }

    // A download of count points, one a second from first, as the link leaves it in folder.
    void download(const QString &folder, int count, const Date &first = Date(2013, 7, 1, 8, 0, 0))
    {
        ASSERT_TRUE(DownloadFile::write(folder, first.toUnix(), count));
        m_points = DownloadFile::decode(folder, m_run);
        ASSERT_TRUE(m_points);
        ASSERT_EQ(int(m_points->size()), count);
        m_source = WalkSource::ofFile(folder, QStringLiteral("LogData.hex"), m_run);
        ASSERT_TRUE(m_source.isValid());
    }

    QString count(const QString &db)
    {
        return sqlite(db, QStringLiteral("SELECT count(*), count(DISTINCT UTCTotalSeconds) FROM GPSLocations"));
    }

    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)
            .filter(QRegularExpression(QStringLiteral("^(?!\\.filler$|Mac Wayloom\\.db)")));
    }

    const qint64 m_run = QDateTime::currentSecsSinceEpoch();
    PointSnapshot m_points;
    WalkSource m_source;
};

} // namespace

// The database stops the walk after its first commit, just as the disk has no room left for the
// record's next update: the record written before the first commit stays as it was, so the
// promise holds and the next start stores the rest.
TEST_F(FullDiskStore, TheLastGoodRecordOutlivesAFullDiskAndLeadsTheNextStart)
{
    const QString folder = m_dir.path();
    const QString record = QDir(folder).filePath(StoreWalk::recordName());
    download(folder, 3000);
    const QString copy = StoreWalk::copyName(m_source.sha1);
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    Database::setBusyTimeout(100);

    LockHolder other;
    DataBaseStuff::StoreBatch::Options options;
    options.clock = [] { return qint64(0); }; // commits every 1,000 stored points
    options.maxPoints = 1000;
    StoreWalk walk(folder, options);
    QByteArray lastGood;
    walk.setProgressSink([&](int position, int total) {
        if (position == 1000 && position < total) {
            lastGood = readAll(record);
            FileSave::setRoomForTests(0);
            ASSERT_TRUE(other.take(dbPath())) << other.error().toStdString();
        }
    });
    ASSERT_TRUE(walk.enqueue(m_points, m_source));
    ASSERT_TRUE(readAll(record).contains(copy.toLatin1() + "\t")) << "on the disk before the first commit";
    walk.run();
    other.release();
    FileSave::setRoomForTests(-1);

    EXPECT_EQ(count(dbPath()), "1000|1000");
    ASSERT_TRUE(lastGood.contains(copy.toLatin1() + "\t"));
    EXPECT_EQ(readAll(record), lastGood) << "the last good record, not an empty one";
    EXPECT_EQ(filesIn(folder), (QStringList{"LogData.hex", copy, "StoreWalk.txt"}));
    EXPECT_EQ(reports(), QStringList{QStringLiteral("Database Error: database is locked\n2000 points were not stored. "
                                                    "They will be stored at the next start.")});

    // The next start.
    StoreWalk next(folder);
    ASSERT_TRUE(next.resume());
    next.run();
    EXPECT_EQ(count(dbPath()), "3000|3000");
    EXPECT_EQ(filesIn(folder), QStringList{"LogData.hex"});
}

// Neither a copy nor a record can be written for the download: nothing is promised, and the
// message says which points are lost, which file could not be written and why.
TEST_F(FullDiskStore, WithoutARecordTheLostPointsAreNotPromised)
{
    const QString folder = m_dir.path();
    const QString record = QDir(folder).filePath(StoreWalk::recordName());
    download(folder, 600);
    const QString copy = QDir(folder).filePath(StoreWalk::copyName(m_source.sha1));
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    Database::setBusyTimeout(100);

    LockHolder other;
    ASSERT_TRUE(other.take(dbPath())) << other.error().toStdString();
    StoreWalk walk(folder);
    {
        NoRoom full;
        ASSERT_TRUE(walk.enqueue(m_points, m_source));
        walk.run();
    }
    other.release();
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(filesIn(folder), QStringList{"LogData.hex"}) << "no empty or partial record or copy";
    EXPECT_EQ(reports(), QStringList{QStringLiteral("Database Error: database is locked\n600 points from 2013-07-01 "
                                                    "08:00:00 to 2013-07-01 08:09:59 were not stored. Download again "
                                                    "to store them.\n\"%1\" could not be written: No space left on "
                                                    "device")
                                         .arg(copy)});

    // Room again: once its copy and its record are on the disk, the download is promised again.
    {
        std::lock_guard guard(m_mutex);
        m_reports.clear();
    }
    ASSERT_TRUE(other.take(dbPath())) << other.error().toStdString();
    ASSERT_TRUE(walk.enqueue(nullptr));
    walk.run();
    other.release();
    EXPECT_EQ(reports(), QStringList{QStringLiteral("Database Error: database is locked\n600 points were not stored. "
                                                    "They will be stored at the next start.")});
    EXPECT_TRUE(readAll(record).contains(StoreWalk::copyName(m_source.sha1).toLatin1() + "\t"));
    // And it is kept: a later download does not take it away.
    download(folder, 10, Date(2013, 7, 9, 8, 0, 0));
    StoreWalk next(folder);
    ASSERT_TRUE(next.resume());
    next.run();
    EXPECT_EQ(count(dbPath()), "600|600");
    EXPECT_EQ(filesIn(folder), QStringList{"LogData.hex"});
}

// Download A is kept; download B, handed in while A still waits, finds room for neither its copy
// nor its record. A is promised for the next start; B is said to be lost, with its first and last
// point and the reason; the next start keeps the promise even after yet another download.
TEST_F(FullDiskStore, ADownloadWithoutRoomForItsCopyIsToldLostBesideAKeptOne)
{
    const QString folder = m_dir.path();
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    Database::setBusyTimeout(100);
    LockHolder other;
    ASSERT_TRUE(other.take(dbPath())) << other.error().toStdString();
    StoreWalk walk(folder);
    download(folder, 600);
    ASSERT_TRUE(walk.enqueue(m_points, m_source));
    walk.run();
    EXPECT_EQ(reports(), QStringList{QStringLiteral("Database Error: database is locked\n600 points were not stored. "
                                                    "They will be stored at the next start.")});
    {
        std::lock_guard guard(m_mutex);
        m_reports.clear();
    }
    const QString copyA = StoreWalk::copyName(m_source.sha1);
    // The logger erased, another trip, B downloaded over A's file.
    download(folder, 300, Date(2013, 7, 2, 8, 0, 0));
    const QString copyB = QDir(folder).filePath(StoreWalk::copyName(m_source.sha1));
    {
        NoRoom full;
        ASSERT_TRUE(walk.enqueue(m_points, m_source));
    }
    walk.run();
    other.release();
    EXPECT_EQ(reports(), QStringList{QStringLiteral("Database Error: database is locked\n"
                                                    "600 points were not stored. They will be stored at the next start.\n"
                                                    "300 points from 2013-07-02 08:00:00 to 2013-07-02 08:04:59 were not "
                                                    "stored. Download again to store them.\n"
                                                    "\"%1\" could not be written: No space left on device")
                                         .arg(copyB)});
    EXPECT_EQ(walk.notStored(), 900);
    EXPECT_EQ(filesIn(folder), (QStringList{"LogData.hex", copyA, "StoreWalk.txt"}));

    download(folder, 10, Date(2013, 7, 9, 8, 0, 0));
    StoreWalk next(folder);
    ASSERT_TRUE(next.resume());
    next.run();
    EXPECT_EQ(count(dbPath()), "600|600");
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT min(UTCTotalSeconds), max(UTCTotalSeconds) FROM GPSLocations")),
              QStringLiteral("%1.0|%2.0")
                  .arg(Date(2013, 7, 1, 8, 0, 0).wholeSeconds())
                  .arg(Date(2013, 7, 1, 8, 9, 59).wholeSeconds()));
    EXPECT_EQ(filesIn(folder), QStringList{"LogData.hex"});
}

// The whole road on a real full disk: the LogData folder on a small tmpfs that fills in the middle
// of the walk; room is made; the program is started again and stores every point.
TEST_F(FullDiskStore, AFullDiskInTheMiddleOfAWalkLosesNoPoint)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString data = home + QStringLiteral("/.local/share");
    SmallDisk disk(24 * 1024 * 1024, data);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString folder = data + QStringLiteral("/Mac Wayloom/LogData");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString record = QDir(folder).filePath(StoreWalk::recordName());
    const QString db = QDir(folder).filePath(QStringLiteral("Mac Wayloom.db"));
    MainModule::LogdataDir = folder;
    download(folder, 14263);
    const int seconds = DownloadFile::distinctSeconds(*m_points);
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));

    DataBaseStuff::StoreBatch::Options options;
    options.clock = [] { return qint64(0); }; // commits every 1,000 stored points
    StoreWalk walk(folder, options);
    bool filled = false;
    QByteArray lastGood;
    walk.setProgressSink([&](int position, int total) {
        if (!filled && position >= 1000 && position < total) {
            lastGood = readAll(record);
            filled = disk.fill();
        }
    });
    ASSERT_TRUE(walk.enqueue(m_points, m_source));
    const QString copy = StoreWalk::copyName(m_source.sha1);
    ASSERT_TRUE(readAll(record).contains(copy.toLatin1() + "\t")) << "on the disk before the first commit";
    walk.run();
    ASSERT_TRUE(filled);
    EXPECT_FALSE(walk.failure().isEmpty());
    EXPECT_GT(walk.notStored(), 0);
    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(reports()[0].endsWith(QStringLiteral("\n%1 points were not stored. They will be stored at the next "
                                                     "start.")
                                          .arg(walk.notStored())))
        << reports()[0].toStdString();
    EXPECT_EQ(readAll(record), lastGood);
    DataBaseStuff::CloseDataBase();
    const QString stored = count(db);
    EXPECT_NE(stored, QStringLiteral("%1|%1").arg(seconds));

    // Room again, and the program is started: its open resumes the walk, its quit waits for it.
    disk.makeRoom();
    const ProgramRun run = runQuittingAfterStart(home, data, home + QStringLiteral("/.config"), 300000);
    ASSERT_TRUE(run.finished);
    const QString &err = run.err;
    EXPECT_EQ(run.exitCode, 0) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("not stored"))) << err.toStdString();

    EXPECT_EQ(count(db), QStringLiteral("%1|%1").arg(seconds));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(copy)));
}
