#include "decoder/logdecoder.h"

#include "core/numbers.h"
#include "core/translate.h"
#include "decoder/distance.h"
#include "decoder/hexfloat.h"

#include <QHash>
#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace LogDecoder {

namespace {

// Points dated before this cannot come from a logger of this kind (2000-01-01 00:00:00 UTC).
constexpr qint64 kEarliestUnix = 946684800;
constexpr qint64 kOneDay = 86400;


// "HOLUXGR241" as hex, and the two markers Holux loggers put between records.
constexpr char kHoluxName[] = "484F4C55584752323431";
constexpr char kHoluxLogger[] = "HOLUXGR241LOGGER";
constexpr char kHoluxWaypoint[] = "HOLUXGR241WAYPNT";
constexpr int kMarkerSize = 16;
constexpr qsizetype kCacheLimit = 1 << 16;

// The memory as bytes, with a note of every byte whose two characters were not hex digits.
struct Memory
{
    std::vector<quint8> bytes;
    std::vector<quint8> bad; // empty when every byte read cleanly

    qsizetype size() const { return qsizetype(bytes.size()); }
    bool clean(qsizetype from, qsizetype length) const
    {
        if (bad.empty())
            return true;
        for (qsizetype i = from; i < from + length; ++i)
            if (bad[size_t(i)])
                return false;
        return true;
    }
};

// The value of every hex digit character below 256, -1 for the rest.
constexpr std::array<qint8, 256> kHexValue = [] {
    std::array<qint8, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = qint8(c >= '0' && c <= '9'   ? c - '0'
                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                    : -1);
    return t;
}();

int hexValue(char16_t c)
{
    return c < 256 ? kHexValue[c] : -1;
}

Memory readMemory(QStringView text)
{
    // The file may end with a line end when someone saved it from an editor.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    Memory m;
    const qsizetype n = text.size() / 2;
    m.bytes.resize(size_t(n));
    const char16_t *c = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const int hi = hexValue(c[2 * i]);
        const int lo = hexValue(c[2 * i + 1]);
        if ((hi | lo) < 0) {
            if (m.bad.empty())
                m.bad.resize(size_t(n), 0);
            m.bad[size_t(i)] = 1;
            m.bytes[size_t(i)] = 0;
        } else {
            m.bytes[size_t(i)] = quint8(hi << 4 | lo);
        }
    }
    return m;
}

quint32 le(const quint8 *p, int width)
{
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

float singleOf(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

quint64 le64(const quint8 *lowestFirst)
{
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | lowestFirst[i];
    return bits;
}

double doubleOf(const quint8 *lowestFirst)
{
    const quint64 bits = le64(lowestFirst);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Field widths in bytes; the satellite fields are sized per record.
constexpr std::array<int, FieldCount> kNormalWidth = {4, 2, 8, 8, 4, 4, 4, 2, 4, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2, 8};
constexpr std::array<int, FieldCount> kHoluxWidth = {4, 2, 4, 4, 3, 4, 4, 2, 4, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2, 8};

bool has(quint32 format, int bit)
{
    return format >> bit & 1u;
}

// The satellite list: one 4-byte entry per satellite (id, in use, and in the first entry the
// count), each followed by 2 bytes per logged elevation, azimuth and signal. With no satellite
// the logger still writes the first entry and nothing after it.
int satellitesLength(quint32 format, int count)
{
    if (!has(format, SID))
        return 0;
    if (count == 0)
        return 4;
    const int perSatellite = 4 + 2 * (int(has(format, ELEVATION)) + int(has(format, AZIMUTH)) + int(has(format, SNR)));
    return count * perSatellite;
}

bool startsWith(const Memory &m, qsizetype pos, qsizetype end, const char *ascii, int length)
{
    if (pos + length > end)
        return false;
    return std::memcmp(m.bytes.data() + pos, ascii, size_t(length)) == 0;
}

bool isErased(const Memory &m, qsizetype pos)
{
    const quint8 *p = m.bytes.data() + pos;
    return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF;
}

bool isSpecial(const Memory &m, qsizetype pos, qsizetype end)
{
    if (pos + 16 > end)
        return false;
    const quint8 *p = m.bytes.data() + pos;
    for (int i = 0; i < 7; ++i)
        if (p[i] != 0xAA)
            return false;
    return true;
}

void applyHeader(const quint8 *h, LogRecord &rec)
{
    rec.Logcount = int(le(h, 2));
    rec.BitMask = int(le(h + 2, 4));
    rec.WhatsActive = int(le(h + 6, 2));
    rec.LogPeriod = int(le(h + 8, 4));
    rec.LogDistance = int(le(h + 12, 4));
    rec.Logspeed = int(le(h + 16, 4));
}

void applySpecial(const quint8 *r, LogRecord &rec)
{
    const int value = int(le(r + 8, 4));
    switch (r[7]) {
    case 2: rec.BitMask = value; break;
    case 3: rec.LogPeriod = value; break;
    case 4: rec.LogDistance = value; break;
    case 5: rec.Logspeed = value; break;
    case 6: rec.LogOverWrite_Stop_Change = value; break;
    case 7: rec.LogOn_Off_Change = value; break;
    default: break;
    }
}

QString distanceText(double metres, QChar decimalPoint)
{
    QString s = QString::number(metres, 'f', 6);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    if (decimalPoint != u'.')
        s.replace(u'.', decimalPoint);
    return s;
}

class Run
{
    QString singleText(quint32 bits)
    {
        auto it = singleTexts.constFind(bits);
        if (it != singleTexts.constEnd())
            return *it;
        if (singleTexts.size() > kCacheLimit)
            singleTexts.clear();
        return singleTexts.insert(bits, MainModule::floatText(bits, 32, decimalPoint)).value();
    }

    // Speed is kept with three decimals.
    QString speedText(quint32 bits)
    {
        auto it = speedTexts.constFind(bits);
        if (it != speedTexts.constEnd())
            return *it;
        if (speedTexts.size() > kCacheLimit)
            speedTexts.clear();
        return speedTexts.insert(bits, Numbers::Format(readBack(singleText(bits)), u"###0.000")).value();
    }

    // Reads back a text the float reader wrote: plain digits and the user's separator, so the
    // locale's full (and slow) number parser is not needed.
    double readBack(const QString &text) const
    {
        // Our texts are "-digits" with an optional separator and fraction: read those straight
        // from the characters; anything else goes the general way.
        const qsizetype n = text.size();
        char buf[64];
        if (n > 0 && n < qsizetype(sizeof buf)) {
            const char16_t *c = reinterpret_cast<const char16_t *>(text.utf16());
            qsizetype i = 0;
            if (c[0] == u'-')
                buf[i++] = '-';
            const qsizetype digitsFrom = i;
            bool point = false, plain = true;
            for (; i < n; ++i) {
                if (c[i] >= u'0' && c[i] <= u'9') {
                    buf[i] = char(c[i]);
                } else if (c[i] == decimalPoint.unicode() && !point && i > digitsFrom && i + 1 < n) {
                    buf[i] = '.';
                    point = true;
                } else {
                    plain = false;
                    break;
                }
            }
            if (plain && n > digitsFrom) {
                double v = 0;
                const auto r = std::from_chars(buf, buf + n, v);
                if (r.ec == std::errc() && r.ptr == buf + n)
                    return v;
            }
        }
        QString t = text;
        if (decimalPoint != u'.')
            t.replace(decimalPoint, u'.');
        return Numbers::Val(t);
    }

public:
    Run(const Memory &memory, const Options &options)
        : m(memory), opt(options), holux(options.layout == Layout::Holux),
          width(holux ? kHoluxWidth : kNormalWidth),
          decimalPoint(QLocale().decimalPoint().at(0))
    {
        result.highestValidBit = highestValidBit(options.layout);
        result.logRecord = std::make_shared<LogRecord>();
        blank.LogRec = result.logRecord;
        blank.Valid = kUnknownFix;
        latest = opt.runUnixSeconds + kOneDay;
        gapSeconds = double(opt.timeGapHours) * 3600.0;
    }

    Result take()
    {
        const qsizetype size = m.size();
        const int sectors = int((size + kSectorSize - 1) / kSectorSize);
        reserveForWrittenSectors(sectors);
        for (int s = 0; s < sectors; ++s) {
            const qsizetype start = qsizetype(s) * kSectorSize;
            sector(start, std::min(size, start + kSectorSize));
            if (opt.progress)
                opt.progress(s + 1, sectors);
        }
        return std::move(result);
    }

private:
    // Room for as many points as the written sectors hold at the first sector's format, so the
    // list never moves while it grows (a move holds two copies of every point at once).
    void reserveForWrittenSectors(int sectors)
    {
        qsizetype written = 0;
        quint32 format = 0;
        for (int s = 0; s < sectors; ++s) {
            const qsizetype start = qsizetype(s) * kSectorSize;
            if (m.size() - start < kSectorHeaderSize)
                break;
            const quint8 *h = m.bytes.data() + start;
            if (le(h, 2) == 0xFFFF && le(h + 2, 4) == 0xFFFFFFFFu)
                continue;
            if (written == 0)
                format = le(h + 2, 4);
            written += std::min<qsizetype>(kSectorSize, m.size() - start) - kSectorHeaderSize;
        }
        const int length = fieldsLength(format, opt.layout, 0) + (holux ? 1 : 2);
        // A record without a time and a position is never kept: no room for such records.
        if (!has(format, UTC) || !has(format, LAT) || !has(format, LON))
            return;
        result.points.reserve(size_t(written / length));
    }

    void sector(qsizetype start, qsizetype end)
    {
        if (end - start < kSectorHeaderSize)
            return;
        const quint8 *h = m.bytes.data() + start;
        // A sector never written since the last erase: its header is erased too, and must not
        // overwrite the settings read so far.
        if (le(h, 2) == 0xFFFF && le(h + 2, 4) == 0xFFFFFFFFu)
            return;
        if (m.clean(start, 20))
            applyHeader(h, *result.logRecord);
        qsizetype pos = start + kSectorHeaderSize;
        while (pos + 4 <= end) {
            if (isErased(m, pos))
                return;
            if (holux && (startsWith(m, pos, end, kHoluxLogger, kMarkerSize) || startsWith(m, pos, end, kHoluxWaypoint, kMarkerSize))) {
                pos += kMarkerSize;
                if (startsWith(m, pos, end, "    ", 4))
                    pos += 4;
                continue;
            }
            if (isSpecial(m, pos, end)) {
                if (m.clean(pos, 16))
                    applySpecial(m.bytes.data() + pos, *result.logRecord);
                pos += 16;
                continue;
            }
            const qsizetype length = record(pos, end);
            if (length <= 0)
                return; // a record cut off by the end of the sector: nothing more to read here
            pos += length;
        }
    }

    // Reads the data record at pos and keeps its point when it is a real position.
    // Answers the record's length, or 0 when it does not fit in the sector.
    qsizetype record(qsizetype pos, qsizetype end)
    {
        const quint32 format = quint32(result.logRecord->BitMask);
        const quint8 *base = m.bytes.data();

        // The length first: it depends only on the format and the record's satellite count.
        qsizetype fieldsEnd = pos;
        qsizetype satellitesAt = -1;
        for (int bit = 0; bit < FieldCount; ++bit) {
            if (!has(format, bit))
                continue;
            if (bit == SID) {
                satellitesAt = fieldsEnd;
                if (fieldsEnd + 4 > end)
                    return 0;
                fieldsEnd += satellitesLength(format, int(le(base + fieldsEnd + 2, 2)));
            } else {
                fieldsEnd += width[size_t(bit)];
            }
        }
        const qsizetype length = fieldsEnd - pos + (holux ? 1 : 2);
        if (pos + length > end)
            return 0;

        // A record whose bytes were damaged in the file, or (normal layout) that does not end
        // with its asterisk, is not what the format says: skip it whole.
        if (!m.clean(pos, length) || (!holux && base[fieldsEnd] != 0x2A))
            return length;

        GPSRecord p = blank;
        double lat = 0, lon = 0;
        qsizetype at = pos;
        for (int bit = 0; bit < FieldCount; ++bit) {
            if (!has(format, bit))
                continue;
            const quint8 *f = base + at;
            switch (bit) {
            case UTC: p.UTC = Date::fromUnix(qint64(le(f, 4))); break;
            case VALID: p.Valid = int(le(f, 2)); break;
            case LAT:
            case LON: {
                double v;
                QString text;
                if (holux) {
                    v = singleOf(le(f, 4));
                    text = singleText(le(f, 4));
                } else {
                    v = doubleOf(f);
                    text = MainModule::floatText(le64(f), 64, decimalPoint);
                }
                if (bit == LAT) {
                    lat = v;
                    p.Latitude = text;
                } else {
                    lon = v;
                    p.Longitude = text;
                }
                break;
            }
            case HEIGHT:
                if (holux) {
                    // Three bytes: the upper three of a little-endian single.
                    p.Height = singleText(le(f, 3) << 8);
                } else {
                    p.Height = singleText(le(f, 4));
                }
                break;
            case SPEED:
                p.Speed = speedText(le(f, 4));
                break;
            case HEADING: p.Heading = singleText(le(f, 4)); break;
            case DSTA: p.dsta = int(le(f, 2)); break;
            case DAGE: p.dage = double(le(f, 4)); break;
            case PDOP: p.pdop = int(le(f, 2)); break;
            case HDOP: p.hdop = int(le(f, 2)); break;
            case VDOP: p.vdop = int(le(f, 2)); break;
            case NSAT:
                p.NsatView = f[0];
                p.NsatUse = f[1];
                break;
            case RCR: p.recordmethod = int(le(f, 2)); break;
            case MILLISECOND: p.milisecond = int(le(f, 2)); break;
            case DISTANCE:
                // An unset distance (erased cells, a NaN) is no distance at all.
                if (std::isfinite(doubleOf(f)))
                    p.distance = MainModule::floatText(le64(f), 64, decimalPoint);
                break;
            default: break;
            }
            at += bit == SID ? satellitesLength(format, int(le(base + satellitesAt + 2, 2))) : width[size_t(bit)];
        }

        if (accepted(p, lat, lon))
            keep(std::move(p));
        return length;
    }

    bool accepted(const GPSRecord &p, double lat, double lon) const
    {
        if (!std::isfinite(lat) || !std::isfinite(lon))
            return false;
        if (lat == 0 && lon == 0)
            return false;
        if (std::fabs(lat) > 90 || std::fabs(lon) > 180)
            return false;
        if (p.Valid <= (holux ? 0 : 1))
            return false;
        const qint64 t = p.UTC.toUnix();
        if (t < kEarliestUnix || t > latest)
            return false;
        // "No fix" is named by bit 0 alone: dropped when no higher named bit is set.
        const int named = p.Valid & ((2 << result.highestValidBit) - 1);
        return named != 1;
    }

    void keep(GPSRecord &&p)
    {
        // Measured between the texts as stored, as every later reader of them would.
        const double lat = readBack(p.Latitude), lon = readBack(p.Longitude);
        if (!result.points.empty())
            p.distance = distanceText(pointDistance(previousLat, previousLon, lat, lon), decimalPoint);
        previousLat = lat;
        previousLon = lon;
        if (std::fabs(p.UTC.TotalSeconds() - previousTime) > gapSeconds)
            result.trackStarts.push_back(int(result.points.size()));
        previousTime = p.UTC.TotalSeconds();
        result.points.push_back(std::move(p));
    }

    const Memory &m;
    const Options &opt;
    const bool holux;
    const std::array<int, FieldCount> &width;
    const QChar decimalPoint;
    qint64 latest = 0;
    double gapSeconds = 0;
    double previousTime = 0; // 1904-01-01: the first point always starts a track
    double previousLat = 0, previousLon = 0;
    Result result;
    GPSRecord blank; // what every record starts from: sharing the run's settings costs no allocation
    // Texts of singles already written: heights, speeds and headings repeat a great deal.
    QHash<quint32, QString> singleTexts, speedTexts;
};

} // namespace

Layout layoutOf(QStringView hexText)
{
    const QLatin1StringView name(kHoluxName);
    // Only a match on a byte boundary is the name; the one at the very start is not a data area.
    for (qsizetype i = hexText.indexOf(name); i >= 0; i = hexText.indexOf(name, i + 1)) {
        if (i % 2 == 0)
            return i > 0 ? Layout::Holux : Layout::Normal;
    }
    return Layout::Normal;
}

QString lsb(QStringView hex)
{
    QString out;
    out.reserve(hex.size());
    for (qsizetype i = hex.size() - 1; i >= 0; i -= 2) {
        if (i > 0)
            out += hex[i - 1];
        out += hex[i];
    }
    return out;
}

QString fixTypeLabel(int valid, int highestBit)
{
    using Getter = QString (*)();
    static constexpr Getter labels[] = {
        translate::xNoFix, translate::xSPS, translate::xDGPS, translate::xPPS, translate::xRTK,
        translate::xFRTK, translate::xEstimated, translate::xManual, translate::xSimulated, translate::xUnknown,
    };
    for (int bit = std::min(highestBit, 9); bit >= 0; --bit)
        if (valid >> bit & 1)
            return labels[bit]();
    return {};
}

QString recordMethodLabel(int recordMethod)
{
    for (int bit = 0; bit <= 16; ++bit) {
        if (!(recordMethod >> bit & 1))
            continue;
        switch (bit & ~8) {
        case 0: return translate::xTime();
        case 1: return translate::xSpeed();
        case 2: return translate::xdistance();
        case 3: return translate::xInterest();
        default: break;
        }
    }
    return QStringLiteral("??");
}

QString trackStartRow(const GPSRecord &point)
{
    return point.UTC.SQLDateTime();
}

int fieldsLength(quint32 format, Layout layout, int satelliteCount)
{
    const auto &width = layout == Layout::Holux ? kHoluxWidth : kNormalWidth;
    int length = 0;
    for (int bit = 0; bit < FieldCount; ++bit)
        if (has(format, bit))
            length += bit == SID ? satellitesLength(format, satelliteCount) : width[size_t(bit)];
    return length;
}

Result decode(QStringView hexText, const Options &options)
{
    const Memory memory = readMemory(hexText);
    return Run(memory, options).take();
}

} // namespace LogDecoder
