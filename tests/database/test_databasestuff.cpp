/*
 * Checks the database layer against a temporary folder: creating the table, index and write-ahead
 * logging; reading a stored point back field for field; the one-row-per-whole-second rule; day
 * queries; batched stores with size and time commit rules and rollback on failure; opening errors;
 * waiting for another program's locks; and read-only folders. Most results are read back with the
 * sqlite3 tool as an independent reader. Tests that need a folder or file the process cannot write
 * run their body in a forked child that first leaves root, then restore permissions so the
 * temporary folder can be removed.
 */
#include "dbfixture.h"
#include "lockholder.h"

#include "decoder/database.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

// The exact table text, spacing included, that the schema must contain; any change to the creating
// statement shows up here.
const char *const kTableText =
    "GPSLocations(UTCTotalSeconds Double, Valid  Integer, Latitude  VarChar, Longitude  VarChar, Height  VarChar, "
    "Speed  VarChar, Heading  VarChar,dsta  Integer,dage  double,pdop  Integer,hdop  Integer,vdop  Integer,"
    "recordmethod  Integer,milisecond  Integer,distance  VarChar,NsatUse  Integer,NsatView  Integer,"
    "LogPeriod  Integer,LogDistance  Integer,Logspeed  Integer,LogOverWrite_Stop_Change  Integer,"
    "LogOn_Off_Change  Integer,Logcount  Integer, LogBitMask  Integer, LogWhatsActive  Integer)";

// Runs body in a child process without root's right to write anywhere, so a read-only folder is
// read-only for it. Answers body's result, or -1 when the child died.
int runUnprivileged(const std::function<int()> &body)
{
    // The forked child inherits the parent's state, including the MainModule::LogdataDir set just
    // before the call.
    const pid_t pid = fork();
    if (pid == 0) {
        // Group before user: once the user id is no longer root, setgid would be refused. Exit
        // code 90 marks a failed switch and matches no body result used here.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        // _exit leaves out exit handlers and static destructors, so the forked copy does not run
        // the test process's cleanup.
        _exit(body());
    }
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal all give -1, which no body
    // returns.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

GPSRecord everyFieldSet()
{
    GPSRecord p;
    p.UTC = Date(2010, 12, 7, 20, 29, 46);
    p.Valid = 3;
    // Comma decimals and sixteen fractional digits must come back as exactly the same text.
    p.Latitude = QStringLiteral("48,1234567890123456");
    p.Longitude = QStringLiteral("-11,5");
    // Single and double quotes must be stored as they are.
    p.Height = QStringLiteral("O'Brien \"peak\"");
    p.Speed = QStringLiteral("12,250");
    // A null Heading checks that an empty field reads back equal.
    p.Heading = QString();
    p.dsta = 7;
    p.dage = 1.25;
    p.pdop = 150;
    p.hdop = 90;
    p.vdop = 120;
    p.recordmethod = 4;
    p.milisecond = 999;
    // Text shaped like the end of a statement; it must come back verbatim and leave the table in
    // place.
    p.distance = QStringLiteral("3,75'); DROP TABLE GPSLocations; --");
    p.NsatUse = 8;
    p.NsatView = 12;
    *p.LogRec = LogRecord{50, 100, 200, 1, 2, 3456, 0x7FFFFFFF, -5};
    return p;
}

void expectSamePoint(const GPSRecord &a, const GPSRecord &b)
{
    // Both the text form and the seconds are compared, so rounding in the stored double shows up
    // in one or the other.
    EXPECT_EQ(a.UTC.SQLDateTime(), b.UTC.SQLDateTime());
    EXPECT_EQ(a.UTC.TotalSeconds(), b.UTC.TotalSeconds());
    EXPECT_EQ(a.Valid, b.Valid);
    EXPECT_EQ(a.Latitude, b.Latitude);
    EXPECT_EQ(a.Longitude, b.Longitude);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Speed, b.Speed);
    EXPECT_EQ(a.Heading, b.Heading);
    EXPECT_EQ(a.dsta, b.dsta);
    EXPECT_EQ(a.dage, b.dage);
    EXPECT_EQ(a.pdop, b.pdop);
    EXPECT_EQ(a.hdop, b.hdop);
    EXPECT_EQ(a.vdop, b.vdop);
    EXPECT_EQ(a.recordmethod, b.recordmethod);
    EXPECT_EQ(a.milisecond, b.milisecond);
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.NsatUse, b.NsatUse);
    EXPECT_EQ(a.NsatView, b.NsatView);
    // LogRec is a pointer; the values behind it are compared, not the pointers.
    const LogRecord &x = *a.LogRec, &y = *b.LogRec;
    EXPECT_EQ(x.LogPeriod, y.LogPeriod);
    EXPECT_EQ(x.LogDistance, y.LogDistance);
    EXPECT_EQ(x.Logspeed, y.Logspeed);
    EXPECT_EQ(x.LogOverWrite_Stop_Change, y.LogOverWrite_Stop_Change);
    EXPECT_EQ(x.LogOn_Off_Change, y.LogOn_Off_Change);
    EXPECT_EQ(x.Logcount, y.Logcount);
    EXPECT_EQ(x.BitMask, y.BitMask);
    EXPECT_EQ(x.WhatsActive, y.WhatsActive);
}

} // namespace

TEST_F(DatabaseTest, FirstRunCreatesTableAndIndex)
{
    QString error;
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(&error)) << error.toStdString();
    ASSERT_NE(MainModule::RealDB, nullptr);
    EXPECT_TRUE(QFile::exists(dbPath()));
    // A newly created file holds no rows.
    EXPECT_FALSE(DataBaseStuff::DBHasRecords());

    const QString schema = sqlite(dbPath(), QStringLiteral(".schema"));
    EXPECT_TRUE(schema.contains(QStringLiteral("CREATE TABLE ") + QLatin1String(kTableText), Qt::CaseInsensitive))
        << schema.toStdString();
    EXPECT_TRUE(schema.contains(QStringLiteral("CREATE INDEX GPSLocationsTime ON GPSLocations(UTCTotalSeconds)")))
        << schema.toStdString();
    // Nothing but the table and its index.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringLiteral("2"));
    // Write-ahead logging, kept in the file, and the commits that it makes cheap.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    // Asked through the program's own connection, since synchronous belongs to the connection and
    // is not kept in the file.
    Statement sync = MainModule::RealDB->prepare(QStringLiteral("PRAGMA synchronous"));
    ASSERT_TRUE(sync.next());
    EXPECT_EQ(sync.intValue(0), 1); // NORMAL
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(DatabaseTest, LaterRunKeepsRowsAndRepairsMissingTable)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    EXPECT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(Date(2011, 5, 1, 10, 0, 0))));
    DataBaseStuff::CloseDataBase();
    // Reopening finds the row stored in the first session.
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    EXPECT_TRUE(DataBaseStuff::DBHasRecords());
    DataBaseStuff::CloseDataBase();

    // A file whose first run stopped before its table was made.
    QFile::remove(dbPath());
    // The tool creates a file holding only an unrelated table; opening must add GPSLocations to it
    // rather than fail.
    sqlite(dbPath(), QStringLiteral("CREATE TABLE unrelated(x)"));
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    EXPECT_FALSE(DataBaseStuff::DBHasRecords());
    EXPECT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(Date(2011, 5, 1, 10, 0, 0))));
    EXPECT_TRUE(DataBaseStuff::DBHasRecords());
    EXPECT_TRUE(reports().isEmpty()) << reports().join(u'\n').toStdString();
}

TEST_F(DatabaseTest, StoredPointReadsBackFieldForField)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    const GPSRecord p = everyFieldSet();
    EXPECT_TRUE(DataBaseStuff::AddGPSLocation(p));
    // The tool prints Height with its quotes intact.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT Height FROM GPSLocations")), p.Height);
    // Seconds are kept as real, coordinates as text and Valid as integer, following the column
    // types.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT typeof(UTCTotalSeconds), typeof(Latitude), typeof(Valid) FROM GPSLocations")),
              QStringLiteral("real|text|integer"));

    Statement row = MainModule::RealDB->prepare(QStringLiteral("SELECT * FROM GPSLocations"));
    ASSERT_TRUE(row.next());
    const GPSRecord a = DataBaseStuff::GetGPSLocation(row);
    // Reading the same row twice gives equal records, so reading does not advance the statement,
    // and each call gets its own LogRec.
    const GPSRecord b = DataBaseStuff::GetGPSLocation(row);
    expectSamePoint(p, a);
    expectSamePoint(a, b);
    EXPECT_NE(a.LogRec.get(), p.LogRec.get());
    EXPECT_NE(a.LogRec.get(), b.LogRec.get());
    // The statement-shaped distance text added no second row.
    EXPECT_FALSE(row.next());
}

TEST_F(DatabaseTest, OnePointPerWholeSecond)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    GPSRecord first = makePoint(Date(2012, 3, 4, 5, 6, 7), 1);
    first.milisecond = 100;
    GPSRecord sameSecond = makePoint(Date(2012, 3, 4, 5, 6, 7), 2);
    sameSecond.milisecond = 900;
    EXPECT_TRUE(DataBaseStuff::AddGPSLocation(first));
    EXPECT_FALSE(DataBaseStuff::AddGPSLocation(first));
    // Milliseconds 100 and 900 differ, but both points fall in the same whole second, so the
    // second is refused.
    EXPECT_FALSE(DataBaseStuff::AddGPSLocation(sameSecond));
    EXPECT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(Date(2012, 3, 4, 5, 6, 8), 3)));
    // The kept row holds the first point's 100; the next second holds point 3, whose milisecond is
    // 3 % 1000 = 3.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT milisecond FROM GPSLocations ORDER BY UTCTotalSeconds")),
              QStringLiteral("100\n3"));
}

// The first value lies above the signed 32-bit limit 2147483647, the second above 4294967296. The
// WHERE uses the exact integer text, so a lost digit gives count 0, and the refused duplicate
// shows that the one-per-second rule holds at this size.
TEST_F(DatabaseTest, TimesBeyondThirtyTwoBitsKeepEveryDigit)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    struct Case { Date utc; const char *seconds; };
    const Case cases[] = {
        {Date(2010, 12, 7, 20, 29, 46), "3374598586"},
        {Date(2040, 3, 1, 12, 0, 0), "4297060800"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(c.utc)));
        EXPECT_FALSE(DataBaseStuff::AddGPSLocation(makePoint(c.utc)));
        const QString where = QStringLiteral(" FROM GPSLocations WHERE UTCTotalSeconds = ") + QLatin1String(c.seconds);
        EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*)") + where), QStringLiteral("1")) << c.seconds;
        const GPSRecordList day = DataBaseStuff::PointsOfDay(c.utc);
        ASSERT_EQ(day.size(), 1u);
        EXPECT_EQ(day[0].UTC.SQLDateTime(), c.utc.SQLDateTime());
    }
}

TEST_F(DatabaseTest, StoredDaysAndHalfOpenDayRange)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    EXPECT_TRUE(DataBaseStuff::StoredDays().empty());
    // Out of order on purpose, with 23:59:59 and the next 00:00:00 one second apart on different
    // days.
    const Date times[] = {
        Date(2040, 3, 1, 0, 0, 0), Date(2010, 12, 7, 23, 59, 59), Date(2010, 12, 8, 0, 0, 0),
        Date(2010, 12, 7, 0, 0, 0), Date(2010, 12, 7, 12, 0, 0),  Date(2011, 1, 1, 6, 0, 0),
    };
    for (const Date &t : times)
        ASSERT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(t)));

    QStringList days;
    // StoredDays gives each day once, at midnight, in ascending order, whatever the order of
    // insertion.
    for (const Date &d : DataBaseStuff::StoredDays()) {
        EXPECT_EQ(d.SQLTime(), QStringLiteral("00:00:00"));
        days << d.SQLDate();
    }
    EXPECT_EQ(days, QStringList({"2010-12-07", "2010-12-08", "2011-01-01", "2040-03-01"}));
    // Day numbers come from integer division by 86400; their distinct count must equal the list's
    // length.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(DISTINCT CAST(UTCTotalSeconds / 86400 AS INTEGER)) FROM GPSLocations")),
              QString::number(days.size()));

    QStringList dec7;
    // Any time within the day selects the whole day, from midnight inclusive to the next midnight
    // exclusive; 8 December's 00:00:00 is therefore absent here.
    for (const GPSRecord &p : DataBaseStuff::PointsOfDay(Date(2010, 12, 7, 15, 0, 0)))
        dec7 << p.UTC.SQLTime();
    EXPECT_EQ(dec7, QStringList({"00:00:00", "12:00:00", "23:59:59"}));
    EXPECT_EQ(DataBaseStuff::PointsOfDay(Date(2010, 12, 8)).size(), 1u);
    EXPECT_TRUE(DataBaseStuff::PointsOfDay(Date(2010, 12, 9)).empty());
}

TEST_F(DatabaseTest, BatchPointsCountAsStoredOnceCommitted)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    using Result = DataBaseStuff::StoreBatch::Result;
    const QString count = QStringLiteral("SELECT count(*) FROM GPSLocations");
    {
        DataBaseStuff::StoreBatch::Options options;
        options.maxPoints = 3;
        // With the clock fixed at 0 only the three-point size rule can fire, so commitDue turns
        // true right after the third add.
        options.clock = [] { return qint64(0); }; // the time rule never fires
        DataBaseStuff::StoreBatch batch(options);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(batch.add(makePoint(Date(2013, 1, 1, 0, 0, i), i)), Result::Added);
            EXPECT_EQ(batch.commitDue(), i == 2);
        }
        EXPECT_TRUE(batch.commit());
        EXPECT_EQ(batch.add(makePoint(Date(2013, 1, 1, 0, 0, 3), 3)), Result::Added);
        // Second 0 was committed, so the database lookup finds it.
        EXPECT_EQ(batch.add(makePoint(Date(2013, 1, 1, 0, 0, 0))), Result::Found);
        // Second 3 sits in the open transaction, yet is still found: the lookup sees the batch's
        // uncommitted rows, and pending stays 1.
        EXPECT_EQ(batch.add(makePoint(Date(2013, 1, 1, 0, 0, 3))), Result::Found);
        EXPECT_EQ(batch.pending(), 1);
        // Another program and the window's own connection see the committed points only.
        EXPECT_EQ(sqlite(dbPath(), count), QStringLiteral("3"));
        EXPECT_EQ(DataBaseStuff::PointsOfDay(Date(2013, 1, 1)).size(), 3u);
        bool ok = false;
        EXPECT_TRUE(batch.isStored(Date(2013, 1, 1, 0, 0, 3).wholeSeconds(), &ok));
        EXPECT_TRUE(ok);
    }
    // What is left at the batch's end is committed.
    EXPECT_EQ(sqlite(dbPath(), count), QStringLiteral("4"));
    EXPECT_FALSE(MainModule::RealDB->inTransaction());
}

TEST_F(DatabaseTest, BatchCommitsEveryQuarterSecond)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    qint64 now = 0;
    DataBaseStuff::StoreBatch::Options options;
    // Example: points are added at 0, 100 and 200 ms; after the third, now is 300, past the
    // quarter second, so a commit is due. The next transaction starts with point 4, added at 300,
    // and is due at 600, after point 6.
    options.clock = [&now] { return now; };
    DataBaseStuff::StoreBatch batch(options);
    std::vector<int> dueAfter;
    for (int i = 0; i < 12; ++i) {
        batch.add(makePoint(Date(2013, 2, 1, 0, 0, i), i));
        now += 100; // each point takes a tenth of a second
        if (batch.commitDue()) {
            dueAfter.push_back(i + 1);
            ASSERT_TRUE(batch.commit());
        }
    }
    // The transaction began with the first point: 300 ms later, three points, it is due.
    EXPECT_EQ(dueAfter, (std::vector<int>{3, 6, 9, 12}));
}

TEST_F(DatabaseTest, BatchFailureRollsBackWhatIsNotCommitted)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    using Result = DataBaseStuff::StoreBatch::Result;
    DataBaseStuff::StoreBatch::Options options;
    options.clock = [] { return qint64(0); };
    DataBaseStuff::StoreBatch batch(options);
    EXPECT_EQ(batch.add(makePoint(Date(2013, 3, 1, 0, 0, 0))), Result::Added);
    // Committed before the trigger exists, this point has to survive the later rollback.
    ASSERT_TRUE(batch.commit());
    // A trigger of another program's making refuses one row.
    ASSERT_EQ(sqlite(dbPath(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON GPSLocations "
                                              "WHEN NEW.milisecond = 7 BEGIN SELECT RAISE(ABORT, 'refused'); END; "
                                              "SELECT 'made'")),
              QStringLiteral("made"));
    // Added in a new transaction, this point is lost when the refusal rolls that transaction back.
    EXPECT_EQ(batch.add(makePoint(Date(2013, 3, 1, 0, 0, 1))), Result::Added);
    GPSRecord refused = makePoint(Date(2013, 3, 1, 0, 0, 2));
    refused.milisecond = 7;
    // milisecond 7 fires the trigger; its raised text becomes the batch's failure.
    EXPECT_EQ(batch.add(refused), Result::Failed);
    EXPECT_TRUE(batch.failed());
    EXPECT_EQ(batch.failure(), QStringLiteral("refused"));
    // A failed batch refuses further points and its commit returns false; only the one earlier
    // committed row remains.
    EXPECT_EQ(batch.add(makePoint(Date(2013, 3, 1, 0, 0, 3))), Result::Failed);
    EXPECT_FALSE(batch.commit());
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations")), QStringLiteral("1"));
}

TEST_F(DatabaseTest, OpeningFailuresGiveTheOpeningTextAndTheReason)
{
    const QString problems = QStringLiteral("Problems opening database");
    // Before any attempt to open, the text is the bare opening line.
    EXPECT_EQ(DataBaseStuff::DatabaseProblems(), problems);
    const QString notADatabase = QDir(m_dir.path()).filePath(QStringLiteral("text"));
    {
        QFile f(QDir(notADatabase).filePath(QStringLiteral("Mac Wayloom.db")));
        ASSERT_TRUE(QDir().mkpath(notADatabase));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("These are not the bytes of a database file, just some text.\n").repeated(100));
    }
    const QString aFile = QDir(m_dir.path()).filePath(QStringLiteral("a file"));
    {
        QFile f(aFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case { const char *name; QString logData; QString expected; };
    // A folder holding a text file under the database's name, a LogData path that is a plain file,
    // and an empty LogData setting; the last gives no reason line.
    const Case cases[] = {
        {"not a database", notADatabase, problems + QStringLiteral("\nfile is not a database")},
        {"LogData is a file", aFile, problems + QStringLiteral("\nunable to open database file")},
        {"no LogData folder", QString(), problems},
    };
    QStringList expected;
    for (const Case &c : cases) {
        MainModule::LogdataDir = c.logData;
        QString error;
        EXPECT_FALSE(DataBaseStuff::OpenDataBase(&error)) << c.name;
        EXPECT_EQ(error, c.expected) << c.name;
        // A failed open leaves neither a connection nor a path behind.
        EXPECT_EQ(MainModule::RealDB, nullptr) << c.name;
        EXPECT_TRUE(DataBaseStuff::DatabasePath().isEmpty()) << c.name;
        expected << c.expected;
    }
    // Each failure was also reported, in the order of the cases.
    EXPECT_EQ(reports(), expected);
}

TEST_F(DatabaseTest, StartUpWaitsForADatabaseAnotherProgramHasLocked)
{
    // A file without write-ahead logging, so that a transaction of another program keeps
    // readers out.
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    ASSERT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(Date(2012, 1, 1))));
    DataBaseStuff::CloseDataBase();
    // Switched with the tool after closing, while the program's connection is not holding the
    // file.
    ASSERT_EQ(sqlite(dbPath(), QStringLiteral("PRAGMA journal_mode=DELETE")), QStringLiteral("delete"));

    // Locked for longer than the wait: the reason is told.
    Database::setBusyTimeout(200);
    {
        LockHolder other;
        ASSERT_TRUE(other.take(dbPath(), QStringLiteral("BEGIN EXCLUSIVE"))) << other.error().toStdString();
        QString error;
        // With a 200 ms wait and the lock held throughout, opening gives up with SQLite's
        // "database is locked" text.
        EXPECT_FALSE(DataBaseStuff::OpenDataBase(&error));
        EXPECT_EQ(error, QStringLiteral("Problems opening database\ndatabase is locked"));
    }
    // The wait goes back to 5000 ms, well beyond the roughly 300 ms for which the lock is held
    // below.
    Database::setBusyTimeout(5000);

    // Let go while the start waits: it opens.
    LockHolder other;
    ASSERT_TRUE(other.take(dbPath(), QStringLiteral("BEGIN EXCLUSIVE")));
    QString error;
    bool opened = false;
    // Opening runs on another thread because this thread has to release the lock while the open is
    // waiting.
    std::thread start([&] { opened = DataBaseStuff::OpenDataBase(&error); });
    QThread::msleep(300);
    other.release();
    start.join();
    EXPECT_TRUE(opened) << error.toStdString();
    EXPECT_TRUE(DataBaseStuff::DBHasRecords());
    // After the wait, opening has switched the file back to write-ahead logging.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
}

TEST_F(DatabaseTest, AnotherProgramsWriteLockIsWaitedForBySingleStores)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    LockHolder other;
    // The default BEGIN IMMEDIATE takes only the write lock, which the single store must wait for
    // without reporting an error.
    ASSERT_TRUE(other.take(dbPath()));
    bool stored = false;
    std::thread store([&] { stored = DataBaseStuff::AddGPSLocation(makePoint(Date(2012, 5, 5))); });
    QThread::msleep(300);
    other.release();
    store.join();
    EXPECT_TRUE(stored);
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations")), QStringLiteral("1"));
    EXPECT_TRUE(reports().isEmpty()) << reports().join(u'\n').toStdString();
}

TEST_F(DatabaseTest, ReadOnlyLogDataFolderCannotHoldTheDatabase)
{
    const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("LogData"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The parent stays reachable for others, while LogData itself gets no write bit for anyone.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    MainModule::LogdataDir = folder;
    const int rc = runUnprivileged([] {
        QString error;
        const bool opened = DataBaseStuff::OpenDataBase(&error);
        return !opened && error == QLatin1String("Problems opening database\nunable to open database file")
                       && !MainModule::RealDB
                   ? 0
                   : 1;
    });
    // Write permission comes back before checking, so the temporary folder can be deleted at
    // teardown.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(rc, 0);
    // The failed open did not create a database file.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Mac Wayloom.db"))));
}

TEST_F(DatabaseTest, FileWithoutTableThatCannotBeRepairedReportsEachStoreFailure)
{
    sqlite(dbPath(), QStringLiteral("CREATE TABLE unrelated(x)"));
    // Folder and file become read-only after the unrelated table is made, so the open succeeds but
    // GPSLocations cannot be created.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadOther);
    const int rc = runUnprivileged([] {
        QStringList seen;
        DataBaseStuff::setErrorReporter([&seen](const QString &t) { seen << t; });
        // Results 1 to 4 tell which step went wrong.
        if (!DataBaseStuff::OpenDataBase(nullptr))
            return 1;
        if (DataBaseStuff::DBHasRecords())
            return 2;
        if (!DataBaseStuff::AddGPSLocation(makePoint(Date(2015, 1, 1))))
            return 3;
        // DBHasRecords raised no report; the store raised exactly one, naming the missing table.
        if (seen.size() != 1 || seen[0] != QLatin1String("Database Error: no such table: GPSLocations"))
            return 4;
        return 0;
    });
    // Write permission comes back so the temporary folder can be removed.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(rc, 0);
}
