#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its data, and which folders a start has to make.
//
// Two layouts. Per-user: "<app data>/Mac Wayloom/LogData", preferences in the user's config
// folder. Portable: when the folder that directly holds the executable has "wayloom" in its
// name (any case), LogData sits beside the program and holds the preferences too. Only that
// one folder name counts, so a checkout called "mac-wayloom" (whose program lives in
// build/bin) or an install under /usr/bin never turns portable by accident.
namespace DataFolders {

struct Layout
{
    bool portable = false;
    QString programFolder;  // folder of the executable
    QString appDataFolder;  // the user's application-data folder (per-user layout)
    QString appFolder;      // "<app data>/Mac Wayloom" (per-user layout), empty when portable
    QString logdataDir;     // the LogData folder
    QString prefsDir;       // folder of the preferences file
};

bool isPortableFolderName(const QString &folderName);

// Pure: decides the layout from the three folders; touches nothing.
Layout chooseLayout(const QString &programFolder, const QString &appDataFolder,
                    const QString &prefsFolder);

// The folder whose writability decides whether the program may run: the program folder when
// portable, else the nearest existing folder on the way to LogData (so a first start, before
// "Mac Wayloom" exists, tests where it will be made).
QString dataHolder(const Layout &layout);

// The nearest folder on the way to path (path itself included) that exists.
QString nearestExisting(const QString &path);

enum class Access { Writable, Locked, ReadOnly };
// Locked means the immutable attribute (chattr +i); read-only means no write permission or a
// read-only file system, as the calling user sees it.
Access folderAccess(const QString &folder);

// Makes every missing folder of the layout, parents first: the per-user folders, LogData, then
// each of subfolders inside LogData. Existing folders are left alone; a folder that cannot be
// made is passed over (whoever needs it later reports it). Returns the folders it made.
QStringList createMissing(const Layout &layout, const QStringList &subfolders);

// The four export folders inside LogData, named by their UI strings.
QStringList exportFolderNames();

} // namespace DataFolders
