/*
 * Round-trip tests of LogDecoder. LogEncoder::Image writes points into a memory image in the
 * Normal or Holux layout, decodeImage or LogDecoder::decode reads its hex text back, and
 * expectSame compares each field that the format mask says was logged. Further tests pin the fix
 * and record-reason labels, byte order, layout detection and record lengths. Others cover which
 * points are accepted, distances and track splits, special records, damaged and erased memory,
 * repeatability and comma locales. TranslatedNoFixStillDrops changes the global translation table
 * and resets it before its asserts.
 */
#include "decodertest.h"

#include "core/numbers.h"
#include "core/translate.h"

#include <gtest/gtest.h>

#include <cmath>

using LogDecoder::Layout;
using LogEncoder::Image;
using LogEncoder::Point;

namespace {

constexpr quint32 kAllFields = 0xFFFFF; // bits 0-19
constexpr quint32 kBasic = 0x3F;         // time, fix, position, height, speed
constexpr qint64 kTrip = 1245593109;     // 2009-06-21 14:05:09

// Every field varies with i, so neighbouring points differ: times are 5 s apart, and fix is 2 on
// every third point and 4 otherwise. Positions step 0.0001 deg north and 0.0002 deg west.
// Satellite lists hold three to seven entries, except where i % 4 is 1, which has none.
Point pointAt(int i, qint64 t = kTrip)
{
    Point p;
    p.utc = t + i * 5;
    p.valid = i % 3 == 0 ? 2 : 4;
    p.latitude = 48.137 + i * 0.0001;
    p.longitude = 11.575 - i * 0.0002;
    p.height = 520.5f + float(i);
    p.speed = 12.5f + float(i);
    p.heading = 123.456789f;
    p.dsta = 100 + i;
    p.dage = quint32(1000 + i);
    p.pdop = 150;
    p.hdop = 95 + i;
    p.vdop = 120;
    p.nsatView = 11;
    p.nsatUse = 7;
    p.recordMethod = i % 2 ? 2 : 1;
    p.millisecond = 250 + i;
    p.distance = 12.5 + i;
    if (i % 4 != 1) {
        for (int s = 0; s < 3 + i % 5; ++s)
            p.satellites.push_back({s + 1, s % 2 == 0, 40 + s, 180 + s, 30 + s});
    }
    return p;
}

double num(const QString &text)
{
    return Numbers::CDbl(text);
}

// The decoded point holds what was written, field by field.
void expectSame(const Point &in, const GPSRecord &out, quint32 format, Layout layout)
{
    const bool holux = layout == Layout::Holux;
    // has(bit) tests one bit of the format mask. An unlogged field must decode to its empty or
    // zero value, and an unlogged fix to kUnknownFix.
    auto has = [format](int bit) { return format >> bit & 1u; };
    SCOPED_TRACE(out.UTC.SQLDateTime().toStdString());
    EXPECT_EQ(out.UTC.toUnix(), in.utc);
    EXPECT_EQ(out.Valid, has(1) ? in.valid : LogDecoder::kUnknownFix);
    // Holux positions are singles, so the written double is rounded through float and compared to
    // within 1e-5. Normal positions must match to within 1e-12.
    const double posTolerance = holux ? 1e-5 : 1e-12;
    EXPECT_NEAR(num(out.Latitude), holux ? double(float(in.latitude)) : in.latitude, posTolerance);
    EXPECT_NEAR(num(out.Longitude), holux ? double(float(in.longitude)) : in.longitude, posTolerance);
    if (has(4)) {
        // Holux keeps the height in three bytes, so the expected value comes from
        // Image::holuxHeight rather than from the float that was written.
        const float h = holux ? Image::holuxHeight(in.height) : in.height;
        EXPECT_NEAR(num(out.Height), double(h), 1e-4);
    } else {
        EXPECT_TRUE(out.Height.isEmpty());
    }
    // Speed is compared as text: the decoder must give exactly the ###0.000 form of the written
    // single.
    EXPECT_EQ(out.Speed, has(5) ? Numbers::Format(double(in.speed), u"###0.000") : QString());
    if (has(6)) {
        EXPECT_NEAR(num(out.Heading), double(in.heading), 1e-4);
    }
    EXPECT_EQ(out.dsta, has(7) ? in.dsta : 0);
    EXPECT_EQ(out.dage, has(8) ? double(in.dage) : 0.0);
    EXPECT_EQ(out.pdop, has(9) ? in.pdop : 0);
    EXPECT_EQ(out.hdop, has(10) ? in.hdop : 0);
    EXPECT_EQ(out.vdop, has(11) ? in.vdop : 0);
    EXPECT_EQ(out.NsatView, has(12) ? in.nsatView : 0);
    EXPECT_EQ(out.NsatUse, has(12) ? in.nsatUse : 0);
    EXPECT_EQ(out.recordmethod, has(17) ? in.recordMethod : 0);
    EXPECT_EQ(out.milisecond, has(18) ? in.millisecond : 0);
}

} // namespace

TEST(LogDecoderLabels, FixType)
{
    struct Case { int valid; int highest; const char *label; };
    // The label follows the highest set named bit, so 6 gives DGPS, 0x0104 gives Simulated and 513
    // gives Unknown. Bit 9 is named only when highest is 9. 1024 and 0 have no label at all.
    const Case cases[] = {
        {2, 8, "SPS"}, {6, 8, "DGPS"}, {0x0104, 8, "Simulated"}, {1, 8, "No Fix"}, {8, 8, "PPS"},
        {0x10, 8, "RTK"}, {0x20, 8, "FRTK"}, {0x40, 8, "Estimated"}, {0x80, 8, "Manual"},
        {512, 9, "Unknown"}, {512, 8, ""}, {1024, 9, ""}, {1024, 8, ""}, {0, 8, ""}, {513, 9, "Unknown"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogDecoder::fixTypeLabel(c.valid, c.highest), QString::fromLatin1(c.label)) << c.valid;
}

TEST(LogDecoderLabels, RecordMethod)
{
    struct Case { int method; const char *label; };
    const Case cases[] = {
        {0, "??"}, {1, "Time"}, {6, "Speed"}, {0x30, "??"}, {0x14, "distance"}, {0x0800, "Interest"},
        {0x20000, "??"}, {0x100, "Time"}, {0x200, "Speed"}, {0x1000 | 0x400, "distance"}, {0x10000, "??"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogDecoder::recordMethodLabel(c.method), QString::fromLatin1(c.label)) << c.method;
}

TEST(LogDecoderLabels, TranslatedNoFixStillDrops)
{
    translate::setLocalizedTable({{QStringLiteral("translate.xNoFix"), QStringLiteral("Kein Fix")}});
    EXPECT_EQ(LogDecoder::fixTypeLabel(1, 8), QStringLiteral("Kein Fix"));
    Image image(LogEncoder::Layout::Normal, kBasic);
    Point p = pointAt(0);
    p.valid = 1 | 0x400; // "no fix" is the highest named bit
    // The drop must follow the fix bits, not the label's text: even with No Fix translated, the
    // first point goes and only pointAt(1) is kept.
    image.addPoint(p);
    image.addPoint(pointAt(1));
    const auto r = decodeImage(image, Layout::Normal);
    // The table is cleared before the ASSERT, which could return early, so a failure cannot leave
    // the translation set for later tests.
    translate::setLocalizedTable({});
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_EQ(r.points[0].UTC.toUnix(), pointAt(1).utc);
}

TEST(LogDecoderText, Lsb)
{
    // lsb reverses the order of the two-character byte pairs, so a single byte comes back
    // unchanged.
    EXPECT_EQ(LogDecoder::lsb(u"0A0B0C0D"), QStringLiteral("0D0C0B0A"));
    EXPECT_EQ(LogDecoder::lsb(u""), QString());
    EXPECT_EQ(LogDecoder::lsb(u"AB"), QStringLiteral("AB"));
}

TEST(LogDecoderText, LayoutChoice)
{
    struct Case { const char *text; Layout layout; };
    // Holux is chosen only when the marker text starts at an even character offset past 0. A match
    // at offset 0 or at an odd offset leaves the layout Normal.
    const Case cases[] = {
        {"484F4C55584752323431", Layout::Normal},           // at the very start
        {"00484F4C55584752323431", Layout::Holux},
        {"", Layout::Normal},
        {"0123", Layout::Normal},
        {"0484F4C555847523234310", Layout::Normal},         // across byte boundaries only
        {"0484F4C55584752323431000484F4C55584752323431", Layout::Holux},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogDecoder::layoutOf(QString::fromLatin1(c.text)), c.layout) << c.text;
}

TEST(LogDecoderText, TrackStartRow)
{
    GPSRecord p;
    p.UTC = Date(2009, 6, 21, 14, 5, 9);
    EXPECT_EQ(LogDecoder::trackStartRow(p), QStringLiteral("2009-06-21 14:05:09"));
}

TEST(LogDecoder, RecordLengths)
{
    // Sizes are in bytes for the fields that the mask selects. The four Normal fields of 0x0F take
    // 22 bytes, and the five Holux fields of 0x1F take 17.
    EXPECT_EQ(LogDecoder::fieldsLength(0x0F, Layout::Normal, 0), 22);
    EXPECT_EQ(LogDecoder::fieldsLength(0x1F, Layout::Holux, 0), 17);
    // Satellite list: one bare entry with none, else 4 + 2 per logged detail for each.
    EXPECT_EQ(LogDecoder::fieldsLength(1u << 13, Layout::Normal, 0), 4);
    EXPECT_EQ(LogDecoder::fieldsLength(0xF000u << 1, Layout::Normal, 0), 4);
    // 0xF000 << 1 sets bits 13 to 16, which are the list plus three details: 4 + 2 * 3 = 10 bytes
    // per satellite.
    EXPECT_EQ(LogDecoder::fieldsLength(0xF000u << 1, Layout::Normal, 5), 5 * 10);
    EXPECT_EQ(LogDecoder::fieldsLength((1u << 13) | (1u << 16), Layout::Normal, 3), 3 * 6);
    // Details without the list take no room.
    EXPECT_EQ(LogDecoder::fieldsLength(0x7u << 14, Layout::Normal, 4), 0);
    EXPECT_EQ(LogDecoder::fieldsLength(1u << 17, Layout::Normal, 0), 2); // reason is 2 bytes
}

// Every field, the format changed mid-sector by a special record, several sectors, satellites
// with none and with some: each point comes back as written.
TEST(LogDecoder, NormalRoundTrip)
{
    // The second format keeps the basic fields plus bits 12, 13 and 16 to 19. It is switched in at
    // point 12, in the middle of a sector.
    const quint32 second = kBasic | (1u << 12) | (1u << 13) | (1u << 16) | (1u << 17) | (1u << 18) | (1u << 19);
    Image image(LogEncoder::Layout::Normal, kAllFields, {50, 100, 30});
    // With seven records per sector, the 20 points span three sectors, which the size assert below
    // confirms.
    image.setRecordsPerSector(7);
    std::vector<std::pair<Point, quint32>> written;
    for (int i = 0; i < 20; ++i) {
        if (i == 12)
            image.setFormat(second);
        const Point p = pointAt(i);
        image.addPoint(p);
        written.push_back({p, i < 12 ? kAllFields : second});
    }
    const QByteArray bytes = image.bytes();
    ASSERT_GE(bytes.size(), 3 * LogDecoder::kSectorSize);

    const auto r = decodeImage(image, Layout::Normal);
    ASSERT_EQ(r.points.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
        expectSame(written[i].first, r.points[i], written[i].second, Layout::Normal);

    // The first point keeps the logged distance; the others get the distance from the one before.
    EXPECT_EQ(r.points[0].distance, QStringLiteral("12.5"));
    {
        Image unset(LogEncoder::Layout::Normal, kBasic | (1u << 19));
        Point p = pointAt(0);
        // A NaN logged distance must decode to an empty text, not to a number.
        p.distance = std::nan("");
        unset.addPoint(p);
        const auto u = decodeImage(unset, Layout::Normal);
        ASSERT_EQ(u.points.size(), 1u);
        EXPECT_TRUE(u.points[0].distance.isEmpty());
    }
    EXPECT_NEAR(num(r.points[1].distance), 18.5447, 0.001); // 0.0001 deg north, 0.0002 deg west at 48 N
    // Every point shares the run's settings, which end as the last sector's header wrote them.
    EXPECT_EQ(r.points[0].LogRec, r.points[19].LogRec);
    EXPECT_EQ(r.logRecord->BitMask, int(second));
    EXPECT_EQ(r.logRecord->LogPeriod, 50);
    EXPECT_EQ(r.logRecord->LogDistance, 100);
    EXPECT_EQ(r.logRecord->Logspeed, 30);
    // 20 points at seven per sector leave 20 - 2 * 7 = 6 in the third sector.
    EXPECT_EQ(r.logRecord->Logcount, 6); // records in the last sector
    // Normal fixes name bits up to 8, while HoluxRoundTrip expects 9.
    EXPECT_EQ(r.highestValidBit, 8);
    // All points are 5 s apart, so they form a single track.
    EXPECT_EQ(r.trackStarts, std::vector<int>{0});
}

TEST(LogDecoder, HoluxRoundTrip)
{
    Image image(LogEncoder::Layout::Holux, kAllFields);
    image.setRecordsPerSector(5);
    std::vector<Point> written;
    // Waypoint markers come before points 2 and 7 and must not become points. The fix alternates
    // between 3 and 4.
    for (int i = 0; i < 12; ++i) {
        if (i == 2)
            image.addWaypointMarker(false);
        if (i == 7)
            image.addWaypointMarker(true);
        Point p = pointAt(i);
        p.valid = i % 2 ? 1 | 2 : 4;
        image.addPoint(p);
        written.push_back(p);
    }
    const QString hex = image.hex();
    ASSERT_EQ(LogDecoder::layoutOf(hex), Layout::Holux);
    const auto r = decodeImage(image, Layout::Holux);
    ASSERT_EQ(r.points.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
        expectSame(written[i], r.points[i], kAllFields, Layout::Holux);
    EXPECT_EQ(r.highestValidBit, 9);
}

TEST(LogDecoder, HoluxHeightIsTheUpperThreeBytes)
{
    // Bytes 00 80 42 are the single with bytes 00 00 80 42: 64.0; 00 00 42 gives 32.0.
    for (const auto &[bytes, value] : {std::pair{QByteArray("\x00\x80\x42", 3), 64.0}, std::pair{QByteArray("\x00\x00\x42", 3), 32.0}}) {
        Image image(LogEncoder::Layout::Holux, 0x1D);
        Point p = pointAt(0);
        image.addPoint(p);
        QByteArray mem = image.bytes();
        // Format 0x1D logs time, latitude, longitude and height, without fix or speed, so the
        // height follows three four-byte fields of the first record.
        const int heightAt = 512 + 16 + 4 + 4 + 4;
        mem.replace(heightAt, 3, bytes);
        mem[heightAt + 3] = 0; // the checksum is not looked at
        LogDecoder::Options o;
        o.layout = Layout::Holux;
        o.runUnixSeconds = kRunTime;
        // The decoder is called directly so that it reads the patched bytes rather than the image.
        const auto r = LogDecoder::decode(QString::fromLatin1(mem.toHex().toUpper()), o);
        ASSERT_EQ(r.points.size(), 1u);
        EXPECT_NEAR(num(r.points[0].Height), value, 1e-6);
    }
}

// Which points are real positions: never a matter of today's date.
TEST(LogDecoder, Acceptance)
{
    struct Case { const char *what; Layout layout; quint32 format; Point p; bool kept; };
    auto with = [](auto change) { Point p = pointAt(0); change(p); return p; };
    const qint64 y2000 = 946684800;
    // The cases show what makes a point kept. Its time must lie between y2000 and one day after
    // the run time. A logged fix of 0 or 1 drops it. Latitude must stay within 90 and longitude
    // within 180, and not both may be zero. A missing fix field keeps the point, while a missing
    // time or position drops it.
    const Case cases[] = {
        {"fix 0", Layout::Normal, kBasic, with([](Point &p) { p.valid = 0; }), false},
        {"no fix", Layout::Normal, kBasic, with([](Point &p) { p.valid = 1; }), false},
        {"holux fix 1", Layout::Holux, kBasic, with([](Point &p) { p.valid = 1; }), false},
        {"holux fix 0", Layout::Holux, kBasic, with([](Point &p) { p.valid = 0; }), false},
        {"fix above the named bits", Layout::Normal, kBasic, with([](Point &p) { p.valid = 1024; }), true},
        {"no fix field", Layout::Normal, kBasic & ~2u, pointAt(0), true},
        {"holux no fix field", Layout::Holux, kBasic & ~2u, pointAt(0), true},
        {"old trip", Layout::Normal, kBasic, with([](Point &p) { p.utc = y2000; }), true},
        {"before 2000", Layout::Normal, kBasic, with([](Point &p) { p.utc = y2000 - 1; }), false},
        {"a day ahead", Layout::Normal, kBasic, with([](Point &p) { p.utc = kRunTime + 86400; }), true},
        {"beyond a day ahead", Layout::Normal, kBasic, with([](Point &p) { p.utc = kRunTime + 86401; }), false},
        {"no time field", Layout::Normal, kBasic & ~1u, pointAt(0), false},
        {"0/0", Layout::Normal, kBasic, with([](Point &p) { p.latitude = 0; p.longitude = 0; }), false},
        {"equator", Layout::Normal, kBasic, with([](Point &p) { p.latitude = 0; }), true},
        {"prime meridian", Layout::Holux, kBasic, with([](Point &p) { p.longitude = 0; }), true},
        {"near 0/0", Layout::Normal, kBasic, with([](Point &p) { p.latitude = 0.4; p.longitude = -0.3; }), true},
        {"pole", Layout::Normal, kBasic, with([](Point &p) { p.latitude = -90; p.longitude = 180; }), true},
        {"beyond the pole", Layout::Normal, kBasic, with([](Point &p) { p.latitude = 90.5; }), false},
        {"beyond the date line", Layout::Normal, kBasic, with([](Point &p) { p.longitude = -180.5; }), false},
        {"holux beyond the pole", Layout::Holux, kBasic, with([](Point &p) { p.latitude = -91; }), false},
        {"not a number", Layout::Normal, kBasic, with([](Point &p) { p.latitude = std::nan(""); }), false},
        {"no position fields", Layout::Normal, 0x33, pointAt(0), false},
    };
    for (const Case &c : cases) {
        const auto el = c.layout == Layout::Holux ? LogEncoder::Layout::Holux : LogEncoder::Layout::Normal;
        Image image(el, c.format);
        image.addPoint(c.p);
        EXPECT_EQ(decodeImage(image, c.layout).points.size(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST(LogDecoder, DistanceSkipsDroppedPointsAndTracksStartAtTheGap)
{
    Image image(LogEncoder::Layout::Normal, kBasic);
    // The steps are 10, 7200, 7201 and 3 s. Only the 7201 s step exceeds the two-hour gap, so the
    // second track begins at point 3.
    std::vector<qint64> times = {0, 10, 10 + 7200, 10 + 7200 + 7201, 10 + 7200 + 7201 + 3};
    for (size_t i = 0; i < times.size(); ++i) {
        Point p = pointAt(int(i), kTrip);
        p.utc = kTrip + times[i];
        p.latitude = 48.0 + 0.001 * double(i);
        p.longitude = 11.0;
        image.addPoint(p);
        if (i == 1) {
            // This no-fix point, far south and 20000 s later, is dropped. It must affect neither
            // the distance nor the track split, so every kept step stays 0.001 deg north, 111.19
            // m.
            Point dropped = p;
            dropped.valid = 1;
            dropped.latitude = 10;
            dropped.utc += 20000;
            image.addPoint(dropped);
        }
    }
    const auto r = decodeImage(image, Layout::Normal, 2);
    ASSERT_EQ(r.points.size(), times.size());
    EXPECT_TRUE(r.points[0].distance.isEmpty()); // no logged distance in this format
    for (size_t i = 1; i < r.points.size(); ++i)
        EXPECT_NEAR(num(r.points[i].distance), 111.19492664, 1e-4) << i;
    // Exactly the gap is not a new track; one second more is.
    EXPECT_EQ(r.trackStarts, (std::vector<int>{0, 3}));
    // With a gap of 0, every step of a second or more begins a new track.
    EXPECT_EQ(decodeImage(image, Layout::Normal, 0).trackStarts, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The memory is walked by offsets: bytes that look like separators, asterisks or special records
// inside a record cut nothing.
TEST(LogDecoder, LookalikeBytesInsideRecords)
{
    Image image(LogEncoder::Layout::Normal, kAllFields);
    std::vector<Point> written;
    for (int i = 0; i < 6; ++i) {
        Point p = pointAt(i);
        p.dage = 0xBBBBBBBBu;       // "BBBBBBBB" on a byte boundary
        p.dsta = 0x2A2A;            // asterisks
        p.hdop = 0xBBB0 + i;        // "B0BB" and friends off the boundary
        p.pdop = 0xAAAA;
        p.vdop = 0xAAAA;
        p.recordMethod = 0x2A;
        p.millisecond = 0xAAAA;
        written.push_back(p);
        image.addPoint(p);
    }
    const auto r = decodeImage(image, Layout::Normal);
    ASSERT_EQ(r.points.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
        expectSame(written[i], r.points[i], kAllFields, Layout::Normal);
}

TEST(LogDecoder, SpecialRecords)
{
    Image image(LogEncoder::Layout::Normal, kBasic);
    image.addPoint(pointAt(0));
    image.addSpecial(3, 70000);        // all four value bytes count
    image.addSpecial(4, 99990);
    image.addSpecial(5, 250);
    image.addSpecial(6, 1);
    image.addSpecial(7, 2);
    image.addSpecial(9, 0x12345678);   // unknown: changes nothing
    image.addPoint(pointAt(1));
    const auto r = decodeImage(image, Layout::Normal);
    ASSERT_EQ(r.points.size(), 2u);
    // The special types 3 to 7 set, in order, the period, the distance, the speed, the
    // overwrite-stop setting and the on/off setting.
    EXPECT_EQ(r.logRecord->LogPeriod, 70000);
    EXPECT_EQ(r.logRecord->LogDistance, 99990);
    EXPECT_EQ(r.logRecord->Logspeed, 250);
    EXPECT_EQ(r.logRecord->LogOverWrite_Stop_Change, 1);
    EXPECT_EQ(r.logRecord->LogOn_Off_Change, 2);
    EXPECT_EQ(r.logRecord->BitMask, int(kBasic));
}

TEST(LogDecoder, ErasedMemoryAndDamage)
{
    Image image(LogEncoder::Layout::Normal, kBasic);
    // Three records per sector give sectors of 3, 3 and 1 points, followed by padding.
    image.setRecordsPerSector(3);
    for (int i = 0; i < 7; ++i)
        image.addPoint(pointAt(i));
    image.padTo(6 * LogDecoder::kSectorSize); // three erased sectors after the data
    QString hex = image.hex();
    // Each record takes two hex characters per byte of its fields plus 2 bytes more.
    const int recordChars = 2 * (LogDecoder::fieldsLength(kBasic, Layout::Normal, 0) + 2);
    // A damaged character in the second record of the second sector drops that record only.
    const qsizetype damaged = 2 * LogDecoder::kSectorSize + 2 * LogDecoder::kSectorHeaderSize + recordChars + 5;
    hex[damaged] = u'G';
    // A trailing CRLF must be ignored.
    hex += QStringLiteral("\r\n");

    LogDecoder::Options o;
    o.runUnixSeconds = kRunTime;
    int calls = 0, total = 0;
    // Progress is reported once per sector, counting up from 1. The three erased sectors count
    // too, which gives 6 calls.
    o.progress = [&](int done, int all) { ++calls; total = all; EXPECT_EQ(done, calls); };
    const auto r = LogDecoder::decode(hex, o);
    ASSERT_EQ(r.points.size(), 6u);
    EXPECT_EQ(r.points[3].UTC.toUnix(), pointAt(3).utc);
    EXPECT_EQ(r.points[4].UTC.toUnix(), pointAt(5).utc);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(calls, 6);
    // The erased sectors' headers did not overwrite the settings.
    EXPECT_EQ(r.logRecord->BitMask, int(kBasic));

    // A record cut off by the end of the text is not read.
    o.progress = nullptr;
    // The text keeps the header, one whole record and 10 characters of the next, so only one point
    // comes out.
    const auto cut = LogDecoder::decode(image.hex().left(2 * LogDecoder::kSectorHeaderSize + recordChars + 10), o);
    EXPECT_EQ(cut.points.size(), 1u);
    EXPECT_TRUE(LogDecoder::decode(u"", o).points.empty());
}

TEST(LogDecoder, SameTextTwiceSameList)
{
    Image image(LogEncoder::Layout::Normal, kAllFields);
    for (int i = 0; i < 30; ++i)
        image.addPoint(pointAt(i, kTrip + (i / 10) * 20000));
    const auto a = decodeImage(image, Layout::Normal);
    const auto b = decodeImage(image, Layout::Normal);
    ASSERT_EQ(a.points.size(), 30u);
    ASSERT_EQ(a.points.size(), b.points.size());
    EXPECT_EQ(a.trackStarts, (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(a.trackStarts, b.trackStarts);
    for (size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(a.points[i].Latitude, b.points[i].Latitude);
        EXPECT_EQ(a.points[i].distance, b.points[i].distance);
        EXPECT_EQ(a.points[i].UTC, b.points[i].UTC);
    }
}

// Under a "," locale the texts change their separator and nothing else: no point near the
// equator or the prime meridian is lost.
TEST(LogDecoder, CommaLocaleGivesTheSamePoints)
{
    // Each layout is decoded under the default locale first, and then under German while the
    // LocaleScope lives until the end of the loop body.
    for (const auto layout : {Layout::Normal, Layout::Holux}) {
        Image image(layout == Layout::Holux ? LogEncoder::Layout::Holux : LogEncoder::Layout::Normal, kAllFields);
        for (int i = 0; i < 10; ++i) {
            Point p = pointAt(i);
            // Latitudes run from -0.5 to 0.4 and longitudes from 0.9 to -0.9, so the points cross
            // both the equator and the prime meridian.
            p.latitude = -0.5 + 0.1 * i;
            p.longitude = 0.9 - 0.2 * i;
            image.addPoint(p);
        }
        const auto dot = decodeImage(image, layout);
        LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
        const auto comma = decodeImage(image, layout);
        ASSERT_EQ(dot.points.size(), 10u);
        ASSERT_EQ(comma.points.size(), 10u);
        auto dotted = [](QString s) { return s.replace(u',', u'.'); };
        for (size_t i = 0; i < 10; ++i) {
            // Any fractional latitude text under German must use a comma.
            EXPECT_TRUE(comma.points[i].Latitude.contains(u',') || !comma.points[i].Latitude.contains(u'.'));
            EXPECT_EQ(dotted(comma.points[i].Latitude), dot.points[i].Latitude);
            EXPECT_EQ(dotted(comma.points[i].Longitude), dot.points[i].Longitude);
            EXPECT_EQ(dotted(comma.points[i].Height), dot.points[i].Height);
            EXPECT_EQ(dotted(comma.points[i].Speed), dot.points[i].Speed);
            EXPECT_EQ(dotted(comma.points[i].distance), dot.points[i].distance);
        }
        EXPECT_EQ(comma.trackStarts, dot.trackStarts);
    }
}
