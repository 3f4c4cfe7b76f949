#include "decoder/logdecoder.h"

#include "core/numbers.h"
#include "core/translate.h"
#include "decoder/distance.h"
#include "decoder/hexfloat.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#ifdef __linux__
#include <sys/mman.h>
#endif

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

// The memory's hex text, read as bytes one stretch at a time: the whole memory as bytes at once
// would cost half as much again as the points decoded from it.
class Memory
{
public:
    explicit Memory(QStringView text)
    {
        // The file may end with a line end when someone saved it from an editor.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        m_text = text;
    }

    qsizetype size() const { return m_text.size() / 2; }

    // The bytes from..from+length (within the memory) into bytes; bad gets a 1 for every byte
    // whose two characters were not hex digits. Answers whether every byte read cleanly.
    bool read(qsizetype from, qsizetype length, quint8 *bytes, quint8 *bad) const
    {
        const char16_t *c = m_text.utf16() + 2 * from;
        int all = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const int hi = hexValue(c[2 * i]);
            const int lo = hexValue(c[2 * i + 1]);
            const int either = hi | lo;
            all |= either;
            bytes[i] = quint8(either < 0 ? 0 : hi << 4 | lo);
            bad[i] = quint8(either < 0);
        }
        return all >= 0;
    }

private:
    QStringView m_text;
};

// One sector's bytes, reused from sector to sector.
struct Sector
{
    std::array<quint8, kSectorSize> bytes;
    std::array<quint8, kSectorSize> bad;
    bool allClean = true;
    qsizetype size = 0;

    bool clean(qsizetype from, qsizetype length) const
    {
        if (allClean)
            return true;
        for (qsizetype i = from; i < from + length; ++i)
            if (bad[size_t(i)])
                return false;
        return true;
    }
};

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

bool startsWith(const Sector &m, qsizetype pos, qsizetype end, const char *ascii, int length)
{
    if (pos + length > end)
        return false;
    return std::memcmp(m.bytes.data() + pos, ascii, size_t(length)) == 0;
}

bool isErased(const Sector &m, qsizetype pos)
{
    const quint8 *p = m.bytes.data() + pos;
    return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF;
}

bool isSpecial(const Sector &m, qsizetype pos, qsizetype end)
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

// The whole and fraction digits of a fixed-point text ("12.345") as one count of its last place;
// false for anything else.
bool unitsOf(const char *text, int length, int places, quint64 *units)
{
    quint64 v = 0;
    int fraction = -1;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9' || v > (quint64(1) << 56))
            return false;
        v = v * 10 + quint64(c - '0');
        if (fraction >= 0)
            ++fraction;
    }
    if (fraction != places)
        return false;
    *units = v;
    return true;
}

// Asks for large pages under the list: on a virtual machine the first touch of every small page
// can cost more than the points decoded onto it. Only whole large pages inside the block qualify.
void adviseLargePages(void *block, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr kLarge = quintptr(2) << 20;
    const auto from = (quintptr(block) + kLarge - 1) & ~(kLarge - 1);
    const auto to = (quintptr(block) + bytes) & ~(kLarge - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), size_t(to - from), MADV_HUGEPAGE);
#else
    Q_UNUSED(block);
    Q_UNUSED(bytes);
#endif
}

// Texts of speeds already worked out: a speed repeats a great deal, and working one out means
// writing the single's digits, reading them back and rounding them.
constexpr int kSpeedCacheSize = 1024;

class Run
{
    // What a text the float reader writes reads back as: the value its digits say, which for a
    // single (written with half a unit of its eighth digit added) is not the single itself.
    static double readBack(quint64 pattern, int bits)
    {
        double v = 0;
        if (MainModule::floatValue(pattern, bits, &v))
            return v;
        char buf[MainModule::kFloatDigitsSize];
        const int n = MainModule::floatDigits(pattern, bits, buf);
        if (n == 0)
            return Numbers::Val(u"exit");
        const auto r = std::from_chars(buf, buf + n, v);
        if (r.ec != std::errc() || r.ptr != buf + n)
            return Numbers::Val(QString::fromLatin1(buf, n));
        return v;
    }

    // Speed is kept with three decimals, as the number mask "###0.000" writes it.
    PointText speedText(quint32 bits)
    {
        SpeedEntry &e = speeds[(bits ^ bits >> 13) % kSpeedCacheSize];
        if (e.filled && e.bits == bits)
            return e.text;
        const double v = std::fabs(readBack(bits, 32));
        char buf[MainModule::kFloatDigitsSize];
        const int n = MainModule::roundedDigits(v, 3, buf);
        quint64 units = 0;
        PointText text = n > 0 && unitsOf(buf, n, 3, &units) ? PointText::fromThousandths(units, decimalPoint)
                                                             : PointText(Numbers::Format(v, u"###0.000"));
        e.bits = bits;
        e.filled = true;
        e.text = text;
        return text;
    }

    PointText distanceTextOf(double metres) const
    {
        char buf[MainModule::kFloatDigitsSize];
        const int n = metres >= 0 ? MainModule::roundedDigits(metres, 6, buf) : 0;
        quint64 units = 0;
        if (n > 0 && unitsOf(buf, n, 6, &units))
            return PointText::fromMillionths(units, decimalPoint);
        return PointText(distanceText(metres, decimalPoint));
    }

public:
    Run(const Memory &memory, const Options &options)
        : m(memory), opt(options), holux(options.layout == Layout::Holux),
          width(holux ? kHoluxWidth : kNormalWidth),
          decimalPoint(QLocale().decimalPoint().at(0))
    {
        result.highestValidBit = highestValidBit(options.layout);
        result.logRecord = SharedLogRecord::make();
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
        auto buffer = std::make_unique<Sector>();
        for (int s = 0; s < sectors; ++s) {
            const qsizetype start = qsizetype(s) * kSectorSize;
            buffer->size = std::min<qsizetype>(kSectorSize, size - start);
            buffer->allClean = m.read(start, buffer->size, buffer->bytes.data(), buffer->bad.data());
            sector(*buffer);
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
            quint8 h[6], bad[6];
            m.read(start, 6, h, bad);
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
        adviseLargePages(result.points.data(), result.points.capacity() * sizeof(GPSRecord));
    }

    void sector(const Sector &sec)
    {
        const qsizetype end = sec.size;
        if (end < kSectorHeaderSize)
            return;
        const quint8 *h = sec.bytes.data();
        // A sector never written since the last erase: its header is erased too, and must not
        // overwrite the settings read so far.
        if (le(h, 2) == 0xFFFF && le(h + 2, 4) == 0xFFFFFFFFu)
            return;
        if (sec.clean(0, 20))
            applyHeader(h, *result.logRecord);
        qsizetype pos = kSectorHeaderSize;
        while (pos + 4 <= end) {
            if (isErased(sec, pos))
                return;
            if (holux && (startsWith(sec, pos, end, kHoluxLogger, kMarkerSize) || startsWith(sec, pos, end, kHoluxWaypoint, kMarkerSize))) {
                pos += kMarkerSize;
                if (startsWith(sec, pos, end, "    ", 4))
                    pos += 4;
                continue;
            }
            if (isSpecial(sec, pos, end)) {
                if (sec.clean(pos, 16))
                    applySpecial(sec.bytes.data() + pos, *result.logRecord);
                pos += 16;
                continue;
            }
            const qsizetype length = record(sec, pos, end);
            if (length <= 0)
                return; // a record cut off by the end of the sector: nothing more to read here
            pos += length;
        }
    }

    // Reads the data record at pos and keeps its point when it is a real position.
    // Answers the record's length, or 0 when it does not fit in the sector.
    qsizetype record(const Sector &sec, qsizetype pos, qsizetype end)
    {
        const quint32 format = quint32(result.logRecord->BitMask);
        const quint8 *base = sec.bytes.data();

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
        if (!sec.clean(pos, length) || (!holux && base[fieldsEnd] != 0x2A))
            return length;

        Position at{};
        const quint8 *fields[FieldCount] = {};
        qsizetype next = pos;
        for (int bit = 0; bit < FieldCount; ++bit) {
            if (!has(format, bit))
                continue;
            fields[bit] = base + next;
            next += bit == SID ? satellitesLength(format, int(le(base + satellitesAt + 2, 2))) : width[size_t(bit)];
        }

        // The checks first, on the values alone: most refused records never get texts.
        const int valid = fields[VALID] ? int(le(fields[VALID], 2)) : kUnknownFix;
        const qint64 unix = fields[UTC] ? qint64(le(fields[UTC], 4)) : 0;
        double lat = 0, lon = 0;
        if (fields[LAT])
            lat = holux ? double(singleOf(le(fields[LAT], 4))) : doubleOf(fields[LAT]);
        if (fields[LON])
            lon = holux ? double(singleOf(le(fields[LON], 4))) : doubleOf(fields[LON]);
        if (!accepted(valid, unix, lat, lon))
            return length;

        // Built where it is kept: a point moved into the list costs as much as one built there.
        GPSRecord &p = result.points.emplace_back(blank);
        p.UTC = Date::fromUnix(unix);
        p.Valid = valid;
        for (int bit = 0; bit < FieldCount; ++bit) {
            const quint8 *f = fields[bit];
            if (!f)
                continue;
            switch (bit) {
            case LAT:
            case LON: {
                const quint64 pattern = holux ? le(f, 4) : le64(f);
                PointText text = holux ? PointText::fromSingle(quint32(pattern), decimalPoint)
                                       : PointText::fromDouble(pattern, decimalPoint);
                // Measured between the texts as stored, as every later reader of them would.
                (bit == LAT ? at.lat : at.lon) = readBack(pattern, holux ? 32 : 64);
                (bit == LAT ? p.Latitude : p.Longitude) = std::move(text);
                break;
            }
            case HEIGHT:
                // Holux: three bytes, the upper three of a little-endian single.
                p.Height = PointText::fromSingle(holux ? le(f, 3) << 8 : le(f, 4), decimalPoint);
                break;
            case SPEED: p.Speed = speedText(le(f, 4)); break;
            case HEADING: p.Heading = PointText::fromSingle(le(f, 4), decimalPoint); break;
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
                    p.distance = PointText::fromDouble(le64(f), decimalPoint);
                break;
            default: break;
            }
        }
        keep(p, at);
        return length;
    }

    struct Position
    {
        double lat, lon;
    };

    bool accepted(int valid, qint64 unix, double lat, double lon) const
    {
        if (!std::isfinite(lat) || !std::isfinite(lon))
            return false;
        if (lat == 0 && lon == 0)
            return false;
        if (std::fabs(lat) > 90 || std::fabs(lon) > 180)
            return false;
        if (valid <= (holux ? 0 : 1))
            return false;
        if (unix < kEarliestUnix || unix > latest)
            return false;
        // "No fix" is named by bit 0 alone: dropped when no higher named bit is set.
        const int named = valid & ((2 << result.highestValidBit) - 1);
        return named != 1;
    }

    // The point just added at the end of the list: its distance from the one before and
    // whether it starts a track.
    void keep(GPSRecord &p, Position at)
    {
        const int index = int(result.points.size()) - 1;
        if (index > 0)
            p.distance = distanceTextOf(pointDistance(previous.lat, previous.lon, at.lat, at.lon));
        previous = at;
        if (std::fabs(p.UTC.TotalSeconds() - previousTime) > gapSeconds)
            result.trackStarts.push_back(index);
        previousTime = p.UTC.TotalSeconds();
    }

    struct SpeedEntry
    {
        quint32 bits = 0;
        bool filled = false;
        PointText text;
    };

    const Memory &m;
    const Options &opt;
    const bool holux;
    const std::array<int, FieldCount> &width;
    const QChar decimalPoint;
    qint64 latest = 0;
    double gapSeconds = 0;
    double previousTime = 0; // 1904-01-01: the first point always starts a track
    Position previous{0, 0};
    Result result;
    GPSRecord blank; // what every record starts from: sharing the run's settings costs no allocation
    std::vector<SpeedEntry> speeds = std::vector<SpeedEntry>(kSpeedCacheSize);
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
    const Memory memory(hexText);
    return Run(memory, options).take();
}

} // namespace LogDecoder
