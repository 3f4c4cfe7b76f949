#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

class Database;

// One prepared SQL statement; it must not outlive its Database. Values only ever reach SQL
// through the bind calls, never as text.
// Every call takes the connection's lock, so a statement may be stepped while another thread uses
// the same connection; a caller that needs several calls as one unit holds Database::lock().
class Statement
{
public:
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters count from 1, as in SQLite. False when the value could not be bound.
    bool bind(int index, qint64 value);
    bool bind(int index, int value) { return bind(index, qint64(value)); }
    bool bind(int index, double value);
    bool bind(int index, const QString &value);
    bool bindNull(int index);

    // Steps to the next row: true while on a row; false at the end or on failure (see failed()).
    bool next();
    // Runs a statement that returns no rows (or ignores them); true on success.
    bool execute();
    // Rewinds the statement for another run; bound values stay.
    void reset();

    bool failed() const { return m_failed; }
    // The failure was another connection holding a lock the statement needed.
    bool busy() const { return m_busy; }
    const QString &errorMessage() const { return m_error; }

    // Column of the current row by name; -1 when the result has no such column.
    int column(const char *name) const;
    double doubleValue(int col) const;
    qint64 int64Value(int col) const;
    int intValue(int col) const { return int(int64Value(col)); }
    QString textValue(int col) const;
    bool isNull(int col) const;

    double doubleValue(const char *name) const { return doubleValue(column(name)); }
    qint64 int64Value(const char *name) const { return int64Value(column(name)); }
    int intValue(const char *name) const { return intValue(column(name)); }
    QString textValue(const char *name) const { return textValue(column(name)); }

private:
    friend class Database;
    Statement(Database *db, sqlite3_stmt *stmt);
    void release();
    bool stepOnce(bool *row);

    Database *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_failed = false;
    bool m_busy = false;
    QString m_error;
    mutable QHash<QByteArray, int> m_columns;
};

// One SQLite connection to one file, opened in serialised mode so threads may share it.
// Compound work (test, then insert) holds lock() around its calls.
class Database
{
public:
    // How long a statement waits for a lock another connection holds (another copy of the
    // program, the sqlite3 tool, a backup) before it fails as busy. Applies to connections
    // opened afterwards.
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();

    // Shared: any thread may use it; every call takes the connection's lock. Private: one
    // thread at a time uses it, so it takes no locks at all (the storing thread's writer and a
    // day read, each on a connection of its own, go faster without them).
    enum class Sharing { Shared, Private };
    explicit Database(const QString &path, Sharing sharing = Sharing::Shared);
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database();

    const QString &path() const { return m_path; }
    bool isOpen() const;

    // Makes a new, empty database file at path and leaves it open.
    bool create(QString *error = nullptr);
    // Opens the existing file at path (nothing to do when create() left it open). Fails on a
    // file that is not a database, so such a file is found at start-up and not at the first store.
    bool connect(QString *error = nullptr);
    void close();

    // busy tells whether a failure was a lock held by another connection.
    bool execute(const QString &sql, QString *error = nullptr, bool *busy = nullptr);
    // An invalid statement when the SQL does not compile (error tells why).
    Statement prepare(const QString &sql, QString *error = nullptr);

    // Write transactions take the write lock at once, so a lock held elsewhere is waited for
    // here (the busy timeout applies) and never found halfway through, where SQLite cannot wait.
    bool begin(QString *error = nullptr, bool *busy = nullptr);
    // A busy commit leaves the transaction open, to be tried again.
    bool commit(QString *error = nullptr, bool *busy = nullptr);
    bool rollback(QString *error = nullptr);
    bool inTransaction() const;
    // The journal mode in force ("wal", "delete", ...), lower case; empty when it cannot be read.
    QString journalMode();

    using Lock = std::unique_lock<std::recursive_mutex>;
    Lock lock() const { return m_shared ? Lock(m_mutex) : Lock(m_mutex, std::defer_lock); }

    sqlite3 *handle() const { return m_db; }

private:
    friend class Statement;
    bool open(int flags, QString *error);
    QString engineMessage() const;

    QString m_path;
    sqlite3 *m_db = nullptr;
    const bool m_shared;
    mutable std::recursive_mutex m_mutex;
};
