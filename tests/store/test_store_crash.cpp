// The real program killed (SIGKILL) at random moments while it stores a long download, and a later
// one that has replaced its file, then started again: the database ends with one row per distinct
// second of both and passes the sqlite3 tool's integrity check.
#include "downloadfile.h"

#include "decoder/storewalk.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

const QString kProgram = QStringLiteral(WAYLOOM_BINARY_DIR "/bin/mac-wayloom");

class StoreCrash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kProgram));
        ASSERT_TRUE(m_tmp.isValid());
        m_home = m_tmp.path() + "/home";
        m_logdata = m_home + "/.local/share/Mac Wayloom/LogData";
        ASSERT_TRUE(QDir().mkpath(m_logdata));
        ASSERT_TRUE(QDir().mkpath(m_tmp.path() + "/run"));
        QFile::setPermissions(m_tmp.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString dbPath() const { return m_logdata + "/Mac Wayloom.db"; }

    // The program as a user starts it; it closes its window at once, which waits for the walk.
    void start(QProcess &p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home);
        env.insert("XDG_DATA_HOME", m_home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", m_home + "/.config");
        env.insert("XDG_CACHE_HOME", m_home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", m_tmp.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("WAYLOOM_QUIT_AFTER_START", "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(kProgram, QStringList());
        ASSERT_TRUE(p.waitForStarted(30000));
    }

    QString sqlite(const QString &query) const
    {
        if (!QFileInfo::exists(dbPath()))
            return QString();
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {dbPath(), query});
        if (!p.waitForFinished(120000))
            return QStringLiteral("<sqlite3 did not finish>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    qint64 rows() const { return sqlite(QStringLiteral("SELECT count(*) FROM GPSLocations")).toLongLong(); }

    QTemporaryDir m_tmp;
    QString m_home, m_logdata;
};

} // namespace

TEST_F(StoreCrash, KilledWalksAreFinishedByTheNextStartWithOneRowPerSecond)
{
    // 300,000 points: 100,000 two a second, then 200,000 one a second, ending a day ago.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 t0 = now - 86400 - 250000;
    {
        LogEncoder::Image image(LogEncoder::Layout::Normal, DownloadFile::kFormat);
        for (int i = 0; i < 300000; ++i) {
            LogEncoder::Point p;
            p.utc = i < 100000 ? t0 + i / 2 : t0 + 50000 + (i - 100000);
            p.millisecond = i < 100000 ? (i % 2) * 500 : 0;
            p.latitude = 48.1 + i * 1e-6;
            p.longitude = 11.5 + i * 1e-6;
            p.height = 500;
            image.addPoint(p);
        }
        QFile file(m_logdata + "/LogData.hex");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image.hex().toLatin1());
    }
    // A download whose walk was cut short before its first commit, as a killed run leaves it, and
    // the next download, which replaced "LogData.hex" while the first one waited.
    {
        StoreWalk walk(m_logdata);
        walk.enqueue(nullptr, WalkSource::ofFile(m_logdata, QStringLiteral("LogData.hex"), now));
        ASSERT_TRUE(DownloadFile::write(m_logdata, now - 80000, 5000));
        walk.enqueue(nullptr, WalkSource::ofFile(m_logdata, QStringLiteral("LogData.hex"), now));
    }
    const qint64 seconds = 50000 + 200000 + 5000;
    const QString record = m_logdata + "/" + StoreWalk::recordName();
    ASSERT_TRUE(QFile::exists(record));

    const unsigned seed = unsigned(QDateTime::currentMSecsSinceEpoch());
    SCOPED_TRACE(testing::Message() << "random seed " << seed);
    std::mt19937 random(seed);
    int cutShort = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const qint64 before = rows();
        QProcess p;
        start(p);
        // The first run dies at any moment of its start; the others once the walk has committed
        // something.
        if (round > 0) {
            QElapsedTimer t;
            t.start();
            while (rows() == before && p.state() != QProcess::NotRunning && t.elapsed() < 300000)
                QThread::msleep(20);
        }
        p.waitForFinished(int(std::uniform_int_distribution<int>(0, round > 0 ? 1500 : 4000)(random)));
        if (p.state() != QProcess::NotRunning) {
            p.kill(); // SIGKILL
            ASSERT_TRUE(p.waitForFinished(30000));
        }
        // Killed before it made the database: nothing to check yet.
        if (!QFileInfo::exists(dbPath()))
            continue;
        EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const qint64 stored = rows();
        std::printf("round %d: %lld rows\n", round, static_cast<long long>(stored));
        EXPECT_EQ(sqlite(QStringLiteral("SELECT count(DISTINCT UTCTotalSeconds) FROM GPSLocations")).toLongLong(), stored);
        if (stored < seconds) {
            ++cutShort;
            EXPECT_TRUE(QFile::exists(record));
        }
    }
    EXPECT_GE(cutShort, 2);

    // A start left alone finishes the walk.
    QProcess last;
    start(last);
    ASSERT_TRUE(last.waitForFinished(600000));
    EXPECT_EQ(last.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(last.exitCode(), 0);
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*), count(DISTINCT UTCTotalSeconds) FROM GPSLocations")),
              QStringLiteral("%1|%1").arg(seconds));
    // Of every second, the first point of the download.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM GPSLocations WHERE milisecond <> 0")), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(QDir(m_logdata).entryList({QStringLiteral("StoreWalk*")}, QDir::Files | QDir::Hidden), QStringList())
        << "no copy left";
}
