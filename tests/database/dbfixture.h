/*
 * Gives each test a fresh temporary LogData folder and collects the database code's error reports
 * instead of showing them. SetUp points MainModule::LogdataDir at the folder and installs a
 * reporter that records each text with the thread it came from, under a mutex because reports may
 * arrive from other threads. TearDown closes the database, removes the reporter and clears the
 * folder so the next test starts from nothing. makePoint builds a record whose coordinates and
 * distance vary with n.
 */
#pragma once

#include "core/gpsrecord.h"
#include "core/mainmodule.h"
#include "decoder/databasestuff.h"
#include "qstringprint.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <mutex>

// A LogData folder of its own for every test, with failures collected instead of shown.
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        MainModule::LogdataDir = m_dir.path();
        // The lambda captures this; TearDown removes it before the fixture and its mutex are
        // destroyed.
        DataBaseStuff::setErrorReporter([this](const QString &text) {
            std::lock_guard guard(m_mutex);
            m_reports << text;
            m_reportThreads << QThread::currentThread();
        });
    }

    void TearDown() override
    {
        DataBaseStuff::CloseDataBase();
        DataBaseStuff::setErrorReporter(nullptr);
        MainModule::LogdataDir.clear();
    }

    QString dbPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("Mac Wayloom.db")); }

    QStringList reports()
    {
        // Returns a copy taken under the lock, so the caller's snapshot cannot change while
        // another thread is still reporting.
        std::lock_guard guard(m_mutex);
        return m_reports;
    }

    // Runs the sqlite3 program on the database file: an independent reader of what we wrote.
    static QString sqlite(const QString &file, const QString &command)
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {file, command});
        // A hung tool gives a marker text that no expected value equals, so the comparison fails
        // instead of the test blocking.
        if (!p.waitForFinished(30000))
            return QStringLiteral("<sqlite3 did not finish>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir m_dir;
    std::mutex m_mutex;
    QStringList m_reports;
    QList<QThread *> m_reportThreads;
};

inline GPSRecord makePoint(const Date &utc, int n = 0)
{
    GPSRecord p;
    p.UTC = utc;
    p.Valid = 2;
    // Example: n = 5 gives "48.100005"; adding 100000 keeps six digits after the point for any n
    // below 900000.
    p.Latitude = QStringLiteral("48.%1").arg(100000 + n);
    p.Longitude = QStringLiteral("11.%1").arg(200000 + n);
    p.Height = QStringLiteral("512.5");
    p.Speed = QStringLiteral("12.250");
    p.Heading = QStringLiteral("90.5");
    p.distance = QString::number(n);
    p.milisecond = n % 1000;
    return p;
}
