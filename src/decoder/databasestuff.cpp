#include "decoder/databasestuff.h"

#include "core/mainmodule.h"
#include "core/translate.h"
#include "decoder/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <memory>
#include <mutex>

namespace DataBaseStuff {

const char *const kCreateTable =
    "create table GPSLocations(UTCTotalSeconds Double, Valid  Integer, Latitude  VarChar, Longitude  VarChar, "
    "Height  VarChar, Speed  VarChar, Heading  VarChar,dsta  Integer,dage  double,pdop  Integer,hdop  Integer,"
    "vdop  Integer,recordmethod  Integer,milisecond  Integer,distance  VarChar,NsatUse  Integer,NsatView  Integer,"
    "LogPeriod  Integer,LogDistance  Integer,Logspeed  Integer,LogOverWrite_Stop_Change  Integer,"
    "LogOn_Off_Change  Integer,Logcount  Integer, LogBitMask  Integer, LogWhatsActive  Integer)";

namespace {

const QString kFileName = QStringLiteral("Mac Wayloom.db");
constexpr qint64 kDay = 86400;

// The columns in table order, each with how it is filled from a point and read back into one.
struct Column
{
    const char *name;
    void (*store)(Statement &s, int index, const GPSRecord &p);
    void (*load)(const Statement &s, int col, GPSRecord &p);
};

#define WL_INT(col, field)                                                                        \
    Column{col, [](Statement &s, int i, const GPSRecord &p) { s.bind(i, int(p.field)); },          \
           [](const Statement &s, int c, GPSRecord &p) { p.field = s.intValue(c); }}
#define WL_LOG(col, field)                                                                        \
    Column{col, [](Statement &s, int i, const GPSRecord &p) { s.bind(i, p.LogRec ? p.LogRec->field : 0); }, \
           [](const Statement &s, int c, GPSRecord &p) { p.LogRec->field = s.intValue(c); }}
#define WL_TEXT(col, field)                                                                       \
    Column{col, [](Statement &s, int i, const GPSRecord &p) { s.bind(i, p.field); },               \
           [](const Statement &s, int c, GPSRecord &p) { p.field = s.textValue(c); }}

const Column kColumns[] = {
    // Whole seconds: a point's time never has a fraction, and the duplicate test compares whole
    // seconds, so a fraction stored here would let the same second be stored twice.
    Column{"UTCTotalSeconds",
           [](Statement &s, int i, const GPSRecord &p) { s.bind(i, double(p.UTC.wholeSeconds())); },
           [](const Statement &s, int c, GPSRecord &p) { p.UTC.setTotalSeconds(s.doubleValue(c)); }},
    WL_INT("Valid", Valid),
    WL_TEXT("Latitude", Latitude),
    WL_TEXT("Longitude", Longitude),
    WL_TEXT("Height", Height),
    WL_TEXT("Speed", Speed),
    WL_TEXT("Heading", Heading),
    WL_INT("dsta", dsta),
    Column{"dage", [](Statement &s, int i, const GPSRecord &p) { s.bind(i, p.dage); },
           [](const Statement &s, int c, GPSRecord &p) { p.dage = s.doubleValue(c); }},
    WL_INT("pdop", pdop),
    WL_INT("hdop", hdop),
    WL_INT("vdop", vdop),
    WL_INT("recordmethod", recordmethod),
    WL_INT("milisecond", milisecond),
    WL_TEXT("distance", distance),
    WL_INT("NsatUse", NsatUse),
    WL_INT("NsatView", NsatView),
    WL_LOG("LogPeriod", LogPeriod),
    WL_LOG("LogDistance", LogDistance),
    WL_LOG("Logspeed", Logspeed),
    WL_LOG("LogOverWrite_Stop_Change", LogOverWrite_Stop_Change),
    WL_LOG("LogOn_Off_Change", LogOn_Off_Change),
    WL_LOG("Logcount", Logcount),
    WL_LOG("LogBitMask", BitMask),
    WL_LOG("LogWhatsActive", WhatsActive),
};

#undef WL_INT
#undef WL_LOG
#undef WL_TEXT

QString insertSql()
{
    QStringList names, marks;
    for (const Column &c : kColumns) {
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO GPSLocations(%1) VALUES(%2)").arg(names.join(u','), marks.join(u','));
}

} // namespace

enum class StoreResult { Found, Stored, Failed };

// The duplicate test and the insert of one point on one connection, with the statements kept
// for the next point. Transactions are the caller's.
class PointWriter
{
public:
    explicit PointWriter(Database *db) : m_db(db) {}

    // 1 when a point of that whole second is stored, 0 when not, -1 when the test failed.
    int find(qint64 seconds, QString *failure)
    {
        if (!m_test.isValid())
            m_test = m_db->prepare(
                QStringLiteral("SELECT UTCTotalSeconds FROM GPSLocations WHERE UTCTotalSeconds = ? LIMIT 1"), failure);
        if (!m_test.isValid())
            return -1;
        m_test.reset();
        m_test.bind(1, seconds);
        const bool found = m_test.next();
        const bool failed = m_test.failed();
        if (failed && failure)
            *failure = m_test.errorMessage();
        m_test.reset();
        return found ? 1 : failed ? -1 : 0;
    }

    // strict: a failed duplicate test fails the store instead of going on to the insert.
    StoreResult write(const GPSRecord &p, bool strict, QString *failure)
    {
        const int found = find(p.UTC.wholeSeconds(), failure);
        if (found == 1)
            return StoreResult::Found;
        if (found < 0 && strict)
            return StoreResult::Failed;
        if (!m_insert.isValid()) {
            m_insert = m_db->prepare(insertSql(), failure);
            if (!m_insert.isValid())
                return StoreResult::Failed;
        }
        m_insert.reset();
        int index = 1;
        for (const Column &c : kColumns)
            c.store(m_insert, index++, p);
        const bool ok = m_insert.execute();
        if (!ok)
            *failure = m_insert.errorMessage();
        m_insert.reset();
        return ok ? StoreResult::Stored : StoreResult::Failed;
    }

private:
    Database *m_db;
    Statement m_test;
    Statement m_insert;
};

namespace {

// The open connection and the writer every single store reuses; touched only under the
// connection's lock.
struct Store
{
    std::unique_ptr<Database> db;
    std::unique_ptr<PointWriter> writer;
};

Store &store()
{
    static Store s;
    return s;
}

// The open file's path, for connections opened on other threads.
struct OpenPath
{
    std::mutex mutex;
    QString path;
};

OpenPath &openPath()
{
    static OpenPath p;
    return p;
}

void setOpenPath(const QString &path)
{
    std::lock_guard guard(openPath().mutex);
    openPath().path = path;
}

// --- failure reports ---

struct Reports
{
    std::mutex mutex;
    ErrorReporter reporter;
    QStringList pending;
    QSet<QString> latch;
    bool drainPosted = false;
};

Reports &reports()
{
    static Reports r;
    return r;
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void deliver(const QString &text)
{
    ErrorReporter reporter;
    {
        std::lock_guard guard(reports().mutex);
        reporter = reports().reporter;
    }
    if (reporter)
        reporter(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Shows text on the main thread: at once when called there, else queued for the event loop, and
// then once per distinct text until the latch is reset, so a failing store run gives one message.
void reportText(const QString &text)
{
    if (onMainThread()) {
        deliver(text);
        return;
    }
    Reports &r = reports();
    std::lock_guard guard(r.mutex);
    if (r.latch.contains(text))
        return;
    r.latch.insert(text);
    r.pending << text;
    if (!r.drainPosted) {
        r.drainPosted = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { DrainErrors(); }, Qt::QueuedConnection);
    }
}

// The opening-failure text with the database's own reason below it.
QString openingProblem(const QString &engineMessage)
{
    return engineMessage.isEmpty() ? DatabaseProblems() : DatabaseProblems() + QLatin1Char('\n') + engineMessage;
}

// Gives up opening: shows the text, hands it to the caller and leaves no connection behind.
bool giveUp(const QString &text, QString *error)
{
    Store &s = store();
    s.writer.reset();
    s.db.reset();
    MainModule::RealDB = nullptr;
    setOpenPath(QString());
    reportText(text);
    if (error)
        *error = text;
    return false;
}

// Every row of the query, each column looked up by name once for the whole read.
GPSRecordList readPoints(Statement &query)
{
    GPSRecordList points;
    std::vector<int> columns;
    while (query.next()) {
        if (columns.empty())
            for (const Column &c : kColumns)
                columns.push_back(query.column(c.name));
        GPSRecord &p = points.emplace_back();
        for (size_t i = 0; i < std::size(kColumns); ++i)
            kColumns[i].load(query, columns[i], p);
    }
    return points;
}

QString tableBody()
{
    QString create = QString::fromLatin1(kCreateTable);
    return create.mid(create.indexOf(QLatin1String("GPSLocations(")));
}

// Write-ahead logging lets the window read while the storing thread writes, and a commit is
// then an append to the log: cheap enough to commit often. NORMAL is safe in that mode (a power
// cut may lose the last commits, never corrupt the file) and only there, so it follows WAL.
void configure(Database &db)
{
    if (db.journalMode() != QLatin1String("wal"))
        db.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (db.journalMode() == QLatin1String("wal"))
        db.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

bool hasSchemaObject(Database &db, const char *name)
{
    Statement q = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"));
    q.bind(1, QString::fromLatin1(name));
    return q.next();
}

} // namespace

void setErrorReporter(ErrorReporter reporter)
{
    std::lock_guard guard(reports().mutex);
    reports().reporter = std::move(reporter);
}

void ResetErrorLatch()
{
    std::lock_guard guard(reports().mutex);
    reports().latch.clear();
}

void DrainErrors()
{
    if (!onMainThread())
        return;
    // A reporter that shows a modal message runs a nested event loop, where a later drain can
    // arrive; the outer loop below takes over its texts so messages never stack.
    static bool draining = false;
    if (draining)
        return;
    draining = true;
    for (;;) {
        QStringList texts;
        {
            std::lock_guard guard(reports().mutex);
            reports().drainPosted = false;
            texts.swap(reports().pending);
        }
        if (texts.isEmpty())
            break;
        for (const QString &t : texts)
            deliver(t);
    }
    draining = false;
}

QString DatabaseProblems()
{
    return translate::lookup("DataBaseStuff.DatabaseProblems", "Problems opening database");
}

QString DatabaseError(const QString &engineMessage)
{
    return QStringLiteral("Database Error: ") + engineMessage;
}

void Report(const QString &text)
{
    reportText(text);
}

void ShowDatabaseError(const QString &engineMessage)
{
    Report(DatabaseError(engineMessage));
}

QString DatabasePath()
{
    std::lock_guard guard(openPath().mutex);
    return openPath().path;
}

bool OpenDataBase(QString *error)
{
    CloseDataBase();
    if (MainModule::LogdataDir.isEmpty())
        return giveUp(DatabaseProblems(), error);
    const QString path = QDir(MainModule::LogdataDir).filePath(kFileName);
    Store &s = store();
    s.db = std::make_unique<Database>(path);
    MainModule::RealDB = s.db.get();
    Database &db = *s.db;

    QString message;
    if (!QFileInfo::exists(path)) {
        if (!db.create(&message))
            return giveUp(openingProblem(message), error);
        if (!db.execute(QString::fromLatin1(kCreateTable), &message)) {
            // An empty file left behind would open next time as a database without its table.
            db.close();
            QFile::remove(path);
            return giveUp(message, error);
        }
    }
    // A database another program has locked is waited for (the busy timeout) before this fails.
    if (!db.connect(&message))
        return giveUp(openingProblem(message), error);
    configure(db);

    // A first run interrupted between creating the file and its table left a file without the
    // table: make it again. The index keeps the duplicate test and the day queries from reading
    // the whole table. Neither is fatal: a file we may not write still opens, and its stores
    // report their own failures. Both are asked for only when missing, so a start never waits
    // for a write lock another program holds.
    if (!hasSchemaObject(db, "GPSLocations"))
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + tableBody());
    if (!hasSchemaObject(db, "GPSLocationsTime"))
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS GPSLocationsTime ON GPSLocations(UTCTotalSeconds)"));
    s.writer = std::make_unique<PointWriter>(s.db.get());
    setOpenPath(path);
    return true;
}

void CloseDataBase()
{
    Store &s = store();
    setOpenPath(QString());
    if (!s.db)
        return;
    {
        auto guard = s.db->lock();
        if (s.db->inTransaction())
            s.db->rollback();
        s.writer.reset();
    }
    s.db->close();
    s.db.reset();
    MainModule::RealDB = nullptr;
    // Failures of the storing thread that the event loop has not shown yet.
    DrainErrors();
}

bool AddGPSLocation(const GPSRecord &p)
{
    Store &s = store();
    Database *db = s.db.get();
    QString failure = QStringLiteral("database not open");
    StoreResult result = StoreResult::Failed;
    if (db && db->isOpen() && s.writer) {
        // The test, the insert and the commit as one unit on the connection, under the write
        // lock from the start, so no other writer can store the same second in between.
        auto unit = db->lock();
        if (db->begin(&failure)) {
            result = s.writer->write(p, false, &failure);
            if (result == StoreResult::Stored && !db->commit(&failure))
                result = StoreResult::Failed;
            if (db->inTransaction())
                db->rollback();
        }
    }
    // Shown after the connection is let go, so no message is ever up while it is locked.
    if (result == StoreResult::Failed)
        Report(DatabaseError(failure));
    return result != StoreResult::Found;
}

GPSRecord GetGPSLocation(const Statement &row)
{
    GPSRecord p;
    for (const Column &c : kColumns)
        c.load(row, row.column(c.name), p);
    return p;
}

bool DBHasRecords()
{
    Database *db = store().db.get();
    if (!db)
        return false;
    Statement q = db->prepare(QStringLiteral("SELECT 1 FROM GPSLocations LIMIT 1"));
    return q.isValid() && q.next();
}

// --- the storing thread's writer ---

namespace {

qint64 steadyMillis()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

} // namespace

StoreBatch::StoreBatch() : StoreBatch(Options{}) {}

StoreBatch::StoreBatch(Options options) : m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = steadyMillis;
    m_options.maxPoints = qMax(1, m_options.maxPoints);
    if (m_options.busyBudgetMillis < 0)
        m_options.busyBudgetMillis = 12 * Database::busyTimeout();
    const QString path = DatabasePath();
    if (path.isEmpty()) {
        fail(QStringLiteral("database not open"));
        return;
    }
    m_db = std::make_unique<Database>(path, Database::Sharing::Private);
    QString message;
    if (!m_db->connect(&message)) {
        fail(message);
        return;
    }
    configure(*m_db);
    // A checkpoint copies the log into the file and waits for the disk twice; at SQLite's
    // usual four megabytes that is a wait every few thousand points. Thirty-two keep the log
    // bounded and the waits rare.
    m_db->execute(QStringLiteral("PRAGMA wal_autocheckpoint=8192"));
    m_writer = std::make_unique<PointWriter>(m_db.get());
}

StoreBatch::~StoreBatch()
{
    if (m_open)
        commit();
    m_writer.reset();
}

void StoreBatch::fail(const QString &message)
{
    m_failed = true;
    m_failure = message.isEmpty() ? QStringLiteral("unknown error") : message;
    if (m_db && m_db->inTransaction())
        m_db->rollback();
    m_open = false;
    m_pending = 0;
}

bool StoreBatch::beginWrite()
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QString message;
        bool busy = false;
        if (m_db->begin(&message, &busy)) {
            m_open = true;
            m_began = m_options.clock();
            return true;
        }
        if (!busy || waited.elapsed() >= m_options.busyBudgetMillis || (m_options.stop && m_options.stop())) {
            fail(message);
            return false;
        }
        if (m_options.onBusyWait)
            m_options.onBusyWait();
        // The busy timeout has waited already; this only keeps a zero timeout from spinning.
        QThread::msleep(10);
    }
}

StoreBatch::Result StoreBatch::add(const GPSRecord &p)
{
    if (m_failed || (!m_open && !beginWrite()))
        return Result::Failed;
    QString failure;
    switch (m_writer->write(p, true, &failure)) {
    case StoreResult::Found:
        return Result::Found;
    case StoreResult::Stored:
        ++m_pending;
        return Result::Added;
    case StoreResult::Failed:
        break;
    }
    fail(failure);
    return Result::Failed;
}

bool StoreBatch::commitDue() const
{
    return m_open && (m_pending >= m_options.maxPoints || m_options.clock() - m_began >= m_options.maxMillis);
}

bool StoreBatch::commit()
{
    if (m_failed)
        return false;
    if (!m_open)
        return true;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QString message;
        bool busy = false;
        if (m_db->commit(&message, &busy)) {
            m_open = false;
            m_pending = 0;
            return true;
        }
        // Busy only without write-ahead logging, where a commit waits for readers to finish;
        // the transaction then stays open and may be committed again.
        if (!busy || waited.elapsed() >= m_options.busyBudgetMillis || (m_options.stop && m_options.stop())) {
            fail(message);
            return false;
        }
        if (m_options.onBusyWait)
            m_options.onBusyWait();
        QThread::msleep(10);
    }
}

bool StoreBatch::isStored(qint64 seconds, bool *ok)
{
    if (!m_writer) {
        *ok = false;
        return false;
    }
    QString failure;
    const int found = m_writer->find(seconds, &failure);
    *ok = found >= 0;
    return found == 1;
}

std::vector<Date> StoredDays()
{
    std::vector<Date> days;
    Database *db = store().db.get();
    if (!db)
        return days;
    // Hops from day to day along the time index: one seek per stored day instead of a pass over
    // every row. Days are counted from 1904-01-01, which is a midnight, so a day's number times
    // 86400 is its midnight.
    Statement q = db->prepare(QStringLiteral(
        "WITH RECURSIVE days(d) AS ("
        " SELECT CAST((SELECT MIN(UTCTotalSeconds) FROM GPSLocations) / ?1 AS INTEGER)"
        " UNION ALL"
        " SELECT CAST((SELECT MIN(UTCTotalSeconds) FROM GPSLocations WHERE UTCTotalSeconds >= (d + 1) * ?1) / ?1"
        " AS INTEGER) FROM days WHERE d IS NOT NULL)"
        " SELECT d FROM days WHERE d IS NOT NULL"));
    if (!q.isValid())
        return days;
    q.bind(1, kDay);
    while (q.next())
        days.push_back(Date(double(q.int64Value(0) * kDay)));
    return days;
}

GPSRecordList PointsInRange(qint64 fromSeconds, qint64 toSeconds, QString *failure)
{
    auto failed = [failure](const QString &message) {
        if (failure)
            *failure = message.isEmpty() ? QStringLiteral("unknown error") : message;
        return GPSRecordList();
    };
    const QString path = DatabasePath();
    if (path.isEmpty())
        return failed(QStringLiteral("database not open"));
    Database reader(path, Database::Sharing::Private);
    QString message;
    if (!reader.connect(&message))
        return failed(message);
    Statement q = reader.prepare(QStringLiteral("SELECT * FROM GPSLocations WHERE UTCTotalSeconds >= ? "
                                                "AND UTCTotalSeconds < ? ORDER BY UTCTotalSeconds ASC"),
                                 &message);
    if (!q.isValid())
        return failed(message);
    q.bind(1, fromSeconds);
    q.bind(2, toSeconds);
    GPSRecordList points = readPoints(q);
    // A read that breaks off (a damaged page) must not pass for a short day.
    if (q.failed())
        return failed(q.errorMessage());
    return points;
}

GPSRecordList PointsOfDay(const Date &day, QString *failure)
{
    qint64 midnight = day.wholeSeconds() / kDay * kDay;
    if (day.wholeSeconds() < midnight)
        midnight -= kDay;
    return PointsInRange(midnight, midnight + kDay, failure);
}

} // namespace DataBaseStuff
