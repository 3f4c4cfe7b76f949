// GPSBabel reads the same memory images on its own; its points must be ours.
#include "decodertest.h"

#include "core/numbers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// Elevation and speed stay NaN when the GPX has no such element, and compare then skips them.
struct BabelPoint
{
    qint64 utc = 0;
    double lat = 0, lon = 0, ele = NAN, speed = NAN; // speed in m/s
};

// Runs gpsbabel on the memory and reads the track points of its GPX.
std::vector<BabelPoint> gpsbabel(const QByteArray &memory, const char *format)
{
    // A missing gpsbabel fails the test instead of skipping it, and the empty list then also fails
    // the size check in compare.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "gpsbabel is not installed";
        return {};
    }
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("memory.bin"));
    const QString gpx = dir.filePath(QStringLiteral("out.gpx"));
    QFile f(bin);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(memory);
    f.close();
    QProcess p;
    // -t asks GPSBabel for tracks, and the input format selects the memory layout it parses.
    p.start(program, {QStringLiteral("-t"), QStringLiteral("-i"), QString::fromLatin1(format), QStringLiteral("-f"), bin,
                      QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), gpx});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile out(gpx);
    EXPECT_TRUE(out.open(QIODevice::ReadOnly));
    std::vector<BabelPoint> points;
    QXmlStreamReader xml(&out);
    BabelPoint current;
    // Elements are matched by local name only. A time is taken only while current has a non-zero
    // latitude, so a time that comes before the first trkpt, such as the file's metadata time, is
    // ignored.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("trkpt")) {
                current = {};
                current.lat = xml.attributes().value(QLatin1String("lat")).toDouble();
                current.lon = xml.attributes().value(QLatin1String("lon")).toDouble();
            } else if (name == QLatin1String("ele")) {
                current.ele = xml.readElementText().toDouble();
            } else if (name == QLatin1String("speed")) {
                current.speed = xml.readElementText().toDouble();
            } else if (name == QLatin1String("time") && current.lat != 0) {
                current.utc = QDateTime::fromString(xml.readElementText(), Qt::ISODate).toSecsSinceEpoch();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("trkpt")) {
            // The point is stored at the closing trkpt, after its child elements have filled it
            // in.
            points.push_back(current);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return points;
}

LogEncoder::Point trackPoint(int i)
{
    LogEncoder::Point p;
    // Points are three seconds apart. From point 40 on, a 9000 s jump exceeds the default two-hour
    // gap of decodeImage, so a second track begins.
    p.utc = 1245593109 + i * 3 + (i >= 40 ? 9000 : 0);
    // Every fifth point gets fix 4 and the rest get 2. nsatUse cycles from 0 to 8, and satellite
    // lists hold from none up to five entries.
    p.valid = i % 5 == 0 ? 4 : 2;
    p.latitude = -33.8567 + i * 0.00037;
    p.longitude = 151.2153 - i * 0.00041;
    p.height = 20.25f + float(i) * 0.5f;
    p.speed = float(i % 17) * 1.75f;
    p.heading = float(i * 7 % 360);
    p.hdop = 90 + i;
    p.pdop = 150;
    p.vdop = 110;
    p.nsatView = 9;
    p.nsatUse = i % 9;
    p.recordMethod = 1;
    p.millisecond = (i * 200) % 1000;
    p.distance = i * 3.5;
    for (int s = 0; s < i % 6; ++s)
        p.satellites.push_back({s + 3, s < 3, 10 + s, 100 + s, 25 + s});
    return p;
}

// Both lists must agree in count and order. The holux flag widens the position tolerance to a
// relative 1e-7, because that layout stores positions as singles.
void compare(const LogDecoder::Result &ours, const std::vector<BabelPoint> &theirs, bool holux)
{
    ASSERT_EQ(ours.points.size(), theirs.size());
    for (size_t i = 0; i < theirs.size(); ++i) {
        const GPSRecord &a = ours.points[i];
        const BabelPoint &b = theirs[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.UTC.toUnix(), b.utc);
        // GPX carries nine decimals of a degree; our text of a single carries half a unit of
        // its eighth significant digit more.
        EXPECT_NEAR(Numbers::CDbl(a.Latitude), b.lat, holux ? 1e-7 * std::fabs(b.lat) : 1e-8);
        EXPECT_NEAR(Numbers::CDbl(a.Longitude), b.lon, holux ? 1e-7 * std::fabs(b.lon) : 1e-8);
        if (!std::isnan(b.ele)) {
            EXPECT_NEAR(Numbers::CDbl(a.Height), b.ele, 0.001);
        }
        if (!std::isnan(b.speed)) {
            // GPX speed is in m/s and ours is in km/h, hence the factor of 3.6.
            EXPECT_NEAR(Numbers::CDbl(a.Speed), b.speed * 3.6, 0.001);
        }
    }
}

} // namespace

TEST(DecoderAgainstGpsbabel, Normal)
{
    // 0xFFFFF logs every field, bits 0 to 19. The settings triple sets the period, distance and
    // speed, as the decoder's round-trip test reads them back.
    const quint32 all = 0xFFFFF;
    const quint32 smaller = 0x3F | (1u << 12) | (1u << 13) | (1u << 15) | (1u << 17) | (1u << 18);
    LogEncoder::Image image(LogEncoder::Layout::Normal, all, {10, 0, 0});
    // With 25 records per sector, the 60 points span three sectors. The format change at point 30
    // and the special record before point 45 therefore fall inside sectors.
    image.setRecordsPerSector(25);
    for (int i = 0; i < 60; ++i) {
        if (i == 30)
            image.setFormat(smaller);
        if (i == 45)
            image.addSpecial(3, 50);
        image.addPoint(trackPoint(i));
    }
    const auto ours = decodeImage(image, LogDecoder::Layout::Normal);
    EXPECT_EQ(ours.points.size(), 60u);
    compare(ours, gpsbabel(image.bytes(), "mtk-bin"), false);
}

TEST(DecoderAgainstGpsbabel, Holux)
{
    // Holux run: the format is cut to 0x3F from point 25, and waypoint markers come before points
    // 10 and 33. The markers must not become points, so both sides count exactly 50.
    const quint32 format = 0x7F | (1u << 10) | (1u << 12) | (1u << 13) | (1u << 17);
    LogEncoder::Image image(LogEncoder::Layout::Holux, format);
    image.setRecordsPerSector(20);
    for (int i = 0; i < 50; ++i) {
        if (i == 25)
            image.setFormat(0x3F);
        if (i == 10 || i == 33)
            image.addWaypointMarker(i == 33);
        image.addPoint(trackPoint(i));
    }
    const auto ours = decodeImage(image, LogDecoder::Layout::Holux);
    EXPECT_EQ(ours.points.size(), 50u);
    compare(ours, gpsbabel(image.bytes(), "m241-bin"), true);
}
