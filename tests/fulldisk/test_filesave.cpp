// Replacing a file on a full disk: the old file stays byte for byte, nothing else is left
// behind, and the failure names the file and the system's reason.
#include "smalldisk.h"

#include "core/filesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DiskFiles;

// The injected full disk, with room for nothing, for part of the new file, and for all of it
// but its last byte; then with room enough.
TEST(FileSave, AFullDiskKeepsTheOldFileAndSaysWhichAndWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mac Wayloom.plist"));
    const QByteArray old(1600, 'o');
    const QByteArray fresh(4700, 'n');
    writeAll(path, old);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    for (const qint64 room : {qint64(0), qint64(100), qint64(fresh.size() - 1)}) {
        SCOPED_TRACE(room);
        QString failure;
        {
            NoRoom full(room);
            EXPECT_FALSE(FileSave::writeWhole(path, fresh, &failure));
        }
        EXPECT_EQ(failure, failureFor(path));
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mac Wayloom.plist"});
    }

    QString failure;
    {
        NoRoom roomEnough(fresh.size());
        EXPECT_TRUE(FileSave::writeWhole(path, fresh, &failure)) << failure.toStdString();
    }
    EXPECT_EQ(readAll(path), fresh);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mac Wayloom.plist"});
    const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(path).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << "the new file keeps the old one's permissions";
}

// A pair of files goes into place together or not at all: the first fits, the second does not.
TEST(FileSave, APairThatDoesNotFitWholeKeepsBothOldFiles)
{
    QTemporaryDir dir;
    const QString hex = dir.filePath(QStringLiteral("LogData.hex"));
    const QString bin = dir.filePath(QStringLiteral("LogData.bin"));
    writeAll(hex, "OLDHEX");
    writeAll(bin, "oldbin");
    const QByteArray newHex(8192, 'A');
    const QByteArray newBin(4096, 'b');
    QString failure;
    {
        NoRoom full(newHex.size() + 10);
        EXPECT_FALSE(FileSave::writeTogether({{hex, newHex}, {bin, newBin}}, &failure));
    }
    EXPECT_EQ(failure, failureFor(bin));
    EXPECT_EQ(readAll(hex), "OLDHEX");
    EXPECT_EQ(readAll(bin), "oldbin");
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"LogData.bin", "LogData.hex"}));

    EXPECT_TRUE(FileSave::writeTogether({{hex, newHex}, {bin, newBin}}, &failure));
    EXPECT_EQ(readAll(hex), newHex);
    EXPECT_EQ(readAll(bin), newBin);
}

// A line added to a log is added whole or not at all.
TEST(FileSave, AnAppendThatDoesNotFitLeavesNoPieceOfALine)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("mac-wayloom.log"));
    writeAll(log, "> $PMTK000*32\n");
    QString failure;
    {
        NoRoom full(5);
        EXPECT_FALSE(FileSave::append(log, "< $PMTK001,0,3*30\n", &failure));
    }
    EXPECT_EQ(failure, failureFor(log));
    EXPECT_EQ(readAll(log), "> $PMTK000*32\n");
    EXPECT_TRUE(FileSave::append(log, "< $PMTK001,0,3*30\n", &failure));
    EXPECT_EQ(readAll(log), "> $PMTK000*32\n< $PMTK001,0,3*30\n");
}

// The same on a real file system filled to the brim.
TEST(FileSave, ARealFullDiskKeepsTheOldFiles)
{
    SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = QDir(disk.path()).filePath(QStringLiteral("2010-12-07 202946.html"));
    const QString hex = QDir(disk.path()).filePath(QStringLiteral("LogData.hex"));
    const QString bin = QDir(disk.path()).filePath(QStringLiteral("LogData.bin"));
    writeAll(path, QByteArray(4700, 'o'));
    writeAll(hex, "OLDHEX");
    writeAll(bin, "oldbin");
    const QByteArray newHex(3 * 4096, 'A');

    // Room for the new hex text, none for the raw bytes beside it.
    ASSERT_TRUE(disk.fill(newHex.size()));
    QString failure;
    EXPECT_FALSE(FileSave::writeWhole(path, QByteArray(5 * 4096, 'n'), &failure));
    EXPECT_EQ(failure, failureFor(path));
    EXPECT_FALSE(FileSave::writeTogether({{hex, newHex}, {bin, QByteArray(4096, 'b')}}, &failure));
    EXPECT_EQ(failure, failureFor(bin));
    EXPECT_EQ(readAll(path), QByteArray(4700, 'o'));
    EXPECT_EQ(readAll(hex), "OLDHEX");
    EXPECT_EQ(readAll(bin), "oldbin");
    EXPECT_EQ(disk.files(), (QStringList{"2010-12-07 202946.html", "LogData.bin", "LogData.hex"}));

    disk.makeRoom();
    EXPECT_TRUE(FileSave::writeTogether({{hex, newHex}, {bin, QByteArray(4096, 'b')}}, &failure));
    EXPECT_EQ(readAll(hex), newHex);
}
