/*
 * Checks the encoded-polyline map page writer from outside. A local decoder for the published
 * polyline format turns the points strings found in a written page back into coordinates, which
 * are then compared with the input points. The tests cover the published worked example, single
 * signed numbers, a long track cut into segments, a small page byte for byte in both locales, and
 * split pages. They also run the page's script under node with minimal map classes that record
 * every call. writePage runs a MapPageWriter with a fixed header, colour 0|0|255 and width 4 in a
 * temporary directory.
 */
#include "export/mappagewriter.h"
#include "export/maphelpers.h"

#include "exportfixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

using namespace fixtures;

namespace {

// A decoder written from the published format alone, to check the writer from outside.
std::vector<std::pair<double, double>> decodePolyline(const QString &text)
{
    std::vector<std::pair<double, double>> points;
    qint64 lat = 0, lon = 0;
    qsizetype i = 0;
    // Reads one value. Each character minus 63 gives six bits: the low five are data, filled in
    // from the lowest end up, and 0x20 means another character follows. The low bit of the result
    // is the sign, so odd results decode as ~(result >> 1); for example, 29 gives ~14 = -15. The
    // decoded value is a delta added to the running lat or lon.
    auto next = [&](qint64 &value) {
        qint64 result = 0;
        int shift = 0, b = 0;
        do {
            // Running out of text in the middle of a value throws, so a cut-off string fails the
            // test instead of yielding a short point.
            if (i >= text.size())
                throw std::runtime_error("truncated");
            b = text[i++].unicode() - 63;
            result |= qint64(b & 0x1f) << shift;
            shift += 5;
        } while (b >= 0x20);
        value += (result & 1) ? ~(result >> 1) : (result >> 1);
    };
    // Values alternate latitude then longitude. Both running totals count units of 1e-5 degrees,
    // hence the division.
    while (i < text.size()) {
        next(lat);
        next(lon);
        points.emplace_back(lat / 1e5, lon / 1e5);
    }
    return points;
}

// The points strings of a page as its script would see them (a doubled backslash is one).
QStringList polylineStrings(const QString &page)
{
    QStringList out;
    // Captures the quoted text after "points:". Backslash-escaped characters are allowed inside,
    // so an escaped quote or backslash does not end the match early.
    static const QRegularExpression re(QStringLiteral("points: \"((?:[^\"\\\\]|\\\\.)*)\""));
    for (auto it = re.globalMatch(page); it.hasNext();)
        out << it.next().captured(1).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return out;
}

QString writePage(const GPSRecordList &points, bool allowSplit, const QString &header = QStringLiteral("HEAD"),
                  ExportSettings settings = {})
{
    QTemporaryDir dir;
    // The header comes from a function returning fixed text. Colour 0|0|255 shows up as #0000ff
    // and width 4 as weight 4 in the page.
    MapPageWriter writer([header] { return header; }, QStringLiteral("0|0|255"), 4);
    const Written w = run(dir.path(), writer, points, allowSplit, false, settings);
    EXPECT_TRUE(w.result.ok()) << w.result.error.toStdString();
    return QString::fromUtf8(w.only());
}

// A wandering track around the world's awkward corners: both signs, the date line, tiny steps.
GPSRecordList wanderingTrack(int count, int gapAt)
{
    GPSRecordList list;
    // The track starts just west of 180 degrees and wraps to -180 once past it. Every fifth step
    // adds 0.3 to latitude and every ninth subtracts 0.1 from longitude, so the deltas range from
    // a few 1e-5 units to large jumps.
    double lat = -33.123456789, lon = 179.999994;
    Date t(2011, 3, 4, 5, 6, 7);
    for (int i = 0; i < count; ++i) {
        lat += 0.0000137 * ((i * 7) % 11) - 0.00004 + (i % 5 == 0 ? 0.3 : 0);
        lon += 0.0000049 * ((i * 3) % 13) + (i % 9 == 0 ? -0.1 : 0);
        if (lon > 180)
            lon -= 360;
        // Time advances before each point: 5 seconds normally, and three hours before point gapAt,
        // which is the split the tests look for.
        t.addSeconds(i == gapAt ? 3 * 3600 : 5);
        GPSRecord r;
        r.UTC = Date(t.TotalSeconds());
        r.Latitude = QString::number(lat, 'f', 9);
        r.Longitude = QString::number(lon, 'f', 9);
        // Every 17th point, starting at 0, is class 8, which the page shows as a marker. So 60
        // points give 4 markers and 95 give 6.
        r.recordmethod = i % 17 == 0 ? 8 : 1;
        list.push_back(r);
    }
    return list;
}

} // namespace

TEST(Polyline, PublishedWorkedExample)
{
    // The decoder must return the three listed points, and the writer must produce exactly this
    // string from those same points.
    const QString example = QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    const auto decoded = decodePolyline(example);
    const std::pair<double, double> expected[] = {{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};
    ASSERT_EQ(decoded.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(decoded[k].first, expected[k].first, 1e-9);
        EXPECT_NEAR(decoded[k].second, expected[k].second, 1e-9);
    }
    const auto points = make({{Date(2010, 1, 1, 0, 0, 0), "38.5", "-120.2"},
                              {Date(2010, 1, 1, 0, 0, 5), "40.7", "-120.95"},
                              {Date(2010, 1, 1, 0, 0, 9), "43.252", "-126.453"}});
    EXPECT_EQ(polylineStrings(writePage(points, true)), QStringList{example});
}

TEST(Polyline, SignedNumbers)
{
    struct Case { double v; const char *text; };
    // 0.000004 is below half a 1e-5 unit, so it rounds to zero and encodes as the same "?" as 0.
    const Case cases[] = {{0, "?"}, {0.000004, "?"}, {38.5, "_p~iF"}, {-120.2, "~ps|U"}, {52.123456, "sjc}H"},
                          {-120.25, "ni}|U"}};
    for (const Case &c : cases)
        EXPECT_EQ(MainModule::EncodeSignedNumber(c.v), QString::fromLatin1(c.text)) << c.v;
    EXPECT_EQ(MainModule::EncodeNumber(0), "?");
    // 31 fits in one group without the continuation bit, so 31 + 63 = 94. 32 needs two groups: the
    // low group 0 with 0x20 set gives 95, then 1 gives 64.
    EXPECT_EQ(MainModule::EncodeNumber(31), QString(QChar(94)));
    EXPECT_EQ(MainModule::EncodeNumber(32), QString(QChar(95)) + QChar(64));
    // -15 units: one group of 29, a backslash, doubled for the script string.
    EXPECT_EQ(MainModule::EncodeSignedUnits(-15), "\\\\");
}

TEST(Polyline, EveryPointComesBackWithinARoundingStep)
{
    const GPSRecordList points = wanderingTrack(95, 40);
    ExportSettings settings;
    settings.checkTimeGap = false; // the gap is kept inside the file
    // Here the whole track is expected in a single page; the segments inside it are checked below.
    const QStringList lines = polylineStrings(writePage(points, true, "HEAD", settings));
    ASSERT_GE(lines.size(), 5);
    std::vector<std::pair<double, double>> all;
    for (int s = 0; s < lines.size(); ++s) {
        const auto seg = decodePolyline(lines[s]);
        // No segment may be empty or hold more than 27 points.
        ASSERT_LE(seg.size(), 27u);
        ASSERT_FALSE(seg.empty());
        if (!all.empty()) {
            // Neighbouring segments share their joining point.
            EXPECT_NEAR(seg.front().first, all.back().first, 1e-9);
            EXPECT_NEAR(seg.front().second, all.back().second, 1e-9);
        }
        // Each later segment starts by repeating the previous segment's last point, so that point
        // is skipped to rebuild the track exactly once.
        all.insert(all.end(), seg.begin() + (all.empty() ? 0 : 1), seg.end());
    }
    ASSERT_EQ(all.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        // 0.5e-5 is half a 1e-5 rounding unit, plus a little slack for double arithmetic.
        EXPECT_NEAR(all[k].first, points[k].Latitude.toDouble(), 0.5e-5 + 1e-12) << k;
        EXPECT_NEAR(all[k].second, points[k].Longitude.toDouble(), 0.5e-5 + 1e-12) << k;
    }
    // The gap before point 40 closes a segment on that point.
    int ends = 0;
    for (const QString &l : lines) {
        // A segment of n points ends n - 1 points after it starts. The running sum is therefore
        // the index of each segment's last point; for example, a first segment of 27 points ends
        // at index 26.
        ends += int(decodePolyline(l).size()) - 1;
        if (ends == 40)
            return;
    }
    ADD_FAILURE() << "no segment ends at the gap";
}

TEST(MapPage, SmallPageByteForByte)
{
    // The second point is class 8 and gets a marker, while both points go into points and levels,
    // one P each.
    const auto points = make({{Date(2010, 1, 1, 0, 0, 0), "38.5", "-120.2", "", "0.000", 1},
                              {Date(2010, 1, 1, 0, 0, 5), "40.7", "-120.95", "", "0.000", 8}});
    // The centre is the midpoint: (38.5 + 40.7) / 2 = 39.6 and (-120.2 - 120.95) / 2 = -120.575.
    // The bounds are widened by a tenth of each span: 0.22 in latitude, giving 38.28 to 40.92, and
    // 0.075 in longitude, giving -121.025 to -120.125. They are printed with 14 decimals, so
    // double rounding shows up as -121.02500000000001.
    const QString expected = QStringLiteral(
        "HEAD\r\n"
        "var point = new GLatLng(40.7,-120.95);\r\nmap.addOverlay(new GMarker(point));\r\n\r\n"
        "map.addOverlay(new GPolyline.fromEncoded({\r\n"
        "color: \"#0000ff\",\r\n"
        "weight: 4,\r\n"
        "opacity: 0.8,\r\n"
        "points: \"_p~iF~ps|U_ulLnnqC\",\r\n"
        "levels: \"PP\",\r\n"
        "zoomFactor: 2,\r\n"
        "numLevels: 18\r\n"
        "}));\r\n"
        "map.setCenter(new GLatLng(39.60000000000000,-120.57500000000000));\r\n"
        "map.setZoom(map.getBoundsZoomLevel(new GLatLngBounds(new GLatLng(38.28000000000000,-121.02500000000001),"
        "new GLatLng(40.92000000000000,-120.12500000000000))));\r\n"
        "}\r\nelse {\r\n"
        "document.getElementById(\"quicklinks\").innerHTML = \"Your web browser is not compatible with this website.\"\r\n"
        "}\r\n//]]>\r\n</script>\r\n</body>\r\n</html>\r\n");
    EXPECT_EQ(writePage(points, true), expected);
    {
        LocaleScope comma(commaLocale());
        EXPECT_EQ(writePage(withCommas(points), true), expected) << "a \",\" locale gets the same page";
    }
}

TEST(MapPage, SinglePointAndSplitPages)
{
    const auto one = make({{Date(2010, 1, 1), "-0.5", "0.25"}});
    // With one point there is a single level, and the centre and both bound corners are the point
    // itself because the span is zero.
    const QString page = writePage(one, true);
    EXPECT_TRUE(page.contains("levels: \"P\","));
    EXPECT_TRUE(page.contains("map.setCenter(new GLatLng(-0.50000000000000,0.25000000000000));"));
    EXPECT_TRUE(page.contains("new GLatLng(-0.50000000000000,0.25000000000000),new GLatLng(-0.50000000000000,"
                              "0.25000000000000))))"));

    QTemporaryDir dir;
    // Width 12 comes out as weight 9, the same cap the KML writer applies.
    MapPageWriter writer([] { return QStringLiteral("HEAD"); }, "255|0|0", 12);
    const auto two = make({{Date(2010, 1, 1), "1", "2", "", "0", 8}, {Date(2010, 1, 2), "3", "4"}});
    // Two points a day apart split into two pages, each named after its first point's time. The
    // class-8 point belongs to the first page only.
    const Written w = run(dir.path(), writer, two, true);
    ASSERT_EQ(w.names, (QStringList{"2010-01-01 000000.html", "2010-01-02 000000.html"}));
    const QString second = QString::fromUtf8(w.bytes.last());
    EXPECT_FALSE(second.contains("GMarker")) << "markers stay with their own page";
    EXPECT_TRUE(second.contains("color: \"#ff0000\",\r\nweight: 9,"));
    EXPECT_TRUE(second.contains("map.setCenter(new GLatLng(3.00000000000000,4.00000000000000));"));
}

TEST(MapPage, ScriptRunsWithStandInMapClasses)
{
    // The test is skipped without node.
    if (!haveTool("node"))
        GTEST_SKIP() << "node is not installed";
    const QString header = QStringLiteral(
        "<html><body><div id=\"map\"></div><div id=\"quicklinks\"></div>\r\n"
        "<script type=\"text/javascript\">\r\n//<![CDATA[\r\nif (GBrowserIsCompatible()) {\r\n"
        "var map = new GMap2(document.getElementById(\"map\"));\r\nmap.setMapType(G_NORMAL_MAP);");
    const GPSRecordList points = wanderingTrack(60, 30);
    ExportSettings settings;
    settings.checkTimeGap = false;
    const QString page = writePage(points, true, header, settings);

    QTemporaryDir dir;
    QFile pageFile(dir.filePath("page.html"));
    ASSERT_TRUE(pageFile.open(QIODevice::WriteOnly));
    pageFile.write(page.toUtf8());
    pageFile.close();
    // The script takes the text between the CDATA markers and defines minimal map classes that
    // store what they receive in seen. It then runs the page code with eval and prints seen as
    // JSON.
    const QString script = QStringLiteral(R"JS(
const fs = require('fs');
const html = fs.readFileSync(process.argv[1], 'utf8');
const code = html.slice(html.indexOf('//<![CDATA['), html.indexOf('//]]>'));
const seen = { polylines: [], markers: [], center: null, bounds: null, zoomed: false };
function GLatLng(lat, lng) { this.lat = lat; this.lng = lng; }
function GLatLngBounds(sw, ne) { this.sw = sw; this.ne = ne; }
function GMarker(p) { this.p = p; }
function GPolyline() {}
GPolyline.fromEncoded = function (o) { const l = new GPolyline(); l.o = o; return l; };
function GMap2() {}
GMap2.prototype.addOverlay = function (o) {
  if (o instanceof GMarker) seen.markers.push([o.p.lat, o.p.lng]);
  else seen.polylines.push(o.o);
};
GMap2.prototype.setMapType = function () {};
GMap2.prototype.setCenter = function (p) { seen.center = [p.lat, p.lng]; };
GMap2.prototype.getBoundsZoomLevel = function (b) { seen.bounds = [[b.sw.lat, b.sw.lng], [b.ne.lat, b.ne.lng]]; return 7; };
GMap2.prototype.setZoom = function (z) { seen.zoomed = z === 7; };
const G_NORMAL_MAP = 1;
function GBrowserIsCompatible() { return true; }
const document = { getElementById: function () { return {}; } };
eval(code);
process.stdout.write(JSON.stringify(seen));
)JS");
    const Tool node = runTool("node", {"-e", script, pageFile.fileName()});
    ASSERT_EQ(node.exitCode, 0) << node.err.toStdString();
    const QJsonObject seen = QJsonDocument::fromJson(node.out).object();
    // getBoundsZoomLevel answers 7 and setZoom records whether it received 7. This shows the page
    // passes the bounds zoom level into setZoom.
    EXPECT_TRUE(seen["zoomed"].toBool());

    // The expected centre, padded bounds and marker count are rebuilt from the raw input,
    // independently of the page.
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    int special = 0;
    for (const GPSRecord &r : points) {
        minLat = std::min(minLat, r.Latitude.toDouble());
        maxLat = std::max(maxLat, r.Latitude.toDouble());
        minLon = std::min(minLon, r.Longitude.toDouble());
        maxLon = std::max(maxLon, r.Longitude.toDouble());
        special += r.recordmethod == 8;
    }
    const QJsonArray center = seen["center"].toArray();
    EXPECT_NEAR(center[0].toDouble(), (minLat + maxLat) / 2, 1e-9);
    EXPECT_NEAR(center[1].toDouble(), (minLon + maxLon) / 2, 1e-9);
    const QJsonArray bounds = seen["bounds"].toArray();
    EXPECT_NEAR(bounds[0].toArray()[0].toDouble(), minLat - (maxLat - minLat) / 10, 1e-9);
    EXPECT_NEAR(bounds[0].toArray()[1].toDouble(), minLon - (maxLon - minLon) / 10, 1e-9);
    EXPECT_NEAR(bounds[1].toArray()[0].toDouble(), maxLat + (maxLat - minLat) / 10, 1e-9);
    EXPECT_NEAR(bounds[1].toArray()[1].toDouble(), maxLon + (maxLon - minLon) / 10, 1e-9);
    EXPECT_EQ(seen["markers"].toArray().size(), special);

    std::vector<std::pair<double, double>> all;
    for (const QJsonValue &v : seen["polylines"].toArray()) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(o["color"].toString(), "#0000ff");
        EXPECT_EQ(o["weight"].toInt(), 4);
        const auto seg = decodePolyline(o["points"].toString());
        // Each segment's levels string has one P per point.
        EXPECT_EQ(o["levels"].toString(), QString(qsizetype(seg.size()), u'P'));
        // Shared joining points are dropped as in the earlier track test, so the rebuilt list must
        // match the input point for point.
        all.insert(all.end(), seg.begin() + (all.empty() ? 0 : 1), seg.end());
    }
    ASSERT_EQ(all.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(all[k].first, points[k].Latitude.toDouble(), 0.5e-5 + 1e-12) << k;
        EXPECT_NEAR(all[k].second, points[k].Longitude.toDouble(), 0.5e-5 + 1e-12) << k;
    }
}
