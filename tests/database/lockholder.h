#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

// Another program holding a lock on a database file: the sqlite3 tool inside a transaction of
// its own, as a user's sqlite3 session or a backup tool would be. Use it on one thread only.
class LockHolder
{
public:
    LockHolder() = default;
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    ~LockHolder() { release(); }

    // begin: "BEGIN IMMEDIATE" takes the write lock, "BEGIN EXCLUSIVE" keeps readers out too
    // (without write-ahead logging). True once the tool says it holds the lock.
    bool take(const QString &file, const QString &begin = QStringLiteral("BEGIN IMMEDIATE"))
    {
        m_process.start(QStringLiteral("sqlite3"), {file});
        if (!m_process.waitForStarted(30000))
            return false;
        // The tool waits for a lock we hold ourselves at that moment instead of failing.
        m_process.write(QStringLiteral(".timeout 30000\n%1;\nSELECT 'held';\n").arg(begin).toUtf8());
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("held") && t.elapsed() < 30000) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        m_error = QString::fromUtf8(m_process.readAllStandardError());
        m_holding = out.contains("held") && m_error.isEmpty();
        return m_holding;
    }

    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("COMMIT;\n.quit\n");
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
        m_holding = false;
    }

    bool holding() const { return m_holding; }
    const QString &error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
    bool m_holding = false;
};
