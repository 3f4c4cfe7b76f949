// Starts the real program in throw-away homes and looks at the folders it leaves.
#include "fakelogger.h"
#include "logencoder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(WAYLOOM_BINARY_DIR "/bin/mac-wayloom");

struct Outcome
{
    int exitCode = -1;
    bool finished = false;
    QString err;
};

// Everything below root, as relative paths, folders marked with a trailing "/".
QStringList tree(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << QDir(root).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
    }
    out.sort();
    return out;
}

// A folder tree the program and, when the test runs as root, the unprivileged user can use.
void openUp(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
}

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kProgram));
        openUp(m_tmp.path());
        home = m_tmp.path() + "/home";
        ASSERT_TRUE(QDir().mkpath(home));
        openUp(home);
        data = home + "/.local/share";
        config = home + "/.config";
    }

    // Puts the program into folder (a hard link where possible, else a copy).
    QString placeProgram(const QString &folder)
    {
        EXPECT_TRUE(QDir().mkpath(folder));
        openUp(folder);
        const QString target = folder + "/mac-wayloom";
        if (::link(QFile::encodeName(kProgram).constData(), QFile::encodeName(target).constData()) != 0) {
            EXPECT_TRUE(QFile::copy(kProgram, target));
        }
        return target;
    }

    QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", m_tmp.path() + "/run");
        QDir().mkpath(m_tmp.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // asOther: run as an unprivileged user when we are root, so permissions bind.
    Outcome start(const QString &program, bool asOther = false, int timeoutMs = 120000)
    {
        QProcessEnvironment env = environment();
        env.insert("WAYLOOM_QUIT_AFTER_START", "1");
        QProcess p;
        p.setProcessEnvironment(env);
        if (asOther && ::geteuid() == 0) {
            QFile::setPermissions(m_tmp.path() + "/run", QFileDevice::Permissions(0x7700));
            ::chown(QFile::encodeName(m_tmp.path() + "/run").constData(), 65534, 65534);
            p.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        } else {
            p.start(program, QStringList());
        }
        Outcome r;
        r.finished = p.waitForFinished(timeoutMs);
        if (!r.finished)
            p.kill();
        r.exitCode = p.exitCode();
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    QTemporaryDir m_tmp;
    QString home, data, config;
};

// plistlib's reading of a property-list file, as JSON; empty when it cannot read it.
QJsonObject plistlibRead(const QString &path)
{
    QProcess python;
    python.start("python3", {"-c",
                             "import json, plistlib, sys\n"
                             "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))",
                             path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

const QStringList kLogData = {"LogData/", "LogData/CSV/", "LogData/GPX/", "LogData/Google Earth/", "LogData/Google Maps/"};

QStringList folders(const QStringList &entries)
{
    QStringList out;
    for (const QString &e : entries)
        if (e.endsWith(u'/'))
            out << e;
    return out;
}

} // namespace

TEST_F(Startup, FirstStartMakesTheDataFoldersAndTheSecondNothing)
{
    const Outcome first = start(kProgram);
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString app = data + "/Mac Wayloom";
    EXPECT_EQ(folders(tree(app)), kLogData);
    EXPECT_TRUE(QFileInfo(config).isDir());

    const QStringList before = folders(tree(home));
    const Outcome second = start(kProgram);
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(folders(tree(home)), before);
}

TEST_F(Startup, ADeletedExportFolderComesBack)
{
    ASSERT_EQ(start(kProgram).exitCode, 0);
    const QString logdata = data + "/Mac Wayloom/LogData";
    QFile keep(logdata + "/CSV/2010-12-07 202946.csv");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("Latitude\n");
    keep.close();
    ASSERT_TRUE(QDir(logdata + "/GPX").removeRecursively());

    ASSERT_EQ(start(kProgram).exitCode, 0);
    EXPECT_TRUE(QFileInfo(logdata + "/GPX").isDir());
    QFile again(logdata + "/CSV/2010-12-07 202946.csv");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("Latitude\n"));
}

TEST_F(Startup, PortableFolderKeepsLogDataBesideTheProgram)
{
    const QString folder = m_tmp.path() + "/Wayloom Portable";
    const Outcome r = start(placeProgram(folder));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected = kLogData;
    expected << "mac-wayloom";
    QStringList got;
    for (const QString &e : tree(folder))
        if (e.endsWith(u'/') || e == "mac-wayloom")
            got << e;
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(QFileInfo::exists(data + "/Mac Wayloom"));
}

TEST_F(Startup, CheckoutNamedAfterTheProgramIsNotPortable)
{
    // A checkout "mac-wayloom" builds into build/bin: the folder that holds the program is "bin".
    const QString bin = m_tmp.path() + "/mac-wayloom/build/bin";
    const Outcome r = start(placeProgram(bin));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(bin + "/LogData"));
    EXPECT_TRUE(QFileInfo(data + "/Mac Wayloom/LogData/GPX").isDir());
}

TEST_F(Startup, ReadOnlyPortableFolderIsRefused)
{
    const QString folder = m_tmp.path() + "/wayloom";
    const QString program = placeProgram(folder);
    QFile::setPermissions(folder, QFileDevice::Permissions(0x5555));
    const Outcome r = start(program, true);
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Mac Wayloom doesn't work from\na 'Read-only' medium.")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Please copy the programm to your hard disk first.")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/LogData"));
}

TEST_F(Startup, ReadOnlyDataFolderIsRefused)
{
    // Per-user layout: the user's data folder exists but cannot be written.
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(config));
    openUp(home + "/.local");
    openUp(config);
    QFile::setPermissions(data, QFileDevice::Permissions(0x5555));
    const Outcome r = start(placeProgram(m_tmp.path() + "/bin"), true);
    QFile::setPermissions(data, QFileDevice::Permissions(0x7777));
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("a 'Read-only' medium.")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + "/Mac Wayloom"));
}

namespace {

QString readProcStatus(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Whether the hexadecimal signal mask on the line "field:" of /proc/<pid>/status holds number.
bool maskHas(const QString &status, const char *field, int number)
{
    for (const QString &line : status.split('\n')) {
        if (line.startsWith(QLatin1String(field) + ':'))
            return (line.section(':', 1).trimmed().toULongLong(nullptr, 16) >> (number - 1)) & 1;
    }
    return false;
}

} // namespace

// A desktop without a session manager ends its programs with SIGTERM at logout, a closed terminal
// with SIGHUP, Ctrl+C in the terminal with SIGINT: each one runs the orderly quit, so the
// preferences file is written with the values of the run, the column widths the window's close
// puts in among them. A SIGINT ignored when the program started (a shell's background job) stays
// ignored: the SIGTERM after it quits the program, which the SIGINT had not ended.
TEST_F(Startup, TermHangupAndInterruptQuitInOrder)
{
    struct Case
    {
        std::vector<int> sequence; // sent in this order
        void (*interrupt)(int); // SIGINT's action as the program starts
    };
    const Case cases[] = {
        {{SIGTERM}, SIG_DFL},
        {{SIGHUP}, SIG_DFL},
        {{SIGINT}, SIG_DFL},
        {{SIGINT, SIGTERM}, SIG_IGN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sequence.front() << (c.interrupt == SIG_IGN ? " with SIGINT ignored" : ""));
        ASSERT_TRUE(QDir(home).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(config));
        const QString prefs = config + "/mac-wayloom.plist";
        // The run starts from a file that plistlib wrote, with one value away from its default.
        QProcess seed;
        seed.start("python3", {"-c", "import plistlib, sys\nplistlib.dump({'TimeGap': 7}, open(sys.argv[1], 'wb'))", prefs});
        ASSERT_TRUE(seed.waitForFinished(60000));
        ASSERT_EQ(plistlibRead(prefs).keys(), QStringList{"TimeGap"});

        QProcess p;
        p.setProcessEnvironment(environment());
        void (*const interrupt)(int) = c.interrupt;
        p.setChildProcessModifier([interrupt] { std::signal(SIGINT, interrupt); });
        p.start(kProgram, QStringList());
        ASSERT_TRUE(p.waitForStarted(60000));
        // The database is opened after the handlers are in place, so once it exists a signal
        // no longer finds the default action.
        const QString database = data + "/Mac Wayloom/LogData/Mac Wayloom.db";
        for (int i = 0; i < 12000 && !QFileInfo::exists(database) && p.state() == QProcess::Running; ++i)
            QThread::msleep(10);
        ASSERT_TRUE(QFileInfo::exists(database));
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        // SIGINT (2) is bit 1 of the kernel's masks of ignored and caught signals.
        const QString status = readProcStatus(p.processId());
        EXPECT_EQ(maskHas(status, "SigIgn", SIGINT), c.interrupt == SIG_IGN) << status.toStdString();
        EXPECT_EQ(maskHas(status, "SigCgt", SIGINT), c.interrupt != SIG_IGN) << status.toStdString();
        // In order: a SIGINT not ignored would end the program before the SIGTERM arrives.
        for (const int sent : c.sequence)
            ASSERT_EQ(::kill(pid_t(p.processId()), sent), 0);
        const bool finished = p.waitForFinished(120000);
        if (!finished)
            p.kill();
        ASSERT_TRUE(finished);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        const QJsonObject written = plistlibRead(prefs);
        EXPECT_EQ(written.size(), 28);
        EXPECT_EQ(written.value("TimeGap").toInt(), 7);
        EXPECT_EQ(written.value("ColWidths3").toString(), "90,90,90,90,90,90,90,90,90,90,90,90,90,90");
    }
}

namespace {

// Runs a short Python program with these arguments (the preferences path first).
bool python(const QString &code, const QStringList &arguments)
{
    QProcess p;
    p.start("python3", QStringList{"-c", "import plistlib, sys\n" + code} + arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool python(const QString &code, const QString &path)
{
    return python(code, QStringList{path});
}

} // namespace

// Preferences files that other programs (or hands, or accidents) left: the program starts and
// quits on each in good time, and the settings that can be read survive the quit's save.
TEST_F(Startup, HostilePreferencesFilesKeepTheirReadableSettings)
{
    // plistlib's file for {"TimeGap": 7, ...}, then laid out anew by a Python expression on its text t.
    auto laidOut = [](const char *extra, const char *layout) {
        return QString("t = plistlib.dumps({'TimeGap': 7%1}).decode()\nt = %2\nopen(sys.argv[1], 'w', newline='').write(t)")
            .arg(QString::fromLatin1(extra), QString::fromLatin1(layout));
    };
    struct Case
    {
        const char *name;
        std::function<bool(const QString &)> make;
        std::function<void(const QJsonObject &)> check;   // on plistlib's reading after the run
    };
    auto timeGapKept = [](const QJsonObject &seen) { EXPECT_EQ(seen.value("TimeGap").toInt(), 7); };
    const Case cases[] = {
        {"line breaks in strings and keys",
         [&](const QString &p) { return python(laidOut(", 'multi': 'line1\\nline2', 'a': 'first', 'a\\nb': 'second'", "t"), p); },
         [&](const QJsonObject &seen) {
             timeGapKept(seen);
             EXPECT_EQ(seen.value("multi").toString(), "line1\nline2");
             EXPECT_EQ(seen.value("a").toString(), "first");
             EXPECT_EQ(seen.value("a\nb").toString(), "second");
             EXPECT_EQ(seen.size(), 31);
         }},
        {"plist and dict on one line",
         [&](const QString &p) { return python(laidOut("", "t.replace('<plist version=\"1.0\">\\n<dict>', '<plist version=\"1.0\"><dict>')"), p); },
         timeGapKept},
        {"indented root",
         [&](const QString &p) { return python(laidOut("", "t.replace('\\n<dict>', '\\n  <dict>').replace('\\t', '    ')"), p); },
         timeGapKept},
        {"single line", [&](const QString &p) { return python(laidOut("", "t.replace('\\n', '').replace('\\t', '')"), p); },
         timeGapKept},
        {"control characters",
         [&](const QString &p) {
             return python(laidOut(", 'LastGPXPath': '/media/cardXY'",
                                   "t.replace('cardX', 'card&#1;').replace('Y<', '\\x1f<')"), p);
         },
         [&](const QJsonObject &seen) {
             timeGapKept(seen);
             EXPECT_EQ(seen.value("LastGPXPath").toString(), QString::fromUtf8("/media/card\uFFFD\uFFFD"));
         }},
        {"nested too deeply",
         [&](const QString &p) {
             return python(laidOut(", 'MemSize': 32", "t.replace('<key>MemSize', '<key>deep</key>' + '<array>' * 300 + "
                                                      "'</array>' * 300 + '<key>MemSize')"), p);
         },
         [&](const QJsonObject &seen) {
             timeGapKept(seen);
             EXPECT_EQ(seen.value("MemSize").toInt(), 32);
         }},
        {"wrong types",
         [&](const QString &p) { return python(laidOut(", 'FullDebug': 'true', 'MemSize': {'x': 1}", "t"), p); },
         [&](const QJsonObject &seen) {
             timeGapKept(seen);
             EXPECT_EQ(seen.value("FullDebug"), QJsonValue("true"));
             EXPECT_EQ(seen.value("MemSize"), QJsonValue(QJsonObject{{"x", 1}}));
         }},
        {"duplicate keys",
         [&](const QString &p) {
             return python(laidOut("", "t.replace('<dict>', '<dict>' + ''.join('<key>c%d</key><dict/>' % i for i in range(100000))"
                                       " + ''.join('<key>c%d</key><string>s</string>' % i for i in range(100000)), 1)"), p);
         },
         [&](const QJsonObject &seen) {
             timeGapKept(seen);
             EXPECT_EQ(seen.value("c0").toString(), "s");
             EXPECT_EQ(seen.value("c99999").toString(), "s");
         }},
        {"fifo", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, nullptr},
        {"link to a device", [](const QString &p) { return QFile::link("/dev/zero", p); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(home).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(config));
        const QString prefs = config + "/mac-wayloom.plist";
        ASSERT_TRUE(c.make(prefs));
        const Outcome r = start(kProgram, false, 30000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(prefs).isFile());
        const QJsonObject seen = plistlibRead(prefs);
        EXPECT_GE(seen.size(), 28);
        if (c.check)
            c.check(seen);
        else
            EXPECT_TRUE(QFileInfo(prefs + ".damaged").exists() || QFileInfo(prefs + ".damaged").isSymLink());
    }
}

namespace {
// A logger memory of count points, one a second.
QByteArray trackMemory(int count)
{
    LogEncoder::Image image(LogEncoder::Layout::Normal, 0x3F);
    for (int i = 0; i < count; ++i) {
        LogEncoder::Point p;
        p.utc = 1291753786 + i;
        p.latitude = 48.1 + i * 1e-5;
        p.longitude = 11.5 + i * 1e-5;
        p.height = 500;
        p.speed = 20;
        image.addPoint(p);
    }
    return image.bytes();
}

// Files a quit must leave as they were (an earlier download), by name in one folder.
using KeptFiles = std::vector<std::pair<QString, QByteArray>>;

void writeKept(const QString &folder, const KeptFiles &kept)
{
    for (const auto &[name, bytes] : kept) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size()) << name.toStdString();
    }
}

struct Ended
{
    bool finished = false;
    qint64 took = 0; // ms from the signal to the end
    QString err;
};

// A logout's SIGTERM, then up to limitMs for the program to end; past that it is killed, as a
// logout would.
Ended terminate(QProcess &p, int limitMs)
{
    Ended ended;
    QElapsedTimer quit;
    quit.start();
    if (::kill(pid_t(p.processId()), SIGTERM) != 0)
        return ended;
    ended.finished = p.waitForFinished(limitMs);
    ended.took = quit.elapsed();
    if (!ended.finished) {
        p.kill();
        p.waitForFinished(30000);
    }
    ended.err = QString::fromLocal8Bit(p.readAllStandardError());
    return ended;
}

QString sqliteSays(const QString &database, const QString &statement)
{
    QProcess tool;
    tool.start("sqlite3", {database, statement});
    tool.waitForFinished(60000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// What every quit keeps: each preference written, the seeded ones with their values, the stored
// log byte for byte and the database whole.
void expectQuitKeptEverything(const QString &prefs, const QString &port, const QString &logdata, const KeptFiles &kept)
{
    const QJsonObject written = plistlibRead(prefs);
    EXPECT_EQ(written.size(), 28);
    EXPECT_EQ(written.value("TimeGap").toInt(), 7);
    EXPECT_EQ(written.value("PortName").toString(), port);
    for (const auto &[name, bytes] : kept) {
        QFile f(logdata + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(f.readAll() == bytes) << name.toStdString();
    }
    EXPECT_EQ(sqliteSays(logdata + "/Mac Wayloom.db", "PRAGMA integrity_check"), "ok");
}

} // namespace

// A logout in the middle of a download: the program ends as a normal quit does, within a few
// seconds. The read is dropped as an abort (the stored log stays as it was), no message waits for
// a click, the preferences are written and the database is closed whole.
TEST_F(Startup, TermDuringADownloadEndsItAsAnAbortAndQuits)
{
    const QByteArray memory = trackMemory(20000);
    const int blocks = int((memory.size() + 2047) / 2048);
    FakeLogger logger;
    logger.setMemory(memory);
    FakeLogger::Knobs knobs;
    knobs.bytesPerSecond = 40000; // some ten blocks a second: the read lasts well beyond the signal
    logger.setKnobs(knobs);
    ASSERT_TRUE(logger.start()) << logger.errorString().toStdString();

    const QString logdata = data + "/Mac Wayloom/LogData";
    ASSERT_TRUE(QDir().mkpath(logdata));
    ASSERT_TRUE(QDir().mkpath(config));
    const QString prefs = config + "/mac-wayloom.plist";
    ASSERT_TRUE(python("plistlib.dump({'PortName': sys.argv[2], 'TimeGap': 7}, open(sys.argv[1], 'wb'))",
                       {prefs, logger.portPath()}));
    // An earlier download, which the cut-short one must leave as it was.
    const KeptFiles kept = {{"LogData.hex", "AABBCCDD"}, {"LogData.bin", "\xAA\xBB\xCC\xDD"}};
    writeKept(logdata, kept);

    QProcess p;
    QProcessEnvironment env = environment();
    env.insert("WAYLOOM_DOWNLOAD_AFTER_START", "1");
    p.setProcessEnvironment(env);
    p.start(kProgram, QStringList());
    ASSERT_TRUE(p.waitForStarted(60000));
    const auto reads = [&logger] { return int(logger.receivedBodies().filter(QStringLiteral("PMTK182,7,")).size()); };
    QElapsedTimer waited;
    waited.start();
    while (reads() < 3 && p.state() == QProcess::Running && waited.elapsed() < 120000)
        QThread::msleep(10);
    ASSERT_GE(reads(), 3) << p.readAllStandardError().toStdString();
    ASSERT_EQ(p.state(), QProcess::Running);

    const Ended ended = terminate(p, 5000);
    ASSERT_TRUE(ended.finished) << "still running 5 s after the signal\n" << ended.err.toStdString();
    std::printf("ended %lld ms after the signal, %d of %d blocks read\n", static_cast<long long>(ended.took), reads(), blocks);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << ended.err.toStdString();
    EXPECT_LT(reads(), blocks) << "the download was over before the signal";
    EXPECT_FALSE(ended.err.contains("memory block")) << ended.err.toStdString();
    expectQuitKeptEverything(prefs, logger.portPath(), logdata, kept);
}

namespace {


// Where a logout's signal lands in a download from a slow logger, or in what follows it.
enum class Moment {
    Connecting,    // the connect's queries, before the progress sheet shows
    SheetShowing,  // the sheet is up, the used memory asked for, no block yet
    BetweenBlocks, // a block's reply has just gone out whole, the next one is to be asked for
    InsideAReply,  // half of a block's reply is on its way
    Decoding,      // the download is kept and being decoded; its storing walk is still to come
    StoringWalk,   // the download is kept and its points are being stored
};

struct TermCase
{
    const char *name;
    Moment moment;
    // A Holux logger answers the Holux query that other loggers leave to the command's wait of
    // ten seconds, and is waited for between commands.
    bool holux;
};

void PrintTo(const TermCase &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace

class TermDuringADownload : public Startup, public ::testing::WithParamInterface<TermCase>
{
};

// A logout at any moment of a download from a logger that sends some 4,000 bytes a second (a
// block's reply takes about a second): the program ends as a normal quit does, the preferences
// written, the stored log as it was and the database whole.
TEST_P(TermDuringADownload, EndsAsAQuitWithEverythingKept)
{
    const Moment moment = GetParam().moment;
    // These download to the end: they resume from a stored log that holds the whole memory
    // already, so only its last blocks come over the slow line, the log stays as it was, and
    // many points are then stored.
    const bool walk = moment == Moment::Decoding || moment == Moment::StoringWalk;
    const int points = walk ? 30000 : 2000;
    const QByteArray memory = trackMemory(points);
    FakeLogger logger;
    logger.setMemory(memory);
    FakeLogger::Knobs knobs;
    knobs.bytesPerSecond = 4000;
    knobs.holux = GetParam().holux;
    logger.setKnobs(knobs);
    ASSERT_TRUE(logger.start()) << logger.errorString().toStdString();

    const QString logdata = data + "/Mac Wayloom/LogData";
    ASSERT_TRUE(QDir().mkpath(logdata));
    ASSERT_TRUE(QDir().mkpath(config));
    const QString prefs = config + "/mac-wayloom.plist";
    ASSERT_TRUE(python("plistlib.dump({'PortName': sys.argv[2], 'TimeGap': 7}, open(sys.argv[1], 'wb'))",
                       {prefs, logger.portPath()}));
    // What a download of the whole memory keeps: whole blocks, up to the one that holds the end.
    QByteArray blocks = memory;
    blocks.append(QByteArray((memory.size() / 2048 + 1) * 2048 - memory.size(), '\xFF'));
    const QByteArray hex = walk ? blocks.toHex().toUpper() : QByteArray("AABBCCDD");
    const QByteArray bin = "\xAA\xBB\xCC\xDD";
    const KeptFiles kept = {{"LogData.hex", hex}, {"LogData.bin", bin}};
    writeKept(logdata, kept);

    QProcess p;
    QProcessEnvironment env = environment();
    env.insert("WAYLOOM_DOWNLOAD_AFTER_START", "1");
    p.setProcessEnvironment(env);
    p.start(kProgram, QStringList());
    ASSERT_TRUE(p.waitForStarted(60000));
    const auto bodies = [&logger](const char *start) { return int(logger.receivedBodies().filter(QLatin1String(start)).size()); };
    const QString record = logdata + "/StoreWalk.txt";
    // The download keeps its log by putting a new file in its place.
    const auto inode = [&logdata] {
        struct stat st = {};
        return ::stat(QFile::encodeName(logdata + "/LogData.hex").constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t storedLog = inode();
    const auto arrived = [&]() -> bool {
        switch (moment) {
        case Moment::Connecting:
            return !logger.receivedBodies().isEmpty();
        case Moment::SheetShowing:
            return bodies("PMTK182,2,8") > 0;
        case Moment::BetweenBlocks:
            return logger.readsAnswered() >= 2;
        case Moment::InsideAReply:
            return bodies("PMTK182,7,") >= 2;
        case Moment::Decoding:
            return inode() != storedLog;
        case Moment::StoringWalk:
            // The record is there from the download's save on; the walk has begun once a point is in.
            return QFileInfo::exists(record)
                && !sqliteSays(logdata + "/Mac Wayloom.db", "SELECT 1 FROM GPSLocations LIMIT 1").isEmpty();
        }
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!arrived() && p.state() == QProcess::Running && waited.elapsed() < 120000)
        QThread::usleep(200);
    ASSERT_TRUE(arrived()) << p.readAllStandardError().toStdString();
    if (moment == Moment::InsideAReply)
        QThread::msleep(500);
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();

    // Hang detection: a logout waits a few seconds before it kills.
    const Ended ended = terminate(p, 10000);
    ASSERT_TRUE(ended.finished) << "still running 10 s after the signal\n" << ended.err.toStdString();
    std::printf("ended %lld ms after the signal, %d blocks asked for\n", static_cast<long long>(ended.took),
                bodies("PMTK182,7,"));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << ended.err.toStdString();
    expectQuitKeptEverything(prefs, logger.portPath(), logdata, kept);
    const auto sqlite = [&logdata](const QString &statement) { return sqliteSays(logdata + "/Mac Wayloom.db", statement); };
    if (walk) {
        // The walk did not hold the quit up, nor outlive it: what it left is stored at the next start.
        EXPECT_TRUE(QFileInfo::exists(record));
        EXPECT_LT(sqlite("SELECT COUNT(*) FROM GPSLocations").toInt(), points);
        const Outcome again = start(kProgram, false, 120000);
        ASSERT_TRUE(again.finished);
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        EXPECT_EQ(sqlite("SELECT COUNT(*) FROM GPSLocations").toInt(), points);
        EXPECT_EQ(sqlite("PRAGMA integrity_check"), "ok");
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, TermDuringADownload,
                         ::testing::Values(TermCase{"Connecting", Moment::Connecting, false},
                                           TermCase{"ConnectingToAHolux", Moment::Connecting, true},
                                           TermCase{"SheetShowing", Moment::SheetShowing, true},
                                           TermCase{"BetweenBlocks", Moment::BetweenBlocks, false},
                                           TermCase{"InsideAReply", Moment::InsideAReply, true},
                                           TermCase{"Decoding", Moment::Decoding, true},
                                           TermCase{"StoringWalk", Moment::StoringWalk, true}),
                         [](const ::testing::TestParamInfo<TermCase> &info) { return std::string(info.param.name); });
