#include "core/filesave.h"
#include "export/csvwriter.h"
#include "export/kmzpacker.h"

#include "exportfixtures.h"

#include <QProcess>
#include <sys/stat.h>

using namespace fixtures;

namespace {

// Records what happens at each moment, one letter a moment.
class Probe : public TrackWriter
{
public:
    bool keptGaps = true;
    QString log;
    QString extension() const override { return ".txt"; }
    bool wantsKeptGaps() const override { return keptGaps; }
    void fileOpened(const GPSRecord &first, QByteArray &out) override
    {
        log += "O";
        out += first.UTC.SQLTime().toUtf8() + "\n";
    }
    void gapKept(const GPSRecord &, QByteArray &) override { log += "G"; }
    void point(const GPSRecord &p, QByteArray &out) override
    {
        log += "p";
        out += p.Latitude.toUtf8() + "\n";
    }
    void fileEnds(QByteArray &out) override
    {
        log += "E";
        out += "end\n";
    }
};

GPSRecordList timed(std::initializer_list<int> secondsOfDay)
{
    GPSRecordList list;
    int k = 0;
    for (int s : secondsOfDay) {
        GPSRecord r;
        r.UTC = Date(2011, 2, 3);
        r.UTC.addSeconds(s);
        r.Latitude = QString::number(k++);
        list.push_back(r);
    }
    return list;
}

} // namespace

TEST(ExportRun, SplitsOnlyWhenAllowedAndSwitchedOn)
{
    const GPSRecordList list = timed({0, 7200, 14401, 14401 - 3 * 3600 - 1});
    struct Case { bool allow; bool check; bool kept; int files; const char *log; };
    const Case cases[] = {
        {true, true, true, 3, "OppEOpEOpE"},
        {false, true, true, 1, "OppGpGpE"},
        {true, false, true, 1, "OppGpGpE"},
        {false, true, false, 1, "OppppE"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        Probe probe;
        probe.keptGaps = c.kept;
        ExportSettings s;
        s.checkTimeGap = c.check;
        s.timeGapHours = 2;
        std::vector<int> progress;
        ExportHooks hooks;
        hooks.progress = [&](int i) { progress.push_back(i); };
        const Written w = run(dir.path(), probe, list, c.allow, false, s, hooks);
        EXPECT_TRUE(w.result.ok());
        EXPECT_EQ(w.names.size(), c.files) << c.log;
        EXPECT_EQ(probe.log, c.log);
        EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3}));
    }
}

TEST(ExportRun, FilesOfOneRunNeverOverwriteEachOther)
{
    // Back and forth in time: the third stretch starts at the same second as the first.
    const GPSRecordList list = timed({100, 20000, 100, 40000});
    QTemporaryDir dir;
    Probe probe;
    const Written w = run(dir.path(), probe, list, true, true);
    EXPECT_EQ(w.names, (QStringList{"2011-02-03 000140 S.txt", "2011-02-03 053320 S.txt",
                                    "2011-02-03 000140 S (2).txt", "2011-02-03 110640 S.txt"}));
    EXPECT_EQ(w.bytes.value("2011-02-03 000140 S.txt"), "00:01:40\n0\nend\n");
    EXPECT_EQ(w.bytes.value("2011-02-03 000140 S (2).txt"), "00:01:40\n2\nend\n");

    // A second run replaces the first run's files.
    Probe again;
    const Written w2 = run(dir.path(), again, timed({100}), true, true);
    EXPECT_EQ(w2.names, QStringList{"2011-02-03 000140 S.txt"});
}

TEST(ExportRun, EmptyListWritesNothing)
{
    QTemporaryDir dir;
    Probe probe;
    int calls = 0;
    ExportHooks hooks;
    hooks.progress = [&](int) { ++calls; };
    const ExportResult r = runExport({}, true, false, dir.filePath("sub"), probe, {}, hooks);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.files.isEmpty());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(probe.log.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("sub")));
}

TEST(ExportRun, FailuresStopTheRunWithOneError)
{
    QTemporaryDir dir;
    // The folder cannot be made: its parent is a file.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Probe probe;
    ExportResult r = runExport(timed({0}), true, false, dir.filePath("file/sub"), probe, {}, {});
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("folder"));

    // The second file cannot be made: a folder stands in its place.
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out + "/2011-02-03 053320.txt"));
    Probe second;
    r = runExport(timed({100, 20000, 40000}), true, false, out, second, {}, {});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.files.size(), 1);
    EXPECT_EQ(second.log, "OpE") << "nothing after the failure";

    // A finishing step that fails ends the run too.
    Probe third;
    ExportHooks hooks;
    int finished = 0;
    hooks.finishFile = [&](const QString &, const Date &, QString *error) {
        ++finished;
        *error = "ZipError: broken";
        return false;
    };
    r = runExport(timed({100, 20000}), true, false, dir.filePath("third"), third, {}, hooks);
    EXPECT_EQ(r.error, "ZipError: broken");
    EXPECT_EQ(finished, 1);
}

TEST(ExportRun, FinishingGetsEachFilesOwnFirstPoint)
{
    QTemporaryDir dir;
    Probe probe;
    QStringList seen;
    ExportHooks hooks;
    hooks.finishFile = [&](const QString &path, const Date &first, QString *) {
        seen << QFileInfo(path).fileName() + " " + first.SQLTime();
        return true;
    };
    run(dir.path(), probe, timed({100, 20000}), true, false, {}, hooks);
    EXPECT_EQ(seen, (QStringList{"2011-02-03 000140.txt 00:01:40", "2011-02-03 053320.txt 05:33:20"}));
}

namespace {

class FakeArchive : public KmzArchive
{
public:
    int failAt = 0; // 1 open, 2 first add, 3 second add, … 9 close
    QStringList added;
    QString path;
    bool open(const QString &p) override
    {
        path = p;
        if (step(1))
            return false;
        QFile f(p);
        return f.open(QIODevice::WriteOnly);
    }
    bool addItem(const QString &file) override
    {
        if (step(2 + int(added.size())))
            return false;
        added << QFileInfo(file).fileName();
        return true;
    }
    bool close() override { return !step(9); }
    QString errorMessage() const override { return m_error; }

private:
    bool step(int n)
    {
        if (failAt != n)
            return false;
        m_error = QStringLiteral("failure %1").arg(n);
        failAt = 0; // the closing after a failure goes through
        return true;
    }
    QString m_error;
};

struct KmzScene
{
    QTemporaryDir dir;
    QString kml, images;
    KmzScene(bool allIcons = true)
    {
        kml = dir.filePath("2009-05-03 080509.kml");
        images = dir.filePath("Image");
        QDir().mkpath(images);
        QFile f(kml);
        f.open(QIODevice::WriteOnly);
        f.write("<kml/>");
        f.close();
        for (const QString &n : Kmz::iconNames()) {
            if (!allIcons && n == "flag.png")
                continue;
            QFile icon(images + "/" + n);
            icon.open(QIODevice::WriteOnly);
            icon.write("png");
        }
        QFile old(dir.filePath("2009-05-03 080509.kmz"));
        old.open(QIODevice::WriteOnly);
        old.write("old");
    }
};

} // namespace

TEST(KmzPacking, AFailureKeepsTheOldKmzAndTheKmlOnlyUntilItIsPacked)
{
    // The archive is built beside the KMZ and moved over it only when whole: a failure leaves the
    // earlier KMZ as it was and no partial archive behind. The KML stays when the archive cannot
    // be made or the KML not added to it; once it is in, it goes whatever the end.
    struct Case { int failAt; bool ok; bool kmlStays; int added; };
    const Case cases[] = {
        {0, true, false, 7}, {1, false, true, 0}, {2, false, true, 0},
        {4, false, false, 2}, {9, false, false, 7},
    };
    for (const Case &c : cases) {
        KmzScene scene;
        FakeArchive archive;
        archive.failAt = c.failAt;
        QString error;
        EXPECT_EQ(Kmz::pack(scene.kml, scene.images, archive, &error), c.ok) << c.failAt;
        // Beside the KMZ, under a name the program knows as its own (a start clears it after a
        // crash) and no longer than the KMZ's.
        const QString kmzName = QFileInfo(Kmz::kmzPathFor(scene.kml)).fileName();
        EXPECT_EQ(QFileInfo(archive.path).absolutePath(), QFileInfo(scene.kml).absolutePath());
        EXPECT_TRUE(FileSave::isLeftoverName(QFile::encodeName(QFileInfo(archive.path).fileName())))
            << archive.path.toStdString();
        EXPECT_LE(QFileInfo(archive.path).fileName().size(), kmzName.size());
        EXPECT_EQ(QFileInfo::exists(scene.kml), c.kmlStays) << c.failAt;
        EXPECT_FALSE(QFileInfo::exists(archive.path)) << c.failAt;
        QFile kmz(Kmz::kmzPathFor(scene.kml));
        ASSERT_TRUE(kmz.open(QIODevice::ReadOnly)) << c.failAt;
        EXPECT_EQ(kmz.readAll() == "old", !c.ok) << c.failAt;
        EXPECT_EQ(archive.added.size(), c.added);
        if (!c.ok) {
            EXPECT_EQ(error, QStringLiteral("ZipError: failure %1").arg(c.failAt));
        }
    }
    KmzScene scene;
    FakeArchive archive;
    QString error;
    ASSERT_TRUE(Kmz::pack(scene.kml, scene.images, archive, &error));
    EXPECT_EQ(archive.added, (QStringList{"2009-05-03 080509.kml", "cabs.png", "camera.png", "flag.png",
                                          "hospitals.png", "red-circle.png", "star.png"}));
    QFile kmz(Kmz::kmzPathFor(scene.kml));
    ASSERT_TRUE(kmz.open(QIODevice::ReadOnly));
    EXPECT_NE(kmz.readAll(), "old") << "the old KMZ is replaced";
}

// A KMZ the user linked into a synced folder stays a link; the archive is built and moved beside
// the file the link leads to.
TEST(KmzPacking, ALinkedKmzStaysALink)
{
    KmzScene scene;
    QTemporaryDir synced;
    const QString kmz = Kmz::kmzPathFor(scene.kml);
    const QString target = synced.filePath(QFileInfo(kmz).fileName());
    ASSERT_TRUE(QFile::rename(kmz, target));
    ASSERT_TRUE(QFile::link(target, kmz));
    FakeArchive archive;
    QString error;
    ASSERT_TRUE(Kmz::pack(scene.kml, scene.images, archive, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(archive.path).absolutePath(), synced.path());
    EXPECT_TRUE(QFileInfo(kmz).isSymLink());
    EXPECT_EQ(QFileInfo(kmz).symLinkTarget(), target);
    QFile moved(target);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_NE(moved.readAll(), "old");
    EXPECT_EQ(QDir(synced.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(kmz).fileName()});
}

// The archive being built holds the track: others may not read it before it is whole, whatever
// the umask; the KMZ then keeps the mode the user gave it.
TEST(KmzPacking, TheArchiveIsPrivateWhileItIsBuilt)
{
    struct Watching : KmzArchive
    {
        std::unique_ptr<KmzArchive> real = Kmz::newArchive();
        QString path;
        QList<int> modes;
        bool open(const QString &p) override { path = p; return real->open(p); }
        bool addItem(const QString &file) override
        {
            struct stat st {};
            modes << (::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1);
            return real->addItem(file);
        }
        bool close() override { return real->close(); }
        QString errorMessage() const override { return real->errorMessage(); }
    };
    KmzScene scene;
    const QString kmz = Kmz::kmzPathFor(scene.kml);
    ASSERT_EQ(::chmod(QFile::encodeName(kmz).constData(), 0604), 0);
    Watching archive;
    QString error;
    ASSERT_TRUE(Kmz::pack(scene.kml, scene.images, archive, &error)) << error.toStdString();
    EXPECT_EQ(archive.modes, QList<int>(7, 0600));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(kmz).constData(), &st), 0);
    EXPECT_EQ(int(st.st_mode & 0777), 0604);
    EXPECT_EQ(QProcess::execute("unzip", {"-tqq", kmz}), 0);
}

TEST(KmzPacking, MissingIconIsLeftOut)
{
    KmzScene scene(false);
    FakeArchive archive;
    QString error;
    ASSERT_TRUE(Kmz::pack(scene.kml, scene.images, archive, &error));
    EXPECT_FALSE(archive.added.contains("flag.png"));
    EXPECT_EQ(archive.added.size(), 6);
}

// A KMZ the user made read-only is refused before anything is packed; the KML stays as the export.
TEST(KmzPacking, ARefusedKmzKeepsItsKml)
{
    KmzScene scene;
    const QString kmz = Kmz::kmzPathFor(scene.kml);
    ASSERT_EQ(::chmod(QFile::encodeName(kmz).constData(), 0444), 0);
    FakeArchive archive;
    QString error;
    EXPECT_FALSE(Kmz::pack(scene.kml, scene.images, archive, &error));
    EXPECT_EQ(error, QStringLiteral("ZipError: \"%1\" could not be written: Permission denied").arg(kmz));
    EXPECT_TRUE(archive.path.isEmpty()) << "nothing was packed";
    EXPECT_TRUE(QFileInfo::exists(scene.kml));
    EXPECT_EQ(QDir(scene.dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(scene.kml).fileName(), QFileInfo(kmz).fileName()}));
}

namespace {

// The program's own archive, with another copy of the program starting beside it at one moment
// of the packing: the start clears the leftovers of the folder the KMZ is built in.
class ClearedAt : public KmzArchive
{
public:
    enum Moment { Opened, KmlAdded, Closing };
    explicit ClearedAt(Moment at) : m_at(at) {}
    QStringList opened;
    int cleared = 0;
    bool open(const QString &p) override
    {
        opened << p;
        const bool ok = m_real->open(p);
        // Between the archive's making and anything else the packer does with it.
        if (ok && m_at == Opened && opened.size() == 1)
            clear(p);
        return ok;
    }
    bool addItem(const QString &file) override
    {
        const bool ok = m_real->addItem(file);
        if (ok && m_at == KmlAdded && file.endsWith(QStringLiteral(".kml")))
            clear(opened.constLast());
        return ok;
    }
    bool close() override
    {
        if (m_at == Closing)
            clear(opened.constLast());
        return m_real->close();
    }
    QString errorMessage() const override { return m_real->errorMessage(); }
    QString fileFailureReason() const override { return m_real->fileFailureReason(); }

private:
    void clear(const QString &archive) { cleared += FileSave::clearLeftovers({QFileInfo(archive).absolutePath()}); }
    std::unique_ptr<KmzArchive> m_real = Kmz::newArchive();
    Moment m_at;
};

} // namespace

// Another copy's start while a KMZ is built: the archive being built is passed over as every
// save's file is (once made, only a start in the instant before it is held takes it, and the
// packing starts again under a new name); the export goes through and nothing is left beside it.
TEST(KmzPacking, AnotherCopysStartPassesOverTheArchiveBeingBuilt)
{
    struct Case { ClearedAt::Moment at; const char *name; int opened; int cleared; };
    const Case cases[] = {
        {ClearedAt::Opened, "just made", 2, 1},
        {ClearedAt::KmlAdded, "the KML in it", 1, 0},
        {ClearedAt::Closing, "closing", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KmzScene scene;
        const QString kmz = Kmz::kmzPathFor(scene.kml);
        ClearedAt archive(c.at);
        QString error;
        EXPECT_TRUE(Kmz::pack(scene.kml, scene.images, archive, &error)) << error.toStdString();
        EXPECT_EQ(archive.opened.size(), c.opened);
        EXPECT_EQ(archive.cleared, c.cleared);
        EXPECT_FALSE(QFileInfo::exists(scene.kml));
        EXPECT_EQ(QDir(scene.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(kmz).fileName()});
        const ToolRun listed = runTool(QStringLiteral("python3"),
                                       {QStringLiteral("-c"),
                                        QStringLiteral("import sys,zipfile\n"
                                                       "z=zipfile.ZipFile(sys.argv[1])\n"
                                                       "assert z.testzip() is None\n"
                                                       "print(' '.join(z.namelist()))"),
                                        kmz});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        EXPECT_EQ(listed.out.trimmed(),
                  "2009-05-03 080509.kml cabs.png camera.png flag.png hospitals.png red-circle.png star.png");
    }
}
