/*
 * Checks the two GPX writers byte for byte: the accumulating GpxWriter, which also writes a wpt
 * element ahead of the tracks, and GpxStreamWriter, which writes none. threeWithAGap yields three
 * points with a three-hour step before the last, so each document holds two tracks. The expected
 * files are assembled from the fixed point blocks below. Each writer is also run under a comma
 * locale on comma texts, and it must give the same bytes. When xmllint and gpsbabel are installed,
 * the written file is also handed to them.
 */
#include "export/gpxwriter.h"

#include "exportfixtures.h"

#include <QRegularExpression>

using namespace fixtures;

namespace {

// Returned by every header callback here; each expected document follows it with "\r\n".
const char *kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                      "<gpx version=\"1.0\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/0\">";

// The second point comes 10 s after the first, and the third comes 3 h 0 min 1 s after the second,
// so a new track starts at the third point. Fields after the coordinates run: height, speed,
// record method, heading, hdop, vdop, pdop, satellites used, satellites seen, distance.
GPSRecordList threeWithAGap()
{
    return make({
        {Date(2010, 12, 7, 20, 29, 46), "52.5", "13.25", "34.567", "12.300", 1, "123.4", 120, 0, 250, 7, 9, "15.5"},
        {Date(2010, 12, 7, 20, 29, 56), "-33.5", "-70.25", "", "0.000", 8, "", 0, 80, 0, 0, 0, ""},
        {Date(2010, 12, 7, 23, 29, 57), "52.6", "13.3", "-3.2", "0.5", 0, "0", 0, 0, 0, 4, 5, "0.25"},
    });
}

// The dop integers are written as hundredths, so hdop 120 becomes 1.20 and pdop 250 becomes 2.50,
// while the zero vdop writes no element. Heading "123.4" gains four decimals as magvar, distance
// "15.5" gets three, and record method 1 gives type T.
const char *kBlockA = "<trkpt lat=\"52.5\" lon=\"13.25\">\r\n"
                      "<time>2010-12-07T20:29:46Z</time>\r\n"
                      "<magvar>123.4000</magvar>\r\n"
                      "<name>2010-12-07T20:29:46Z</name>\r\n"
                      "<type>T</type>\r\n"
                      "<fix>3d</fix>\r\n"
                      "<hdop>1.20</hdop>\r\n"
                      "<pdop>2.50</pdop>\r\n"
                      "<nsat>7(9)</nsat>\r\n"
                      "<speed>12.300</speed>\r\n"
                      "<distance>15.500</distance>\r\n"
                      "<geoidheight>34.567</geoidheight>\r\n"
                      "</trkpt>\r\n";
// Empty height, heading and distance texts and the speed "0.000" write no element. Record method 8
// gives type M, and vdop 80 gives 0.80.
const char *kBlockB = "<trkpt lat=\"-33.5\" lon=\"-70.25\">\r\n"
                      "<time>2010-12-07T20:29:56Z</time>\r\n"
                      "<name>2010-12-07T20:29:56Z</name>\r\n"
                      "<type>M</type>\r\n"
                      "<fix>3d</fix>\r\n"
                      "<vdop>0.80</vdop>\r\n"
                      "<nsat>0(0)</nsat>\r\n"
                      "</trkpt>\r\n";
// This is the same second point as a waypoint, with its own element order and type B where the
// track point has M.
const char *kWaypointB = "<wpt lat=\"-33.5\" lon=\"-70.25\">\r\n"
                         "<time>2010-12-07T20:29:56Z</time>\r\n"
                         "<vdop>0.80</vdop>\r\n"
                         "<nsat>0(0)</nsat>\r\n"
                         "<name>2010-12-07T20:29:56Z</name>\r\n"
                         "<type>B</type>\r\n"
                         "<fix>3d</fix>\r\n"
                         "</wpt>\r\n";
// Record method 0 writes no type. Speed "0.5" stays as given, while heading "0" still writes a
// magvar, 0.0000.
const char *kBlockC = "<trkpt lat=\"52.6\" lon=\"13.3\">\r\n"
                      "<time>2010-12-07T23:29:57Z</time>\r\n"
                      "<magvar>0.0000</magvar>\r\n"
                      "<name>2010-12-07T23:29:57Z</name>\r\n"
                      "<fix>3d</fix>\r\n"
                      "<nsat>4(5)</nsat>\r\n"
                      "<speed>0.5</speed>\r\n"
                      "<distance>0.250</distance>\r\n"
                      "<geoidheight>-3.200</geoidheight>\r\n"
                      "</trkpt>\r\n";

Written writeGpx(TrackWriter &writer, const GPSRecordList &points, bool allowSplit, QTemporaryDir &dir)
{
    // Checked with EXPECT, so a failed run is reported but the caller still compares whatever was
    // written.
    Written w = run(dir.path(), writer, points, allowSplit);
    EXPECT_TRUE(w.result.ok()) << w.result.error.toStdString();
    return w;
}

QByteArray accumulating(const GPSRecordList &points, bool allowSplit = false)
{
    QTemporaryDir dir;
    GpxWriter writer([] { return QString::fromUtf8(kHeader); });
    return writeGpx(writer, points, allowSplit, dir).only();
}

QByteArray streaming(const GPSRecordList &points, bool allowSplit = false)
{
    QTemporaryDir dir;
    GpxStreamWriter writer([] { return QString::fromUtf8(kHeader); });
    return writeGpx(writer, points, allowSplit, dir).only();
}

} // namespace

TEST(Gpx, AccumulatingDocumentByteForByte)
{
    // In the accumulating layout the waypoint comes before the first trk. The first track's name
    // follows its closing trkseg, and the last track carries extra blank lines.
    const QByteArray expected = QByteArray(kHeader) + "\r\n" + kWaypointB + "\r\n" + "<trk><trkseg>\r\n" + kBlockA
                                + kBlockB + "</trkseg><name>#1# 2010-12-07T20:29:46Z</name>\r\n</trk><trk><trkseg>\r\n"
                                + kBlockC + "\r\n" + "</trkseg>\r\n" + "<name>#2# 2010-12-07T23:29:57Z</name>\r\n\r\n"
                                + "</trk></gpx>\r\n";
    EXPECT_EQ(accumulating(threeWithAGap()), expected);
    // The scope stays set until the end of the test, so only the second call sees the comma
    // locale.
    LocaleScope comma(commaLocale());
    EXPECT_EQ(accumulating(withCommas(threeWithAGap())), expected) << "a \",\" locale writes the same file";
}

TEST(Gpx, StreamingDocumentByteForByte)
{
    const QByteArray expected = QByteArray(kHeader) + "\r\n" + "<trk><trkseg>\r\n" + kBlockA + kBlockB
                                + "</trkseg><name>#1# 2010-12-07T20:29:46Z</name></trk><trk><trkseg>\r\n" + kBlockC
                                + "</trkseg>\r\n" + "<name>#2# 2010-12-07T23:29:57Z</name>\r\n" + "</trk></gpx>\r\n";
    EXPECT_EQ(streaming(threeWithAGap()), expected);
    LocaleScope comma(commaLocale());
    EXPECT_EQ(streaming(withCommas(threeWithAGap())), expected);
}

// Without the waypoints and line breaks the two writers write the same document.
TEST(Gpx, StreamingEqualsAccumulatingButForWaypoints)
{
    GPSRecordList points;
    Date t(2012, 6, 1, 10, 0, 0);
    // There are 1 s steps plus a 3 h jump at i = 69, 139, 209 and 279, giving five tracks when
    // split is on.
    for (int i = 0; i < 300; ++i) {
        t.addSeconds(i % 70 == 69 ? 3 * 3600 : 1);
        const QString lat = QString::number(-10 + i * 0.001, 'f', 6);
        auto r = make({Date(t.TotalSeconds()), "0", "0", "1.5", "3.000", 1 << (i % 12), i % 3 ? "10.5" : "", i % 4,
                       i % 5, i % 6, i % 7, 9, "2.5"});
        r.Latitude = lat;
        r.Longitude = QString::number(i * 0.002, 'f', 6);
        points.push_back(r);
    }
    // Removes every wpt block and every CRLF, so only the order and content of the tracks are
    // compared.
    auto normal = [](QByteArray doc) {
        QString s = QString::fromUtf8(doc);
        s.remove(QRegularExpression("<wpt .*?</wpt>\r\n", QRegularExpression::DotMatchesEverythingOption));
        s.remove("\r\n");
        return s;
    };
    for (bool split : {false, true}) {
        const QByteArray a = accumulating(points, split);
        const QByteArray b = streaming(points, split);
        EXPECT_TRUE(a.contains("<wpt "));
        EXPECT_FALSE(b.contains("<wpt "));
        EXPECT_EQ(normal(a), normal(b));
    }
}

TEST(Gpx, EveryTrackIsNamedAfterItsOwnFirstPoint)
{
    // A1 A2 | B1 | C1: a one-point track and a gap at the very last point.
    const auto points = make({{Date(2010, 1, 1, 0, 0, 0), "1", "1"},
                              {Date(2010, 1, 1, 0, 0, 5), "1", "1"},
                              {Date(2010, 1, 1, 5, 0, 0), "1", "1"},
                              {Date(2010, 1, 1, 9, 0, 0), "1", "1"}});
    for (const QByteArray &doc : {accumulating(points), streaming(points)}) {
        const QString s = QString::fromUtf8(doc);
        EXPECT_TRUE(s.contains("<name>#1# 2010-01-01T00:00:00Z</name>"));
        EXPECT_TRUE(s.contains("<name>#2# 2010-01-01T05:00:00Z</name>"));
        EXPECT_TRUE(s.contains("<name>#3# 2010-01-01T09:00:00Z</name>\r\n")) << "the last file is not left unnamed";
    }
    // With splitting on, each of the three tracks goes to its own file, and each file's numbering
    // starts again at #1.
    QTemporaryDir dir;
    GpxStreamWriter writer([] { return QStringLiteral("H"); });
    const Written w = writeGpx(writer, points, true, dir);
    ASSERT_EQ(w.names.size(), 3);
    for (const QByteArray &doc : w.bytes)
        EXPECT_TRUE(doc.contains("<name>#1# ")) << "each file counts its tracks from 1";
}

TEST(Gpx, IndependentReadersAgree)
{
    if (!haveTool("xmllint") || !haveTool("gpsbabel"))
        GTEST_SKIP() << "xmllint or gpsbabel missing";
    LocaleScope comma(commaLocale());
    const GPSRecordList points = withCommas(threeWithAGap());
    // speedy 0 runs GpxWriter and speedy 1 runs GpxStreamWriter, on the same comma-locale points.
    for (int speedy = 0; speedy < 2; ++speedy) {
        QTemporaryDir dir;
        std::unique_ptr<TrackWriter> writer;
        if (speedy)
            writer = std::make_unique<GpxStreamWriter>([] { return QString::fromUtf8(kHeader); });
        else
            writer = std::make_unique<GpxWriter>([] { return QString::fromUtf8(kHeader); });
        const Written w = writeGpx(*writer, points, false, dir);
        const QString file = w.result.files.value(0);
        const Tool lint = runTool("xmllint", {"--noout", file});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();

        const Tool trk = runTool("gpsbabel", {"-t", "-i", "gpx", "-f", file, "-o", "unicsv,utc=0", "-F", "-"});
        ASSERT_EQ(trk.exitCode, 0) << trk.err.toStdString();
        // gpsbabel's unicsv output has a header line, so three track points give four lines. The
        // coordinates come out with six decimals and a dot even though the texts were written with
        // commas.
        const QList<QByteArray> lines = trk.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 4) << trk.out.toStdString();
        const QByteArray expected[] = {"1,52.500000,13.250000,", "2,-33.500000,-70.250000,", "3,52.600000,13.300000,"};
        const QByteArray times[] = {"2010/12/07,20:29:46", "2010/12/07,20:29:56", "2010/12/07,23:29:57"};
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(lines[k + 1].startsWith(expected[k])) << lines[k + 1].toStdString();
            EXPECT_TRUE(lines[k + 1].trimmed().endsWith(times[k])) << lines[k + 1].toStdString();
        }
        const Tool wpt = runTool("gpsbabel", {"-w", "-i", "gpx", "-f", file, "-o", "unicsv,utc=0", "-F", "-"});
        ASSERT_EQ(wpt.exitCode, 0);
        const QList<QByteArray> wlines = wpt.out.trimmed().split('\n');
        // The streaming file has no waypoints, so gpsbabel prints only the header line.
        if (speedy) {
            EXPECT_EQ(wlines.size(), 1) << "no waypoints from the streaming writer";
        } else {
            ASSERT_EQ(wlines.size(), 2) << wpt.out.toStdString();
            EXPECT_TRUE(wlines[1].startsWith("1,-33.500000,-70.250000,"));
            EXPECT_TRUE(wlines[1].trimmed().endsWith("2010/12/07,20:29:56"));
        }
    }
}
