#include "core/filesave.h"

#include "core/translate.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSave {
namespace {

std::atomic<qint64> g_room{-1};
std::atomic<MomentHook> g_hook{nullptr};
std::atomic<bool> g_unnamedAllowed{true};

// Every temporary name starts so: a dot (hidden), a mark, six random letters and a dot; then as
// much of the final name as fits in its length.
constexpr char kMark[] = ".~wl";
constexpr qsizetype kMarkSize = sizeof kMark - 1;
constexpr qsizetype kRandomSize = 6;
constexpr qsizetype kPrefixSize = kMarkSize + kRandomSize + 1;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void reach(Moment moment, const QString &path)
{
    if (const MomentHook hook = g_hook.load())
        hook(moment, path);
}

// write(2), short of the room a test left.
ssize_t writeSome(int fd, const char *data, size_t size)
{
    qint64 room = g_room.load();
    qint64 take = qint64(size);
    for (;;) {
        if (room < 0)
            break;
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        take = std::min<qint64>(qint64(size), room);
        if (g_room.compare_exchange_weak(room, room - take))
            break;
    }
    ssize_t n;
    do {
        n = ::write(fd, data, size_t(take));
    } while (n < 0 && errno == EINTR);
    return n;
}

// The whole of bytes to fd: 0, or the error of the write that failed; written tells how far it got.
int writeAll(int fd, QByteArrayView bytes, qsizetype *written = nullptr)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = writeSome(fd, p, size_t(left));
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= n;
    }
    if (written)
        *written = bytes.size() - left;
    return error;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray besideTarget(const QByteArray &target, const QByteArray &name)
{
    const QByteArray folder = folderOf(target);
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool exists(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// Where a save of path lands. The links are followed one by one rather than through realpath(3),
// which refuses a dangling link; a relative link counts from the folder that holds it.
QByteArray resolve(QByteArray path, int *error)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            // A new file, or the one a dangling link names: the save creates it.
            if (errno == ENOENT)
                return path;
            *error = errno;
            return {};
        }
        if (!S_ISLNK(st.st_mode))
            return path;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n < 0 || n >= link.size()) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        link.truncate(n);
        if (link.isEmpty()) {
            *error = ENOENT;
            return {};
        }
        path = link.startsWith('/') ? link : besideTarget(path, link);
    }
    *error = ELOOP;
    return {};
}

// A name that tells this writer's file from the user's, and is never longer than the final
// name: a final name of 255 bytes (the most a folder takes) still saves.
QByteArray temporaryName(const QByteArray &finalName)
{
    QByteArray name(kMark);
    for (qsizetype i = 0; i < kRandomSize; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    name += '.';
    const qsizetype limit = std::max(finalName.size(), name.size());
    name += finalName;
    if (name.size() > limit) {
        // Never half a character of a UTF-8 name.
        qsizetype cut = limit;
        while (cut > kPrefixSize && (uchar(name.at(cut)) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return name;
}

// An unnamed file gets its name through /proc; without it the file is made with a name.
bool unnamedPossible()
{
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    return procFds && g_unnamedAllowed.load();
}

bool unnamedUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Held for as long as the file is this writer's: a start that clears leftovers passes over it.
// False only when someone else holds it already.
bool lockFile(int fd)
{
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0 || errno != EWOULDBLOCK;
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

// Best effort: the move itself is on the disk once its folder is.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// fsync(2), where "not supported" is no failure: nothing more can be done for such a file.
bool syncFile(int fd)
{
    if (::fsync(fd) == 0)
        return true;
    return errno == EINVAL || errno == ENOTSUP;
}

QString reasonOf(int error)
{
    return qt_error_string(error);
}

// What a target may have replaced: 0, or the reason it may not. A file the user made read-only
// (chmod 444, chattr +i) is left alone although its folder would allow the move, as the program
// always did. Root passes access(2) on a file without a write bit, so the bits are asked too, as
// editors do: read-only means read-only for root as well.
int mayReplace(const QByteArray &target, struct stat *old, bool *replacing)
{
    *replacing = ::stat(target.constData(), old) == 0;
    if (!*replacing)
        return 0;
    if (S_ISDIR(old->st_mode))
        return EISDIR;
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return errno;
    if ((old->st_mode & 0222) == 0)
        return EACCES;
    return 0;
}

// Where a save of path lands and the mode the new file gets there (the old file's, or a new
// file's); error is 0, or why the save may not go there.
struct Landing
{
    QByteArray target;
    mode_t mode = 0;
    int error = 0;
    bool replacing = false;
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
};

Landing landingOf(const QString &path)
{
    Landing landing;
    landing.target = resolve(native(path), &landing.error);
    if (landing.target.isEmpty())
        return landing;
    struct stat old {};
    bool replacing = false;
    landing.error = mayReplace(landing.target, &old, &replacing);
    landing.mode = replacing ? old.st_mode & 07777 : 0666 & ~creationMask();
    landing.replacing = replacing;
    landing.uid = old.st_uid;
    landing.gid = old.st_gid;
    return landing;
}

// The old file's owner and group on the new one, before it takes the old one's place, as sed -i
// and editors do: root gives both (a run with sudo leaves the user's files the user's), a user
// the group where it is one of theirs. What may not be given is left as it is: the save goes on.
// Before the mode, which a change of owner may strip of its set-id bits.
void keepOwner(int fd, uid_t uid, gid_t gid)
{
    if (::fchown(fd, uid, gid) != 0)
        (void)::fchown(fd, uid_t(-1), gid);
}

// The last count bytes of fd's file, when they are just bytes.
bool endsWith(int fd, QByteArrayView bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < bytes.size())
        return false;
    QByteArray tail(bytes.size(), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, size_t(tail.size() - got), st.st_size - bytes.size() + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return tail == bytes;
}

// Removes one leftover that no save holds; name is within the folder dirFd.
bool clearOne(int dirFd, const char *name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == open.st_dev
        && named.st_ino == open.st_ino)
        removed = ::unlinkat(dirFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

} // namespace

QString failureText(const QString &path, const QString &reason)
{
    return translate::lookup("FileSave.CouldNotBeWritten", "\"%1\" could not be written: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

mode_t creationMask()
{
    // umask(2) can only be read by setting it, which would race with other threads creating
    // files; the process status tells it without.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(value);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

QString targetOf(const QString &path, int *error)
{
    int why = 0;
    const QByteArray target = resolve(native(path), &why);
    if (error)
        *error = why;
    return target.isEmpty() ? QString() : QFile::decodeName(target);
}

Beside::Beside(QString path) : m_path(std::move(path))
{
}

Beside::~Beside()
{
    discard();
}

void Beside::setPath(const QString &path)
{
    discard();
    m_path = path;
    m_reason.clear();
}

QString Beside::failure() const
{
    return failureText(m_path, m_reason);
}

bool Beside::fail(int error)
{
    if (m_reason.isEmpty())
        m_reason = reasonOf(error);
    return false;
}

bool Beside::open()
{
    discard();
    m_reason.clear();
    const Landing landing = landingOf(m_path);
    m_target = landing.target;
    if (landing.error != 0)
        return fail(landing.error);
    m_mode = landing.mode;
    m_replacing = landing.replacing;
    m_uid = landing.uid;
    m_gid = landing.gid;

    const QByteArray folder = folderOf(m_target);
    if (unnamedPossible()) {
        const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            lockFile(fd);
            m_fd = fd;
            m_unnamed = true;
            return true;
        }
        if (!unnamedUnsupported(errno))
            return fail(errno);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = besideTarget(m_target, temporaryName(nameOf(m_target)));
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        // Another copy's start may have cleared the name between the creation and the lock.
        if (!lockFile(fd) || !sameFile(fd, temp)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temp = temp;
        return true;
    }
    return fail(EEXIST);
}

bool Beside::write(QByteArrayView bytes)
{
    if (failed())
        return false;
    if (m_fd < 0 || m_finished)
        return fail(EBADF);
    const int error = writeAll(m_fd, bytes);
    return error == 0 || fail(error);
}

bool Beside::finish()
{
    if (m_finished)
        return !failed();
    if (failed() || m_fd < 0) {
        if (!failed())
            fail(EBADF);
        discard();
        return false;
    }
    // Private while it was written; the old file's owner and permissions only now that it is whole.
    if (m_replacing)
        keepOwner(m_fd, m_uid, m_gid);
    ::fchmod(m_fd, m_mode);
    if (!syncFile(m_fd)) {
        fail(errno);
        discard();
        return false;
    }
    // The file stays open: an unnamed one is named through it, and the lock keeps a named one
    // from another copy's clearing until it is in place.
    m_finished = true;
    reach(Moment::Finished, m_path);
    return true;
}

bool Beside::giveName()
{
    if (!m_unnamed)
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = besideTarget(m_target, temporaryName(nameOf(m_target)));
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_temp = temp;
            m_unnamed = false;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool Beside::moveIntoPlace()
{
    if (!finish())
        return false;
    bool placed = false;
    if (m_unnamed && !exists(m_target)) {
        // Nothing to replace: the file gets its final name at once and never has another.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        placed = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, m_target.constData(), AT_SYMLINK_FOLLOW) == 0;
        if (!placed && errno != EEXIST) {
            fail(errno);
            discard();
            return false;
        }
        m_unnamed = !placed;
    }
    if (!placed) {
        if (!giveName()) {
            discard();
            return false;
        }
        reach(Moment::Named, m_path);
        if (::rename(m_temp.constData(), m_target.constData()) != 0) {
            fail(errno);
            discard();
            return false;
        }
    }
    m_temp.clear();
    discard();
    syncFolder(folderOf(m_target));
    return true;
}

bool Beside::swapIn()
{
    if (!finish())
        return false;
    if (!giveName()) {
        discard();
        return false;
    }
    reach(Moment::Named, m_path);
    // The old file changes places with the new one and waits under the temporary name until
    // every file of the set is in place.
    if (::renameat2(AT_FDCWD, m_temp.constData(), AT_FDCWD, m_target.constData(), RENAME_EXCHANGE) == 0) {
        m_swap = Swap::Exchanged;
        return true;
    }
    int error = errno;
    if (error == ENOENT && !exists(m_target)) {
        if (::rename(m_temp.constData(), m_target.constData()) == 0) {
            m_temp.clear();
            m_swap = Swap::Created;
            return true;
        }
        error = errno;
    } else if (unnamedUnsupported(error)) {
        // No exchange on this file system: a second name keeps the old file instead; where the
        // file system has no such names either, the move cannot be taken back.
        const QByteArray aside = besideTarget(m_target, temporaryName(nameOf(m_target)));
        const bool kept = ::link(m_target.constData(), aside.constData()) == 0;
        if (::rename(m_temp.constData(), m_target.constData()) == 0) {
            m_temp.clear();
            m_aside = kept ? aside : QByteArray();
            m_swap = kept ? Swap::KeptAside : Swap::Replaced;
            return true;
        }
        error = errno;
        if (kept)
            ::unlink(aside.constData());
    }
    fail(error);
    discard();
    return false;
}

void Beside::takeBack()
{
    switch (m_swap) {
    case Swap::Exchanged:
        // The old file over the new one; should even that fail, the old file keeps its
        // temporary name rather than being removed with it.
        (void)::rename(m_temp.constData(), m_target.constData());
        m_temp.clear();
        break;
    case Swap::KeptAside:
        if (::rename(m_aside.constData(), m_target.constData()) == 0)
            m_aside.clear();
        break;
    case Swap::Created:
        ::unlink(m_target.constData());
        break;
    case Swap::Replaced:
    case Swap::None:
        break;
    }
    dropOld();
}

void Beside::dropOld()
{
    if (!m_aside.isEmpty())
        ::unlink(m_aside.constData());
    m_aside.clear();
    m_swap = Swap::None;
    discard();
    syncFolder(folderOf(m_target));
}

void Beside::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
    m_unnamed = false;
    m_finished = false;
}

bool writeWhole(const QString &path, QByteArrayView bytes, QString *failure)
{
    Beside file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (failure)
        *failure = file.failure();
    return false;
}

bool writeTogether(const std::vector<std::pair<QString, QByteArray>> &files, QString *failure,
                   const std::function<void()> &whole)
{
    std::vector<std::unique_ptr<Beside>> written;
    for (const auto &[path, bytes] : files) {
        auto file = std::make_unique<Beside>(path);
        if (!file->open() || !file->write(bytes) || !file->finish()) {
            if (failure)
                *failure = file->failure();
            return false; // every file written so far is removed with it
        }
        written.push_back(std::move(file));
    }
    if (whole)
        whole();
    // All whole on the disk: only the moves are left, which need no room. One that fails all
    // the same (an immutable file) puts back the old files the earlier moves replaced.
    size_t moved = 0;
    while (moved < written.size() && written[moved]->swapIn())
        ++moved;
    if (moved < written.size()) {
        if (failure)
            *failure = written[moved]->failure();
        while (moved > 0)
            written[--moved]->takeBack();
        return false;
    }
    for (const auto &file : written)
        file->dropOld();
    return true;
}

QString besideName(const QString &path, QString *failure)
{
    const Landing landing = landingOf(path);
    if (landing.error != 0) {
        if (failure)
            *failure = failureText(path, reasonOf(landing.error));
        return {};
    }
    return QFile::decodeName(besideTarget(landing.target, temporaryName(nameOf(landing.target))));
}

Hold::Outcome Hold::take(const QString &written, int *error)
{
    release();
    const QByteArray name = native(written);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Outcome::Cleared;
        if (error)
            *error = errno;
        return Outcome::Failed;
    }
    // A start that is clearing it holds it now; one that cleared it left the name to no file, or
    // (between the open and the lock) to another.
    if (!lockFile(fd) || !sameFile(fd, name)) {
        ::close(fd);
        return Outcome::Cleared;
    }
    m_fd = fd;
    return Outcome::Held;
}

void Hold::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool syncAndMove(const QString &written, const QString &path, QString *failure)
{
    const Landing landing = landingOf(path);
    const QByteArray &target = landing.target;
    int error = landing.error;
    if (error == 0) {
        const int fd = ::open(native(written).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            if (landing.replacing)
                keepOwner(fd, landing.uid, landing.gid);
            ::fchmod(fd, landing.mode);
            if (!syncFile(fd))
                error = errno;
            if (::close(fd) != 0 && error == 0)
                error = errno;
        }
    }
    if (error == 0 && ::rename(native(written).constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(native(written).constData());
        if (failure)
            *failure = failureText(path, reasonOf(error));
        return false;
    }
    syncFolder(folderOf(target));
    return true;
}

bool append(const QString &path, QByteArrayView bytes, QString *failure)
{
    // Read as well, to see whether the end of the file is still this writer's own.
    int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES)
        fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    int error = 0;
    if (fd < 0) {
        error = errno;
    } else {
        // Copies of the program take turns, so no other line falls between this one's pieces.
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        reach(Moment::AppendLocked, path);
        qsizetype written = 0;
        error = writeAll(fd, bytes, &written);
        // Cut back only what this writer added: another program that does not take turns may
        // have added a line since, which is not ours to take.
        if (error != 0 && written > 0 && endsWith(fd, bytes.first(written))) {
            struct stat st {};
            if (::fstat(fd, &st) == 0)
                (void)::ftruncate(fd, st.st_size - written);
        }
        if (::close(fd) != 0 && error == 0)
            error = errno;
    }
    if (error == 0)
        return true;
    if (failure)
        *failure = failureText(path, reasonOf(error));
    return false;
}

bool isLeftoverName(QByteArrayView name)
{
    if (name.size() < kPrefixSize || !name.startsWith(QByteArrayView(kMark)) || name.at(kPrefixSize - 1) != '.')
        return false;
    const QByteArrayView random = name.sliced(kMarkSize, kRandomSize);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

int clearLeftovers(const QStringList &folders)
{
    std::vector<QByteArray> todo;
    for (const QString &folder : folders) {
        if (!folder.isEmpty())
            todo.push_back(native(folder));
    }
    const size_t listed = todo.size();
    std::set<std::pair<dev_t, ino_t>> seen;
    int removed = 0;
    for (size_t i = 0; i < todo.size(); ++i) {
        const QByteArray folder = todo[i];
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        struct stat self {};
        if (::fstat(::dirfd(dir), &self) != 0 || !seen.insert({self.st_dev, self.st_ino}).second) {
            ::closedir(dir);
            continue;
        }
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArrayView name(entry->d_name);
            if (isLeftoverName(name)) {
                removed += clearOne(::dirfd(dir), entry->d_name) ? 1 : 0;
                continue;
            }
            // A save through a link in one of the program's folders wrote beside the file the
            // link leads to.
            if (i >= listed || (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN))
                continue;
            const QByteArray path = folder + '/' + name.toByteArray();
            struct stat st {};
            if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
                continue;
            int error = 0;
            const QByteArray target = resolve(path, &error);
            struct stat there {};
            if (!target.isEmpty() && !(::stat(target.constData(), &there) == 0 && S_ISDIR(there.st_mode)))
                todo.push_back(folderOf(target));
        }
        ::closedir(dir);
    }
    return removed;
}

void setRoomForTests(qint64 bytes)
{
    g_room.store(bytes < 0 ? -1 : bytes);
}

qint64 roomForTests()
{
    return g_room.load();
}

void setMomentHookForTests(MomentHook hook)
{
    g_hook.store(hook);
}

void setUnnamedForTests(bool allowed)
{
    g_unnamedAllowed.store(allowed);
}

} // namespace FileSave
