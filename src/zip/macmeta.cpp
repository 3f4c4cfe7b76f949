#include "zip/macmeta.h"

#include <QFile>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/xattr.h>

namespace {

constexpr const char *kFinderInfo = "user.com.apple.FinderInfo";
constexpr int kFinderInfoSize = 32;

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

qint64 resourceForkLength(const QString &)
{
    return 0;
}

void typeAndCreator(const QString &path, QByteArray *type, QByteArray *creator)
{
    const QByteArray info = readFinderInfo(QFile::encodeName(path));
    *type = info.isEmpty() ? QByteArray(4, '\0') : info.mid(0, 4);
    *creator = info.isEmpty() ? QByteArray(4, '\0') : info.mid(4, 4);
}

bool setTypeAndCreator(const QString &path, const QByteArray &type, const QByteArray &creator)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray info = readFinderInfo(name);
    if (info.isEmpty())
        info = QByteArray(kFinderInfoSize, '\0');
    info.replace(0, 4, fourBytes(type));
    info.replace(4, 4, fourBytes(creator));
    return setxattr(name.constData(), kFinderInfo, info.constData(), info.size(), 0) == 0;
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
