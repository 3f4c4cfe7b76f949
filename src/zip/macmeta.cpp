#include "zip/macmeta.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/xattr.h>

namespace {

constexpr const char *kFinderInfo = "user.com.apple.FinderInfo";
constexpr const char *kResourceFork = "user.com.apple.ResourceFork";
constexpr int kFinderInfoSize = 32;
constexpr quint32 kAppleDoubleMagic = 0x00051607;
constexpr quint32 kAppleDoubleVersion = 0x00020000;
constexpr quint32 kEntryResourceFork = 2;
constexpr quint32 kEntryFinderInfo = 9;

quint32 be32(const QByteArray &b, qsizetype off)
{
    return quint32(quint8(b[off])) << 24 | quint32(quint8(b[off + 1])) << 16 | quint32(quint8(b[off + 2])) << 8
        | quint32(quint8(b[off + 3]));
}

void appendBe32(QByteArray &b, quint32 v)
{
    b.append(char(v >> 24));
    b.append(char(v >> 16));
    b.append(char(v >> 8));
    b.append(char(v));
}

QByteArray readSidecar(const QString &path)
{
    const QFileInfo fi(path);
    QFile f(fi.path() + QStringLiteral("/._") + fi.fileName());
    // A real AppleDouble file is small; anything huge is not one of ours to read whole.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(64) << 20))
        return {};
    return f.readAll();
}

// One entry of an AppleDouble file; empty when it has none or the file is not one. Every offset
// and length is checked against the file's size.
QByteArray appleDoubleEntry(const QByteArray &file, quint32 id)
{
    if (file.size() < 26 || be32(file, 0) != kAppleDoubleMagic || be32(file, 4) != kAppleDoubleVersion)
        return {};
    const int count = quint8(file[24]) << 8 | quint8(file[25]);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 26 + qsizetype(i) * 12;
        if (at + 12 > file.size())
            return {};
        const qint64 offset = be32(file, at + 4);
        const qint64 length = be32(file, at + 8);
        if (be32(file, at) == id)
            return offset + length <= file.size() ? file.mid(offset, length) : QByteArray();
    }
    return {};
}

bool writeSidecar(const QString &sidecar, const QByteArray &info, const QByteArray &fork)
{
    QByteArray file;
    appendBe32(file, kAppleDoubleMagic);
    appendBe32(file, kAppleDoubleVersion);
    file += QByteArray(16, '\0');
    file.append(char(0));
    file.append(char(2));
    appendBe32(file, kEntryFinderInfo);
    appendBe32(file, 50);
    appendBe32(file, kFinderInfoSize);
    appendBe32(file, kEntryResourceFork);
    appendBe32(file, 50 + kFinderInfoSize);
    appendBe32(file, quint32(fork.size()));
    file += (info + QByteArray(kFinderInfoSize, '\0')).left(kFinderInfoSize);
    file += fork;
    QFile f(sidecar);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size() && f.flush();
}

// Puts the Finder record into an AppleDouble file that is already there: into its entry 9 in
// place, so that what macOS or Samba keep beside it stays; a file without that entry is written
// anew around its fork. False when there is no AppleDouble file, or it cannot be written.
bool updateSidecarFinderInfo(const QString &sidecar, const QByteArray &info)
{
    QFile f(sidecar);
    if (!f.exists() || f.size() > (qint64(64) << 20) || !f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray file = f.readAll();
    if (file.size() < 26 || be32(file, 0) != kAppleDoubleMagic || be32(file, 4) != kAppleDoubleVersion)
        return false;
    const int count = quint8(file[24]) << 8 | quint8(file[25]);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 26 + qsizetype(i) * 12;
        if (at + 12 > file.size())
            return false;
        const qint64 offset = be32(file, at + 4);
        if (be32(file, at) == kEntryFinderInfo && be32(file, at + 8) >= quint32(kFinderInfoSize)
            && offset + kFinderInfoSize <= file.size())
            return f.seek(offset) && f.write(info) == info.size() && f.flush();
    }
    f.close();
    return writeSidecar(sidecar, info, appleDoubleEntry(file, kEntryResourceFork));
}

QByteArray readFinderInfo(const QByteArray &path)
{
    QByteArray info(kFinderInfoSize, '\0');
    const ssize_t n = getxattr(path.constData(), kFinderInfo, info.data(), info.size());
    if (n < 8)
        return {};
    return info;
}

QByteArray fourBytes(const QByteArray &b)
{
    QByteArray out = b.left(4);
    out.append(QByteArray(4 - out.size(), '\0'));
    return out;
}

} // namespace

namespace macmeta {


QString sidecarPath(const QString &path)
{
    const QFileInfo fi(path);
    return fi.path() + QStringLiteral("/._") + fi.fileName();
}

bool isSidecar(const QString &path)
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    return name.startsWith(QLatin1String("._")) && name.size() > 2
        && QFileInfo::exists(fi.path() + QLatin1Char('/') + name.mid(2));
}

QByteArray resourceFork(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const ssize_t n = ::getxattr(name.constData(), kResourceFork, nullptr, 0);
    if (n > 0) {
        QByteArray fork(qsizetype(n), '\0');
        const ssize_t got = ::getxattr(name.constData(), kResourceFork, fork.data(), size_t(fork.size()));
        if (got >= 0) {
            fork.truncate(qsizetype(got));
            return fork;
        }
    }
    return appleDoubleEntry(readSidecar(path), kEntryResourceFork);
}

qint64 resourceForkLength(const QString &path)
{
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), kResourceFork, nullptr, 0);
    if (n > 0)
        return n;
    return appleDoubleEntry(readSidecar(path), kEntryResourceFork).size();
}

bool setResourceFork(const QString &path, const QByteArray &fork)
{
    const QByteArray name = QFile::encodeName(path);
    const QString sidecar = sidecarPath(path);
    if (fork.isEmpty()) {
        ::removexattr(name.constData(), kResourceFork);
        QFile::remove(sidecar);
        return true;
    }
    if (::setxattr(name.constData(), kResourceFork, fork.constData(), size_t(fork.size()), 0) == 0)
        return true;
    QByteArray info = finderInfo(path);
    return writeSidecar(sidecar, info, fork);
}

QByteArray finderInfo(const QString &path)
{
    QByteArray info = readFinderInfo(QFile::encodeName(path));
    if (info.isEmpty()) {
        info = appleDoubleEntry(readSidecar(path), kEntryFinderInfo);
        if (info.size() < kFinderInfoSize)
            return {};
        info.truncate(kFinderInfoSize);
    }
    return info;
}

bool setFinderInfo(const QString &path, const QByteArray &info)
{
    const QByteArray record = (info + QByteArray(kFinderInfoSize, '\0')).left(kFinderInfoSize);
    const bool inAttribute =
        ::setxattr(QFile::encodeName(path).constData(), kFinderInfo, record.constData(), size_t(record.size()), 0) == 0;
    // An AppleDouble file that holds the fork also holds the Finder record; it must not tell
    // another story than the attribute. None is made for the record alone.
    const bool inSidecar = updateSidecarFinderInfo(sidecarPath(path), record);
    return inAttribute || inSidecar;
}

void typeAndCreator(const QString &path, QByteArray *type, QByteArray *creator)
{
    const QByteArray info = finderInfo(path);
    *type = info.isEmpty() ? QByteArray(4, '\0') : info.mid(0, 4);
    *creator = info.isEmpty() ? QByteArray(4, '\0') : info.mid(4, 4);
}

bool setTypeAndCreator(const QString &path, const QByteArray &type, const QByteArray &creator)
{
    QByteArray info = finderInfo(path);
    if (info.isEmpty())
        info = QByteArray(kFinderInfoSize, '\0');
    info.replace(0, 4, fourBytes(type));
    info.replace(4, 4, fourBytes(creator));
    return setFinderInfo(path, info);
}

bool renameItem(const QString &from, const QString &to)
{
    const QByteArray target = QFile::encodeName(to);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0)
        return false;
    if (::rename(QFile::encodeName(from).constData(), target.constData()) != 0)
        return false;
    const QByteArray sidecar = QFile::encodeName(sidecarPath(from));
    if (::lstat(sidecar.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::rename(sidecar.constData(), QFile::encodeName(sidecarPath(to)).constData());
    return true;
}

bool unixPermissions(const QString &path, int *mode)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *mode = int(st.st_mode & 0177777);
    return true;
}

bool isLocked(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return false;
    if (!(st.st_mode & S_IWUSR))
        return true;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return known && (flags & FS_IMMUTABLE_FL);
}

int currentUmask()
{
    // /proc gives it without the set-and-restore that umask() needs, which would race with threads.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return mask;
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return int(mask);
}

} // namespace macmeta
