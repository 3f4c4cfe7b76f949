// The preferences file on a full disk: the file of the last orderly quit stays as it was and the
// user is told which file could not be written and why.
#include "smalldisk.h"

#include "core/prefsfile.h"
#include "plist/plist.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DiskFiles;

namespace {

// A preferences file as an earlier quit left it, about 1.6 KB.
QByteArray earlierFile(const QString &logData)
{
    plist doc(QStringLiteral("/nonexistent/none.plist"));
    Prefs prefs;
    PrefsFile::readPrefs(*doc.root, prefs, logData);
    prefs.TimeGap = 7;
    prefs.PortName = QStringLiteral("/dev/ttyUSB0");
    PrefsFile::writePrefs(*doc.root, prefs);
    return doc.xmlText().toUtf8();
}

} // namespace

TEST(FullDiskPrefs, TheFileOfTheLastQuitStaysAndTheFailureIsNamed)
{
    QTemporaryDir dir;
    const QString path = PrefsFile::filePath(dir.path(), QStringLiteral("Mac Wayloom"));
    const QByteArray before = earlierFile(dir.path());
    ASSERT_GT(before.size(), 1000);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    Prefs prefs;
    std::unique_ptr<plist> doc = PrefsFile::readFile(path, prefs, dir.path());
    prefs.TimeGap = 3;
    QString failure;
    {
        NoRoom full(512);
        EXPECT_FALSE(PrefsFile::writeFile(*doc, prefs, &failure));
    }
    EXPECT_EQ(failure, QStringLiteral("\"%1\" could not be written: No space left on device").arg(path));
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Mac Wayloom.plist"});

    // With room again the next quit writes the run's settings.
    EXPECT_TRUE(PrefsFile::writeFile(*doc, prefs, &failure));
    Prefs again;
    PrefsFile::readFile(path, again, dir.path());
    EXPECT_EQ(again.TimeGap, 3);
}

// The real program quits with its preferences folder on a full tmpfs.
TEST(FullDiskPrefs, AQuitOnAFullConfigFolderKeepsTheFileAndSaysSo)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString config = home + QStringLiteral("/.config");
    SmallDisk disk(64 * 1024, config);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString data = home + QStringLiteral("/.local/share");
    const QString prefsPath = config + QStringLiteral("/mac-wayloom.plist");
    const QByteArray before = earlierFile(data + QStringLiteral("/Mac Wayloom/LogData"));
    {
        QFile f(prefsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    ASSERT_TRUE(disk.fill());

    const ProgramRun run = runQuittingAfterStart(home, data, config, 120000);
    ASSERT_TRUE(run.finished);
    const QString &err = run.err;
    EXPECT_EQ(run.exitCode, 0) << err.toStdString();

    EXPECT_EQ(readAll(prefsPath), before);
    EXPECT_EQ(disk.files(), QStringList{"mac-wayloom.plist"}) << "no empty or partial file beside it";
    EXPECT_TRUE(err.contains(PrefsFile::notSavedText())) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\"%1\" could not be written: No space left on device").arg(prefsPath)))
        << err.toStdString();
}
