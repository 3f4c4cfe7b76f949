#pragma once

#include "core/date.h"
#include "core/gpsrecord.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class Database;
class Statement;

// The location database "Mac Wayloom.db" in the LogData folder: one table, GPSLocations, one row
// per stored point, identified by its whole-second time. MainModule::RealDB is its connection.
namespace DataBaseStuff {

// The table's create statement, kept as it has always been so old files stay alike.
extern const char *const kCreateTable;

// Who shows a database failure to the user. The window layer installs one that shows a message;
// until then failures go to stderr. The reporter always runs on the main thread: failures found
// on another thread wait in a queue until the main thread's event loop takes them.
using ErrorReporter = std::function<void(const QString &text)>;
void setErrorReporter(ErrorReporter reporter);

// Opens or creates the database; on failure shows the reason (with the database's own words
// where it has some), fills error and returns false, and the caller ends the program.
bool OpenDataBase(QString *error);
void CloseDataBase();

// The file of the open database; empty while none is open. Safe from any thread.
QString DatabasePath();

// Stores p unless a point of the same whole second is stored already (then false), committed
// before it returns. True also when storing failed; that failure is reported.
bool AddGPSLocation(const GPSRecord &p);

// The point in the current row of a "SELECT *" over GPSLocations. The statement does not move;
// the point gets a LogRecord of its own.
GPSRecord GetGPSLocation(const Statement &row);

// True when at least one point is stored.
bool DBHasRecords();

// The text shown when the database cannot be opened.
QString DatabaseProblems();

// "Database Error: " and the database's message, shown on the main thread.
QString DatabaseError(const QString &engineMessage);
void ShowDatabaseError(const QString &engineMessage);
// Shows text as a database failure: at once on the main thread, else queued for it and shown
// once per distinct text until the latch is reset.
void Report(const QString &text);

// The storing thread's writer. It has a connection of its own, so its waits never hold up the
// window's queries. Its write transactions take the write lock at once and wait for it while
// another connection holds it; it commits at least every maxPoints added points and every
// maxMillis. A point counts as stored only once its transaction is committed.
class StoreBatch
{
public:
    struct Options
    {
        int maxPoints = 1000;
        int maxMillis = 250;
        // How long in all to go on trying while another connection holds the write lock;
        // below 0: twelve busy timeouts (a minute at the usual five seconds).
        int busyBudgetMillis = -1;
        // Milliseconds on a steady clock, for the commit rule; a real one when unset.
        std::function<qint64()> clock;
        // Asked between tries while the database is busy: true gives up at once.
        std::function<bool()> stop;
        // Told every time a try found the database busy.
        std::function<void()> onBusyWait;
    };

    enum class Result { Found, Added, Failed };

    // Opens its own connection to the open database.
    StoreBatch();
    explicit StoreBatch(Options options);
    ~StoreBatch(); // commits what was added
    StoreBatch(const StoreBatch &) = delete;
    StoreBatch &operator=(const StoreBatch &) = delete;

    // Found: a point of the same whole second is stored, nothing written. Added: written into
    // the open transaction, stored once commit() succeeds. Failed: see failure(); the points
    // added since the last commit are rolled back and every later call fails too.
    Result add(const GPSRecord &p);
    // The commit rule says it is time to commit.
    bool commitDue() const;
    // True when nothing added is left uncommitted.
    bool commit();
    int pending() const { return m_pending; }
    bool failed() const { return m_failed; }
    const QString &failure() const { return m_failure; }

    // Whether a point of this whole second is stored; ok false when the database could not tell.
    bool isStored(qint64 seconds, bool *ok);

private:
    bool beginWrite();
    void fail(const QString &message);

    Options m_options;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<class PointWriter> m_writer;
    bool m_open = false;
    bool m_failed = false;
    int m_pending = 0;
    qint64 m_began = 0;
    QString m_failure;
};

// Failures reported from other threads since the last reset are shown once each.
void ResetErrorLatch();
// Shows the failures queued by other threads now (the main thread's event loop also does this).
void DrainErrors();

// Midnight (00:00:00) of every day that holds a stored point, in ascending order, from one query.
std::vector<Date> StoredDays();
// The stored points with from <= UTCTotalSeconds < to, in ascending time order, read on a
// connection of its own, so any thread may call it. When the read fails, failure gets the
// database's message and the result is empty: never part of the rows.
GPSRecordList PointsInRange(qint64 fromSeconds, qint64 toSeconds, QString *failure = nullptr);
// The stored points of the day of day (its midnight up to the next midnight), in time order.
GPSRecordList PointsOfDay(const Date &day, QString *failure = nullptr);

} // namespace DataBaseStuff
