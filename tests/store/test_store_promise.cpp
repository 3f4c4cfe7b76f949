// Points promised "at the next start" while another program holds the database's write lock: a
// download A is deferred, the logger is erased and fills again, a download B replaces A's file
// and is deferred too. The next start stores every second of both, whether the program quit or
// was killed (SIGKILL) right after B's deferral.
#include "core/alternatinglist.h"
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "decoder/database.h"
#include "decoder/databasestuff.h"
#include "decoder/storewalk.h"
#include "downloadfile.h"
#include "fakelogger.h"
#include "lockholder.h"
#include "logencoder.h"
#include "smalldisk.h"
#include "ui/bevelbutton.h"
#include "ui/workerthread.h"
#include "windowteardown.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <set>

namespace {

// Two trips a day apart; every fourth point falls half a second after the one before it, in its
// second, and the database keeps one row for the two.
const qint64 kTripA = Date(2014, 5, 3, 7, 0, 0).toUnix();
const qint64 kTripB = Date(2014, 5, 4, 16, 30, 0).toUnix();
constexpr int kPointsA = 803;
constexpr int kPointsB = 584;

qint64 secondOf(qint64 first, int i)
{
    return first + i - i / 4;
}

QByteArray memory(qint64 first, int count)
{
    LogEncoder::Image image(LogEncoder::Layout::Normal, DownloadFile::kFormat);
    for (int i = 0; i < count; ++i) {
        LogEncoder::Point p;
        p.utc = secondOf(first, i);
        p.millisecond = i > 0 && i % 4 == 0 ? 500 : 0;
        p.latitude = 48.1 + i * 1e-5;
        p.longitude = 11.5 + i * 1e-5;
        p.height = 500;
        image.addPoint(p);
    }
    return image.bytes();
}

// The seconds of a trip as the database counts them: seconds since 1904, one per second.
std::set<qint64> secondsOf(qint64 first, int count)
{
    std::set<qint64> seconds;
    for (int i = 0; i < count; ++i)
        seconds.insert(secondOf(first, i) + Date::kUnixEpoch);
    return seconds;
}

QString deferred(int count)
{
    return QStringLiteral("Database Error: database is locked\n%1 points were not stored. They will be stored at the "
                          "next start.")
        .arg(count);
}

QString sqlite(const QString &db, const QString &query)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, query});
    if (!p.waitForFinished(60000))
        return QStringLiteral("<sqlite3 did not finish>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Every row's second, in order, as the sqlite3 tool reads the file.
std::vector<qint64> storedSeconds(const QString &db)
{
    std::vector<qint64> out;
    const QString text = sqlite(db, QStringLiteral("SELECT CAST(UTCTotalSeconds AS INTEGER) FROM GPSLocations ORDER BY 1"));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        out.push_back(line.toLongLong());
    return out;
}

std::vector<qint64> expectedSeconds()
{
    std::set<qint64> all = secondsOf(kTripA, kPointsA);
    const std::set<qint64> b = secondsOf(kTripB, kPointsB);
    all.insert(b.begin(), b.end());
    return {all.begin(), all.end()};
}

class StorePromise : public ::testing::Test
{
protected:
    void TearDown() override
    {
        closeWindowAndDatabase(window);
        fake.stop();
        Database::setBusyTimeout(5000);
    }

    // The window over the LogData folder, with the fake logger on its port.
    void open(const QString &folder)
    {
        MainModule::LogdataDir = folder;
        auto prefs = std::make_unique<Prefs>();
        prefs->BaudrateIndex = 14;
        prefs->MemSize = 16;
        MainModule::Preferences = std::move(prefs);
        MainModule::MemoryTotal = 2 * 1048576;
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &) { reports << text; });
        DataBaseStuff::setErrorReporter([this](const QString &text) { reports << text; });
        Database::setBusyTimeout(50);
        ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
        ASSERT_TRUE(fake.start()) << qPrintable(fake.errorString());
        MainModule::Preferences->PortName = fake.portPath();
        start();
    }

    // A start of the program: the window opens, and with it the walk of what was left.
    void start()
    {
        window = std::make_unique<MainWindow>();
        window->setExtraPortNames({fake.portPath()});
        window->runOpenEvents();
    }

    void waitForTheWalk()
    {
        QElapsedTimer guard;
        guard.start();
        while ((window->DatabaseThread->IsRunning() || window->storeWalkBusy()) && guard.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        ASSERT_FALSE(window->DatabaseThread->IsRunning());
        QCoreApplication::processEvents();
    }

    // The logger holds memory; the user presses Download and the walk it starts ends.
    void pressDownload(const QByteArray &image)
    {
        // In use up to the last record, as a logger counts it; the erased rest of the sector reads FF.
        qsizetype used = image.size();
        while (used > 0 && image.at(used - 1) == char(0xFF))
            --used;
        fake.setMemory(image, int(used));
        window->LoggingButton1_Action(6);
        waitForTheWalk();
        // The whole of the new memory, not a piece of the old one continued.
        QFile file(QDir(MainModule::LogdataDir).filePath(QStringLiteral("LogData.hex")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(image.left(4096).toHex().toUpper()));
    }

    // A deferred, the logger erased and filled by another trip, B deferred: each told with the
    // points promised so far.
    void deferTwoDownloads()
    {
        window->commandWaitMs = 1000; // the Holux query goes unanswered
        QTest::mouseClick(window->ConnectButton, Qt::LeftButton);
        ASSERT_TRUE(window->Serial1->isOpen());
        const int a = int(secondsOf(kTripA, kPointsA).size());
        const int b = int(secondsOf(kTripB, kPointsB).size());
        pressDownload(memory(kTripA, kPointsA));
        EXPECT_EQ(reports, QStringList{deferred(a)});
        pressDownload(memory(kTripB, kPointsB));
        EXPECT_EQ(reports, (QStringList{deferred(a), deferred(a + b)}));
        EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations")), "0");
    }

    QString dbPath() const { return QDir(MainModule::LogdataDir).filePath(QStringLiteral("Mac Wayloom.db")); }

    // What the walk keeps in the folder beside the download.
    static QStringList walkFiles(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral("StoreWalk*")}, QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir data;
    FakeLogger fake;
    std::unique_ptr<MainWindow> window;
    QStringList reports;
};

} // namespace

TEST_F(StorePromise, BothDeferredDownloadsAreStoredAtTheNextStart)
{
    open(data.path());
    LockHolder other;
    ASSERT_TRUE(other.take(dbPath())) << other.error().toStdString();
    deferTwoDownloads();
    EXPECT_EQ(walkFiles(data.path()).size(), 3u) << "the record and a copy of each download";
    other.release();

    // The next start.
    window.reset();
    DataBaseStuff::CloseDataBase();
    reports.clear();
    Database::setBusyTimeout(5000);
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    start();
    waitForTheWalk();
    EXPECT_EQ(storedSeconds(dbPath()), expectedSeconds());
    EXPECT_EQ(sqlite(dbPath(), QStringLiteral("SELECT count(*) FROM GPSLocations WHERE milisecond <> 0")), "0")
        << "of every second its first point";
    EXPECT_EQ(walkFiles(data.path()), QStringList());
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

// The child of the next test: the window's code in a process of its own, which that test kills.
TEST_F(StorePromise, DISABLED_ChildDefersTwoDownloadsAndWaitsToBeKilled)
{
    const QString folder = qEnvironmentVariable("WAYLOOM_PROMISE_LOGDATA");
    if (folder.isEmpty())
        GTEST_SKIP() << "started by the test that kills it";
    open(folder);
    deferTwoDownloads();
    std::printf("%s\n", HasFailure() ? "failed" : "deferred");
    std::fflush(stdout);
    QThread::sleep(300);
}

TEST_F(StorePromise, BothAreStoredAfterTheProgramIsKilledRightAfterTheSecondDeferral)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString share = home + QStringLiteral("/.local/share");
    const QString folder = share + QStringLiteral("/Mac Wayloom/LogData");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString db = QDir(folder).filePath(QStringLiteral("Mac Wayloom.db"));
    // The database as the program makes it, held by another program throughout.
    MainModule::LogdataDir = folder;
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    DataBaseStuff::CloseDataBase();
    MainModule::LogdataDir.clear();
    LockHolder other;
    ASSERT_TRUE(other.take(db)) << other.error().toStdString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLOOM_PROMISE_LOGDATA"), folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StorePromise.DISABLED_ChildDefersTwoDownloadsAndWaitsToBeKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("deferred\n") && !out.contains("failed\n") && child.state() == QProcess::Running
           && waited.elapsed() < 240000) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    const bool ready = out.contains("deferred\n");
    if (child.state() == QProcess::Running) {
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(30000));
    }
    out += child.readAllStandardOutput();
    ASSERT_TRUE(ready) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(walkFiles(folder).size(), 3u) << "the record and a copy of each download";
    other.release();

    // The next start: the program itself, which quits once its window is up and waits for the walk.
    const DiskFiles::ProgramRun run = DiskFiles::runQuittingAfterStart(home, share, home + QStringLiteral("/.config"),
                                                                       300000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("not stored"))) << run.err.toStdString();
    EXPECT_EQ(sqlite(db, QStringLiteral("PRAGMA integrity_check")), "ok");
    EXPECT_EQ(storedSeconds(db), expectedSeconds());
    EXPECT_EQ(walkFiles(folder), QStringList());
}
