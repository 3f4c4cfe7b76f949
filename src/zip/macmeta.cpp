/*
 * Reads and writes Mac Finder information and resource forks on Linux through extended attributes,
 * falling back to AppleDouble "._name" files beside the item that are parsed and built here with
 * big-endian helpers. Reads try the attribute first and then the AppleDouble file. Writes keep the
 * AppleDouble file in step with the attribute, either by patching its Finder entry in place or by
 * rewriting the file around its fork, and remove the fork from whichever place did not take it.
 * The remaining functions rename an item together with its AppleDouble file and answer permission,
 * time and lock questions from stat and ioctl.
 */
#include "zip/macmeta.h"

#include "core/filesave.h"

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
// Entry ids used in the AppleDouble entry table; with kSidecarHeaderSize of 26 + 24 + 32 = 82,
// files written here put the Finder record at 50 and the fork at 82.
constexpr quint32 kEntryFinderInfo = 9;
// Our AppleDouble files: the header, two entry records and the Finder record, then the fork.
constexpr int kSidecarHeaderSize = 26 + 2 * 12 + kFinderInfoSize;

// Reads four bytes at off as a big-endian number, so bytes 00 00 01 02 give 258; the caller must
// make sure off + 3 lies inside b.
quint32 be32(const QByteArray &b, qsizetype off)
{
    return quint32(quint8(b[off])) << 24 | quint32(quint8(b[off + 1])) << 16 | quint32(quint8(b[off + 2])) << 8
        | quint32(quint8(b[off + 3]));
}

// The inverse of be32: 258 appends 00 00 01 02.
void appendBe32(QByteArray &b, quint32 v)
{
    b.append(char(v >> 24));
    b.append(char(v >> 16));
    b.append(char(v >> 8));
    b.append(char(v));
}

// Where an entry of an AppleDouble file lies; false when the file is not one, has no such entry,
// or the entry does not lie inside the file. Only the header and the entry table are read, so an
// AppleDouble file of any size costs no more than that.
bool findSidecarEntry(QFile &f, quint32 id, qint64 *offset, qint64 *length)
{
    // Starts from 0 because callers may already have read part of the file.
    if (!f.seek(0))
        return false;
    const QByteArray head = f.read(26);
    if (head.size() < 26 || be32(head, 0) != kAppleDoubleMagic || be32(head, 4) != kAppleDoubleVersion)
        return false;
    // The entry count is a big-endian 16-bit field at bytes 24-25; a file cut short yields a
    // shorter table, and the loop only looks at complete 12-byte records.
    const int count = quint8(head[24]) << 8 | quint8(head[25]);
    const QByteArray table = f.read(qint64(count) * 12);
    for (qsizetype at = 0; at + 12 <= table.size(); at += 12) {
        if (be32(table, at) != id)
            continue;
        *offset = be32(table, at + 4);
        *length = be32(table, at + 8);
        // The first record with the id wins. Offset and length are stored even when the entry runs
        // past the end: offset 82 with length 100 in a 150-byte file gives false.
        return *offset + *length <= f.size();
    }
    return false;
}

// An entry of the AppleDouble file beside path, when it is no longer than maxLength; empty when
// there is none.
QByteArray sidecarEntry(const QString &path, quint32 id, qint64 maxLength)
{
    QFile f(macmeta::sidecarPath(path));
    qint64 offset = 0;
    qint64 length = 0;
    // A length above maxLength is refused before anything is read, so a large entry is never
    // loaded.
    if (!f.open(QIODevice::ReadOnly) || !findSidecarEntry(f, id, &offset, &length) || length > maxLength
        || !f.seek(offset))
        return {};
    const QByteArray entry = f.read(length);
    // A short read gives an empty result rather than a partial entry.
    return entry.size() == length ? entry : QByteArray();
}

bool writeSidecar(const QString &sidecar, const QByteArray &info, const QByteArray &fork)
{
    // The header announces exactly fork.size() bytes, and the fork follows it directly at offset
    // 82.
    const QByteArray file = macmeta::sidecarHeader(info, quint32(fork.size())) + fork;
    QFile f(sidecar);
    // Truncate replaces all earlier contents; true only when every byte was written and flushed.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size() && f.flush();
}

// Puts the Finder record into an AppleDouble file that is already there: into its entry 9 in
// place, so that what macOS or Samba keep beside it stays; a file without that entry is written
// anew around its fork. False when there is no AppleDouble file, or it cannot be written.
bool updateSidecarFinderInfo(const QString &sidecar, const QByteArray &info)
{
    QFile f(sidecar);
    if (!f.exists() || !f.open(QIODevice::ReadWrite))
        return false;
    // Checked here as well, so a file that is not AppleDouble is not rewritten below.
    const QByteArray head = f.read(8);
    if (head.size() < 8 || be32(head, 0) != kAppleDoubleMagic || be32(head, 4) != kAppleDoubleVersion)
        return false;
    qint64 offset = 0;
    qint64 length = 0;
    // The record is 32 bytes; an entry shorter than that is not patched but rebuilt with the
    // rewrite below.
    if (findSidecarEntry(f, kEntryFinderInfo, &offset, &length) && length >= kFinderInfoSize)
        return f.seek(offset) && f.write(info) == info.size() && f.flush();
    QByteArray fork;
    // The existing fork is carried into the new file; a fork above kMaxResourceFork, or one that
    // cannot be reached, leaves the file untouched and gives false.
    if (findSidecarEntry(f, kEntryResourceFork, &offset, &length)) {
        if (length > macmeta::kMaxResourceFork || !f.seek(offset))
            return false;
        fork = f.read(length);
    }
    // Closed before writeSidecar reopens the same path with truncation.
    f.close();
    return writeSidecar(sidecar, info, fork);
}

QByteArray readFinderInfo(const QByteArray &path)
{
    // A 32-byte buffer: a larger attribute makes getxattr fail. Fewer than 8 bytes cannot hold
    // type and creator and counts as none; 8 to 31 bytes come back zero-padded to 32.
    QByteArray info(kFinderInfoSize, '\0');
    const ssize_t n = getxattr(path.constData(), kFinderInfo, info.data(), info.size());
    if (n < 8)
        return {};
    return info;
}

QByteArray fourBytes(const QByteArray &b)
{
    // Cuts or zero-pads to four bytes: "ab" becomes "ab" plus two zero bytes, a six-byte value
    // keeps its first four.
    QByteArray out = b.left(4);
    out.append(QByteArray(4 - out.size(), '\0'));
    return out;
}

} // namespace

namespace macmeta {


QString sidecarPath(const QString &path)
{
    const QFileInfo fi(path);
    // "/a/b.txt" gives "/a/._b.txt"; a bare "b.txt" gives "./._b.txt", since QFileInfo::path() is
    // "." then.
    return fi.path() + QStringLiteral("/._") + fi.fileName();
}

bool isSidecar(const QString &path)
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    // "._" alone is never one; "._x" is one only while x exists in the same folder.
    return name.startsWith(QLatin1String("._")) && name.size() > 2
        && QFileInfo::exists(fi.path() + QLatin1Char('/') + name.mid(2));
}

QByteArray resourceFork(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // A first call with no buffer asks for the size; the second reads at most that much, and the
    // result is cut to what was actually read.
    const ssize_t n = ::getxattr(name.constData(), kResourceFork, nullptr, 0);
    if (n > 0) {
        QByteArray fork(qsizetype(n), '\0');
        const ssize_t got = ::getxattr(name.constData(), kResourceFork, fork.data(), size_t(fork.size()));
        if (got >= 0) {
            fork.truncate(qsizetype(got));
            return fork;
        }
    }
    // Reached when the attribute is missing, empty or unreadable.
    return sidecarEntry(path, kEntryResourceFork, kMaxResourceFork);
}

qint64 resourceForkLength(const QString &path)
{
    // Only the size is asked for, so no fork is read into memory.
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), kResourceFork, nullptr, 0);
    if (n > 0)
        return n;
    QFile f(sidecarPath(path));
    qint64 offset = 0;
    qint64 length = 0;
    // A fork over kMaxResourceFork counts as none, matching what resourceFork would return.
    if (!f.open(QIODevice::ReadOnly) || !findSidecarEntry(f, kEntryResourceFork, &offset, &length)
        || length > kMaxResourceFork)
        return 0;
    return length;
}

bool setResourceFork(const QString &path, const QByteArray &fork)
{
    const QByteArray name = QFile::encodeName(path);
    // An empty fork clears both places and reports true whatever the removals did.
    if (fork.isEmpty()) {
        ::removexattr(name.constData(), kResourceFork);
        removeSidecarFork(path);
        return true;
    }
    if (fork.size() > kMaxResourceFork)
        return false;
    // Once the attribute holds the fork, the AppleDouble file loses its own so readers never see
    // two.
    if (::setxattr(name.constData(), kResourceFork, fork.constData(), size_t(fork.size()), 0) == 0) {
        removeSidecarFork(path);
        return true;
    }
    // The AppleDouble file gets the item's current Finder record; with none, finderInfo is empty
    // and sidecarHeader writes 32 zero bytes.
    if (!writeSidecar(sidecarPath(path), finderInfo(path), fork))
        return false;
    // Removed only after the AppleDouble file is written, because readers try the attribute first
    // and would otherwise see the old fork.
    dropResourceForkAttribute(path);
    return true;
}

void dropResourceForkAttribute(const QString &path)
{
    ::removexattr(QFile::encodeName(path).constData(), kResourceFork);
}

// Layout: magic, version, 16 filler bytes, an entry count of 2, then the Finder record (offset 50,
// length 32) and the fork record (offset 82, length forkLength), then the 32-byte record.
QByteArray sidecarHeader(const QByteArray &info, quint32 forkLength)
{
    QByteArray file;
    appendBe32(file, kAppleDoubleMagic);
    appendBe32(file, kAppleDoubleVersion);
    file += QByteArray(16, '\0');
    file.append(char(0));
    file.append(char(2));
    appendBe32(file, kEntryFinderInfo);
    // 82 - 32 = 50, where the Finder record begins right after the two entry records.
    appendBe32(file, kSidecarHeaderSize - kFinderInfoSize);
    appendBe32(file, kFinderInfoSize);
    appendBe32(file, kEntryResourceFork);
    appendBe32(file, kSidecarHeaderSize);
    appendBe32(file, forkLength);
    // The record is zero-padded or cut to exactly 32 bytes.
    file += (info + QByteArray(kFinderInfoSize, '\0')).left(kFinderInfoSize);
    return file;
}

bool removeSidecarFork(const QString &path)
{
    const QString sidecar = sidecarPath(path);
    struct stat st {};
    // lstat so a link is never followed; no file there means no fork, which is success.
    if (::lstat(QFile::encodeName(sidecar).constData(), &st) != 0)
        return true;
    // A link, folder or other non-regular file is left alone and reported as failure.
    if (!S_ISREG(st.st_mode))
        return false;
    QFile f(sidecar);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray head = f.read(26);
    if (head.size() < 26 || be32(head, 0) != kAppleDoubleMagic || be32(head, 4) != kAppleDoubleVersion)
        return false; // not an AppleDouble file: not ours to change
    const int count = quint8(head[24]) << 8 | quint8(head[25]);
    const QByteArray table = f.read(qint64(count) * 12);
    qint64 forkRecord = -1;
    qint64 forkOffset = 0;
    qint64 forkLength = 0;
    bool somethingElse = false;
    // Only the first fork record is used; any other entry, or a Finder record longer than 32
    // bytes, means the file holds more than this code manages.
    for (qsizetype at = 0; at + 12 <= table.size(); at += 12) {
        const quint32 id = be32(table, at);
        if (id == kEntryResourceFork && forkRecord < 0) {
            // The record's position in the file: the second record (at 12) lies at 38, its length
            // field at 46.
            forkRecord = 26 + at;
            forkOffset = be32(table, at + 4);
            forkLength = be32(table, at + 8);
        } else if (id != kEntryFinderInfo || be32(table, at + 8) > quint32(kFinderInfoSize)) {
            // What macOS keeps there besides (extended attributes, comments) is not the fork's.
            somethingElse = true;
        }
    }
    // No fork entry, or one already empty, needs nothing done.
    if (forkRecord < 0 || forkLength == 0)
        return true;
    // The Finder record alone belongs to the same file as the fork: both go.
    if (!somethingElse) {
        f.close();
        return QFile::remove(sidecar);
    }
    const QByteArray none(4, '\0');
    // Zeroing the length field at record + 8 empties the fork while other entries keep their
    // offsets.
    if (!f.seek(forkRecord + 8) || f.write(none) != none.size() || !f.flush())
        return false;
    // The bytes are cut off only when the fork ends the file; otherwise they remain but nothing
    // points at them.
    if (forkOffset + forkLength == f.size())
        f.resize(forkOffset);
    return true;
}

QByteArray finderInfo(const QString &path)
{
    // The attribute comes first; the AppleDouble file is read only when the attribute gives
    // nothing.
    QByteArray info = readFinderInfo(QFile::encodeName(path));
    if (info.isEmpty()) {
        QFile f(sidecarPath(path));
        qint64 offset = 0;
        qint64 length = 0;
        if (!f.open(QIODevice::ReadOnly) || !findSidecarEntry(f, kEntryFinderInfo, &offset, &length)
            || length < kFinderInfoSize || !f.seek(offset))
            return {};
        // Only the first 32 bytes are read, even when the entry is longer.
        info = f.read(kFinderInfoSize);
        if (info.size() < kFinderInfoSize)
            return {};
    }
    return info;
}

bool setFinderInfo(const QString &path, const QByteArray &info)
{
    // Whatever the caller passes becomes exactly 32 bytes, zero-padded or cut.
    const QByteArray record = (info + QByteArray(kFinderInfoSize, '\0')).left(kFinderInfoSize);
    const bool inAttribute =
        ::setxattr(QFile::encodeName(path).constData(), kFinderInfo, record.constData(), size_t(record.size()), 0) == 0;
    // An AppleDouble file that holds the fork also holds the Finder record; it must not tell
    // another story than the attribute. None is made for the record alone.
    const bool inSidecar = updateSidecarFinderInfo(sidecarPath(path), record);
    // True when either place took the record.
    return inAttribute || inSidecar;
}

void typeAndCreator(const QString &path, QByteArray *type, QByteArray *creator)
{
    // An empty record gives four zero bytes for each; otherwise bytes 0-3 and 4-7.
    const QByteArray info = finderInfo(path);
    *type = info.isEmpty() ? QByteArray(4, '\0') : info.mid(0, 4);
    *creator = info.isEmpty() ? QByteArray(4, '\0') : info.mid(4, 4);
}

bool setTypeAndCreator(const QString &path, const QByteArray &type, const QByteArray &creator)
{
    // The other 24 bytes of an existing record are kept; without one, a zero record is started.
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
    // lstat, so even a dangling link at the target blocks the rename.
    if (::lstat(target.constData(), &st) == 0)
        return false;
    if (::rename(QFile::encodeName(from).constData(), target.constData()) != 0)
        return false;
    const QByteArray sidecar = QFile::encodeName(sidecarPath(from));
    // The AppleDouble file moves only when it is a regular file; whether that rename works does
    // not change the result.
    if (::lstat(sidecar.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::rename(sidecar.constData(), QFile::encodeName(sidecarPath(to)).constData());
    return true;
}

bool unixPermissions(const QString &path, int *mode)
{
    struct stat st {};
    // stat follows links, so a link reports its target's mode.
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *mode = int(st.st_mode & 0177777);
    return true;
}

QDateTime modificationTime(const QString &path)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5250.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

bool isLocked(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat, so a link is judged by itself, not its target.
    if (::lstat(name.constData(), &st) != 0)
        return false;
    // No owner write bit is enough; no file is opened then.
    if (!(st.st_mode & S_IWUSR))
        return true;
    // O_NOFOLLOW makes opening a link fail (not locked); O_NONBLOCK keeps a FIFO from blocking the
    // open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    // A file system that does not answer the flags query counts as not locked.
    return known && (flags & FS_IMMUTABLE_FL);
}

int currentUmask()
{
    return int(FileSave::creationMask());
}

} // namespace macmeta
