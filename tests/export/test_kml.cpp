/*
 * Checks the KML exporter against fixed expected text. It covers a single placemark and the colour
 * and time helpers, a small document byte for byte in both a '.' and a ',' locale, clamping and
 * escaping of the track style, and splitting at a time gap into separate documents. It also reads
 * the output back with xmllint and gpsbabel. Each whole-document test goes through writeKml, which
 * runs a KmlWriter in a temporary directory, passes the template as text and hands back the
 * written bytes.
 */
#include "export/kmlwriter.h"

#include "exportfixtures.h"

using namespace fixtures;

namespace {

// The writer turns this template's "Logged Trip" title into "Trip" plus the first point's time, as
// the split test shows. The four style ids are the ones the placemarks' styleUrl values point to.
const char *kTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Document><name>Logged Trip</name>\r\n"
    "<Style id=\"StyleT\"><IconStyle><Icon><href>red-circle.png</href></Icon></IconStyle></Style>\r\n"
    "<Style id=\"StyleS\"><IconStyle><Icon><href>cabs.png</href></Icon></IconStyle></Style>\r\n"
    "<Style id=\"StyleD\"><IconStyle><Icon><href>flag.png</href></Icon></IconStyle></Style>\r\n"
    "<Style id=\"StyleM\"><IconStyle><Icon><href>star.png</href></Icon></IconStyle></Style>";

// Every class, an unclassed point, speed 0, height 0, negative coordinates.
GPSRecordList samplePoints()
{
    // After the time, the fields are latitude, longitude, height, speed and record class, with
    // satellite counts in the last two places. Classes 2, 1, 4 and 8 land in the Speed, Time,
    // Distance and Special folders in the reader test below. Class 1 << 4 (16) matches no folder,
    // so that point shows up only on the track.
    return make({
        {Date(2010, 12, 7, 20, 29, 46), "52.5", "13.25", "34.567", "12.300", 1, "", 0, 0, 0, 7, 9},
        {Date(2010, 12, 7, 20, 29, 56), "-33.5", "-70.25", "0", "0.000", 2, "", 0, 0, 0, 5, 8},
        {Date(2010, 12, 7, 20, 30, 6), "52.6", "13.3", "-3.2", "1.000", 1 << 4},
        {Date(2010, 12, 7, 20, 30, 16), "52.7", "13.4", "10", "0.5", 4, "", 0, 0, 0, 3, 4},
        {Date(2010, 12, 7, 20, 30, 26), "-0.25", "0.125", "1.5", "2.000", 8, "", 0, 0, 0, 4, 4},
    });
}

// Fails the current test if the run reports an error. When given, names and all receive every
// written file name and every document's bytes, which the split test needs because one return
// value cannot hold several documents.
QByteArray writeKml(const GPSRecordList &points, const char *tmpl, KmlStyle style = {}, bool allowSplit = true,
                    QStringList *names = nullptr, QList<QByteArray> *all = nullptr)
{
    QTemporaryDir dir;
    KmlWriter writer([tmpl] { return QString::fromUtf8(tmpl); }, style);
    const Written w = run(dir.path(), writer, points, allowSplit);
    EXPECT_TRUE(w.result.ok()) << w.result.error.toStdString();
    if (names)
        *names = w.names;
    if (all)
        *all = w.bytes.values();
    return w.only();
}

} // namespace

TEST(Kml, PlacemarkOfThePublishedExample)
{
    // A time-class point: height 34.567 is rounded to 34.57 in both the coordinates and the Height
    // line. Latitude and longitude get six places, with N and E for positive values.
    const auto p = make({Date(2010, 12, 7, 20, 29, 46), "52.5", "13.25", "34.567", "12.300", 1, "", 0, 0, 0, 7, 9});
    EXPECT_EQ(KmlWriter::placemark(p),
              "<Placemark><name>TIME: 20:29:46</name><styleUrl>#StyleT</styleUrl><Point><coordinates>13.25,52.5,34.57"
              "</coordinates></Point><description><![CDATA[Date: 2010/12/07<br />Time: 20:29:46<br />Latitude: "
              "52.500000 N<br />Longitude: 13.250000 E<br />Speed: 12.300 km/h<br />Height: 34.57 m<br />Satelites: 7 "
              "(9)<br />]]></description></Placemark>\r\n");
    // Colours go in as red|green|blue and come out as alpha ff followed by blue, green and red in
    // hex. So 255|0|0 becomes ff0000ff.
    EXPECT_EQ(KmlWriter::kmlColor("255|0|0"), "ff0000ff");
    EXPECT_EQ(KmlWriter::kmlColor("0|0|255"), "ffff0000");
    EXPECT_EQ(KmlWriter::FullTime(Date(2010, 1, 2, 9, 5, 7)), "09:05:07");
    EXPECT_EQ(KmlWriter::FullDate(Date(2010, 12, 7)), "2010/12/07");
}

TEST(Kml, SmallDocumentByteForByte)
{
    const auto points = make({
        {Date(2010, 12, 7, 20, 29, 46), "52.5", "13.25", "34.567", "12.300", 1, "", 0, 0, 0, 7, 9},
        {Date(2010, 12, 7, 20, 29, 56), "-33.5", "-70.25", "0", "0.000", 2, "", 0, 0, 0, 5, 8},
        {Date(2010, 12, 7, 20, 30, 6), "52.6", "13.3", "-3.2", "1.000", 1 << 4},
    });
    // Folders come out Speed first, then Time, then the track, and the class-16 point is only in
    // the track. A zero speed prints an empty Speed value, a zero height drops the Height line,
    // and negative coordinates get S and W. With the default style the track is ffff0000, which is
    // 0|0|255, at width 4.0.
    const QByteArray expected =
        "HDR Trip 2010-12-07 20:29:46\r\n"
        "<Folder><name>Speed Points</name><open>0</open>\r\n"
        "<Placemark><name>TIME: 20:29:56</name><styleUrl>#StyleS</styleUrl><Point><coordinates>-70.25,-33.5,0.00"
        "</coordinates></Point><description><![CDATA[Date: 2010/12/07<br />Time: 20:29:56<br />Latitude: -33.500000 S"
        "<br />Longitude: -70.250000 W<br />Speed: <br />Satelites: 5 (8)<br />]]></description></Placemark>\r\n"
        "\r\n"
        "</Folder>\r\n"
        "<Folder><name>Time Points</name><open>0</open>\r\n"
        "<Placemark><name>TIME: 20:29:46</name><styleUrl>#StyleT</styleUrl><Point><coordinates>13.25,52.5,34.57"
        "</coordinates></Point><description><![CDATA[Date: 2010/12/07<br />Time: 20:29:46<br />Latitude: 52.500000 N"
        "<br />Longitude: 13.250000 E<br />Speed: 12.300 km/h<br />Height: 34.57 m<br />Satelites: 7 (9)<br />]]>"
        "</description></Placemark>\r\n"
        "\r\n"
        "</Folder>\r\n"
        "<Folder><name>Logged Track</name><open>0</open><Placemark><name>Path255</name><Style><LineStyle>"
        "<color>ffff0000</color><width>4.0</width></LineStyle></Style><LineString><tessellate>1</tessellate>"
        "<altitudeMode>clampToGround</altitudeMode><coordinates>\r\n"
        "13.25,52.5,34.57\r\n"
        "-70.25,-33.5,0.00\r\n"
        "13.3,52.6,-3.20\r\n"
        "\r\n"
        "</coordinates></LineString></Placemark>\r\n"
        "</Folder>\r\n"
        "</Document>\r\n"
        "</kml>\r\n";
    // The template holds only a header line, yet the closing Document and kml tags are still
    // appended.
    EXPECT_EQ(writeKml(points, "HDR Logged Trip"), expected);

    // A "," locale: the files keep ".", only the shown latitude and longitude take the user's mark.
    LocaleScope comma(commaLocale());
    // The input goes through withCommas under the same locale. The document must then equal the
    // '.' version except for these four displayed values.
    QByteArray local = expected;
    local.replace("52.500000 N", "52,500000 N").replace("13.250000 E", "13,250000 E");
    local.replace("-33.500000 S", "-33,500000 S").replace("-70.250000 W", "-70,250000 W");
    EXPECT_EQ(writeKml(withCommas(points), "HDR Logged Trip"), local);
}

TEST(Kml, StyleIsClampedAndEscaped)
{
    KmlStyle style;
    // Each colour part is clamped to 0..255: 300 becomes ff, 128 becomes 80 and -1 becomes 00.
    // Reordered as alpha, blue, green, red, that gives ff0080ff. Width 40 is capped at 9.0.
    style.trackColor = "300|128|-1";
    style.trackWidth = 40;
    // A '<' in the altitude mode must reach the document escaped as &lt;.
    style.altitudeMode = "a<b";
    const QByteArray doc = writeKml(make({{Date(2010, 1, 1), "1", "2"}}), "", style);
    EXPECT_TRUE(doc.contains("<color>ff0080ff</color><width>9.0</width>"));
    EXPECT_TRUE(doc.contains("<altitudeMode>a&lt;b</altitudeMode>"));
    EXPECT_TRUE(doc.startsWith("\r\n<Folder><name>Logged Track</name>")) << "no template, no folders";
}

TEST(Kml, SplitGivesCompleteDocumentsWithTheirOwnTitles)
{
    auto points = samplePoints();
    // Moving the last two points to the next day opens a time gap before point 3. The export
    // therefore splits into two files, each named after its first point's time.
    points[3].UTC = Date(2010, 12, 8, 1, 0, 0);
    points[4].UTC = Date(2010, 12, 8, 1, 0, 10);
    QStringList names;
    QList<QByteArray> docs;
    writeKml(points, kTemplate, {}, true, &names, &docs);
    ASSERT_EQ(names, (QStringList{"2010-12-07 202946.kml", "2010-12-08 010000.kml"}));
    EXPECT_TRUE(docs[0].contains("<name>Trip 2010-12-07 20:29:46</name>"));
    EXPECT_TRUE(docs[1].contains("<name>Trip 2010-12-08 01:00:00</name>"));
    EXPECT_TRUE(docs[1].endsWith("</Document>\r\n</kml>\r\n"));
    EXPECT_TRUE(docs[1].contains("<coordinates>\r\n13.4,52.7,10.00\r\n")) << "the gap point opens the new track";
    // The only Speed point, index 1, stays in the first document, so the second has no Speed
    // folder at all.
    EXPECT_FALSE(docs[1].contains("Speed Points"));

    writeKml(points, kTemplate, {}, false, &names, &docs);
    EXPECT_EQ(names.size(), 1) << "a single track never splits";
}

TEST(Kml, IndependentReadersAgree)
{
    // Both external tools are needed; without them the test is skipped rather than failed.
    if (!haveTool("xmllint") || !haveTool("gpsbabel"))
        GTEST_SKIP() << "xmllint or gpsbabel missing";
    // Under a ',' locale, both readers must still get the original coordinate values back from the
    // file.
    LocaleScope comma(commaLocale());
    const GPSRecordList points = withCommas(samplePoints());
    QTemporaryDir dir;
    KmlWriter writer([] { return QString::fromUtf8(kTemplate); }, KmlStyle{});
    const Written w = run(dir.path(), writer, points, true);
    ASSERT_EQ(w.result.files.size(), 1);
    const QString file = w.result.files.first();

    // xmllint --noout only parses the file, so exit code 0 means well-formed XML.
    const Tool lint = runTool("xmllint", {"--noout", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();

    // With -w, gpsbabel reads only waypoints, that is the folder placemarks, and writes them as
    // unicsv to standard output after a header line.
    const Tool wpts = runTool("gpsbabel", {"-w", "-i", "kml", "-f", file, "-o", "unicsv", "-F", "-"});
    ASSERT_EQ(wpts.exitCode, 0) << wpts.err.toStdString();
    const QList<QByteArray> wlines = wpts.out.trimmed().split('\n');
    // Header line, then one waypoint per classed point: folders in the order Speed, Time, Distance, Special.
    const QStringList expectedWpts{"-33.500000,-70.250000", "52.500000,13.250000", "52.700000,13.400000",
                                   "-0.250000,0.125000"};
    ASSERT_EQ(wlines.size(), expectedWpts.size() + 1) << wpts.out.toStdString();
    for (int k = 0; k < expectedWpts.size(); ++k)
        EXPECT_TRUE(wlines[k + 1].contains(expectedWpts[k].toUtf8())) << wlines[k + 1].toStdString();

    // With -t, only the track is read. Every point, including the unclassed one, must come back in
    // order, with latitude in field 1 and longitude in field 2.
    const Tool trk = runTool("gpsbabel", {"-t", "-i", "kml", "-f", file, "-o", "unicsv", "-F", "-"});
    ASSERT_EQ(trk.exitCode, 0) << trk.err.toStdString();
    const QList<QByteArray> tlines = trk.out.trimmed().split('\n');
    ASSERT_EQ(tlines.size(), int(points.size()) + 1) << trk.out.toStdString();
    for (size_t k = 0; k < points.size(); ++k) {
        const QList<QByteArray> f = tlines[int(k) + 1].split(',');
        // The inputs hold ',' marks from withCommas, so these are turned back into '.' before
        // parsing.
        EXPECT_NEAR(f[1].toDouble(), QString(points[k].Latitude).replace(',', '.').toDouble(), 1e-9);
        EXPECT_NEAR(f[2].toDouble(), QString(points[k].Longitude).replace(',', '.').toDouble(), 1e-9);
    }
}
