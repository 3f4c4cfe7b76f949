#include "dbfixture.h"

#include "decoder/database.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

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
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

GPSRecord everyFieldSet()
{
    GPSRecord p;
    p.UTC = Date(2010, 12, 7, 20, 29, 46);
    p.Valid = 3;
    p.Latitude = QStringLiteral("48,1234567890123456");
    p.Longitude = QStringLiteral("-11,5");
    p.Height = QStringLiteral("O'Brien \"peak\"");
    p.Speed = QStringLiteral("12,250");
    p.Heading = QString();
    p.dsta = 7;
    p.dage = 1.25;
    p.pdop = 150;
    p.hdop = 90;
    p.vdop = 120;
    p.recordmethod = 4;
    p.milisecond = 999;
    p.distance = QStringLiteral("3,75'); DROP TABLE GPSLocations; --");
    p.NsatUse = 8;
    p.NsatView = 12;
    *p.LogRec = LogRecord{50, 100, 200, 1, 2, 3456, 0x7FFFFFFF, -5};
    return p;
}

void expectSamePoint(const GPSRecord &a, const GPSRecord &b)
{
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
    EXPECT_FALSE(DataBaseStuff::DBHasRecords());

    const QString schema = sqlite(dbPath(), QStringLiteral(".schema"));
    EXPECT_TRUE(schema.contains(QStringLiteral("CREATE TABLE ") + QLatin1String(kTableText), Qt::CaseInsensitive))
        << schema.toStdString();
    EXPECT_TRUE(schema.contains(QStringLiteral("CREATE INDEX GPSLocationsTime ON GPSLocations(UTCTotalSeconds)")))
        << schema.toStdString();
    // Nothing but the table and its index.
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringLiteral("2"));
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(DatabaseTest, LaterRunKeepsRowsAndRepairsMissingTable)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    EXPECT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(Date(2011, 5, 1, 10, 0, 0))));
    DataBaseStuff::CloseDataBase();
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    EXPECT_TRUE(DataBaseStuff::DBHasRecords());
    DataBaseStuff::CloseDataBase();

    // A file whose first run stopped before its table was made.
    QFile::remove(dbPath());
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
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT Height FROM GPSLocations")), p.Height);
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT typeof(UTCTotalSeconds), typeof(Latitude), typeof(Valid) FROM GPSLocations")),
              QStringLiteral("real|text|integer"));

    Statement row = MainModule::RealDB->prepare(QStringLiteral("SELECT * FROM GPSLocations"));
    ASSERT_TRUE(row.next());
    const GPSRecord a = DataBaseStuff::GetGPSLocation(row);
    const GPSRecord b = DataBaseStuff::GetGPSLocation(row);
    expectSamePoint(p, a);
    expectSamePoint(a, b);
    EXPECT_NE(a.LogRec.get(), p.LogRec.get());
    EXPECT_NE(a.LogRec.get(), b.LogRec.get());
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
    EXPECT_FALSE(DataBaseStuff::AddGPSLocation(sameSecond));
    EXPECT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(Date(2012, 3, 4, 5, 6, 8), 3)));
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT milisecond FROM GPSLocations ORDER BY UTCTotalSeconds")),
              QStringLiteral("100\n3"));
}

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
    const Date times[] = {
        Date(2040, 3, 1, 0, 0, 0), Date(2010, 12, 7, 23, 59, 59), Date(2010, 12, 8, 0, 0, 0),
        Date(2010, 12, 7, 0, 0, 0), Date(2010, 12, 7, 12, 0, 0),  Date(2011, 1, 1, 6, 0, 0),
    };
    for (const Date &t : times)
        ASSERT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(t)));

    QStringList days;
    for (const Date &d : DataBaseStuff::StoredDays()) {
        EXPECT_EQ(d.SQLTime(), QStringLiteral("00:00:00"));
        days << d.SQLDate();
    }
    EXPECT_EQ(days, QStringList({"2010-12-07", "2010-12-08", "2011-01-01", "2040-03-01"}));
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(DISTINCT CAST(UTCTotalSeconds / 86400 AS INTEGER)) FROM GPSLocations")),
              QString::number(days.size()));

    QStringList dec7;
    for (const GPSRecord &p : DataBaseStuff::PointsOfDay(Date(2010, 12, 7, 15, 0, 0)))
        dec7 << p.UTC.SQLTime();
    EXPECT_EQ(dec7, QStringList({"00:00:00", "12:00:00", "23:59:59"}));
    EXPECT_EQ(DataBaseStuff::PointsOfDay(Date(2010, 12, 8)).size(), 1u);
    EXPECT_TRUE(DataBaseStuff::PointsOfDay(Date(2010, 12, 9)).empty());
}

TEST_F(DatabaseTest, BatchCommitsEveryFewPoints)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    {
        DataBaseStuff::StoreBatch batch(3);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(batch.add(makePoint(Date(2013, 1, 1, 0, 0, i), i)));
        EXPECT_FALSE(batch.add(makePoint(Date(2013, 1, 1, 0, 0, 0))));
        // Another process sees the first full batch only.
        EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations")), QStringLiteral("3"));
        // The open batch is visible on our own connection.
        EXPECT_EQ(DataBaseStuff::PointsOfDay(Date(2013, 1, 1)).size(), 4u);
    }
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations")), QStringLiteral("4"));
    EXPECT_FALSE(MainModule::RealDB->inTransaction());
}

TEST_F(DatabaseTest, UnfinishedBatchIsKeptAtClose)
{
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    ASSERT_TRUE(DataBaseStuff::BeginBatch());
    EXPECT_TRUE(DataBaseStuff::AddGPSLocation(makePoint(Date(2014, 2, 2))));
    DataBaseStuff::CloseDataBase();
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations")), QStringLiteral("1"));
    EXPECT_FALSE(DataBaseStuff::CommitBatch());
}

TEST_F(DatabaseTest, OpeningFailuresGiveTheOpeningText)
{
    const QString problems = QStringLiteral("Problems opening database");
    EXPECT_EQ(DataBaseStuff::DatabaseProblems(), problems);

    // Not a database.
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("These are not the bytes of a database file, just some text.\n").repeated(100));
    }
    QString error;
    EXPECT_FALSE(DataBaseStuff::OpenDataBase(&error));
    EXPECT_EQ(error, problems);
    EXPECT_EQ(MainModule::RealDB, nullptr);

    // A LogData "folder" that is a file: nothing can be created in it.
    MainModule::LogdataDir = dbPath();
    error.clear();
    EXPECT_FALSE(DataBaseStuff::OpenDataBase(&error));
    EXPECT_EQ(error, problems);

    // No LogData folder at all.
    MainModule::LogdataDir.clear();
    error.clear();
    EXPECT_FALSE(DataBaseStuff::OpenDataBase(&error));
    EXPECT_EQ(error, problems);

    EXPECT_EQ(reports(), QStringList({problems, problems, problems}));
}

TEST_F(DatabaseTest, ReadOnlyLogDataFolderCannotHoldTheDatabase)
{
    const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("LogData"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    MainModule::LogdataDir = folder;
    const int rc = runUnprivileged([] {
        QString error;
        const bool opened = DataBaseStuff::OpenDataBase(&error);
        return !opened && error == QLatin1String("Problems opening database") && !MainModule::RealDB ? 0 : 1;
    });
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Mac Wayloom.db"))));
}

TEST_F(DatabaseTest, FileWithoutTableThatCannotBeRepairedReportsEachStoreFailure)
{
    sqlite(dbPath(), QStringLiteral("CREATE TABLE unrelated(x)"));
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadOther);
    const int rc = runUnprivileged([] {
        QStringList seen;
        DataBaseStuff::setErrorReporter([&seen](const QString &t) { seen << t; });
        if (!DataBaseStuff::OpenDataBase(nullptr))
            return 1;
        if (DataBaseStuff::DBHasRecords())
            return 2;
        if (!DataBaseStuff::AddGPSLocation(makePoint(Date(2015, 1, 1))))
            return 3;
        if (seen.size() != 1 || !seen[0].startsWith(QLatin1String("Database Error: ")) ||
            !seen[0].contains(QLatin1String("GPSLocations")))
            return 4;
        return 0;
    });
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(rc, 0);
}
