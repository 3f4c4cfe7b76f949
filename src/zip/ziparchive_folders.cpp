// Folders: adding a whole tree, its total size, and raw paths of items.
#include "zip/ziparchive.h"

#include "zip/macmeta.h"
#include "zip/ziparchivedata.h"
#include "zip/zipextrafield.h"
#include "zip/zipprogressnotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Shared message for any exception caught while sizing or adding a folder tree; both
// AddFolderContents and z_addFolder set it.
const QString kFolderException = QStringLiteral("Unexpected error (exception) in 'z_addFolder'");

// One entry from listFolder: the full path used to open it, and the bare name used to build its
// stored path.
struct Listed {
    QString path;
    QString name;
};

bool sameFile(const struct stat &a, const struct stat &b)
{
    // Matching device and inode means the same file, so a hard link or a differently spelled path
    // to the archive still matches.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder's files and subfolders, by name. Symbolic links count as files when they lead to a
// regular file and followAliases is set; links to folders are never followed (no loops), and
// FIFOs, devices and sockets are left out, since opening them could block forever. False when the
// folder cannot be read.
bool listFolder(const QString &folder, bool followAliases, bool macBinary, const struct stat *archive,
                QList<Listed> &files, QList<Listed> &folders)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    QList<QByteArray> names;
    while (const dirent *ent = ::readdir(dir)) {
        const QByteArray name(ent->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    // All names are gathered and the folder closed before any lstat, then sorted by raw bytes, so
    // entries are always added in the same order whatever order readdir gives.
    std::sort(names.begin(), names.end());
    for (const QByteArray &raw : names) {
        const QString name = QFile::decodeName(raw);
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        // lstat sees a link as a link; an entry that vanished or cannot be examined is skipped
        // silently.
        if (::lstat(native.constData(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            // When the link is followed, st now holds the target's details, so the archive and
            // regular-file tests below judge the target.
            if (!followAliases || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        if (archive && sameFile(st, *archive))
            continue; // the archive being written never goes into itself
        if (macBinary && S_ISREG(st.st_mode) && macmeta::isSidecar(path))
            continue; // its fork and Finder information travel inside its file's entry
        if (S_ISREG(st.st_mode))
            files.append({path, name});
        else if (S_ISDIR(st.st_mode))
            folders.append({path, name});
    }
    return true;
}

} // namespace

bool ZipArchive::AddFolderContents(const QString &folder, const QString &rawPath, int macBinaryMode,
                                   bool followAliases)
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    // Example: rawPath "docs/" becomes "docs//", then "docs/", so stored names never get an empty
    // path part.
    QString prefix = rawPath + QLatin1Char('/');
    prefix.replace(QStringLiteral("//"), QStringLiteral("/"));
    // All or nothing at the 4 GiB limit: every file, and the directory after them, must fit before
    // the first one is written.
    try {
        // The pre-pass only measures and writes nothing; an empty folder reference skips it, and
        // z_addFolder then reports it. A total of 0 skips the limit check.
        const qint64 bytes = folder.isEmpty() ? 0 : z_folderBytesAtMost(folder, prefix, followAliases, macBinaryMode);
        if (bytes > 0 && !z_fitsBelow4GiB(bytes))
            return false;
    } catch (...) {
        errmsg = kFolderException;
        return false;
    }
    return z_addFolder(folder, prefix, followAliases, macBinaryMode, d->addUnixPerm, false) == 0;
}

qint64 ZipArchive::z_folderBytesAtMost(const QString &folder, const QString &rawPath, bool followAliases,
                                       int macBinaryMode)
{
    struct stat archiveStat {};
    // The archive is examined only while its stream is open; its device and inode let listFolder
    // leave it out of the tree.
    const bool haveArchive = d->zipStream && ::stat(QFile::encodeName(d->theFile).constData(), &archiveStat) == 0;
    QList<Listed> files;
    QList<Listed> folders;
    // A folder that cannot be read adds nothing; the walk reports it.
    if (!listFolder(folder, followAliases, macBinaryMode == MacBinarySmart() || macBinaryMode == MacBinaryAlways(),
                    haveArchive ? &archiveStat : nullptr, files, folders))
        return 0;
    qint64 bytes = 0;
    for (const Listed &file : files) {
        const ItemLayout layout = z_itemLayout(file.path, macBinaryMode);
        // Items at or over kMaxItemSize add nothing to the bound.
        if (layout.total >= kMaxItemSize)
            continue; // refused on its own when the walk comes to it
        const std::shared_ptr<ZipExtraField> extra = z_itemExtraField(file.path, layout.macBinary);
        // Each file adds an upper bound built from its encoded stored name, its extra field and
        // layout.total. Subfolders extend the prefix with their cleaned name and '/', the same
        // paths z_addFolder builds.
        bytes += z_entryBytesAtMost(z_pathToEncName(rawPath + d->cleanName(file.name)).size(),
                                    extra ? extra->AsData().size() : 0, layout.total);
    }
    for (const Listed &sub : folders)
        bytes += z_folderBytesAtMost(sub.path, rawPath + d->cleanName(sub.name) + QLatin1Char('/'), followAliases,
                                     macBinaryMode);
    return bytes;
}

// With sizeOnly it returns the tree's summed item sizes, or -1 at maxIntPlus1 or above; otherwise
// 0 on success. Either way it returns -1 when stopped. Files go before subfolders.
int ZipArchive::z_addFolder(const QString &folder, const QString &rawPath, bool followAliases, int macBinaryMode,
                            bool keepUnixPermissions, bool sizeOnly)
{
    if (folder.isEmpty()) {
        errmsg = QStringLiteral("no folder reference given");
        return -1;
    }
    QString current;
    try {
        struct stat archiveStat {};
        const bool haveArchive =
            d->zipStream && ::stat(QFile::encodeName(d->theFile).constData(), &archiveStat) == 0;
        QList<Listed> files;
        QList<Listed> folders;
        if (!listFolder(folder, followAliases, macBinaryMode == MacBinarySmart() || macBinaryMode == MacBinaryAlways(),
                        haveArchive ? &archiveStat : nullptr, files, folders)) {
            // An unreadable folder is a failure of its own, not an empty folder.
            return z_abort(folder, -1, QStringLiteral("Reading the folder failed: ") + folder, true) ? -1 : 0;
        }
        // A double lets many int sizes be summed without overflow before the comparison with
        // maxIntPlus1.
        double total = 0;
        for (const Listed &file : files) {
            current = file.path;
            if (ZipProgressNotifier *monitor = d->monitor) {
                bool stop = false;
                // The monitor may stop the walk before each file; errmsg is then left as it was.
                monitor->AddingItem(file.path, stop);
                if (stop)
                    return -1;
            }
            const QString path = sizeOnly ? QString() : rawPath + d->cleanName(file.name);
            const int r = z_addItem(file.path, path, macBinaryMode, keepUnixPermissions, sizeOnly);
            // When adding, 0 counts as failure; in sizeOnly mode 0 is a valid size. z_abort
            // decides between skipping this file and ending the walk.
            if (r < 0 || (r == 0 && !sizeOnly)) {
                if (z_abort(file.path, r, errmsg, true))
                    return -1;
                continue;
            }
            if (sizeOnly)
                total += r;
        }
        for (const Listed &sub : folders) {
            current = sub.path;
            const QString path = sizeOnly ? QString() : rawPath + d->cleanName(sub.name) + QLatin1Char('/');
            const int r = z_addFolder(sub.path, path, followAliases, macBinaryMode, keepUnixPermissions, sizeOnly);
            // A negative result from a subfolder ends the whole walk, because its errors already
            // went through z_abort.
            if (r < 0)
                return r;
            total += r;
        }
        if (sizeOnly)
            return total >= maxIntPlus1 ? -1 : int(total);
        return 0;
    } catch (...) {
        // current names the item in hand when the exception came; canContinue is false because the
        // walk cannot resume.
        z_abort(current, -1, kFolderException, false);
        return -1;
    }
}

// Without a monitor, stop stays true, so any error ends the walk. With one, the monitor decides,
// but canContinue false always stops.
bool ZipArchive::z_abort(const QString &item, int code, const QString &message, bool canContinue)
{
    errmsg = message;
    bool stop = true;
    if (ZipProgressNotifier *monitor = d->monitor) {
        stop = false;
        monitor->ItemError(item, code, message, stop);
    }
    return stop || !canContinue;
}

bool ZipArchive::z_sameFolderItem(const QString &item1, const QString &item2)
{
    struct stat a {};
    struct stat b {};
    // An empty or unreadable path never counts as the same item.
    if (item1.isEmpty() || item2.isEmpty() || ::stat(QFile::encodeName(item1).constData(), &a) != 0
        || ::stat(QFile::encodeName(item2).constData(), &b) != 0)
        return false;
    return sameFile(a, b);
}

// Walks upward from item until it reaches a path that is the same file as folder, prepending each
// name. Example: folder /a and item /a/b/c.txt give ["b","c.txt"], then "b/c.txt". Reaching the
// root without a match gives an empty string.
QString ZipArchive::RawPath(const QString &folder, const QString &item)
{
    if (folder.isEmpty() || item.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    QStringList chain;
    // cleanPath drops "." and ".." parts, so each step up removes one real name.
    QString cur = QDir::cleanPath(QFileInfo(item).absoluteFilePath());
    while (!z_sameFolderItem(cur, folder)) {
        const QString parent = QFileInfo(cur).absolutePath();
        if (cur.isEmpty() || parent == cur)
            return {};
        chain.prepend(QFileInfo(cur).fileName());
        cur = parent;
    }
    return RawPath(chain);
}

QString ZipArchive::RawPath(const QStringList &parts)
{
    QString path;
    for (const QString &part : parts)
        path += QLatin1Char('/') + zipnames::cleanName(part);
    // mid(1) drops the leading '/'. Item equal to folder gives an empty chain and an empty result.
    return path.mid(1);
}

bool ZipArchive::IsValidName(const QString &name)
{
    // A name is valid only when cleaning it changes nothing.
    return zipnames::cleanName(name) == name;
}
