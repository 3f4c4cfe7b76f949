/*
 * Wraps the SQLite C API in a Database that owns one connection and in Statements that each own
 * one prepared statement and point back to their Database. Their SQLite calls run under the
 * Database's lock. Errors come back as text: Database methods fill an optional QString, and each
 * step of a Statement sets m_failed, m_busy and m_error.
 */
#include "decoder/database.h"

#include <QFile>

#include <sqlite3.h>

#include <atomic>

namespace {

// This value is process-wide and read only when a connection opens, so a later setBusyTimeout
// leaves connections that are already open at their old wait.
std::atomic<int> busyTimeoutMs{5000};

bool isBusy(int rc)
{
    // The mask keeps the primary code, so extended busy and locked codes count as well.
    return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// --- Statement ---------------------------------------------------------------------------------

Statement::Statement(Database *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_failed(other.m_failed), m_busy(other.m_busy),
      m_error(std::move(other.m_error)),
      m_columns(std::move(other.m_columns))
{
    // Emptied so that the moved-from object's destructor neither finalizes the handle nor takes a
    // lock.
    other.m_db = nullptr;
    other.m_stmt = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        release();
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_failed = other.m_failed;
        m_busy = other.m_busy;
        m_error = std::move(other.m_error);
        m_columns = std::move(other.m_columns);
        other.m_db = nullptr;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

void Statement::release()
{
    if (m_stmt) {
        // The Database must still exist when a Statement that holds a handle is released or
        // destroyed, because finalizing takes its lock.
        auto guard = m_db->lock();
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

// Parameter indices start at 1, as in SQLite; the result is false when there is no statement or
// SQLite refuses the index.
bool Statement::bind(int index, qint64 value)
{
    if (!m_stmt)
        return false;
    auto guard = m_db->lock();
    return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bind(int index, double value)
{
    if (!m_stmt)
        return false;
    auto guard = m_db->lock();
    return sqlite3_bind_double(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bind(int index, const QString &value)
{
    if (!m_stmt)
        return false;
    const QByteArray utf8 = value.toUtf8();
    auto guard = m_db->lock();
    // SQLITE_TRANSIENT makes SQLite keep its own copy, so the local UTF-8 buffer may go when this
    // returns.
    return sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bindNull(int index)
{
    if (!m_stmt)
        return false;
    auto guard = m_db->lock();
    return sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
}

bool Statement::stepOnce(bool *row)
{
    *row = false;
    if (!m_stmt) {
        m_failed = true;
        m_error = QStringLiteral("statement not prepared");
        return false;
    }
    auto guard = m_db->lock();
    const int rc = sqlite3_step(m_stmt);
    // Cleared at every step, so the flag only ever describes the latest step.
    m_busy = false;
    if (rc == SQLITE_ROW) {
        *row = true;
        m_failed = false;
        return true;
    }
    if (rc == SQLITE_DONE) {
        m_failed = false;
        return true;
    }
    // m_busy sets a busy or locked database apart from other errors.
    m_failed = true;
    m_busy = isBusy(rc);
    m_error = m_db->engineMessage();
    // A failed step leaves the statement needing a reset before it can run again.
    sqlite3_reset(m_stmt);
    return false;
}

bool Statement::next()
{
    bool row = false;
    // The step's success is dropped: an error and the end of the rows both give false, and only
    // m_failed tells them apart.
    stepOnce(&row);
    return row;
}

bool Statement::execute()
{
    bool row = false;
    bool ok = stepOnce(&row);
    // Steps to the end, throwing rows away, and stops at the first step that fails.
    while (ok && row)
        ok = stepOnce(&row);
    return ok;
}

void Statement::reset()
{
    if (!m_stmt)
        return;
    auto guard = m_db->lock();
    sqlite3_reset(m_stmt);
    m_failed = false;
    m_busy = false;
    m_error.clear();
}

int Statement::column(const char *name) const
{
    if (!m_stmt)
        return -1;
    // The map is built at the first lookup and then kept, and names are compared without case:
    // column("LAT") finds a column named Lat.
    if (m_columns.isEmpty()) {
        auto guard = m_db->lock();
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            // The first column of a name wins, as a reader by name expects from "SELECT *".
            const QByteArray key = QByteArray(sqlite3_column_name(m_stmt, i)).toLower();
            if (!m_columns.contains(key))
                m_columns.insert(key, i);
        }
    }
    // An unknown name gives -1, which the getters below read as an absent column, returning 0, ""
    // or null.
    return m_columns.value(QByteArray(name).toLower(), -1);
}

double Statement::doubleValue(int col) const
{
    if (!m_stmt || col < 0)
        return 0;
    auto guard = m_db->lock();
    return sqlite3_column_double(m_stmt, col);
}

qint64 Statement::int64Value(int col) const
{
    if (!m_stmt || col < 0)
        return 0;
    auto guard = m_db->lock();
    return sqlite3_column_int64(m_stmt, col);
}

QString Statement::textValue(int col) const
{
    if (!m_stmt || col < 0)
        return {};
    auto guard = m_db->lock();
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    if (!text)
        return {};
    // The length is taken after the text, so it counts UTF-8 bytes.
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, col));
}

bool Statement::isNull(int col) const
{
    if (!m_stmt || col < 0)
        return true;
    auto guard = m_db->lock();
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

// --- Database ----------------------------------------------------------------------------------

void Database::setBusyTimeout(int milliseconds)
{
    busyTimeoutMs.store(milliseconds < 0 ? 0 : milliseconds);
}

int Database::busyTimeout()
{
    return busyTimeoutMs.load();
}

// Nothing is opened here; open, create or connect must run first.
Database::Database(const QString &path, Sharing sharing) : m_path(path), m_shared(sharing == Sharing::Shared) {}

Database::~Database()
{
    close();
}

bool Database::isOpen() const
{
    auto guard = lock();
    return m_db != nullptr;
}

QString Database::engineMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database not open");
}

bool Database::open(int flags, QString *error)
{
    auto guard = lock();
    // A second open keeps the first connection, whatever flags it is given.
    if (m_db)
        return true;
    const QByteArray name = QFile::encodeName(m_path);
    sqlite3 *db = nullptr;
    // A shared Database has SQLite serialize use of the connection itself; an unshared one opts
    // out of SQLite's mutexes.
    const int rc =
        sqlite3_open_v2(name.constData(), &db, flags | (m_shared ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX), nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle that carries the message; without one, the
        // result code is described instead.
        setError(error, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs.load());
    sqlite3_extended_result_codes(db, 0);
    m_db = db;
    return true;
}

bool Database::create(QString *error)
{
    return open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
}

bool Database::connect(QString *error)
{
    auto guard = lock();
    // There is no CREATE flag, so a missing file fails here instead of being made empty.
    if (!open(SQLITE_OPEN_READWRITE, error))
        return false;
    // SQLite reads the file lazily; reading the schema here turns "file is not a database" into
    // a failure to connect rather than an error at every later statement.
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        setError(error, message ? QString::fromUtf8(message) : engineMessage());
        sqlite3_free(message);
        close();
        return false;
    }
    return true;
}

void Database::close()
{
    auto guard = lock();
    if (m_db) {
        // close_v2 waits for any statement still alive instead of failing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool Database::execute(const QString &sql, QString *error, bool *busy)
{
    auto guard = lock();
    if (busy)
        *busy = false;
    if (!m_db) {
        setError(error, engineMessage());
        return false;
    }
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (busy)
            *busy = isBusy(rc);
        setError(error, message ? QString::fromUtf8(message) : engineMessage());
        sqlite3_free(message);
        return false;
    }
    return true;
}

Statement Database::prepare(const QString &sql, QString *error)
{
    auto guard = lock();
    if (!m_db) {
        setError(error, engineMessage());
        return {};
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // SQL that holds only whitespace or comments prepares to a null statement with SQLITE_OK, and
    // that counts as a failure too; the empty Statement returned then fails its steps.
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        setError(error, engineMessage());
        sqlite3_finalize(stmt);
        return {};
    }
    return Statement(this, stmt);
}

bool Database::begin(QString *error, bool *busy)
{
    // IMMEDIATE takes the write lock at once, so a competing writer shows up here as busy and not
    // at a later write.
    return execute(QStringLiteral("BEGIN IMMEDIATE"), error, busy);
}

bool Database::commit(QString *error, bool *busy)
{
    return execute(QStringLiteral("COMMIT"), error, busy);
}

bool Database::rollback(QString *error)
{
    return execute(QStringLiteral("ROLLBACK"), error);
}

bool Database::inTransaction() const
{
    auto guard = lock();
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

QString Database::journalMode()
{
    auto guard = lock();
    Statement q = prepare(QStringLiteral("PRAGMA journal_mode"));
    return q.next() ? q.textValue(0).toLower() : QString();
}
