#pragma once

#include "core/date.h"
#include "core/gpsrecord.h"

#include <QString>
#include <functional>
#include <vector>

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

// Opens or creates the database; on failure shows the reason, fills error and returns false,
// and the caller ends the program.
bool OpenDataBase(QString *error);
void CloseDataBase();

// Stores p unless a point of the same whole second is stored already (then false). True also
// when the insert failed; that failure is reported. Thread-safe: the test and the insert are one
// unit on the connection.
bool AddGPSLocation(const GPSRecord &p);

// The point in the current row of a "SELECT *" over GPSLocations. The statement does not move;
// the point gets a LogRecord of its own.
GPSRecord GetGPSLocation(const Statement &row);

// True when at least one point is stored.
bool DBHasRecords();

// The text shown when the database cannot be opened.
QString DatabaseProblems();

// Grouping of stores into transactions: storing a whole logger memory one commit per point
// would take hours. Batches nest; only the outermost one commits. CommitBatch reports a failed
// commit and rolls back so later stores still work.
bool BeginBatch();
bool CommitBatch();

// What the storing thread uses: commits every pointsPerCommit stored points and at its end,
// and shows each distinct failure of its run once, never once per point.
class StoreBatch
{
public:
    explicit StoreBatch(int pointsPerCommit = 2000);
    ~StoreBatch();
    StoreBatch(const StoreBatch &) = delete;
    StoreBatch &operator=(const StoreBatch &) = delete;

    // AddGPSLocation's answer for p.
    bool add(const GPSRecord &p);
    // Commits what was stored so far and starts a new transaction.
    void commit();

private:
    int m_perCommit;
    int m_pending = 0;
    bool m_open = false;
};

// Failures reported from other threads since the last reset are shown once each; StoreBatch
// resets at its start.
void ResetErrorLatch();
// Shows the failures queued by other threads now (the main thread's event loop also does this).
void DrainErrors();

// Midnight (00:00:00) of every day that holds a stored point, in ascending order, from one query.
std::vector<Date> StoredDays();
// The stored points with from <= UTCTotalSeconds < to, in ascending time order.
GPSRecordList PointsInRange(qint64 fromSeconds, qint64 toSeconds);
// The stored points of the day of day (its midnight up to the next midnight), in time order.
GPSRecordList PointsOfDay(const Date &day);

} // namespace DataBaseStuff
