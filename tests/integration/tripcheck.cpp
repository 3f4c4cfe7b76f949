/*
 * Builds one fixed trip and the checks that carry it from logger memory to exported files read
 * back by outside programs. The rows of kTrip feed two independent paths. loggedPoints and image
 * turn them into a memory image that decode passes through the real decoder, while expected
 * derives, from the same rows, what any reader should find. The check functions run python3,
 * xmllint and gpsbabel through runTool and compare their output with those expectations. They
 * report through GoogleTest, and an ASSERT_ failure leaves only the current check function.
 */
#include "tripcheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <map>

namespace trip {

namespace {

// Every point's time is this base plus the row's offset, so all times are fixed and independent of
// the clock.
constexpr qint64 kStart = 1310634900; // 2011-07-14 09:15:00 UTC
// Rows whose offset is at least this value form the second stretch: expected sets their track to
// 1.
constexpr qint64 kGap = 3 * 3600;      // longer than the two hours that split a trip
// 2030-01-01: the decoder's "now", far from the trip.
constexpr qint64 kRunTime = 1893456000;
// The format word handed to every Image: the low six bits plus bits 6, 9, 10, 11, 12 and 17, which
// is 0x21E7F.
constexpr quint32 kFormat = 0x3F | (1u << 6) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 17);

// One row of the trip: seconds after kStart, position, height and speed; rcr becomes the point's
// record method, and cls is the class letter a reader should show for it.
struct Logged
{
    qint64 offset;
    double lat, lon;
    float height, speed;
    int rcr;
    char cls;
};

// Ten rows in time order: the first six fall in track 0 and the last four, from kGap on, fall in
// track 1.
const Logged kTrip[] = {
    {0, 47.376887, 8.541694, 408.5f, 12.5f, 1, 'T'},
    {10, 47.377012, 8.542110, 409.25f, 35.75f, 2, 'S'},
    {20, 47.377350, 8.542871, 410.0f, 48.0f, 4, 'D'},
    {30, 47.377901, 8.543520, 0.0f, 0.0f, 8, 'M'},       // a stop at a special place, height 0
    {40, 47.378410, 8.544001, 411.5f, 20.0f, 16, '?'},   // logged for a reason no class names
    {50, 47.378950, 8.544630, 412.0f, 22.5f, 0x100, 'T'},
    {kGap, -33.856700, -70.648300, -12.5f, 0.0f, 1, 'T'}, // below sea level, standing
    {kGap + 5, -33.856900, -70.648700, -11.75f, 5.5f, 0x800, 'M'},
    {kGap + 10, -0.500000, -0.250000, 3.0f, 7.25f, 6, 'S'},
    {kGap + 15, -0.499000, -0.251000, 2.5f, 9.0f, 4, 'D'},
};

// Gives an empty string when the program is not on the search path, which is what haveTools tests
// for.
QString toolPath(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Python prints JSON; a failed script is a test failure with its own words.
QJsonDocument python(const char *script, const QStringList &args)
{
    // The script runs as python3 -c, so the strings in args arrive as sys.argv[1], sys.argv[2] and
    // so on.
    const ToolRun r = runTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    // EXPECT rather than ASSERT: the function still returns, and a failed parse gives a null
    // document whose array() and object() are empty, so the callers' size assertions report it as
    // well.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    return doc;
}

void expectValidXml(const QString &path)
{
    // With --noout xmllint prints nothing for a well-formed file and exits nonzero otherwise; its
    // stderr names the fault.
    const ToolRun lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    EXPECT_EQ(lint.exitCode, 0) << QFileInfo(path).fileName().toStdString() << ": " << lint.err.toStdString();
}

// Compares only the position; times and heights are checked by the callers where the format
// carries them.
void expectAt(const BabelPoint &b, const Expected &e, double tolerance)
{
    EXPECT_NEAR(b.lat, e.lat, tolerance);
    EXPECT_NEAR(b.lon, e.lon, tolerance);
}

} // namespace

// Only time, position, height, speed and record method vary between rows; every other field is the
// same for all ten points.
std::vector<LogEncoder::Point> loggedPoints()
{
    std::vector<LogEncoder::Point> points;
    for (const Logged &l : kTrip) {
        LogEncoder::Point p;
        p.utc = kStart + l.offset;
        p.valid = 2;
        p.latitude = l.lat;
        p.longitude = l.lon;
        p.height = l.height;
        p.speed = l.speed;
        p.heading = 90.5f;
        p.pdop = 180;
        p.hdop = 95;
        p.vdop = 150;
        p.nsatView = 11;
        p.nsatUse = 8;
        p.recordMethod = l.rcr;
        points.push_back(p);
    }
    return points;
}

LogEncoder::Image image(LogEncoder::Layout layout)
{
    LogEncoder::Image img(layout, kFormat);
    // Ten points at four records a sector fill sectors with 4, 4 and 2 points.
    img.setRecordsPerSector(4); // the trip crosses sectors
    for (const LogEncoder::Point &p : loggedPoints())
        img.addPoint(p);
    return img;
}

std::vector<Expected> expected(LogEncoder::Layout layout)
{
    // The expectations come from kTrip, not from the decoder, so a decoder fault cannot hide in
    // its own expectation.
    const bool holux = layout == LogEncoder::Layout::Holux;
    std::vector<Expected> out;
    for (const Logged &l : kTrip) {
        Expected e;
        e.utc = kStart + l.offset;
        // A Holux position is stored as a single, so the expected value is rounded through float:
        // near 47 a float step is 2^-18, about 3.8e-6, so the rounding moves a value by up to
        // about 1.9e-6.
        e.lat = holux ? double(float(l.lat)) : l.lat;
        e.lon = holux ? double(float(l.lon)) : l.lon;
        // For Holux the expected height is whatever the encoder's own holuxHeight gives for the
        // logged value.
        e.height = holux ? double(LogEncoder::Image::holuxHeight(l.height)) : double(l.height);
        e.speed = l.speed;
        e.cls = l.cls;
        e.track = l.offset >= kGap ? 1 : 0;
        out.push_back(e);
    }
    return out;
}

// The encoder's layout is mapped onto the decoder's own enum; the two are separate types.
GPSRecordList decode(LogEncoder::Layout layout)
{
    LogDecoder::Options o;
    o.layout = layout == LogEncoder::Layout::Holux ? LogDecoder::Layout::Holux : LogDecoder::Layout::Normal;
    // A fixed run time makes the decode independent of the machine clock.
    o.runUnixSeconds = kRunTime;
    // Two hours is below the three-hour kGap, so the decoder must split the trip into two tracks
    // at that gap.
    o.timeGapHours = 2;
    return LogDecoder::decode(image(layout).hex(), o).points;
}

// Keeps the order of the input; for an unknown track the result is empty.
std::vector<Expected> stretch(const std::vector<Expected> &points, int track)
{
    std::vector<Expected> out;
    for (const Expected &e : points)
        if (e.track == track)
            out.push_back(e);
    return out;
}

QString clockText(qint64 utc)
{
    return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC).toString(QStringLiteral("HH:mm:ss"));
}

QString isoText(qint64 utc)
{
    return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString tripStartText(qint64 utc)
{
    return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool haveTools()
{
    // All three programs are needed: the checks use python3 and xmllint, and readWithGpsbabel uses
    // gpsbabel.
    return !toolPath("python3").isEmpty() && !toolPath("xmllint").isEmpty() && !toolPath("gpsbabel").isEmpty();
}

BabelData readWithGpsbabel(const QString &format, const QString &file)
{
    BabelData data;
    // The temporary directory and its GPX file are deleted when this function returns, so the file
    // is read completely before then.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("babel.gpx"));
    // -w and -t keep both waypoints and tracks; the output is GPX 1.1, which the reader below
    // parses.
    const ToolRun r = runTool(QStringLiteral("gpsbabel"),
                              {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("-i"), format, QStringLiteral("-f"),
                               file, QStringLiteral("-o"), QStringLiteral("gpx,gpxver=1.1"), QStringLiteral("-F"), out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(out);
    // On a failed run or a missing output file, data comes back with ok still false and no points.
    if (r.exitCode != 0 || !f.open(QIODevice::ReadOnly))
        return data;
    QXmlStreamReader xml(&f);
    BabelPoint current;
    // Tracks what encloses the reader: a name directly inside trk is a track name, while a name,
    // ele or time inside wpt or trkpt belongs to the current point.
    enum { None, Wpt, Trk, Trkpt } where = None;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("wpt") || name == QLatin1String("trkpt")) {
                // Resetting clears the previous point's name, height and time, so utc is back to
                // -1 when a point has no time.
                current = {};
                current.lat = xml.attributes().value(QLatin1String("lat")).toDouble();
                current.lon = xml.attributes().value(QLatin1String("lon")).toDouble();
                where = name == QLatin1String("wpt") ? Wpt : Trkpt;
            } else if (name == QLatin1String("trk")) {
                where = Trk;
            } else if (name == QLatin1String("name") && where == Trk) {
                // This branch must come before the generic name branch, because both match a name
                // element while where is Trk.
                data.trackNames << xml.readElementText();
            } else if (name == QLatin1String("name") && where != None) {
                current.name = xml.readElementText();
            } else if (name == QLatin1String("ele") && where != None) {
                current.hasEle = true;
                current.ele = xml.readElementText().toDouble();
            } else if (name == QLatin1String("time") && (where == Wpt || where == Trkpt)) {
                // GPX times are ISO 8601 in UTC, for example ending in Z, and become Unix seconds.
                current.utc = QDateTime::fromString(xml.readElementText(), Qt::ISODate).toSecsSinceEpoch();
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("wpt")) {
                data.waypoints.push_back(current);
                where = None;
            } else if (xml.name() == QLatin1String("trkpt")) {
                // Going back to Trk rather than None keeps a later trkpt of the same track in
                // place.
                data.trackPoints.push_back(current);
                where = Trk;
            } else if (xml.name() == QLatin1String("trk")) {
                where = None;
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // At this point ok only reflects whether the XML parsed; a missing file already returned
    // above.
    data.ok = !xml.hasError();
    return data;
}

void checkKmz(const QString &kmzPath, const std::vector<Expected> &points)
{
    SCOPED_TRACE(QFileInfo(kmzPath).fileName().toStdString());
    ASSERT_FALSE(points.empty());
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("doc.kml"));
    // testzip returns None when every entry's checksum matches; the first entry is written to kml,
    // and the list of names comes back as JSON.
    const QJsonDocument names = python("import json, sys, zipfile\n"
                                       "z = zipfile.ZipFile(sys.argv[1])\n"
                                       "assert z.testzip() is None\n"
                                       "names = z.namelist()\n"
                                       "open(sys.argv[2], 'wb').write(z.read(names[0]))\n"
                                       "print(json.dumps(names))\n",
                                       {kmzPath, kml});
    QStringList entries;
    for (const QJsonValue &v : names.array())
        entries << v.toString();
    // For trip.kmz the packed document must be named trip.kml and listed first.
    const QString kmlName = QFileInfo(kmzPath).completeBaseName() + QStringLiteral(".kml");
    EXPECT_EQ(entries, (QStringList{kmlName, "cabs.png", "camera.png", "flag.png", "hospitals.png", "red-circle.png",
                                    "star.png"}));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(kmzPath).dir().filePath(kmlName))) << "the packed document is removed";

    expectValidXml(kml);
    // local-name() matches the elements whatever namespace the document declares.
    const ToolRun title = runTool(
        QStringLiteral("xmllint"),
        {QStringLiteral("--xpath"),
         QStringLiteral("string(/*[local-name()='kml']/*[local-name()='Document']/*[local-name()='name'])"), kml});
    EXPECT_EQ(QString::fromUtf8(title.out).trimmed(), QStringLiteral("Trip ") + tripStartText(points.front().utc));

    const BabelData babel = readWithGpsbabel(QStringLiteral("kml"), kml);
    ASSERT_TRUE(babel.ok);
    // The placemarks: every classed point, named after its clock time, where it was logged.
    std::map<QString, const BabelPoint *> byName;
    for (const BabelPoint &b : babel.waypoints)
        byName[b.name] = &b;
    size_t classed = 0;
    for (const Expected &e : points) {
        // A point of no class gets no placemark, although it stays on the line.
        if (e.cls == '?')
            continue;
        ++classed;
        const QString name = QStringLiteral("TIME: ") + clockText(e.utc);
        SCOPED_TRACE(name.toStdString());
        const auto it = byName.find(name);
        ASSERT_NE(it, byName.end());
        // 2e-5 is used for both layouts, so it also covers the Holux single rounding.
        expectAt(*it->second, e, 2e-5);
        if (it->second->hasEle) {
            EXPECT_NEAR(it->second->ele, e.height, 0.006);
        }
    }
    // The placemark count must equal the number of classed points, so an extra placemark fails
    // here.
    EXPECT_EQ(babel.waypoints.size(), classed);
    // The line: every point, in logged order, with its height.
    ASSERT_EQ(babel.trackPoints.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        expectAt(babel.trackPoints[i], points[i], 2e-5);
        if (babel.trackPoints[i].hasEle) {
            EXPECT_NEAR(babel.trackPoints[i].ele, points[i].height, 0.006);
        }
    }
}

void checkGpx(const QString &gpxPath, const std::vector<Expected> &points, bool waypoints, LogEncoder::Layout layout)
{
    SCOPED_TRACE(QFileInfo(gpxPath).fileName().toStdString());
    ASSERT_FALSE(points.empty());
    expectValidXml(gpxPath);
    const BabelData babel = readWithGpsbabel(QStringLiteral("gpx"), gpxPath);
    ASSERT_TRUE(babel.ok);
    // 2e-5 for Holux and 1e-7 for the normal layout.
    const double tolerance = positionTolerance(layout);
    ASSERT_EQ(babel.trackPoints.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(babel.trackPoints[i].utc, points[i].utc);
        expectAt(babel.trackPoints[i], points[i], tolerance);
    }
    // Each track is named after its own first point.
    QStringList names;
    int number = 0;
    // A new name starts at the first point and wherever the track changes; the number counts from
    // 1, so this trip expects "#1# " and "#2# " each followed by the ISO time of the stretch's
    // first point.
    for (size_t i = 0; i < points.size(); ++i)
        if (i == 0 || points[i].track != points[i - 1].track)
            names << QStringLiteral("#%1# %2").arg(++number).arg(isoText(points[i].utc));
    EXPECT_EQ(babel.trackNames, names);

    std::vector<Expected> special;
    // When the writer drops waypoints, special stays empty and gpsbabel must find none at all.
    if (waypoints)
        for (const Expected &e : points)
            if (e.cls == 'M')
                special.push_back(e);
    ASSERT_EQ(babel.waypoints.size(), special.size());
    for (size_t i = 0; i < special.size(); ++i) {
        // Waypoints are compared in logged order, each named after its own ISO time.
        EXPECT_EQ(babel.waypoints[i].name, isoText(special[i].utc));
        EXPECT_EQ(babel.waypoints[i].utc, special[i].utc);
        expectAt(babel.waypoints[i], special[i], tolerance);
    }
}

void checkCsv(const QString &csvPath, const std::vector<Expected> &points, bool comma, LogEncoder::Layout layout)
{
    SCOPED_TRACE(QFileInfo(csvPath).fileName().toStdString());
    // Python's csv reader honours quoting, so a field holding a decimal comma must be quoted for
    // the row to keep 16 fields.
    const QJsonDocument doc = python("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))\n",
                                     {csvPath});
    const QJsonArray rows = doc.array();
    ASSERT_EQ(rows.size(), qsizetype(points.size()) + 1) << "a title row and a row per point";
    for (const QJsonValue &row : rows)
        EXPECT_EQ(row.toArray().size(), 16);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Latitude"));
    // In comma form no field may contain a dot, and in dot form no comma; the comma is then
    // swapped for a dot, so "47,376887" reads as 47.376887.
    auto number = [comma](const QJsonValue &v) {
        QString t = v.toString();
        EXPECT_FALSE(t.contains(comma ? u'.' : u',')) << t.toStdString();
        return t.replace(u',', u'.').toDouble();
    };
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonArray f = rows[qsizetype(i) + 1].toArray();
        // A row of the wrong width was already reported above; skipping it keeps the indexes below
        // within the row.
        if (f.size() != 16)
            continue;
        const Expected &e = points[i];
        // The field is compared with the signed latitude, so a southern point is expected as a
        // negative number here as well as an S in the next field.
        EXPECT_NEAR(number(f[0]), e.lat, positionTolerance(layout) + 1e-6);
        EXPECT_EQ(f[1].toString(), QString::fromLatin1(e.lat < 0 ? "S" : "N"));
        EXPECT_NEAR(number(f[2]), e.lon, positionTolerance(layout) + 1e-6);
        EXPECT_EQ(f[3].toString(), QString::fromLatin1(e.lon < 0 ? "W" : "E"));
        // Field 7 holds the class letter, '?' included for a point of no class.
        EXPECT_EQ(f[7].toString(), QString(QLatin1Char(e.cls)));
        EXPECT_NEAR(number(f[13]), e.speed, 0.001);
        EXPECT_NEAR(number(f[14]), e.height, 0.001);
    }
}

void checkMapPage(const QString &htmlPath, const std::vector<Expected> &points, LogEncoder::Layout layout)
{
    SCOPED_TRACE(QFileInfo(htmlPath).fileName().toStdString());
    // The published polyline decoding, independent of our encoder.
    const QJsonDocument doc = python(
        "import json, re, sys\n"
        "page = open(sys.argv[1], encoding='utf-8').read()\n"
        "def decode(s):\n"
        "    points, i, lat, lng = [], 0, 0, 0\n"
        "    while i < len(s):\n"
        "        pair = []\n"
        "        for _ in range(2):\n"
        "            result, shift = 0, 0\n"
        "            while True:\n"
        "                b = ord(s[i]) - 63\n"
        "                i += 1\n"
        "                result |= (b & 0x1f) << shift\n"
        "                shift += 5\n"
        "                if b < 0x20:\n"
        "                    break\n"
        "            pair.append(~(result >> 1) if result & 1 else result >> 1)\n"
        "        lat += pair[0]\n"
        "        lng += pair[1]\n"
        "        points.append([lat / 1e5, lng / 1e5])\n"
        "    return points\n"
        "segments = [decode(m.replace('\\\\\\\\', '\\\\')) for m in re.findall(r'points: \"((?:[^\"\\\\]|\\\\.)*)\"', page)]\n"
        "markers = re.findall(r'var point = new GLatLng\\(([-0-9.]+),([-0-9.]+)\\);', page)\n"
        "print(json.dumps({'segments': segments, 'markers': markers}))\n",
        {htmlPath});
    const QJsonObject o = doc.object();
    std::vector<std::pair<double, double>> line;
    const QJsonArray segments = o.value(QLatin1String("segments")).toArray();
    for (qsizetype s = 0; s < segments.size(); ++s) {
        const QJsonArray seg = segments[s].toArray();
        // Neighbouring segments share the point that joins them.
        for (qsizetype i = s == 0 ? 0 : 1; i < seg.size(); ++i)
            line.emplace_back(seg[i].toArray()[0].toDouble(), seg[i].toArray()[1].toDouble());
    }
    ASSERT_EQ(line.size(), points.size());
    // Polyline values are multiples of 1e-5, so the rounding of the encoding fits within the extra
    // 1e-5.
    const double tolerance = 1e-5 + positionTolerance(layout);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(line[i].first, points[i].lat, tolerance) << i;
        EXPECT_NEAR(line[i].second, points[i].lon, tolerance) << i;
    }
    const QJsonArray markers = o.value(QLatin1String("markers")).toArray();
    std::vector<Expected> special;
    for (const Expected &e : points)
        if (e.cls == 'M')
            special.push_back(e);
    // Only class M points get a marker, and they are compared in logged order.
    ASSERT_EQ(markers.size(), qsizetype(special.size()));
    for (size_t i = 0; i < special.size(); ++i) {
        // The regex captures text, so each coordinate is converted from a string.
        EXPECT_NEAR(markers[qsizetype(i)].toArray()[0].toString().toDouble(), special[i].lat, tolerance);
        EXPECT_NEAR(markers[qsizetype(i)].toArray()[1].toString().toDouble(), special[i].lon, tolerance);
    }
}

} // namespace trip
