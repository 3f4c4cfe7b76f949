/*
 * Tests how DataFolders picks the folder layout and makes its missing folders, as well as
 * nearestExisting and folderAccess, the FileTypes table and the stamping of its attribute, and
 * BuildDate. The folder tests work inside a QTemporaryDir, so that only folders below the
 * temporary root are ever made. The translation table is global state, so the test that changes it
 * puts it back.
 */
#include "core/builddate.h"
#include "core/datafolders.h"
#include "core/filetypes.h"
#include "core/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/xattr.h>
#include <unistd.h>

using namespace DataFolders;

TEST(DataFolders, PortableOnlyByTheProgramsOwnFolder)
{
    struct Case { const char *folder; bool portable; };
    // The program counts as portable only when the last part of its folder has one of the accepted
    // names, with case ignored. The same name higher up in the path, or with a space inside it,
    // does not count.
    const Case cases[] = {
        {"/home/ann/Wayloom Portable", true},
        {"/media/stick/wayloom", true},
        {"/opt/MAC-WAYLOOM", true},
        {"/home/ann/src/mac-wayloom/build/bin", false}, // a checkout's build tree
        {"/usr/bin", false},
        {"/home/ann/Wayloom/bin", false},               // only the direct folder counts
        {"/home/ann/Way loom", false},
    };
    for (const Case &c : cases) {
        const Layout l = chooseLayout(QString::fromUtf8(c.folder), QStringLiteral("/home/ann/.local/share"),
                                      QStringLiteral("/home/ann/.config"));
        EXPECT_EQ(l.portable, c.portable) << c.folder;
        if (c.portable) {
            // When portable, LogData sits in the program's folder, the preferences share it, and
            // dataHolder is the program's folder itself.
            EXPECT_EQ(l.logdataDir, QString::fromUtf8(c.folder) + QStringLiteral("/LogData"));
            EXPECT_EQ(l.prefsDir, l.logdataDir);
            EXPECT_EQ(dataHolder(l), QString::fromUtf8(c.folder));
        } else {
            // Otherwise LogData goes under the given data folder, and the preferences go straight
            // into the given config folder.
            EXPECT_EQ(l.logdataDir, QStringLiteral("/home/ann/.local/share/Mac Wayloom/LogData"));
            EXPECT_EQ(l.prefsDir, QStringLiteral("/home/ann/.config"));
        }
    }
}

TEST(DataFolders, ExportFoldersAreNamedByTheirStrings)
{
    EXPECT_EQ(exportFolderNames(), QStringList({"Google Earth", "Google Maps", "GPX", "CSV"}));
    // A translated string takes the place of the second name, so the names come from the
    // translation table. Reset afterwards, because the table is global.
    translate::setLocalizedTable({{QStringLiteral("translate.xGoogleMaps"), QStringLiteral("Google Karten")}});
    EXPECT_EQ(exportFolderNames().at(1), QStringLiteral("Google Karten"));
    translate::setLocalizedTable({});
}

TEST(DataFolders, FirstStartMakesEverythingThenNothing)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const Layout l = chooseLayout(root + "/bin", root + "/home/.local/share", root + "/home/.config");
    const QStringList first = createMissing(l, exportFolderNames());
    const QString data = root + "/home/.local/share";
    // Every folder made is listed, parents first, including the ancestors below the temporary
    // root, but not the root, which already existed. A second call finds nothing to make.
    EXPECT_EQ(first, QStringList({root + "/home", root + "/home/.local", data, root + "/home/.config",
                                  data + "/Mac Wayloom", data + "/Mac Wayloom/LogData",
                                  data + "/Mac Wayloom/LogData/Google Earth", data + "/Mac Wayloom/LogData/Google Maps",
                                  data + "/Mac Wayloom/LogData/GPX", data + "/Mac Wayloom/LogData/CSV"}));
    EXPECT_TRUE(createMissing(l, exportFolderNames()).isEmpty());

    // A removed export folder comes back; the rest, files included, stays as it was.
    QFile keep(l.logdataDir + "/CSV/keep.csv");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("1,2\n");
    keep.close();
    ASSERT_TRUE(QDir(l.logdataDir + "/GPX").removeRecursively());
    EXPECT_EQ(createMissing(l, exportFolderNames()), QStringList({l.logdataDir + "/GPX"}));
    EXPECT_TRUE(QFileInfo::exists(l.logdataDir + "/CSV/keep.csv"));
}

TEST(DataFolders, PortableMakesLogDataBesideTheProgram)
{
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/Wayloom Portable";
    ASSERT_TRUE(QDir().mkpath(program));
    const Layout l = chooseLayout(program, tmp.path() + "/share", tmp.path() + "/config");
    ASSERT_TRUE(l.portable);
    const QStringList made = createMissing(l, exportFolderNames());
    // Five folders: LogData and the four export folders. Nothing is made under the data or config
    // paths.
    EXPECT_EQ(made.size(), 5);
    EXPECT_TRUE(QFileInfo(program + "/LogData/Google Earth").isDir());
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/share"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/config"));
}

TEST(DataFolders, AFolderThatCannotBeMadeIsPassedOver)
{
    QTemporaryDir tmp;
    // A plain file where LogData should go: nothing below it can be made, and nothing throws.
    const Layout l = chooseLayout(tmp.path() + "/wayloom", {}, {});
    ASSERT_TRUE(QDir().mkpath(l.programFolder));
    QFile blocker(l.logdataDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The result is an empty list and no exception.
    EXPECT_TRUE(createMissing(l, exportFolderNames()).isEmpty());
}

TEST(DataFolders, NearestExistingWalksUp)
{
    QTemporaryDir tmp;
    // The walk goes up to the nearest ancestor that exists; an existing path answers itself.
    EXPECT_EQ(nearestExisting(tmp.path() + "/a/b/c"), tmp.path());
    EXPECT_EQ(nearestExisting(tmp.path()), tmp.path());
}

TEST(DataFolders, ReadOnlyFolderIsRefused)
{
    QTemporaryDir tmp;
    EXPECT_EQ(folderAccess(tmp.path()), Access::Writable);
    // The check for root comes after the writable check, because root ignores permission bits.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root; the program test covers this as another user";
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(folderAccess(tmp.path()), Access::ReadOnly);
    // Write permission is given back so that QTemporaryDir can remove the folder.
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(FileTypes, TheSixTypesInOrder)
{
    const auto &all = FileTypes::all();
    ASSERT_EQ(all.size(), 6);
    const char *names[] = {"application/zip", "special/any", "special/folder", "text",
                           "application/vnd.google-earth.kml+xml", "application/vnd.google-earth.kmz"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(all[i].name, QString::fromLatin1(names[i]));
        EXPECT_EQ(all[i].macType.size(), 4);
        EXPECT_EQ(all[i].macCreator.size(), 4);
    }
    const FileType *zip = FileTypes::byName(QStringLiteral("application/zip"));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->macType, QByteArray("ZIP "));
    EXPECT_EQ(zip->macCreator, QByteArray("ZIP "));
    EXPECT_EQ(zip->extensions, QStringList({".zip"}));
    EXPECT_EQ(FileTypes::byName(QStringLiteral("text"))->macCreator, QByteArray("R*ch"));
    EXPECT_EQ(FileTypes::byName(QStringLiteral("image/png")), nullptr);
}

TEST(FileTypes, ZipFileCarriesTypeAndCreator)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/trip.kmz";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    if (!FileTypes::stampFile(path, QStringLiteral("application/zip"))) {
        // Only "not supported" counts as a file system without user attributes; any other errno
        // fails the test.
        ASSERT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << errno;
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    EXPECT_FALSE(FileTypes::stampFile(path, QStringLiteral("no/such")));
    // Read back by an independent reader.
    QProcess py;
    // The attribute is read back in a separate process as hex. 16 hex digits followed by 48 zeros
    // means 8 given bytes and then 24 zero bytes, 32 bytes in all.
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"), QStringLiteral("import os,sys; sys.stdout.write(os.getxattr(sys.argv[1], "
                                                   "'user.com.apple.FinderInfo').hex())"),
              path});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QByteArray hex = py.readAllStandardOutput();
    EXPECT_EQ(hex, QByteArray("5a4950205a495020") + QByteArray(48, '0'));
}

TEST(BuildDate, IsTheFixedBuildMoment)
{
    const Date d = BuildDate();
    EXPECT_EQ(d.SQLDateTime(), QStringLiteral("2010-12-07 20:29:46"));
    EXPECT_EQ(d.Year(), 2010);
    // This is the same count that test_date gets from the Date built from the same fields.
    EXPECT_EQ(d.TotalSeconds(), 3374598586.0);
}
