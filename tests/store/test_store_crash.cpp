// The real program killed (SIGKILL) at random moments while it stores a long download, and a later
// one that has replaced its file, then started again: the database ends with one row per distinct
// second of both and passes the sqlite3 tool's integrity check. Killed right after a fresh
// download is saved, and while it is decoded; and started on kept copies damaged on the disk.
#include "downloadfile.h"
#include "fakelogger.h"

#include "decoder/storewalk.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <string>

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

    // A home of its own for a case of a test.
    void newHome(const QString &name)
    {
        m_home = m_tmp.path() + "/" + name;
        m_logdata = m_home + "/.local/share/Mac Wayloom/LogData";
        ASSERT_TRUE(QDir().mkpath(m_logdata));
    }

    // The preferences file with these keys and values (property-list XML).
    void writePrefs(const QString &entries)
    {
        ASSERT_TRUE(QDir().mkpath(m_home + "/.config"));
        QFile f(m_home + "/.config/mac-wayloom.plist");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<plist version=\"1.0\">\n<dict>\n%1</dict>\n</plist>\n")
                    .arg(entries)
                    .toUtf8());
    }

    QStringList walkFiles() const
    {
        return QDir(m_logdata).entryList({QStringLiteral("StoreWalk*")}, QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The program as a user starts it; it closes its window at once, which waits for the walk.
    // With download, it connects to the logger of its preferences and presses Download instead,
    // and stays open.
    void start(QProcess &p, bool download = false,
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home);
        env.insert("XDG_DATA_HOME", m_home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", m_home + "/.config");
        env.insert("XDG_CACHE_HOME", m_home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", m_tmp.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert(download ? "WAYLOOM_DOWNLOAD_AFTER_START" : "WAYLOOM_QUIT_AFTER_START", "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(channels);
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

    // "rows|distinct seconds|first second|last second", as sqlite3 reads the table.
    std::string span() const
    {
        return sqlite(QStringLiteral("SELECT count(*), count(DISTINCT UTCTotalSeconds), CAST(min(UTCTotalSeconds) AS "
                                     "INTEGER), CAST(max(UTCTotalSeconds) AS INTEGER) FROM GPSLocations"))
            .toStdString();
    }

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

namespace {

// Point i of a trip that logs one point a second from firstUnix on, every fourth one half a
// second after the one before it, in its second.
LogEncoder::Point tripPoint(qint64 firstUnix, int i)
{
    LogEncoder::Point p;
    p.utc = firstUnix + i - i / 4;
    p.millisecond = i > 0 && i % 4 == 0 ? 500 : 0;
    p.valid = 2;
    p.latitude = 48.1 + i * 1e-5;
    p.longitude = 11.5 + i * 1e-5;
    p.height = 500;
    return p;
}

} // namespace

// The program killed (SIGKILL) the moment a fresh download's file is there, and at a few moments
// of its decoding after that: the next start stores one row for every distinct second of it,
// as the sqlite3 tool counts them, and leaves none of the walk's files behind.
TEST_F(StoreCrash, AFreshDownloadKilledRightAfterItsSaveOrWhileDecodedIsStoredAtTheNextStart)
{
    const qint64 first = QDateTime::currentSecsSinceEpoch() - 10 * 86400;
    constexpr int kPoints = 12000;
    LogEncoder::Image image(LogEncoder::Layout::Normal, DownloadFile::kFormat);
    std::set<qint64> seconds;
    for (int i = 0; i < kPoints; ++i) {
        image.addPoint(tripPoint(first, i));
        seconds.insert(tripPoint(first, i).utc);
    }
    ASSERT_GE(image.sectorCount(), 4);
    const std::string expected = QStringLiteral("%1|%1|%2|%3")
                                     .arg(seconds.size())
                                     .arg(*seconds.begin() + Date::kUnixEpoch)
                                     .arg(*seconds.rbegin() + Date::kUnixEpoch)
                                     .toStdString();

    for (const int afterMs : {0, 30, 120, 400}) {
        SCOPED_TRACE(testing::Message() << "killed " << afterMs << " ms after the save");
        newHome(QStringLiteral("home%1").arg(afterMs));
        FakeLogger logger;
        logger.setMemory(image.bytes());
        FakeLogger::Knobs knobs;
        knobs.holux = true; // answers the query other loggers leave to a wait of ten seconds
        logger.setKnobs(knobs);
        ASSERT_TRUE(logger.start()) << logger.errorString().toStdString();
        writePrefs(QStringLiteral("<key>PortName</key><string>%1</string>\n").arg(logger.portPath()));

        QProcess p;
        start(p, true);
        const QString saved = m_logdata + "/LogData.hex";
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(saved) && p.state() == QProcess::Running && waited.elapsed() < 300000)
            QThread::usleep(100);
        if (afterMs > 0)
            QThread::msleep(afterMs);
        const bool running = p.state() == QProcess::Running;
        if (running)
            ::kill(pid_t(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_TRUE(running) << "the program ended before the kill";
        ASSERT_TRUE(QFileInfo::exists(saved)) << "no download was saved";
        std::printf("killed %d ms after the save: %lld rows, walk files %s\n", afterMs, static_cast<long long>(rows()),
                    qPrintable(walkFiles().join(u' ')));

        QProcess next;
        start(next, false, QProcess::SeparateChannels);
        ASSERT_TRUE(next.waitForFinished(600000));
        const QString err = QString::fromLocal8Bit(next.readAllStandardError());
        EXPECT_EQ(next.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(next.exitCode(), 0) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("not stored"))) << err.toStdString();
        EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        EXPECT_EQ(span(), expected);
        EXPECT_EQ(walkFiles().join(u' ').toStdString(), "") << "no copy left";
    }
}

// Kept copies damaged on the disk before the next start: the one with a character changed is
// stored whole and then goes; the zero-filled one stays, and each start says so, in a message
// and in the debug log, with its name.
TEST_F(StoreCrash, ADamagedCopyIsStoredAndOneThatGivesNoPointIsKeptAndTold)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 first = now - 20 * 86400;
    // Two downloads whose walks a kill cut short before their first point.
    ASSERT_TRUE(DownloadFile::write(m_logdata, first, 3000));
    const WalkSource a = WalkSource::ofFile(m_logdata, QStringLiteral("LogData.hex"), now);
    ASSERT_TRUE(DownloadFile::write(m_logdata, first + 86400, 2000));
    const WalkSource b = WalkSource::ofFile(m_logdata, QStringLiteral("LogData.hex"), now);
    {
        StoreWalk walk(m_logdata);
        walk.enqueue(nullptr, a);
        walk.enqueue(nullptr, b);
    }
    const QString copyA = m_logdata + "/" + StoreWalk::copyName(a.sha1);
    const QString copyB = m_logdata + "/" + StoreWalk::copyName(b.sha1);
    QStringList left{StoreWalk::copyName(a.sha1), StoreWalk::copyName(b.sha1), StoreWalk::recordName()};
    left.sort();
    ASSERT_EQ(walkFiles().join(u' ').toStdString(), left.join(u' ').toStdString());
    {
        // A digit of a latitude in the middle of A; B all zeros.
        LogEncoder::Point p;
        p.utc = first + 1500;
        p.valid = 2;
        p.latitude = 48.1 + 1500 * 1e-6;
        p.longitude = 11.5 + 1500 * 1e-6;
        p.height = 500;
        const QByteArray hex =
            LogEncoder::Image::record(p, DownloadFile::kFormat, LogEncoder::Layout::Normal).toHex().toUpper();
        QByteArray bytes = a.bytes;
        const qsizetype at = bytes.indexOf(hex);
        ASSERT_GT(at, 0);
        bytes[at + 12] = bytes[at + 12] == '0' ? '1' : '0';
        QFile fa(copyA), fb(copyB);
        ASSERT_TRUE(fa.open(QIODevice::WriteOnly) && fa.write(bytes) == bytes.size());
        ASSERT_TRUE(fb.open(QIODevice::WriteOnly) && fb.write(QByteArray(b.bytes.size(), '\0')) == b.bytes.size());
    }
    writePrefs(QStringLiteral("<key>Log2File</key><true/>\n"));
    const QString told = StoreWalk::copyKeptText(copyB, QStringLiteral("no point could be read from it"));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "start " << round);
        QProcess p;
        start(p, false, QProcess::SeparateChannels);
        ASSERT_TRUE(p.waitForFinished(300000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_EQ(span(), QStringLiteral("3000|3000|%1|%2")
                              .arg(first + Date::kUnixEpoch)
                              .arg(first + 2999 + Date::kUnixEpoch)
                              .toStdString());
        EXPECT_FALSE(QFile::exists(copyA));
        EXPECT_EQ(walkFiles().join(u' ').toStdString(), StoreWalk::copyName(b.sha1).toStdString());
        QFile fb(copyB);
        ASSERT_TRUE(fb.open(QIODevice::ReadOnly));
        EXPECT_EQ(fb.readAll(), QByteArray(b.bytes.size(), '\0'));
        EXPECT_EQ(err.count(told), 1) << err.toStdString();
        QFile log(m_logdata + "/mac-wayloom.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("! ") + told + QLatin1Char('\n')), round + 1);
    }
}
