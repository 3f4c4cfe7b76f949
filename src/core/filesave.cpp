#include "core/filesave.h"

#include "core/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSave {
namespace {

std::atomic<qint64> g_room{-1};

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

// Best effort: the move itself is on the disk once its folder is.
void syncFolderOf(const QString &path)
{
    const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

} // namespace

QString failureText(const QString &path, const QString &reason)
{
    return translate::lookup("FileSave.CouldNotBeWritten", "\"%1\" could not be written: %2")
        .arg(QDir::toNativeSeparators(path), reason);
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
    m_finished = false;
    // A folder in the final name's place would only refuse the move after all was written.
    struct stat old {};
    const bool replacing = ::stat(native(m_path).constData(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        return fail(EISDIR);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix(6, u'x');
        for (QChar &c : suffix)
            c = QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
        const QString temp = m_path + u'.' + suffix;
        const int fd = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        m_fd = fd;
        m_temp = temp;
        // The new file keeps the old one's permissions.
        if (replacing)
            ::fchmod(m_fd, old.st_mode & 07777);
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
    const bool synced = syncFile(m_fd);
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    const int closeError = errno;
    m_fd = -1;
    if (!synced || !closed) {
        fail(!synced ? syncError : closeError);
        discard();
        return false;
    }
    m_finished = true;
    return true;
}

bool Beside::moveIntoPlace()
{
    if (!finish())
        return false;
    if (::rename(native(m_temp).constData(), native(m_path).constData()) != 0) {
        fail(errno);
        discard();
        return false;
    }
    m_temp.clear();
    m_finished = false;
    syncFolderOf(m_path);
    return true;
}

void Beside::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(native(m_temp).constData());
        m_temp.clear();
    }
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

bool writeTogether(const std::vector<std::pair<QString, QByteArray>> &files, QString *failure)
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
    // All whole on the disk: only the moves are left, which need no room.
    for (const auto &file : written) {
        if (!file->moveIntoPlace()) {
            if (failure)
                *failure = file->failure();
            return false;
        }
    }
    return true;
}

bool syncAndMove(const QString &written, const QString &path, QString *failure)
{
    const int fd = ::open(native(written).constData(), O_RDONLY | O_CLOEXEC);
    int error = 0;
    if (fd < 0) {
        error = errno;
    } else {
        if (!syncFile(fd))
            error = errno;
        if (::close(fd) != 0 && error == 0)
            error = errno;
    }
    if (error == 0 && ::rename(native(written).constData(), native(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(native(written).constData());
        if (failure)
            *failure = failureText(path, reasonOf(error));
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool append(const QString &path, QByteArrayView bytes, QString *failure)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    int error = 0;
    if (fd < 0) {
        error = errno;
    } else {
        struct stat before {};
        const bool sized = ::fstat(fd, &before) == 0;
        qsizetype written = 0;
        error = writeAll(fd, bytes, &written);
        if (error != 0 && sized && written > 0)
            (void)::ftruncate(fd, before.st_size);
        if (::close(fd) != 0 && error == 0)
            error = errno;
    }
    if (error == 0)
        return true;
    if (failure)
        *failure = failureText(path, reasonOf(error));
    return false;
}

void setRoomForTests(qint64 bytes)
{
    g_room.store(bytes < 0 ? -1 : bytes);
}

qint64 roomForTests()
{
    return g_room.load();
}

} // namespace FileSave
