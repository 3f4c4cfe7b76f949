/*
 * Decides where the program keeps its data from the folder its executable sits in, finds the
 * folder whose writability decides whether a start may go on, and makes any folders a layout
 * lacks. chooseLayout only computes paths; dataHolder and folderAccess ask the file system, and
 * createMissing changes it, parents before children.
 */
#include "core/datafolders.h"

#include "core/translate.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace DataFolders {

bool isPortableFolderName(const QString &folderName)
{
    return folderName.contains(QLatin1String("wayloom"), Qt::CaseInsensitive);
}

Layout chooseLayout(const QString &programFolder, const QString &appDataFolder,
                    const QString &prefsFolder)
{
    Layout l;
    l.programFolder = QDir::cleanPath(programFolder);
    l.appDataFolder = QDir::cleanPath(appDataFolder);
    // Only the last part of the program folder counts: "/opt/WayLoom" is portable, while
    // "/opt/wayloom/bin" (name "bin") is not.
    l.portable = isPortableFolderName(QFileInfo(l.programFolder).fileName());
    if (l.portable) {
        // In the portable layout the preferences share LogData, and appFolder stays empty.
        l.logdataDir = l.programFolder + QLatin1String("/LogData");
        l.prefsDir = l.logdataDir;
    } else {
        l.appFolder = l.appDataFolder + QLatin1String("/Mac Wayloom");
        l.logdataDir = l.appFolder + QLatin1String("/LogData");
        l.prefsDir = QDir::cleanPath(prefsFolder);
    }
    return l;
}

QString nearestExisting(const QString &path)
{
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    // Walks up one parent at a time. If only "/home/u/.local/share" exists,
    // "/home/u/.local/share/Mac Wayloom/LogData" gives "/home/u/.local/share".
    while (!QFileInfo(p).isDir()) {
        const QString parent = QFileInfo(p).path();
        // A path that is its own parent is the root, so no part of the path exists and the result
        // is empty.
        if (parent == p)
            return {};
        p = parent;
    }
    return p;
}

QString dataHolder(const Layout &layout)
{
    return layout.portable ? layout.programFolder : nearestExisting(layout.logdataDir);
}

Access folderAccess(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // When the folder cannot be opened, or the flags cannot be read, the immutable test is skipped
    // and access() alone decides.
    if (fd >= 0) {
        int flags = 0;
        const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        if (known && (flags & FS_IMMUTABLE_FL))
            return Access::Locked;
    }
    // access() also answers EROFS for a read-only mount, which permission bits alone miss.
    return ::access(path.constData(), W_OK) == 0 ? Access::Writable : Access::ReadOnly;
}

namespace {
bool makeOne(const QString &folder, QStringList *made)
{
    // A folder that is already there counts as success but is not added to the returned list.
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkdir(folder))
        return false;
    made->append(folder);
    return true;
}
} // namespace

QStringList createMissing(const Layout &layout, const QStringList &subfolders)
{
    QStringList made;
    if (!layout.portable) {
        // A fresh account may lack the data and config folders themselves.
        const QString parts[] = {layout.appDataFolder, layout.prefsDir};
        for (const QString &base : parts) {
            if (base.isEmpty() || QFileInfo(base).isDir())
                continue;
            const QString existing = nearestExisting(base);
            QStringList chain;
            // Collects the missing folders from base upward and prepends each, so parents come
            // first: base "/a/b/c" with "/a" existing gives ["/a/b", "/a/b/c"].
            for (QString p = base; p != existing && !p.isEmpty(); p = QFileInfo(p).path())
                chain.prepend(p);
            for (const QString &p : chain)
                if (!makeOne(p, &made))
                    break;
        }
        makeOne(layout.appFolder, &made);
    }
    // Without LogData none of the subfolders can be made, so they are not tried.
    if (!makeOne(layout.logdataDir, &made))
        return made;
    for (const QString &name : subfolders)
        makeOne(layout.logdataDir + QLatin1Char('/') + name, &made);
    return made;
}

QStringList exportFolderNames()
{
    return {translate::xGoogleEarth(), translate::xGoogleMaps(), translate::xGPX(), translate::xCSV()};
}

} // namespace DataFolders
