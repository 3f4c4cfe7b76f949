// MacBinary III headers: made when an item is added in a MacBinary mode, recognised at the start of
// a member's data (MacBinary I, II and III, and the AppleDouble record of a ditto pair), and
// applied to an extracted file.
#include "zip/ziparchive.h"
#include "zip/zipentry.h"

#include "zip/macmeta.h"
#include "zip/ziparchivedata.h"
#include "zip/zipbytes.h"
#include "zip/zipexceptions.h"
#include "zip/zipextrafield.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <fcntl.h>
#include <sys/stat.h>

using namespace zipbytes;

namespace {

constexpr quint32 kSignature = 0x6D42494E; // "mBIN"
constexpr qint64 kSecondsFrom1904To1970 = 2082844800;
constexpr quint8 kInvisibleHigh = 0x40; // the Finder's invisible flag 0x4000, in the flags' high byte

// CRC-16 of MacBinary II: CCITT polynomial, most significant bit first, start 0 (the XMODEM CRC).
quint16 crc16(const QByteArray &b, int count)
{
    quint16 crc = 0;
    for (int i = 0; i < count; ++i) {
        crc ^= quint16(quint8(b[i])) << 8;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? quint16(crc << 1 ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

void putU16BE(QByteArray &b, int off, quint32 v)
{
    b[off] = char(v >> 8 & 0xFF);
    b[off + 1] = char(v & 0xFF);
}

// A time as a Mac date: seconds from 1904-01-01 00:00:00 to the digits local clocks show then.
// False for digits before 1904 or after 2040-02-06 06:28:15, which 32 bits cannot count: such a
// date is left out, not wrapped onto another.
bool macSeconds(const QDateTime &t, quint32 *mac)
{
    const QDateTime local = t.toLocalTime();
    const QDateTime digits(local.date(), local.time(), Qt::UTC);
    const qint64 seconds = digits.toSecsSinceEpoch() + kSecondsFrom1904To1970;
    if (seconds < 0 || seconds > qint64(0xFFFFFFFF))
        return false;
    *mac = quint32(seconds);
    return true;
}

QDateTime fromMacSeconds(double seconds)
{
    const QDateTime digits = QDateTime::fromSecsSinceEpoch(qint64(seconds) - kSecondsFrom1904To1970, Qt::UTC);
    return QDateTime(digits.date(), digits.time());
}

QDateTime birthTime(const QString &item)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, QFile::encodeName(item).constData(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return QDateTime::fromSecsSinceEpoch(sx.stx_btime.tv_sec);
    return {};
}

} // namespace

// ---- making a header

QByteArray ZipArchive::MakeMacBinaryHeader(const QString &item)
{
    const QFileInfo fi(item);
    return MakeMacBinaryHeader(item, fi.isDir() ? 0 : int(fi.size()), int(macmeta::resourceForkLength(item)),
                               fi.fileName());
}

QByteArray ZipArchive::MakeMacBinaryHeader(const QString &item, int dataLength, int rsrcLength, const QString &name)
{
    QByteArray type;
    QByteArray creator;
    macmeta::typeAndCreator(item, &type, &creator);
    return z_makeMBHdr(dataLength, rsrcLength, name, type, creator, birthTime(item), macmeta::modificationTime(item),
                       item);
}

QByteArray ZipArchive::MakeMacBinaryHeader(int dataLength, int rsrcLength, const QString &name, const QByteArray &type,
                                           const QByteArray &creator, const QDateTime &created,
                                           const QDateTime &modified)
{
    return z_makeMBHdr(dataLength, rsrcLength, name, type, creator, created, modified, QString());
}

QByteArray ZipArchive::z_makeMBHdr(int dataLength, int rsrcLength, const QString &name, const QByteArray &type,
                                   const QByteArray &creator, const QDateTime &created, const QDateTime &modified,
                                   const QString &item)
{
    if (name.isEmpty())
        throw ZipRuntimeException();
    QByteArray h(128, '\0');
    // The name as the Mac stores it: MacRoman, ":" where a Linux name has "/" would be.
    const QByteArray macName = zipnames::encode(name, ZipTextEncoding::MacRoman).left(63);
    h[1] = char(macName.size());
    h.replace(2, macName.size(), macName);
    auto four = [](const QByteArray &b) { return (b.left(4) + QByteArray(4, '\0')).left(4); };
    h.replace(65, 4, four(type));
    h.replace(69, 4, four(creator));
    quint32 mac = 0;
    if (created.isValid() && macSeconds(created, &mac))
        putU32BE(h, 91, quint32(z_dblToLong(double(mac))));
    if (modified.isValid() && macSeconds(modified, &mac))
        putU32BE(h, 95, quint32(z_dblToLong(double(mac))));
    if (!item.isEmpty()) {
        if (macmeta::isLocked(item))
            h[81] = 1;
        const QByteArray info = macmeta::finderInfo(item);
        if (info.size() == 32) {
            h[73] = char(quint8(info[8]) & 0xFE & ~kInvisibleHigh);
            h[101] = info[9];
            h[106] = info[24];
        }
        // On Linux a name with a leading dot is what hides an item, whatever the record says.
        if (QFileInfo(item).fileName().startsWith(QLatin1Char('.')))
            h[73] = char(quint8(h[73]) | kInvisibleHigh);
    }
    putU32BE(h, 83, quint32(dataLength));
    putU32BE(h, 87, quint32(rsrcLength));
    putU32BE(h, 102, kSignature);
    h[122] = char(130);
    h[123] = char(129);
    putU16BE(h, 124, crc16(h, 124));
    return h;
}

// ---- reading a header

int ZipEntry::z_CRC(const QByteArray &block, int count)
{
    return crc16(block, count);
}

double ZipEntry::z_ulongToDouble(qint32 value)
{
    return value >= 0 ? double(value) : double(value) + 4294967296.0;
}

int ZipEntry::z_MBHdrLevel(const QByteArray &h) const
{
    if (h.size() < 128 || h[0] != 0 || h[82] != 0 || h[126] != 0 || h[127] != 0
        || qint32(getU32BE(h, 83)) < 0 || qint32(getU32BE(h, 87)) < 0)
        return 0;
    const int nameLength = quint8(h[1]);
    if (nameLength < 1 || nameLength > 63)
        return 0;
    if ((quint32(quint8(h[124])) << 8 | quint8(h[125])) == quint32(z_CRC(h, 124))) {
        if (getU32BE(h, 102) != kSignature)
            return 2;
        return quint8(h[123]) > 130 ? 4 : 3;
    }
    return supportMB1 && nameLength < 32 ? 1 : 0;
}

bool ZipEntry::z_unzipMBHdr(bool appleDouble, const QByteArray &bytes, QByteArray &macHeader, qint64 &rsrcOffset)
{
    if (!appleDouble) {
        if (bytes.size() < 128 || z_MBHdrLevel(bytes.left(128)) == 0)
            return true;
        macHeader = bytes.left(128);
        // In 64 bits: "data fork length + 255" passes 2^31 for a long fork.
        rsrcOffset = (qint64(getU32BE(macHeader, 83)) + 255) & ~qint64(127);
        return true;
    }
    QByteArray h(128, '\0');
    macHeader = h;
    const auto fail = [this]() {
        errmsg = QStringLiteral("Invalid or unsupported AppleDouble header");
        return false;
    };
    if (bytes.size() < 82 || getU32BE(bytes, 0) != 0x00051607 || getU32BE(bytes, 4) != 0x00020000
        || (quint8(bytes[24]) << 8 | quint8(bytes[25])) != 2 || getU32BE(bytes, 26) != 9 || getU32BE(bytes, 34) < 32
        || getU32BE(bytes, 38) != 2)
        return fail();
    // The Finder information must lie inside the 82 bytes handed over.
    const qint64 f = getU32BE(bytes, 30);
    if (f + 32 > 82)
        return fail();
    h.replace(65, 16, bytes.mid(f, 16));
    h[106] = bytes[f + 24];
    h[107] = bytes[f + 25];
    h[101] = h[74];
    h[74] = 0;
    // A Mac date counts local digits: the offset is the one in force at that time, not today's.
    // A time no Mac date can hold leaves both dates 0, so that the member keeps its own.
    qint64 when = 0;
    quint32 mac = 0;
    if (z_unixModTime(when) && macSeconds(QDateTime::fromSecsSinceEpoch(when), &mac)) {
        putU32BE(h, 91, mac);
        putU32BE(h, 95, mac);
    }
    rsrcOffset = getU32BE(bytes, 42);
    putU32BE(h, 87, getU32BE(bytes, 46));
    macHeader = h;
    return true;
}

// ---- applying a header

bool ZipEntry::ApplyMacBinaryInformation(const QString &dest, const QByteArray &h)
{
    QString item = dest;
    struct stat st {};
    if (h.size() < 128 || item.isEmpty() || ::lstat(QFile::encodeName(item).constData(), &st) != 0)
        return false;
    // Linux keeps no settable creation date; the modification date is set, unless the header has none.
    const quint32 modified = getU32BE(h, 95);
    if (modified != 0) {
        // A header from an AppleDouble companion holds the local digits of its Unix time, and the
        // digits of the hour a clock change repeats name two moments: the Unix time itself is set.
        qint64 when = 0;
        if (!appleDoubleEntry || !appleDoubleEntry->z_unixModTime(when))
            when = fromMacSeconds(z_ulongToDouble(qint32(modified))).toSecsSinceEpoch();
        const struct timespec t = {time_t(when), 0};
        const struct timespec times[2] = {t, t};
        ::utimensat(AT_FDCWD, QFile::encodeName(item).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    // Only a file that bears its entry's own name takes names from the header; one that a caller
    // extracted under a name of its own keeps it.
    const bool entryName = !path.isEmpty() && QFileInfo(item).fileName() == path.last();
    const int nameLength = qMin(63, int(quint8(h[1])));
    z_adjustMacFilename(zipnames::decode(h.mid(2, nameLength), ZipTextEncoding::MacRoman), quint8(h[106]), item);
    const bool folder = S_ISDIR(st.st_mode);
    // An invisible file is hidden the Linux way, by a leading dot. A folder keeps its name: the
    // entries after it are placed by the path that names it.
    const QFileInfo named(item);
    if (entryName && !folder && (quint8(h[73]) & kInvisibleHigh) && !named.fileName().startsWith(QLatin1Char('.'))) {
        const QString hidden = named.path() + QStringLiteral("/.") + named.fileName();
        if (macmeta::renameItem(item, hidden))
            item = hidden;
    }
    QByteArray info = macmeta::finderInfo(item);
    if (info.size() != 32)
        info = QByteArray(32, '\0');
    if (!folder)
        info.replace(0, 8, h.mid(65, 8));
    info[8] = char(quint8(h[73]) & 0xEE);
    info[9] = h[101];
    info[24] = h[106];
    info[25] = h[107];
    if (info != QByteArray(32, '\0'))
        macmeta::setFinderInfo(item, info);
    if (lockFiles && h[81] != 0 && !folder)
        ::chmod(QFile::encodeName(item).constData(), st.st_mode & 07555);
    return true;
}

void ZipEntry::z_adjustMacFilename(const QString &name, int script, QString &dest)
{
    // The name comes decoded: MacRoman is the one Mac encoding we carry, and it serves every script.
    Q_UNUSED(script)
    const QFileInfo fi(dest);
    const QString current = fi.fileName();
    if (name.isEmpty() || name == current || path.isEmpty())
        return;
    if (current != d->cleanName(name) || current != path.last())
        return;
    // On Linux a "/" of a Mac name becomes ":"; a restored name never leaves its folder.
    const QString linuxName = QString(name).replace(QLatin1Char('/'), QLatin1Char(':'));
    if (linuxName == QLatin1String(".") || linuxName == QLatin1String("..") || linuxName.contains(QChar(0))
        || linuxName.contains(QLatin1Char('/')))
        return;
    const QString target = fi.path() + QLatin1Char('/') + linuxName;
    if (macmeta::renameItem(dest, target))
        dest = target;
}
