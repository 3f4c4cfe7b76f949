// Putting one member into the file system, and working out where under a base folder it belongs.
#include "zip/zipentry.h"

#include "zip/macmeta.h"
#include "zip/ziparchivedata.h"
#include "zip/zipbytes.h"
#include "zip/zipextrafield.h"
#include "zip/zipstreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zipbytes;

namespace {

const QString kUnsafePath = QStringLiteral("The entry's path is not safe to extract: ");
const QString kOutside = QStringLiteral("The entry's destination lies outside the destination folder");
const QString kTooLong = QStringLiteral("The path is too long for the file system: ");
const QString kFileInTheWay = QStringLiteral("A file stands where a folder is needed: ");
// What the temporary file beside a destination adds to its name: "." before, ".XXXXXX" after.
constexpr int kTempNameRoom = 8;

// Text from an archive as it may stand in a message: a control character, which a terminal would
// act on, is written as \x and its two hex digits.
QString shown(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The text for a place the file system refused by errno, when the reason is one the user can act
// on; empty otherwise.
QString placeError(int error, const QString &place)
{
    if (error == ENAMETOOLONG)
        return kTooLong + shown(place);
    if (error == ENOTDIR) {
        // The nearest existing item above place is a file.
        QString up = QFileInfo(place).absolutePath();
        struct stat st {};
        while (up.size() > 1 && ::lstat(QFile::encodeName(up).constData(), &st) != 0)
            up = QFileInfo(up).absolutePath();
        return kFileInTheWay + shown(up);
    }
    return {};
}

bool present(const QString &item)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(item).constData(), &st) == 0;
}

bool unsafeElement(const QString &element)
{
    if (element == QLatin1String(".."))
        return true;
    for (const QChar c : element) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

bool inside(const QString &canonical, const QString &base)
{
    return !canonical.isEmpty() && (canonical == base || canonical.startsWith(base + QLatin1Char('/')));
}

// The entry's time as a time to give a file, or nothing when the entry holds no date.
bool entryTime(const QDateTime &t, struct timespec *out)
{
    if (!t.isValid())
        return false;
    out->tv_sec = time_t(t.toSecsSinceEpoch());
    out->tv_nsec = 0;
    return true;
}

// A stored mode of a regular file, or one without file-type bits but with permission bits (as
// Python's writestr stores 0600): a link, folder or device mode is not a file's mode.
bool storedFileMode(int stored)
{
    const int type = stored & 0170000;
    return type == 0100000 || (type == 0 && (stored & 0777) != 0);
}

void setTimes(const QByteArray &path, const struct timespec &when)
{
    const struct timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

bool ZipEntry::Extract(const QString &dest)
{
    return Extract(dest, true, true);
}

bool ZipEntry::Extract(const QString &dest, bool)
{
    return Extract(dest, true, true);
}

bool ZipEntry::Extract(const QString &dest, bool decodeMacBinary, bool markTextExecutable)
{
    // A text entry is never made executable: a DOS text file is not a program.
    Q_UNUSED(markTextExecutable)
    try {
        if (dest.isEmpty()) {
            errmsg = QStringLiteral("No destination given");
            return false;
        }
        const QByteArray native = QFile::encodeName(dest);
        struct stat st {};
        const bool exists = ::lstat(native.constData(), &st) == 0;
        QByteArray macHeader;
        struct timespec when {};
        const bool haveTime = entryTime(Time(), &when);

        if (isFolder) {
            if (!exists) {
                if (::mkdir(native.constData(), 0777) != 0 && ::lstat(native.constData(), &st) != 0) {
                    errmsg = placeError(errno, dest);
                    if (errmsg.isEmpty())
                        errmsg = QStringLiteral("Folder creation failed");
                    return false;
                }
            } else if (!S_ISDIR(st.st_mode)) {
                // A symbolic link counts as a file here: it is never followed to make a folder elsewhere.
                errmsg = QStringLiteral(
                    "Archive entry is a folder but a file exists at the destination already. Won't replace that.");
                return false;
            }
            if (!z_unzip(nullptr, nullptr, decodeMacBinary, true, macHeader))
                return false;
            if (haveTime)
                setTimes(native, when);
        } else {
            if (exists && S_ISDIR(st.st_mode)) {
                errmsg = QStringLiteral(
                    "Archive entry is a file but a folder exists at the destination already. Won't replace that.");
                return false;
            }
            if (exists && !S_ISLNK(st.st_mode) && macmeta::isLocked(dest)) {
                errmsg = QStringLiteral("Destination file is write protected");
                return false;
            }
            // The data goes into a new file beside the destination, which takes the destination's
            // place (a symbolic link there included) only once the member verified.
            const QFileInfo fi(dest);
            // A name near the file system's limit gets a short temporary name, which leaves room
            // for the "._" of an AppleDouble file beside it too.
            const bool roomForName = QFile::encodeName(fi.fileName()).size() + kTempNameRoom + 2 <= NAME_MAX;
            QByteArray temp = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.")
                                                + (roomForName ? fi.fileName() + QLatin1Char('.') : QString())
                                                + QStringLiteral("XXXXXX"));
            const int fd = ::mkstemp(temp.data());
            if (fd < 0) {
                errmsg = placeError(errno, dest);
                if (errmsg.isEmpty())
                    errmsg = QStringLiteral("Creating destination file failed");
                return false;
            }
            ::close(fd);
            const QString tempPath = QFile::decodeName(temp);
            // A fork too large for an attribute lands in an AppleDouble file beside the temporary
            // file, so that a member that fails leaves the destination's own one as it was.
            const QByteArray tempSidecar = QFile::encodeName(macmeta::sidecarPath(tempPath));
            bool ok = false;
            {
                FileWriter data(tempPath);
                RsrcForkWriter rsrc(tempPath);
                ok = z_unzip(&data, decodeMacBinary ? &rsrc : nullptr, decodeMacBinary, false, macHeader);
            }
            if (!ok) {
                ::unlink(temp.constData());
                ::unlink(tempSidecar.constData());
                return false;
            }
            // Only the permission bits of a stored regular-file mode, less the umask; without one
            // the file gets what any new file gets.
            const int attributes = ExternalFileAttributes();
            const int host = OSMadeBy();
            const int stored = ZipArchiveData::shiftRight16(attributes);
            int mode = 0666;
            if ((host == 0 || host == 3 || host == 7) && storedFileMode(stored))
                mode = stored & 0777;
            ::chmod(temp.constData(), mode_t(mode & ~macmeta::currentUmask()));
            if (haveTime)
                setTimes(temp, when);
            if (std::rename(temp.constData(), native.constData()) != 0) {
                ::unlink(temp.constData());
                ::unlink(tempSidecar.constData());
                errmsg = QStringLiteral("Creating destination file failed");
                return false;
            }
            if (::access(tempSidecar.constData(), F_OK) != 0)
                macmeta::removeSidecarFork(dest); // the fork of the file replaced is not this file's
            else if (std::rename(tempSidecar.constData(), QFile::encodeName(macmeta::sidecarPath(dest)).constData()) != 0)
                ::unlink(tempSidecar.constData());
        }

        // Mac information: a MacBinary header, else the type and creator of the extra field.
        QString target = dest;
        QByteArray type;
        QByteArray creator;
        QString macName;
        if (!macHeader.isEmpty()) {
            ApplyMacBinaryInformation(target, macHeader);
        } else if (extra && extra->GetTypeCreatorName(type, creator, macName)) {
            // Four zero bytes each are no type and creator at all; nothing to record.
            if (type != QByteArray(4, '\0') || creator != QByteArray(4, '\0'))
                macmeta::setTypeAndCreator(target, type, creator);
            if (!macName.isEmpty())
                z_adjustMacFilename(macName, 0, target);
        } else if (z_icMapFilename(QFileInfo(target).fileName(), type, creator)) {
            macmeta::setTypeAndCreator(target, type, creator);
        }
        return true;
    } catch (...) {
        errmsg = QStringLiteral("Internal error (exception)");
        return false;
    }
}

QString ZipEntry::MakeDestination(const QString &base, bool followAliases)
{
    if (base.isEmpty())
        return {};
    // An absolute name (other than the root folder entry "/") would name a place of its own.
    if (zipEncName.startsWith('/') && zipEncName != "/") {
        errmsg = kUnsafePath + shown(sysEncName);
        return {};
    }
    for (const QString &element : path) {
        if (unsafeElement(element)) {
            errmsg = kUnsafePath + shown(sysEncName);
            return {};
        }
    }
    // The folders this call makes, removed again (last first) when the destination cannot be had.
    QStringList made;
    const auto fail = [&made](QString *message, const QString &text) {
        if (!text.isEmpty())
            *message = text;
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            ::rmdir(QFile::encodeName(*it).constData());
        return QString();
    };
    for (QString up = QFileInfo(base).absoluteFilePath(); !present(up); up = QFileInfo(up).absolutePath())
        made.prepend(up);
    struct stat st {};
    if (!QDir().mkpath(base) && ::lstat(QFile::encodeName(base).constData(), &st) != 0 && errno == ENAMETOOLONG)
        return fail(&errmsg, kTooLong + shown(base));
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    if (canonicalBase.isEmpty())
        return fail(&errmsg, {});
    QString item = base;
    for (const QString &element : path) {
        const QString previous = item;
        const bool existed = present(item);
        item = MakeDestinationChild(item, element, followAliases);
        if (!existed && present(previous))
            made << previous;
        if (item.isEmpty()) {
            if (errmsg.startsWith(kTooLong))
                errmsg = kTooLong + shown(sysEncName);
            return fail(&errmsg, {});
        }
        if (item == previous)
            continue;
        // Every place on the way must still lie inside the base once links are resolved, before
        // anything is made inside it.
        if (!inside(QFileInfo(QFileInfo(item).absolutePath()).canonicalFilePath(), canonicalBase))
            return fail(&errmsg, kOutside);
    }
    // Extraction writes a temporary file beside the destination first, and perhaps its AppleDouble
    // file ("._" more); their paths must fit as well.
    if (QFile::encodeName(QFileInfo(item).absoluteFilePath()).size() + kTempNameRoom + 2 >= PATH_MAX)
        return fail(&errmsg, kTooLong + shown(sysEncName));
    return item;
}

QString ZipEntry::MakeDestinationChild(const QString &parent, const QString &name, bool followAliases)
{
    if (parent.isEmpty())
        return {};
    // The element is already text; passing it through the archive's encoding would turn what a
    // UTF-8 name holds beyond that encoding into "?".
    const QString &n = name;
    if (unsafeElement(n) || n.contains(QLatin1Char('/')) || n.contains(QChar(0)))
        return {};
    if (n.isEmpty())
        return parent;
    const QByteArray nativeParent = QFile::encodeName(parent);
    struct stat st {};
    if (::stat(nativeParent.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            errmsg = kFileInTheWay + shown(parent);
            return {};
        }
    } else if (::mkdir(nativeParent.constData(), 0777) != 0 && (errno == ENAMETOOLONG || errno == ENOTDIR)) {
        errmsg = placeError(errno, parent);
        return {};
    }
    QString child = parent + QLatin1Char('/') + n;
    if (::lstat(QFile::encodeName(child).constData(), &st) != 0 && errno == ENAMETOOLONG) {
        errmsg = kTooLong + shown(child);
        return {};
    }
    if (followAliases) {
        const QFileInfo fi(child);
        if (fi.isSymLink() && fi.exists())
            child = fi.canonicalFilePath();
    }
    return child;
}

bool ZipEntry::ApplyUnixPermissions(const QString &file)
{
    return ApplyUnixPermissions(file, ExternalFileAttributes());
}

bool ZipEntry::ApplyUnixPermissions(const QString &file, int attributes)
{
    const QString ref = ZipArchiveData::makeFSRef(file);
    if (ref.isEmpty())
        return false;
    // Only a file's permission bits are applied: a stored link mode (0120777) would make a
    // world-writable file, and set-id or sticky bits are never taken from an archive.
    const int stored = ZipArchiveData::shiftRight16(attributes);
    if (!storedFileMode(stored))
        return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(ref).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ZipArchiveData::updateUnixPermissions(ref, 0, stored & 0777 & ~macmeta::currentUmask()) == 0;
}

bool ZipEntry::z_icMapFilename(const QString &, QByteArray &, QByteArray &) const
{
    // Linux has no name-to-type mapping service.
    return false;
}
