// What the user set on a file outlives a save: a link stays a link, a file the user may not write
// is left alone, the permissions stay, and long names save. On a real file system, through the
// writers that use the shared file writer.
#include "forkedchild.h"
#include "smalldisk.h"
#include "toolrun.h"

#include "core/filesave.h"
#include "core/prefsfile.h"
#include "export/exportframe.h"
#include "export/kmzpacker.h"
#include "logger/logdownload.h"
#include "plist/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DiskFiles;

// Readable failures for Qt texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << l.join(QStringLiteral(" | ")).toStdString(); }

namespace {

enum class Link { Absolute, Relative, Chain, Dangling };

struct LinkCase
{
    const char *name;
    Link kind;
};

const LinkCase kLinks[] = {
    {"absolute", Link::Absolute},
    {"relative", Link::Relative},
    {"chain of two", Link::Chain},
    {"dangling", Link::Dangling},
};

QByteArray linkText(const QString &link)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, int(n));
}

bool isLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void symlink(const QString &text, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
}

// Makes `at` a link of the given kind that leads to a file of the same name in dotfiles (with
// old in it, but for a dangling link), as a dotfile manager or a synced folder would. Returns
// the file the link leads to.
QString makeLink(Link kind, const QString &at, const QString &dotfiles, const QByteArray &old)
{
    QDir().mkpath(dotfiles);
    const QString target = QDir(dotfiles).filePath(QFileInfo(at).fileName());
    if (kind != Link::Dangling)
        writeAll(target, old);
    const QDir linkFolder = QFileInfo(at).absoluteDir();
    switch (kind) {
    case Link::Absolute:
    case Link::Dangling:
        symlink(target, at);
        break;
    case Link::Relative:
        symlink(linkFolder.relativeFilePath(target), at); // "../dotfiles/<name>"
        break;
    case Link::Chain: {
        const QString middle = QDir(dotfiles).filePath(QStringLiteral("links/") + QFileInfo(at).fileName());
        QDir().mkpath(QFileInfo(middle).absolutePath());
        symlink(target, middle);
        symlink(linkFolder.relativeFilePath(middle), at);
        break;
    }
    }
    return target;
}

// Everything in folder, links and hidden files too, sorted.
QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The export writer of these tests: a small document, named by its first point like every export.
class NoteWriter : public TrackWriter
{
public:
    explicit NoteWriter(QByteArray body) : m_body(std::move(body)) {}
    QString extension() const override { return QStringLiteral(".gpx"); }
    void fileOpened(const GPSRecord &, QByteArray &out) override { out += m_body; }
    void point(const GPSRecord &, QByteArray &) override {}

private:
    QByteArray m_body;
};

GPSRecordList onePoint()
{
    GPSRecord r;
    r.UTC = Date(2010, 12, 7);
    r.UTC.addSeconds(20 * 3600 + 29 * 60 + 46);
    r.Latitude = QStringLiteral("52.5");
    return {r};
}

QString exportName()
{
    QTemporaryDir scratch;
    NoteWriter writer("x");
    const ExportResult r = runExport(onePoint(), false, false, scratch.path(), writer, {});
    return QFileInfo(r.files.value(0)).fileName();
}

// A preferences file as an earlier quit left it, with the time gap given.
QByteArray prefsWithGap(int gap)
{
    plist doc(QStringLiteral("/nonexistent/none.plist"));
    Prefs prefs;
    PrefsFile::readPrefs(*doc.root, prefs, QStringLiteral("/LogData"));
    prefs.TimeGap = gap;
    PrefsFile::writePrefs(*doc.root, prefs);
    return doc.xmlText().toUtf8();
}

// The places the program saves through the shared writer, each with what it saves there.
enum class Place { Preferences, Export, LogDataHex, Kmz };

struct Saved
{
    QString path;      // where the program saves
    QByteArray old;    // what is there before
    bool ok = false;
    QString failure;
};

QString pathAt(Place place, const QString &home)
{
    switch (place) {
    case Place::Preferences:
        return PrefsFile::filePath(home + QStringLiteral("/.config"), QStringLiteral("mac-wayloom"));
    case Place::Export:
        return home + QStringLiteral("/LogData/GPX/") + exportName();
    case Place::LogDataHex:
        return home + QStringLiteral("/LogData/LogData.hex");
    case Place::Kmz:
        return home + QStringLiteral("/LogData/Google Earth/2010-12-07 202946.kmz");
    }
    return {};
}

QByteArray oldBytes(Place place)
{
    return place == Place::Preferences ? prefsWithGap(7) : QByteArray("OLD0123456789ABCDEF");
}

// The save as the program makes it: preferences at quit with a time gap of 3, an export, a download.
void save(Place place, const QString &home, Saved &s)
{
    switch (place) {
    case Place::Preferences: {
        Prefs prefs;
        std::unique_ptr<plist> doc = PrefsFile::readFile(s.path, prefs, home + QStringLiteral("/LogData"));
        prefs.TimeGap = 3;
        s.ok = PrefsFile::writeFile(*doc, prefs, &s.failure);
        break;
    }
    case Place::Export: {
        NoteWriter writer("<gpx>new</gpx>\n");
        const ExportResult r = runExport(onePoint(), false, false, QFileInfo(s.path).absolutePath(), writer, {});
        s.ok = r.ok();
        s.failure = r.error;
        break;
    }
    case Place::LogDataHex:
        s.ok = LogDownload::writeLogFiles(QFileInfo(s.path).absolutePath(), "0A0B0C", true, &s.failure);
        break;
    case Place::Kmz: {
        // The export's KML beside it, packed without icons.
        const QString kml = s.path.left(s.path.size() - 1) + u'l';
        writeAll(kml, "<kml>new</kml>");
        const std::unique_ptr<KmzArchive> archive = Kmz::newArchive();
        s.ok = Kmz::pack(kml, home + QStringLiteral("/no icons"), *archive, &s.failure);
        break;
    }
    }
}

// The save, made by a child switched to the user nobody (with these groups besides its own), so
// that root's override does not hide the rules; said gets "saved" or the child's failure text.
void saveAsNobody(Place place, const QString &home, Saved &s, const std::vector<gid_t> &groups, QString *said)
{
    ForkedChild child([&](int toParent) {
        if (!ForkedChild::becomeNobody(groups))
            return 2;
        save(place, home, s);
        ForkedChild::sendText(toParent, s.ok ? QStringLiteral("saved") : s.failure);
        return 0;
    });
    ASSERT_TRUE(child.started());
    *said = QString::fromUtf8(child.rest());
    ASSERT_EQ(child.wait(), 0);
}

// What the save should have put there. Preferences files are also read by an independent reader,
// all at once at the end (see timeGapsByPython).
void expectNewContent(Place place, const QString &file)
{
    switch (place) {
    case Place::Preferences: {
        Prefs prefs;
        PrefsFile::readFile(file, prefs, QStringLiteral("/LogData"));
        EXPECT_EQ(prefs.TimeGap, 3);
        break;
    }
    case Place::Export:
        EXPECT_EQ(readAll(file), "<gpx>new</gpx>\n");
        break;
    case Place::LogDataHex:
        EXPECT_EQ(readAll(file), "0A0B0C");
        break;
    case Place::Kmz: {
        const ToolRun unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.err.toStdString();
        EXPECT_EQ(unzip.out, "<kml>new</kml>");
        break;
    }
    }
}

// The time gap of each preferences file as Python's plistlib reads it, one line a file.
QByteArray timeGapsByPython(const QStringList &files)
{
    const ToolRun py = runTool(QStringLiteral("python3"),
                               QStringList{QStringLiteral("-c"),
                                           QStringLiteral("import plistlib,sys\n"
                                                          "for f in sys.argv[1:]:\n"
                                                          "    print(plistlib.load(open(f,'rb'))['TimeGap'])")}
                                   + files);
    return py.exitCode == 0 ? py.out : py.err;
}

struct PlaceCase
{
    const char *name;
    Place place;
};

const PlaceCase kPlaces[] = {
    {"preferences", Place::Preferences},
    {"export", Place::Export},
    {"LogData.hex", Place::LogDataHex},
};

} // namespace

TEST(FileSave, ALinkStaysALinkAndTheFileItLeadsToTakesTheSave)
{
    std::vector<std::unique_ptr<QTemporaryDir>> homes;
    QStringList prefsTargets;
    for (const PlaceCase &p : kPlaces) {
        for (const LinkCase &l : kLinks) {
            SCOPED_TRACE(std::string(p.name) + ", " + l.name + " link");
            homes.push_back(std::make_unique<QTemporaryDir>());
            const QTemporaryDir &home = *homes.back();
            Saved s;
            s.path = pathAt(p.place, home.path());
            s.old = oldBytes(p.place);
            QDir().mkpath(QFileInfo(s.path).absolutePath());
            const QString dotfiles = home.filePath(QStringLiteral("dotfiles"));
            const QString target = makeLink(l.kind, s.path, dotfiles, s.old);
            const QByteArray linkBefore = linkText(s.path);
            const QStringList besideLink = entriesOf(QFileInfo(s.path).absolutePath());

            save(p.place, home.path(), s);

            ASSERT_TRUE(s.ok) << s.failure.toStdString();
            EXPECT_TRUE(isLink(s.path)) << "the link was replaced by a plain file";
            EXPECT_EQ(linkText(s.path), linkBefore);
            expectNewContent(p.place, target);
            EXPECT_EQ(readAll(s.path), readAll(target));
            if (p.place == Place::Preferences)
                prefsTargets << target;
            QStringList expected = besideLink;
            if (p.place == Place::LogDataHex)
                expected << QStringLiteral("LogData.bin");
            expected.sort();
            EXPECT_EQ(entriesOf(QFileInfo(s.path).absolutePath()), expected) << "nothing left beside the link";
            QStringList inDotfiles{QFileInfo(target).fileName()};
            if (l.kind == Link::Chain)
                inDotfiles << QStringLiteral("links");
            inDotfiles.sort();
            EXPECT_EQ(entriesOf(dotfiles), inDotfiles) << "nothing left beside the file it leads to";
        }
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        EXPECT_EQ(timeGapsByPython(prefsTargets), QByteArray("3\n").repeated(prefsTargets.size()));
    }
}

// A loop of links has no file to write: refused with the system's reason, nothing touched.
TEST(FileSave, ALoopOfLinksIsRefused)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.plist"));
    const QString b = dir.filePath(QStringLiteral("b.plist"));
    symlink(b, a);
    symlink(a, b);
    QString failure;
    EXPECT_FALSE(FileSave::writeWhole(a, "x", &failure));
    EXPECT_EQ(failure, QStringLiteral("\"%1\" could not be written: Too many levels of symbolic links").arg(a));
    EXPECT_TRUE(isLink(a));
    EXPECT_TRUE(isLink(b));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"a.plist", "b.plist"}));
}

// Root may write any file, so the saves run in a child that has become the user "nobody", in a
// folder nobody owns: the folder allows the move, only the file's own permissions forbid it.
TEST(FileSave, AFileItsUserMayNotWriteKeepsItsBytesAndSaysWhy)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() != 0 || !nobodyIds(&uid, &gid))
        GTEST_SKIP() << "needs root to hand the files to the user nobody";
    for (const PlaceCase &p : kPlaces) {
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(p.name) + (readOnly ? ", 0444" : ", 0644"));
            QTemporaryDir home;
            Saved s;
            s.path = pathAt(p.place, home.path());
            s.old = oldBytes(p.place);
            writeAll(s.path, s.old);
            if (p.place == Place::LogDataHex)
                writeAll(QFileInfo(s.path).absoluteDir().filePath(QStringLiteral("LogData.bin")), "oldbin");
            const ToolRun own = runTool(QStringLiteral("chown"),
                                        {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(uid).arg(gid), home.path()});
            ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(s.path).constData(), readOnly ? 0444 : 0644), 0);
            const QStringList before = entriesOf(QFileInfo(s.path).absolutePath());

            QString said;
            ASSERT_NO_FATAL_FAILURE(saveAsNobody(p.place, home.path(), s, {}, &said));

            if (readOnly) {
                EXPECT_EQ(said, QStringLiteral("\"%1\" could not be written: Permission denied").arg(s.path));
                EXPECT_EQ(readAll(s.path), s.old);
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(s.path).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0444u);
            } else {
                EXPECT_EQ(said, QStringLiteral("saved"));
                expectNewContent(p.place, s.path);
            }
            EXPECT_EQ(entriesOf(QFileInfo(s.path).absolutePath()), before);
        }
    }
}

// A name of up to 255 bytes (the most a folder takes) saves, new or over an old file, with the
// unnamed file and with the named one; the temporary name is never longer than the final one.
TEST(FileSave, NamesOf250And255BytesSave)
{
    const QString ascii250 = QString(246, u'n') + QStringLiteral(".gpx");
    const QString ascii255 = QString(245, u'n') + QStringLiteral(".plist");
    // 2-byte characters: a cut in the middle of one would leave half a character.
    const QString wide255 = QString(124, QChar(0xE9)) + QStringLiteral("x.plist");
    for (const QString &name : {ascii250, ascii255, wide255}) {
        for (const bool unnamed : {true, false}) {
            for (const bool replacing : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 bytes, %2, %3")
                                 .arg(QFile::encodeName(name).size())
                                 .arg(unnamed ? "unnamed" : "named", replacing ? "replacing" : "new")
                                 .toStdString());
                QTemporaryDir dir;
                const QString path = dir.filePath(name);
                ASSERT_LE(QFile::encodeName(name).size(), 255);
                if (replacing)
                    writeAll(path, "old");
                FileSave::setUnnamedForTests(unnamed);
                QString failure;
                const bool ok = FileSave::writeWhole(path, "new", &failure);
                const QString besideName = FileSave::besideName(path);
                FileSave::setUnnamedForTests(true);
                EXPECT_TRUE(ok) << failure.toStdString();
                EXPECT_EQ(readAll(path), "new");
                EXPECT_EQ(entriesOf(dir.path()), QStringList{name});
                EXPECT_LE(QFile::encodeName(QFileInfo(besideName).fileName()).size(), QFile::encodeName(name).size());
            }
        }
    }
}

namespace {

// The mode of the file being written right now in folder: the named one, or the unnamed one
// this process holds open there; -1 when there is none.
int modeOfTheSaveIn(const QString &folder, bool *named)
{
    struct stat st {};
    for (const QString &name : entriesOf(folder)) {
        if (FileSave::isLeftoverName(QFile::encodeName(name))
            && ::stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st) == 0) {
            *named = true;
            return int(st.st_mode & 07777);
        }
    }
    *named = false;
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    DIR *fds = ::opendir("/proc/self/fd");
    int mode = -1;
    while (const dirent *e = fds ? ::readdir(fds) : nullptr) {
        const QString fd = QStringLiteral("/proc/self/fd/") + QString::fromLatin1(e->d_name);
        const QByteArray to = linkText(fd);
        if (to.startsWith(prefix) && to.endsWith(" (deleted)") && ::stat(QFile::encodeName(fd).constData(), &st) == 0)
            mode = int(st.st_mode & 07777);
    }
    if (fds)
        ::closedir(fds);
    return mode;
}

struct UmaskScope
{
    explicit UmaskScope(mode_t mask) : before(::umask(mask)) {}
    ~UmaskScope() { ::umask(before); }
    mode_t before;
};

} // namespace

// The content of a private file is never open to others, not even while it is written; the file
// gets the old one's permissions (or the usual ones of a new file) once it is whole.
TEST(FileSave, TheNewFileIsPrivateUntilItIsWhole)
{
    const UmaskScope umask(027);
    for (const bool unnamed : {true, false}) {
        for (const int oldMode : {0600, 0604, -1}) {
            SCOPED_TRACE(QStringLiteral("%1, old mode %2")
                             .arg(unnamed ? "unnamed" : "named")
                             .arg(oldMode, 0, 8)
                             .toStdString());
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Mac Wayloom.plist"));
            if (oldMode >= 0) {
                writeAll(path, "old");
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
            }
            FileSave::setUnnamedForTests(unnamed);
            FileSave::Beside file(path);
            ASSERT_TRUE(file.open());
            ASSERT_TRUE(file.write(QByteArray(100000, 'a')));
            bool named = false;
            EXPECT_EQ(modeOfTheSaveIn(dir.path(), &named), 0600);
            EXPECT_EQ(named, !unnamed) << "the unnamed file shows nowhere in the folder";
            ASSERT_TRUE(file.commit());
            FileSave::setUnnamedForTests(true);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(int(st.st_mode & 07777), oldMode >= 0 ? oldMode : 0640);
            EXPECT_EQ(entriesOf(dir.path()), QStringList{"Mac Wayloom.plist"});
        }
    }
}

namespace {

// Owner, group and permissions of each file as stat(1) tells them, "uid:gid mode" a file.
QStringList ownersOf(const QStringList &files)
{
    const ToolRun st = runTool(QStringLiteral("stat"), QStringList{QStringLiteral("-c"), QStringLiteral("%u:%g %a")} + files);
    return QString::fromUtf8(st.exitCode == 0 ? st.out : st.err).split(u'\n', Qt::SkipEmptyParts);
}

// The files a save at place writes: LogData.hex goes with LogData.bin.
QStringList filesOf(Place place, const QString &path)
{
    QStringList files{path};
    if (place == Place::LogDataHex)
        files << QFileInfo(path).absoluteDir().filePath(QStringLiteral("LogData.bin"));
    return files;
}

// A group that is not the user nobody's own, to share files with it.
gid_t sharedGroup()
{
    const group *dialout = ::getgrnam("dialout");
    return dialout ? dialout->gr_gid : gid_t(4242);
}

// A home of the user nobody, the files at place owned by nobody and the group given, with mode.
void handToNobody(const QTemporaryDir &home, Place place, Saved &s, gid_t group, mode_t mode)
{
    uid_t uid = 0;
    gid_t gid = 0;
    ASSERT_TRUE(nobodyIds(&uid, &gid));
    s.path = pathAt(place, home.path());
    s.old = oldBytes(place);
    for (const QString &file : filesOf(place, s.path))
        writeAll(file, s.old);
    const ToolRun own =
        runTool(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(uid).arg(gid), home.path()});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    for (const QString &file : filesOf(place, s.path)) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), uid, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
    }
}

const PlaceCase kEveryPlace[] = {
    {"preferences", Place::Preferences},
    {"export", Place::Export},
    {"LogData.hex", Place::LogDataHex},
    {"KMZ", Place::Kmz},
};

} // namespace

// Started as root with the user's home (sudo -E, to reach a serial port): every file the program
// replaces stays the user's, with its group and mode, so the user's next run can write it. A file
// the user made read-only is refused to root as well.
TEST(FileSave, ARunAsRootLeavesTheUsersFilesTheUsers)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() != 0 || !nobodyIds(&uid, &gid))
        GTEST_SKIP() << "needs root, and the user nobody to own the files";
    const gid_t group = sharedGroup();
    for (const PlaceCase &p : kEveryPlace) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (readOnly ? ", 0444" : ", 0640"));
            QTemporaryDir home;
            Saved s;
            handToNobody(home, p.place, s, group, readOnly ? 0444 : 0640);
            const QStringList files = filesOf(p.place, s.path);
            const QStringList before = entriesOf(QFileInfo(s.path).absolutePath());
            save(p.place, home.path(), s);
            const QString owned = QStringLiteral("%1:%2 ").arg(uid).arg(group);
            if (readOnly) {
                EXPECT_FALSE(s.ok);
                const QString prefix = p.place == Place::Kmz ? QStringLiteral("ZipError: ") : QString();
                EXPECT_EQ(s.failure, prefix + QStringLiteral("\"%1\" could not be written: Permission denied").arg(s.path));
                for (const QString &file : files)
                    EXPECT_EQ(readAll(file), s.old) << file.toStdString();
                EXPECT_EQ(ownersOf(files), QStringList(files.size(), owned + QStringLiteral("444")));
            } else {
                ASSERT_TRUE(s.ok) << s.failure.toStdString();
                expectNewContent(p.place, s.path);
                EXPECT_EQ(ownersOf(files), QStringList(files.size(), owned + QStringLiteral("640")));
            }
            // Nothing beside them; the KML of the KMZ went with the packing, unless the KMZ was
            // refused before the KML was packed: then the KML stays as the export.
            QStringList expected = before;
            if (readOnly && p.place == Place::Kmz) {
                expected << QFileInfo(s.path).fileName().chopped(1) + QLatin1Char('l');
                expected.sort();
            }
            EXPECT_EQ(entriesOf(QFileInfo(s.path).absolutePath()), expected);
        }
    }
}

// An ordinary user's save keeps the group the file is shared with where the user belongs to it;
// where the user does not, the save goes through all the same, with the user's own group.
TEST(FileSave, AUsersSaveKeepsTheGroupItSharesTheFileWith)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() != 0 || !nobodyIds(&uid, &gid))
        GTEST_SKIP() << "needs root to hand the files to the user nobody";
    const gid_t group = sharedGroup();
    ASSERT_NE(group, gid);
    for (const PlaceCase &p : kEveryPlace) {
        for (const bool member : {true, false}) {
            SCOPED_TRACE(std::string(p.name) + (member ? ", in the group" : ", not in the group"));
            QTemporaryDir home;
            Saved s;
            handToNobody(home, p.place, s, group, 0660);
            QString said;
            ASSERT_NO_FATAL_FAILURE(
                saveAsNobody(p.place, home.path(), s, member ? std::vector<gid_t>{group} : std::vector<gid_t>{}, &said));
            ASSERT_EQ(said, QStringLiteral("saved"));
            expectNewContent(p.place, s.path);
            const QStringList files = filesOf(p.place, s.path);
            EXPECT_EQ(ownersOf(files),
                      QStringList(files.size(), QStringLiteral("%1:%2 660").arg(uid).arg(member ? group : gid)));
        }
    }
}

// The program itself, run as root on the home of the user nobody: the preferences it writes at
// quit stay nobody's, and a read-only preferences file keeps its bytes.
TEST(FileSave, TheProgramRunAsRootLeavesTheUsersPreferencesTheUsers)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() != 0 || !nobodyIds(&uid, &gid))
        GTEST_SKIP() << "needs root, and the user nobody to own the files";
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "0444" : "0644");
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral(".config"));
        const QString data = home.filePath(QStringLiteral(".local/share"));
        const QString prefs = config + QStringLiteral("/mac-wayloom.plist");
        QDir().mkpath(data);
        // One key only: the quit adds the others.
        writeAll(prefs, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>TimeGap</key><integer>7</integer></dict></plist>\n");
        const ToolRun own =
            runTool(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(uid).arg(gid), home.path()});
        ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(prefs).constData(), readOnly ? 0444 : 0644), 0);
        const QByteArray before = readAll(prefs);

        const ProgramRun run = runQuittingAfterStart(home.path(), data, config, 120000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(ownersOf({prefs}), QStringList{QStringLiteral("%1:%2 %3").arg(uid).arg(gid).arg(readOnly ? 444 : 644)});
        if (readOnly) {
            EXPECT_EQ(readAll(prefs), before);
        } else {
            const ToolRun py = runTool(QStringLiteral("python3"),
                                       {QStringLiteral("-c"),
                                        QStringLiteral("import plistlib,sys\n"
                                                       "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                                       "print(d['TimeGap'], len(d))"),
                                        prefs});
            EXPECT_EQ(py.out, "7 28\n") << "the quit wrote every key: " << py.err.toStdString();
        }
    }
}
