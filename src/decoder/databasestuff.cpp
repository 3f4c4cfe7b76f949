#include "decoder/databasestuff.h"

#include "core/mainmodule.h"
#include "core/translate.h"
#include "decoder/database.h"

#include <QCoreApplication>
#include <QDir>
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

// The open connection and the statements every store reuses; touched only under the
// connection's lock.
struct Store
{
    std::unique_ptr<Database> db;
    Statement duplicateTest;
    Statement insert;
    int batchDepth = 0;
    bool batchTransaction = false;
};

Store &store()
{
    static Store s;
    return s;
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
void report(const QString &text)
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

QString databaseError(const QString &message)
{
    return QStringLiteral("Database Error: ") + message;
}

// Gives up opening: shows the text, hands it to the caller and leaves no connection behind.
bool giveUp(const QString &text, QString *error)
{
    Store &s = store();
    s.duplicateTest = Statement();
    s.insert = Statement();
    s.db.reset();
    MainModule::RealDB = nullptr;
    report(text);
    if (error)
        *error = text;
    return false;
}

QString tableBody()
{
    QString create = QString::fromLatin1(kCreateTable);
    return create.mid(create.indexOf(QLatin1String("GPSLocations(")));
}

GPSRecordList readPoints(Statement &query)
{
    GPSRecordList points;
    while (query.next())
        points.push_back(GetGPSLocation(query));
    return points;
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

    if (!QFileInfo::exists(path)) {
        if (!db.create())
            return giveUp(DatabaseProblems(), error);
        QString message;
        if (!db.execute(QString::fromLatin1(kCreateTable), &message)) {
            // An empty file left behind would open next time as a database without its table.
            db.close();
            QFile::remove(path);
            return giveUp(message, error);
        }
    }
    if (!db.connect())
        return giveUp(DatabaseProblems(), error);

    // A first run interrupted between creating the file and its table left a file without the
    // table: make it again. The index keeps the duplicate test and the day queries from reading
    // the whole table. Neither is fatal: a file we may not write still opens, and its stores
    // report their own failures.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + tableBody());
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS GPSLocationsTime ON GPSLocations(UTCTotalSeconds)"));
    return true;
}

void CloseDataBase()
{
    Store &s = store();
    if (!s.db)
        return;
    {
        auto guard = s.db->lock();
        // Points of an unfinished batch were answered as stored: keep them.
        if (s.db->inTransaction())
            s.db->commit();
        s.batchDepth = 0;
        s.batchTransaction = false;
        s.duplicateTest = Statement();
        s.insert = Statement();
    }
    s.db->close();
    s.db.reset();
    MainModule::RealDB = nullptr;
    // Failures of the storing thread that the event loop has not shown yet.
    DrainErrors();
}

namespace {

enum class StoreResult { Found, Stored, Failed };

// The duplicate test and the insert as one unit on the connection. The failure text comes back
// instead of being shown here, so no message is ever up while the connection is locked.
StoreResult storePoint(Database &db, const GPSRecord &p, QString *failure)
{
    Store &s = store();
    auto unit = db.lock();
    const qint64 seconds = p.UTC.wholeSeconds();

    if (!s.duplicateTest.isValid())
        s.duplicateTest = db.prepare(
            QStringLiteral("SELECT UTCTotalSeconds FROM GPSLocations WHERE UTCTotalSeconds = ? LIMIT 1"));
    if (s.duplicateTest.isValid()) {
        s.duplicateTest.reset();
        s.duplicateTest.bind(1, seconds);
        const bool found = s.duplicateTest.next();
        s.duplicateTest.reset();
        if (found)
            return StoreResult::Found;
    }

    if (!s.insert.isValid()) {
        s.insert = db.prepare(insertSql(), failure);
        if (!s.insert.isValid())
            return StoreResult::Failed;
    }
    s.insert.reset();
    int index = 1;
    for (const Column &c : kColumns)
        c.store(s.insert, index++, p);
    const bool ok = s.insert.execute();
    if (!ok)
        *failure = s.insert.errorMessage();
    s.insert.reset();
    return ok ? StoreResult::Stored : StoreResult::Failed;
}

} // namespace

bool AddGPSLocation(const GPSRecord &p)
{
    Database *db = store().db.get();
    QString failure = QStringLiteral("database not open");
    const StoreResult result = db && db->isOpen() ? storePoint(*db, p, &failure) : StoreResult::Failed;
    if (result == StoreResult::Failed)
        report(databaseError(failure));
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

bool BeginBatch()
{
    Store &s = store();
    if (!s.db)
        return false;
    auto guard = s.db->lock();
    if (s.batchDepth++ == 0)
        s.batchTransaction = s.db->begin();
    return s.batchTransaction;
}

bool CommitBatch()
{
    Store &s = store();
    if (!s.db)
        return false;
    QString message;
    {
        auto guard = s.db->lock();
        if (s.batchDepth == 0)
            return false;
        if (--s.batchDepth > 0 || !s.batchTransaction)
            return s.batchTransaction;
        s.batchTransaction = false;
        if (s.db->commit(&message))
            return true;
        // A transaction left open would swallow every later store and block every later batch.
        if (s.db->inTransaction())
            s.db->rollback();
    }
    report(databaseError(message));
    return false;
}

StoreBatch::StoreBatch(int pointsPerCommit) : m_perCommit(pointsPerCommit < 1 ? 1 : pointsPerCommit)
{
    ResetErrorLatch();
    BeginBatch();
    m_open = true;
}

StoreBatch::~StoreBatch()
{
    if (m_open)
        CommitBatch();
}

bool StoreBatch::add(const GPSRecord &p)
{
    const bool stored = AddGPSLocation(p);
    if (stored && ++m_pending >= m_perCommit)
        commit();
    return stored;
}

void StoreBatch::commit()
{
    if (m_open)
        CommitBatch();
    m_pending = 0;
    BeginBatch();
    m_open = true;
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

GPSRecordList PointsInRange(qint64 fromSeconds, qint64 toSeconds)
{
    Database *db = store().db.get();
    if (!db)
        return {};
    Statement q = db->prepare(QStringLiteral("SELECT * FROM GPSLocations WHERE UTCTotalSeconds >= ? "
                                             "AND UTCTotalSeconds < ? ORDER BY UTCTotalSeconds ASC"));
    if (!q.isValid())
        return {};
    q.bind(1, fromSeconds);
    q.bind(2, toSeconds);
    return readPoints(q);
}

GPSRecordList PointsOfDay(const Date &day)
{
    qint64 midnight = day.wholeSeconds() / kDay * kDay;
    if (day.wholeSeconds() < midnight)
        midnight -= kDay;
    return PointsInRange(midnight, midnight + kDay);
}

} // namespace DataBaseStuff
