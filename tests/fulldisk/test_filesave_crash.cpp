// A save cut short leaves the user's folder as it was: kill -9 in the middle of a large save, a
// start afterwards, a pair of files whose second move fails, an append that fails beside another
// writer. On a real file system (a tmpfs where a full disk is needed).
#include "forkedchild.h"
#include "smalldisk.h"
#include "toolrun.h"

#include "core/filesave.h"
#include "export/kmzpacker.h"
#include "logger/logdownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <map>
#include <vector>

using namespace DiskFiles;

// Readable failures for Qt texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << l.join(QStringLiteral(" | ")).toStdString(); }

namespace {

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList leftoversIn(const QString &folder)
{
    QStringList found;
    for (const QString &name : entriesOf(folder)) {
        if (FileSave::isLeftoverName(QFile::encodeName(name)))
            found << name;
    }
    return found;
}

// Where the child stops for its kill: two moments the test reaches itself, two inside the writer.
enum class Stop { Opened, HalfWritten, Finished, Named };

struct StopCase
{
    const char *name;
    Stop stop;
};

const StopCase kStops[] = {
    {"just opened", Stop::Opened},
    {"half written", Stop::HalfWritten},
    {"whole and synced", Stop::Finished},
    {"named, not yet moved", Stop::Named},
};

int g_toParent = -1;
FileSave::Moment g_stopAt = FileSave::Moment::Finished;

void stopForTheKill(FileSave::Moment moment, const QString &)
{
    if (moment == g_stopAt) {
        ForkedChild::send(g_toParent, '!');
        ForkedChild::stay();
    }
}

constexpr qsizetype kLargeSave = 24 * 1024 * 1024;

// A child that saves size bytes to path and waits for its kill at stop.
int saveUntil(int toParent, const QString &path, Stop stop, bool unnamed)
{
    FileSave::setUnnamedForTests(unnamed);
    g_toParent = toParent;
    g_stopAt = stop == Stop::Finished ? FileSave::Moment::Finished : FileSave::Moment::Named;
    FileSave::setMomentHookForTests(&stopForTheKill);
    FileSave::Beside file(path);
    if (!file.open())
        return 3;
    if (stop == Stop::Opened) {
        ForkedChild::send(toParent, '!');
        ForkedChild::stay();
    }
    const QByteArray half(kLargeSave / 2, 'n');
    if (!file.write(half))
        return 4;
    if (stop == Stop::HalfWritten) {
        ForkedChild::send(toParent, '!');
        ForkedChild::stay();
    }
    if (!file.write(half) || !file.commit())
        return 5;
    return 6; // never reached its stop
}

} // namespace

TEST(FileSaveCrash, AKilledSaveLeavesNothingButTheOldFileUntilTheNextStartClearsIt)
{
    for (const bool unnamed : {true, false}) {
        for (const StopCase &s : kStops) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed, " : "named, ") + s.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("2010-12-07 202946.gpx"));
            const QByteArray old(300000, 'o');
            writeAll(path, old);

            ForkedChild child([&](int toParent) { return saveUntil(toParent, path, s.stop, unnamed); });
            ASSERT_TRUE(child.started());
            ASSERT_EQ(child.next(), '!') << "exit code " << child.wait();
            child.killNow();

            EXPECT_EQ(readAll(path), old);
            // Only a file with a name can be left: the unnamed one is gone with the process.
            const bool named = !unnamed || s.stop == Stop::Named;
            const QStringList left = leftoversIn(dir.path());
            EXPECT_EQ(left.size(), named ? 1 : 0) << entriesOf(dir.path()).join(u' ').toStdString();
            for (const QString &name : left)
                EXPECT_LE(QFile::encodeName(name).size(), QFile::encodeName(QFileInfo(path).fileName()).size());

            EXPECT_EQ(FileSave::clearLeftovers({dir.path()}), named ? 1 : 0);
            EXPECT_EQ(entriesOf(dir.path()), QStringList{QFileInfo(path).fileName()});
            EXPECT_EQ(readAll(path), old);
        }
    }
}

// Another copy's start clears only what no running save holds.
TEST(FileSaveCrash, TheFileOfASaveStillRunningIsNotCleared)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mac-wayloom.plist"));
    writeAll(path, "old");
    ForkedChild child([&](int toParent) { return saveUntil(toParent, path, Stop::HalfWritten, false); });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.next(), '!') << "exit code " << child.wait();

    EXPECT_EQ(FileSave::clearLeftovers({dir.path()}), 0);
    EXPECT_EQ(leftoversIn(dir.path()).size(), 1);

    child.killNow();
    EXPECT_EQ(FileSave::clearLeftovers({dir.path()}), 1);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"mac-wayloom.plist"});
}

// The real program starts after saves were killed in the preferences folder (the preferences are a
// link into a dotfiles folder), in LogData and in an export folder: every folder is as the user
// had it, and the user's files keep their bytes.
TEST(FileSaveCrash, AStartAfterKilledSavesLeavesTheFoldersAsTheUserHadThem)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString config = home + QStringLiteral("/.config");
    const QString data = home + QStringLiteral("/.local/share");
    const QString dotfiles = home + QStringLiteral("/dotfiles");
    const QString logData = data + QStringLiteral("/Mac Wayloom/LogData");
    const QString gpx = logData + QStringLiteral("/GPX");
    QDir().mkpath(config);
    QDir().mkpath(dotfiles);
    ASSERT_EQ(::symlink("../dotfiles/mac-wayloom.plist", QFile::encodeName(config + "/mac-wayloom.plist").constData()),
              0);

    // A first start makes the folders, the database and the preferences file.
    ProgramRun run = runQuittingAfterStart(home, data, config, 120000);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString hex = logData + QStringLiteral("/LogData.hex");
    const QString track = gpx + QStringLiteral("/2010-12-07 202946.gpx");
    writeAll(hex, QByteArray(20000, 'A'));
    writeAll(track, "<gpx>old</gpx>");
    const std::map<QString, QStringList> asTheUserHadThem{
        {config, entriesOf(config)},
        {dotfiles, entriesOf(dotfiles)},
        {logData, entriesOf(logData)},
        {gpx, entriesOf(gpx)}};
    ASSERT_EQ(asTheUserHadThem.at(dotfiles), QStringList{"mac-wayloom.plist"});

    struct Kill
    {
        QString path;
        Stop stop;
        bool unnamed;
    };
    const Kill kills[] = {
        {config + QStringLiteral("/mac-wayloom.plist"), Stop::Named, true},
        {config + QStringLiteral("/mac-wayloom.plist"), Stop::HalfWritten, false},
        {hex, Stop::Named, true},
        {hex, Stop::Finished, false},
        {track, Stop::Opened, false},
    };
    for (const Kill &k : kills) {
        ForkedChild child([&](int toParent) { return saveUntil(toParent, k.path, k.stop, k.unnamed); });
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.next(), '!') << k.path.toStdString() << ": exit code " << child.wait();
        child.killNow();
    }
    EXPECT_EQ(leftoversIn(dotfiles).size(), 2) << "the saves through the link wrote beside its target";
    EXPECT_EQ(leftoversIn(logData).size(), 2);
    EXPECT_EQ(leftoversIn(gpx).size(), 1);

    run = runQuittingAfterStart(home, data, config, 120000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const auto &[folder, names] : asTheUserHadThem)
        EXPECT_EQ(entriesOf(folder), names) << folder.toStdString();
    EXPECT_EQ(readAll(hex), QByteArray(20000, 'A'));
    EXPECT_EQ(readAll(track), "<gpx>old</gpx>");
    EXPECT_TRUE(QFileInfo(config + QStringLiteral("/mac-wayloom.plist")).isSymLink());
    EXPECT_TRUE(readAll(dotfiles + QStringLiteral("/mac-wayloom.plist")).contains("<key>TimeGap</key>"));
}

namespace {

// The program's own archive, with a start of the real program in the same home once the KML is in it.
class StartDuringTheBuild : public KmzArchive
{
public:
    QString home, data, config;
    ProgramRun run;
    bool open(const QString &p) override { return m_real->open(p); }
    bool addItem(const QString &file) override
    {
        const bool ok = m_real->addItem(file);
        if (ok && file.endsWith(QStringLiteral(".kml")))
            run = runQuittingAfterStart(home, data, config, 120000);
        return ok;
    }
    bool close() override { return m_real->close(); }
    QString errorMessage() const override { return m_real->errorMessage(); }
    QString fileFailureReason() const override { return m_real->fileFailureReason(); }

private:
    std::unique_ptr<KmzArchive> m_real = Kmz::newArchive();
};

} // namespace

// A second copy of the program starts while the first packs a KMZ in the same LogData (the program
// lets several run): the archive being built is held as every save's file is, so the start passes
// over it and the export goes through.
TEST(FileSaveCrash, AStartWhileAKmzIsBuiltPassesOverIt)
{
    QTemporaryDir tmp;
    StartDuringTheBuild archive;
    archive.home = tmp.filePath(QStringLiteral("home"));
    archive.config = archive.home + QStringLiteral("/.config");
    archive.data = archive.home + QStringLiteral("/.local/share");
    const QString earth = archive.data + QStringLiteral("/Mac Wayloom/LogData/Google Earth");
    QDir().mkpath(earth);
    const QString kml = earth + QStringLiteral("/2011-03-04 100000.kml");
    writeAll(kml, "<kml>" + QByteArray(1 << 20, ' ') + "</kml>");
    const QString kmz = Kmz::kmzPathFor(kml);

    QString error;
    EXPECT_TRUE(Kmz::pack(kml, tmp.filePath(QStringLiteral("no icons")), archive, &error)) << error.toStdString();
    ASSERT_TRUE(archive.run.finished);
    EXPECT_EQ(archive.run.exitCode, 0) << archive.run.err.toStdString();
    EXPECT_EQ(entriesOf(earth), QStringList{QFileInfo(kmz).fileName()});
    const ToolRun test = runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), kmz});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString() << test.err.toStdString();
}

namespace {

// An attribute set with chattr, taken off again at the end (a folder holding an immutable file
// cannot be removed).
class FileFlag
{
public:
    FileFlag(const QString &path, int flag) : m_path(QFile::encodeName(path)), m_flag(flag) { m_set = change(true); }
    ~FileFlag()
    {
        if (m_set)
            change(false);
    }
    FileFlag(const FileFlag &) = delete;
    FileFlag &operator=(const FileFlag &) = delete;
    bool set() const { return m_set; }
    QString why() const { return m_why; }

private:
    bool change(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | m_flag : flags & ~m_flag;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!ok)
            m_why = QStringLiteral("chattr does not work here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return ok;
    }

    QByteArray m_path;
    int m_flag;
    bool m_set = false;
    QString m_why;
};

std::vector<std::pair<FileSave::Moment, QString>> g_moments;

void noteMoment(FileSave::Moment moment, const QString &path)
{
    g_moments.emplace_back(moment, path);
}

} // namespace

// A LogData.bin that may not be replaced: immutable (chattr +i), refused before anything moves; or
// append-only (chattr +a), which lets it be opened for writing but not replaced, so its move fails
// after LogData.hex was moved. Both old files stay, as the message says.
TEST(FileSaveCrash, ALogDataBinThatCannotBeReplacedLeavesBothOldFiles)
{
    struct Case
    {
        const char *name;
        int flag;
        bool hexLinked;
        int moved; // how many files got under their temporary names before the failure
    };
    const Case cases[] = {
        {"immutable", FS_IMMUTABLE_FL, false, 0},
        {"append-only", FS_APPEND_FL, false, 2},
        {"append-only, LogData.hex a link", FS_APPEND_FL, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString hex = dir.filePath(QStringLiteral("LogData.hex"));
        const QString bin = dir.filePath(QStringLiteral("LogData.bin"));
        QString hexFile = hex;
        if (c.hexLinked) {
            hexFile = dir.filePath(QStringLiteral("synced/LogData.hex"));
            QDir().mkpath(QFileInfo(hexFile).absolutePath());
            ASSERT_EQ(::symlink("synced/LogData.hex", QFile::encodeName(hex).constData()), 0);
        }
        writeAll(hexFile, "OLDHEX");
        writeAll(bin, "oldbin");
        QString failure;
        {
            const FileFlag locked(bin, c.flag);
            if (!locked.set())
                GTEST_SKIP() << locked.why().toStdString();
            g_moments.clear();
            FileSave::setMomentHookForTests(&noteMoment);
            EXPECT_FALSE(LogDownload::writeLogFiles(dir.path(), "0A0B0C", true, &failure));
            FileSave::setMomentHookForTests(nullptr);
        }
        EXPECT_EQ(failure, QStringLiteral("\"%1\" could not be written: Operation not permitted").arg(bin));
        EXPECT_EQ(std::count_if(g_moments.begin(), g_moments.end(),
                                [](const auto &m) { return m.first == FileSave::Moment::Named; }),
                  c.moved);
        EXPECT_EQ(readAll(hex), "OLDHEX");
        EXPECT_EQ(readAll(bin), "oldbin");
        QStringList expected{"LogData.bin", "LogData.hex"};
        if (c.hexLinked)
            expected << QStringLiteral("synced");
        EXPECT_EQ(entriesOf(dir.path()), expected);
        if (c.hexLinked) {
            EXPECT_TRUE(QFileInfo(hex).isSymLink());
            EXPECT_EQ(entriesOf(QFileInfo(hexFile).absolutePath()), QStringList{"LogData.hex"});
        }

        // Replaceable again: both new.
        EXPECT_TRUE(LogDownload::writeLogFiles(dir.path(), "0A0B0C", true, &failure)) << failure.toStdString();
        EXPECT_EQ(readAll(hex), "0A0B0C");
        EXPECT_EQ(readAll(bin), QByteArray("\x0A\x0B\x0C"));
    }
}

namespace {

QString g_otherWriterLog;

// Another program that adds a line to the same file without taking turns.
void otherWriterAppends(FileSave::Moment moment, const QString &)
{
    if (moment != FileSave::Moment::AppendLocked)
        return;
    const int fd = ::open(QFile::encodeName(g_otherWriterLog).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const QByteArray line = "> $PMTK000*32\n";
    EXPECT_EQ(::write(fd, line.constData(), size_t(line.size())), line.size());
    ::close(fd);
}

} // namespace

// An append that fails part way after another writer added its line takes back its own bytes only.
TEST(FileSaveCrash, AnAppendTakenBackCutsOnlyItsOwnBytes)
{
    QTemporaryDir dir;
    g_otherWriterLog = dir.filePath(QStringLiteral("mac-wayloom.log"));
    writeAll(g_otherWriterLog, "< $PMTK001,0,3*30\n");
    QString failure;
    FileSave::setMomentHookForTests(&otherWriterAppends);
    {
        NoRoom full(5);
        EXPECT_FALSE(FileSave::append(g_otherWriterLog, "< $PMTK182,8,00000000,00000800*5C\n", &failure));
    }
    FileSave::setMomentHookForTests(nullptr);
    EXPECT_EQ(failure, failureFor(g_otherWriterLog));
    EXPECT_EQ(readAll(g_otherWriterLog), "< $PMTK001,0,3*30\n> $PMTK000*32\n");
}

// Two copies of the program append lines to one log on a tmpfs that fills up as they go. Every
// line a copy was told was written is there, whole, once; no piece of a line is left. Run many
// times, as the two meet differently every time.
TEST(FileSaveCrash, CopiesAppendingOnAFullDiskKeepEveryLineTheyWereToldWasWritten)
{
    SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString log = QDir(disk.path()).filePath(QStringLiteral("mac-wayloom.log"));
    constexpr int kLines = 40;
    const QRegularExpression wholeLine(QStringLiteral("^< \\$PMTK182,([12]),(\\d+),x{60}\\*00$"));
    for (int trial = 0; trial < 25; ++trial) {
        SCOPED_TRACE(trial);
        QFile::remove(log);
        disk.makeRoom();
        // One page left: some lines of both copies fit, the rest do not, and the line that
        // reaches past the page is written in part.
        ASSERT_TRUE(disk.fill(4096));
        auto copy = [&log](char id) {
            return [&log, id](int toParent) {
                for (int n = 0; n < kLines; ++n) {
                    const QByteArray line = "< $PMTK182," + QByteArray(1, id) + ',' + QByteArray::number(n) + ','
                                            + QByteArray(60, 'x') + "*00\n";
                    ForkedChild::send(toParent, FileSave::append(log, line) ? 'y' : 'n');
                }
                return 0;
            };
        };
        ForkedChild first(copy('1'));
        ForkedChild second(copy('2'));
        ASSERT_TRUE(first.started() && second.started());
        const QByteArray told[2] = {first.rest(), second.rest()};
        ASSERT_EQ(first.wait(), 0);
        ASSERT_EQ(second.wait(), 0);

        const QByteArray text = readAll(log);
        EXPECT_TRUE(text.isEmpty() || text.endsWith('\n')) << "a piece of a line at the end";
        std::map<std::pair<int, int>, int> found;
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            const QRegularExpressionMatch m = wholeLine.match(QString::fromLatin1(line));
            ASSERT_TRUE(m.hasMatch()) << "not a whole line: " << line.toStdString();
            ++found[{m.captured(1).toInt(), m.captured(2).toInt()}];
        }
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(told[c].size(), kLines);
            for (int n = 0; n < kLines; ++n) {
                const auto it = found.find({c + 1, n});
                const int times = it == found.end() ? 0 : it->second;
                EXPECT_EQ(times, told[c].at(n) == 'y' ? 1 : 0) << "copy " << c + 1 << ", line " << n;
            }
        }
        EXPECT_GT(told[0].count('n') + told[1].count('n'), 0) << "the disk never filled";
    }
}
