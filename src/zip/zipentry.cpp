#include "zip/zipentry.h"

#include "zip/ziparchivedata.h"
#include "zip/zipbinaryfile.h"
#include "zip/zipbytes.h"
#include "zip/zipextrafield.h"
#include "zip/zipexceptions.h"

#include <ctime>

using namespace zipbytes;

namespace {

// unzip's limit for reading an extra field's time with the top bit set as a time past 2038: the DOS
// date 2038-01-18, time 00:00, as date << 16 | time.
constexpr quint32 kDos2038 = quint32((2038 - 1980) << 9 | 1 << 5 | 18) << 16;
constexpr qint64 kJulianDay1970 = 2440588;

qint64 utcOffsetAt(qint64 moment)
{
    const std::time_t t = std::time_t(moment);
    std::tm local {};
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

// The moment at which local clocks show the given digits (seconds since 1970 as if they were UTC).
// Digits the clocks show twice are read as the first time, digits they skip with the offset in
// force before the change: the choice Python's zone data makes (fold 0). unzip leaves both cases to
// mktime, whose answer depends on the times it was asked before.
qint64 localDigitsToUtc(qint64 digits)
{
    // A day either side reaches past any change near the digits, and no zone changes twice a day.
    const qint64 before = utcOffsetAt(digits - 86400);
    if (utcOffsetAt(digits - before) == before)
        return digits - before;
    const qint64 after = utcOffsetAt(digits + 86400);
    if (utcOffsetAt(digits - after) == after)
        return digits - after;
    return digits - before;
}

} // namespace

ZipEntry::ZipEntry(std::shared_ptr<ZipArchiveData> shared, const QByteArray &hdr, const QByteArray &encName,
                   std::shared_ptr<ZipExtraField> ex, const QByteArray &encComment)
    : zipEncName(encName)
    , header(hdr)
    , extra(std::move(ex))
    , d(std::move(shared))
    , zipEncComment(encComment)
{
    // The stored bytes stay as they are (they are what the directory writer writes back); only
    // the text that is shown and extracted is decoded.
    sysEncName = d->decodeEntryName(zipEncName, header.size() > 8 && (getU16(header, 8) & 0x0800));
    sysEncComment = d->decodeFromZip(zipEncComment);
    if (!extra) {
        extra = std::make_shared<ZipExtraField>(d, QByteArray());
        extra->Lock();
    }
    z_checkRawPath();
    z_setup();
}

void ZipEntry::z_setup()
{
    maxIntPlus1 = 2147483648.0;
    // A gzip member header (no optional fields, system "Macintosh") for inflating stored deflate data.
    zlib_prefix = QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x07", 10);
    if (header.isEmpty())
        header = QByteArray(kHeaderSize, '\0');
}

void ZipEntry::z_checkRawPath()
{
    path.clear();
    isFolder = false;
    QString current;
    // An MS-DOS host separates folders with "\".
    const bool dosHost = header.size() > 5 && header[5] == 0;
    const qsizetype n = sysEncName.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sysEncName[i];
        if (c == QLatin1Char(':')) {
            current += QLatin1Char('-');
        } else if (c == QLatin1Char('/') || (dosHost && c == QLatin1Char('\\'))) {
            if (i == n - 1)
                isFolder = true;
            if (current != QLatin1String("."))
                path.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        path.append(current);
    if (current.startsWith(QLatin1String("._")))
        z_hasDittoName = true;
    else if (!path.isEmpty() && path.first() == QLatin1String("__MACOSX"))
        z_hasDittoName = true;
}

qint64 ZipEntry::CompressedSize() const { return getU32(header, 20); }
qint64 ZipEntry::Size() const { return getU32(header, 24); }
int ZipEntry::CompressionMethod() const { return getU16(header, 10); }
bool ZipEntry::IsEncrypted() const { return getU16(header, 8) & 1; }
bool ZipEntry::IsTextFile() const { return getU16(header, 36) & 1; }

void ZipEntry::SetTextFileFlag(bool isText)
{
    const quint16 v = getU16(header, 36);
    putU16(header, 36, isText ? (v | 1) : (v & ~1u));
}

int ZipEntry::OSMadeBy() const { return quint8(header[5]); }
void ZipEntry::SetOSMadeBy(int os) { header[5] = char(os & 0xFF); }
int ZipEntry::ExternalFileAttributes() const { return getI32(header, 38); }
void ZipEntry::SetExternalFileAttributes(int value) { putU32(header, 38, quint32(value)); }

bool ZipEntry::z_unixTime(quint32 raw, qint64 &secs) const
{
    if (raw & 0x80000000u) {
        // Zip writes the DOS fields from the same time, so they tell a time past 2038 (unsigned)
        // from one before 1970 (signed, which unzip on a 64-bit system does not take either).
        const quint32 dos = quint32(getU16(header, 14)) << 16 | getU16(header, 12);
        if (dos < kDos2038)
            return false;
    }
    secs = qint64(raw);
    return true;
}

bool ZipEntry::z_unixModTime(qint64 &secs) const
{
    int acc = 0;
    int mod = 0;
    if (!extra || !extra->GetUnixTimes(acc, mod))
        return false;
    // A time whose sign the DOS fields cannot tell is read signed, as a time before 1970, which a
    // Mac date can hold.
    secs = mod;
    z_unixTime(quint32(mod), secs);
    return true;
}

QDateTime ZipEntry::Time() const
{
    // The extended timestamp is exact to the second and in UTC; the DOS fields have two-second
    // steps and local time, so the timestamp wins when it is there, as with unzip.
    quint32 stamp = 0;
    qint64 mod = 0;
    if (extra && extra->GetExtendedModTime(stamp) && z_unixTime(stamp, mod))
        return QDateTime::fromSecsSinceEpoch(mod);
    const quint16 t = getU16(header, 12);
    const quint16 e = getU16(header, 14);
    // Only the date says "no time": a time field of 0 is midnight.
    const int month = (e >> 5) & 0x0F;
    if (e == 0 || month < 1 || month > 12 || (e & 0x1F) == 0)
        return {};
    // A day past the month's end, hour 24 or more, ... roll over the way a calendar sum would; the
    // digits so summed are then read with the offset in force at that moment.
    const qint64 days = QDate(1980 + (e >> 9), month, 1).toJulianDay() + (e & 0x1F) - 1 - kJulianDay1970;
    const qint64 secs = qint64(t >> 11) * 3600 + qint64((t >> 5) & 0x3F) * 60 + qint64(t & 0x1F) * 2;
    return QDateTime::fromSecsSinceEpoch(localDigitsToUtc(days * 86400 + secs));
}

bool ZipEntry::CanExtract() const
{
    const int m = CompressionMethod();
    return (m == 0 || m == 8) && !IsEncrypted() && !IsDirectory();
}

bool ZipEntry::SetComment(const QString &c)
{
    const QByteArray encoded = d->encodeForZip(c);
    if (encoded.size() > 65535) {
        errmsg = QStringLiteral("The comment is longer than 65535 bytes");
        return false;
    }
    sysEncComment = c;
    zipEncComment = encoded;
    d->dirty = true;
    return true;
}

std::shared_ptr<ZipExtraField> ZipEntry::ExtraFieldInCentralDir() const
{
    if (!extra->IsLocked())
        throw ZipRuntimeException();
    return extra;
}

bool ZipEntry::SetExtraFieldInCentralDir(std::shared_ptr<ZipExtraField> x)
{
    if (!x)
        x = std::make_shared<ZipExtraField>(d, QByteArray());
    if (x->AsData().size() > 65535) {
        errmsg = QStringLiteral("The extra field is longer than 65535 bytes");
        return false;
    }
    x->Lock();
    extra = std::move(x);
    putU16(header, 30, quint32(extra->AsData().size()));
    d->dirty = true;
    return true;
}

std::shared_ptr<ZipExtraField> ZipEntry::ExtraField()
{
    ZipBinaryFile *s = d->zipStream.get();
    if (!s) {
        errmsg = QStringLiteral("Archive is closed");
        return nullptr;
    }
    const qint64 saved = s->position();
    s->seek(getU32(header, 42));
    const QByteArray local = s->read(30);
    if (local.size() < 30 || getU32(local, 0) != kLocalSignature) {
        s->seek(saved);
        errmsg = QStringLiteral("Invalid Local File Header signature (archive appears to be severely corrupted)");
        return nullptr;
    }
    const int nameLen = getU16(local, 26);
    const int extraLen = getU16(local, 28);
    s->seek(s->position() + nameLen);
    auto field = std::make_shared<ZipExtraField>(d, s->read(extraLen));
    field->Lock();
    s->seek(saved);
    return field;
}

bool ZipEntry::SameRawPath(const QString &rawPath) const
{
    return d->encodeForZip(rawPath) == zipEncName || rawPath == sysEncName;
}

int ZipEntry::UTCOffsetInMinutes()
{
    return int(utcOffsetAt(std::time(nullptr)) / 60);
}
