#pragma once

// A small file system of its own (a tmpfs) that a test can fill to the brim, and the writer
// below the program's file layer that fails as on a full disk. Mounting needs the right to
// mount; where it is missing (an unprivileged CI runner) the tmpfs tests skip and the injected
// writer still covers the same paths.
#include "core/filesave.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk
{
public:
    // bytes of room, rounded up to whole pages by the system.
    explicit SmallDisk(qint64 bytes, const QString &at = {})
    {
        m_path = at.isEmpty() ? m_holder.path() : at;
        QDir().mkpath(m_path);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            == 0)
            m_mounted = true;
        else
            m_why = QStringLiteral("no tmpfs can be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk() { unmount(); }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_path; }

    void unmount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        m_mounted = false;
    }

    // Uses up every byte left; leave: that many bytes (whole pages) are given back at once, so
    // a file of about that size still fits and nothing bigger does.
    bool fill(qint64 leave = 0)
    {
        if (!fillFile(QStringLiteral(".filler")))
            return false;
        if (leave <= 0)
            return true;
        // The room is counted in whole pages: so many are given back from the filler.
        const qint64 page = ::sysconf(_SC_PAGESIZE);
        const qint64 pages = (leave + page - 1) / page;
        QFile filler(QDir(m_path).filePath(QStringLiteral(".filler")));
        return filler.size() >= pages * page && filler.resize(filler.size() - pages * page);
    }

    // Room again for everything.
    void makeRoom() { QFile::remove(QDir(m_path).filePath(QStringLiteral(".filler"))); }

    // The files in folder (relative to the disk), fillers left out, sorted.
    QStringList files(const QString &folder = {}) const
    {
        return QDir(QDir(m_path).filePath(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name)
            .filter(QRegularExpression(QStringLiteral("^(?!\\.filler$|\\.room$)")));
    }

private:
    bool fillFile(const QString &name)
    {
        const int fd = ::open(QFile::encodeName(QDir(m_path).filePath(name)).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        static const QByteArray block(65536, 'f');
        bool full = false;
        for (qsizetype size = block.size(); size > 0;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(size));
            if (n < 0 && errno != ENOSPC)
                break;
            if (n < 0) {
                full = true;
                size /= 2;
            }
        }
        ::close(fd);
        return full;
    }

    QTemporaryDir m_holder;
    QString m_path;
    bool m_mounted = false;
    QString m_why;
};

// The injected full disk: for as long as it lives, the program's own writes have this much room.
class NoRoom
{
public:
    explicit NoRoom(qint64 room = 0) { FileSave::setRoomForTests(room); }
    ~NoRoom() { FileSave::setRoomForTests(-1); }
    NoRoom(const NoRoom &) = delete;
    NoRoom &operator=(const NoRoom &) = delete;
};

// What the tests on a full disk read, write and expect of files.
namespace DiskFiles {

inline const QString kNoSpace = QStringLiteral("No space left on device");

// The message of a file that could not be written for want of room.
inline QString failureFor(const QString &path)
{
    return QStringLiteral("\"%1\" could not be written: %2").arg(path, kNoSpace);
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The files in folder, the filler left out, sorted.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)
        .filter(QRegularExpression(QStringLiteral("^(?!\\.filler$)")));
}

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QString err;
};

// The built program started in a home of its own, quitting as soon as its window is up.
inline ProgramRun runQuittingAfterStart(const QString &home, const QString &data, const QString &config, int waitMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("WAYLOOM_QUIT_AFTER_START"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(WAYLOOM_BINARY_DIR "/bin/mac-wayloom"), QStringList());
    ProgramRun run;
    run.finished = p.waitForFinished(waitMs);
    if (!run.finished)
        p.kill();
    run.exitCode = p.exitCode();
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace DiskFiles
