/*
 * Unit tests for the export helpers. They cover classing points by their record-method bits, file
 * names and time gaps, and names kept unique within a run. They also cover file dates in UTC or a
 * zone, including skipped and repeated clock times, the single message about undated files, track
 * colour and width texts, and placeholder filling in header templates. Most tests run a table of
 * cases through one function each.
 */
#include "export/exportcommon.h"
#include "export/filedates.h"
#include "export/maphelpers.h"

#include "exportfixtures.h"

#include <QDateTime>
#include <QFileInfo>

using namespace ExportText;

// The class comes from the lowest bit that has one. Bit 4 alone gives None, so in (1<<4)|(1<<8)
// bit 8 decides and the point is T. The special-place flag is judged apart from the class: bits 0
// and 3 give a special T, while bit 8 alone gives a plain one.
TEST(ExportCommon, PointClassByLowestListedBit)
{
    struct Case { int bits; PointClass expected; bool special; };
    const Case cases[] = {
        {0, PointClass::None, false},
        {1 << 4, PointClass::None, false},
        {1 << 17, PointClass::None, false},
        {(1 << 0) | (1 << 3), PointClass::T, true},
        {(1 << 9) | (1 << 2), PointClass::D, false},
        {1 << 8, PointClass::T, false},
        {(1 << 1) | (1 << 4), PointClass::S, false},
        {(1 << 4) | (1 << 8), PointClass::T, false},
        {1 << 11, PointClass::M, true},
        {(1 << 3) | (1 << 11), PointClass::M, true},
        {(1 << 5) | (1 << 10), PointClass::D, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pointClass(c.bits), c.expected) << c.bits;
        EXPECT_EQ(isSpecialPlace(c.bits), c.special) << c.bits;
    }
    // A point without a class is written as '?', as in the CSV's Record Method column.
    EXPECT_EQ(classLetter(PointClass::None), u'?');
}

TEST(ExportCommon, FileNamesAndGaps)
{
    const Date t(2009, 5, 3, 8, 5, 9);
    // The name is the date, a space and six time digits, with " S" before the extension when the
    // export came from a selection.
    EXPECT_EQ(fileName(t, false, ".kml"), "2009-05-03 080509.kml");
    EXPECT_EQ(fileName(t, true, ".kml"), "2009-05-03 080509 S.kml");

    Date later(t.TotalSeconds() + 7200);
    // A gap must exceed the hours: at two hours, 7200 seconds is no gap and 7201 is, whichever
    // point comes first. With zero hours any change is a gap, but equal times are not.
    EXPECT_FALSE(isTimeGap(t, later, 2));
    later.addSeconds(1);
    EXPECT_TRUE(isTimeGap(t, later, 2));
    EXPECT_TRUE(isTimeGap(later, t, 2)) << "a jump back counts as well";
    EXPECT_FALSE(isTimeGap(t, t, 0));
    EXPECT_TRUE(isTimeGap(t, Date(t.TotalSeconds() + 1), 0));
    EXPECT_EQ(isoTime(t), "2009-05-03T08:05:09");
}

TEST(ExportCommon, RunNamesNeverRepeat)
{
    RunNames names;
    // The first claim of a name keeps it, and each repeat gets " (n)" before the extension,
    // counting from 2. "a (2).kml" was already handed out, so claiming it gives "a (2) (2).kml".
    EXPECT_EQ(names.claim("a.kml"), "a.kml");
    EXPECT_EQ(names.claim("a.kml"), "a (2).kml");
    EXPECT_EQ(names.claim("a.kml"), "a (3).kml");
    EXPECT_EQ(names.claim("a (2).kml"), "a (2) (2).kml");
    EXPECT_EQ(names.claim("b.kml"), "b.kml");
}

TEST(FileDates, OffsetOfThePointsOwnInstant)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(berlin.isValid() && newYork.isValid());
    struct Case { Date utc; const QTimeZone *zone; bool local; Date shown; };
    // The offset comes from each point's own date, not from today. Berlin is UTC+1 in January, so
    // 23:30 becomes 00:30 the next day, and UTC+2 in July. With local false, the UTC digits come
    // back unchanged.
    const Case cases[] = {
        {Date(2010, 1, 15, 23, 30, 0), &berlin, true, Date(2010, 1, 16, 0, 30, 0)},
        {Date(2010, 7, 15, 23, 30, 0), &berlin, true, Date(2010, 7, 16, 1, 30, 0)},   // summer, wherever we are now
        {Date(2010, 1, 15, 12, 0, 0), &newYork, true, Date(2010, 1, 15, 7, 0, 0)},
        {Date(2010, 1, 15, 12, 0, 0), &newYork, false, Date(2010, 1, 15, 12, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileDates::dateToUse(c.utc, c.local, *c.zone).SQLDateTime(), c.shown.SQLDateTime());
}

TEST(FileDates, ModificationTimeShowsTheDigits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.gpx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QTimeZone berlin("Europe/Berlin");
    // 01:30 Berlin summer time must read back as the same digits in Berlin. A missing file makes
    // setModified return false.
    ASSERT_TRUE(FileDates::setModified(path, Date(2010, 7, 16, 1, 30, 0), berlin));
    const QDateTime m = QFileInfo(path).lastModified().toTimeZone(berlin);
    EXPECT_EQ(m.toString("yyyy-MM-dd HH:mm:ss"), "2010-07-16 01:30:00");
    EXPECT_FALSE(FileDates::setModified(dir.filePath("gone.gpx"), Date(2010, 1, 1), berlin));
}

// Digits the clock skips when it springs forward still date the file: the nearest time the clock
// shows stands in, and the file's time reads back as those digits.
TEST(FileDates, SkippedDigitsTakeTheNearestShownTime)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    const QTimeZone lordHowe("Australia/Lord_Howe"); // springs forward by half an hour
    const QTimeZone utc = QTimeZone::utc();
    ASSERT_TRUE(berlin.isValid() && newYork.isValid() && lordHowe.isValid());
    struct Case { const QTimeZone *zone; Date digits; const char *shown; };
    // A skipped time goes to the nearer shown side. Berlin jumps from 02:00 to 03:00, so 02:29:59
    // is 30:00 after 01:59:59 and 30:01 before 03:00:00, and it goes back; 02:30:00 goes forward.
    // Lord Howe jumps half an hour, so 02:10 goes back and 02:20 goes forward to 02:30. A repeated
    // autumn time keeps its own digits, and UTC skips nothing.
    const Case cases[] = {
        {&berlin, Date(2021, 3, 28, 1, 59, 59), "2021-03-28 01:59:59"},
        {&berlin, Date(2021, 3, 28, 2, 0, 0), "2021-03-28 01:59:59"},
        {&berlin, Date(2021, 3, 28, 2, 10, 0), "2021-03-28 01:59:59"},
        {&berlin, Date(2021, 3, 28, 2, 29, 59), "2021-03-28 01:59:59"},
        {&berlin, Date(2021, 3, 28, 2, 30, 0), "2021-03-28 03:00:00"},
        {&berlin, Date(2021, 3, 28, 2, 59, 59), "2021-03-28 03:00:00"},
        {&berlin, Date(2021, 3, 28, 3, 0, 0), "2021-03-28 03:00:00"},
        {&berlin, Date(2021, 10, 31, 2, 30, 0), "2021-10-31 02:30:00"}, // shown twice: either will do
        {&newYork, Date(2021, 3, 14, 2, 45, 0), "2021-03-14 03:00:00"},
        {&lordHowe, Date(2021, 10, 3, 2, 10, 0), "2021-10-03 01:59:59"},
        {&lordHowe, Date(2021, 10, 3, 2, 20, 0), "2021-10-03 02:30:00"},
        {&utc, Date(2021, 3, 28, 2, 30, 0), "2021-03-28 02:30:00"},
    };
    // The same file is redated for every case, so each check reads the time its own case just set.
    QTemporaryDir dir;
    const QString path = dir.filePath("f.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const Case &c : cases) {
        const QString what = QString::fromUtf8(c.zone->id()) + " " + c.digits.SQLDateTime();
        const QDateTime instant = FileDates::instantShowing(c.digits, *c.zone);
        ASSERT_TRUE(instant.isValid()) << what.toStdString();
        EXPECT_EQ(instant.toTimeZone(*c.zone).toString("yyyy-MM-dd HH:mm:ss"), c.shown) << what.toStdString();
        ASSERT_TRUE(FileDates::setModified(path, c.digits, *c.zone)) << what.toStdString();
        EXPECT_EQ(QFileInfo(path).lastModified().toTimeZone(*c.zone).toString("yyyy-MM-dd HH:mm:ss"), c.shown)
            << what.toStdString();
    }
}

TEST(FileDates, UndatedFilesAreToldInOneMessage)
{
    struct Case { QStringList files; QString message; };
    // No files give an empty message. One file is named on its own; with more, the first is named
    // and the rest counted, here 2.
    const Case cases[] = {
        {{}, ""},
        {{"/x/a.gpx"}, "The date of \"/x/a.gpx\" could not be set."},
        {{"/x/a.gpx", "/x/b.gpx", "/x/c.gpx"}, "The date of \"/x/a.gpx\" and of 2 more exported files could not be set."},
    };
    for (const Case &c : cases) {
        UndatedFiles undated;
        for (const QString &file : c.files)
            undated.add(file);
        EXPECT_EQ(undated.isEmpty(), c.files.isEmpty());
        EXPECT_EQ(undated.message(), c.message);
    }
}

TEST(TrackStyle, ColourTextsAndWidths)
{
    struct Case { const char *text; const char *google; int r, g, b; };
    // Colour texts are red|green|blue. Missing parts read as 0 and parts past the third are
    // ignored. Values over 255 clamp to 255, non-numbers and negatives give 0, and fractions are
    // cut, so "12.7" gives 12. GoogleColor writes the same three values as lowercase hex.
    const Case cases[] = {
        {"0|0|255", "0000ff", 0, 0, 255},   {"255|128|0", "ff8000", 255, 128, 0}, {"7|8", "070800", 7, 8, 0},
        {"", "000000", 0, 0, 0},            {"300|0|0", "ff0000", 255, 0, 0},     {"1|2|3|4", "010203", 1, 2, 3},
        {"10|x|-5", "0a0000", 10, 0, 0},    {"12.7|0|0", "0c0000", 12, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MainModule::GoogleColor(QString::fromLatin1(c.text)), c.google) << c.text;
        const auto rgb = TrackStyle::readColor(QString::fromLatin1(c.text));
        EXPECT_EQ(rgb.red, c.r);
        EXPECT_EQ(rgb.green, c.g);
        EXPECT_EQ(rgb.blue, c.b);
    }
    EXPECT_EQ(TrackStyle::colorText({255, 128, 0}), "255|128|0");
    // Widths are held to 1 through 9, so 0 and -3 become 1 and 10 becomes 9.
    for (auto [in, out] : {std::pair{0, 1}, {1, 1}, {4, 4}, {9, 9}, {10, 9}, {-3, 1}})
        EXPECT_EQ(TrackStyle::clampWidth(in), out);
}

TEST(Templates, FirstPlaceholderOnly)
{
    const QDate d(2008, 12, 31);
    // Only the first [Date] is filled, as yyyyMMdd; the second is left as it is.
    EXPECT_EQ(Templates::fillMapsHeader("[Date] [Date] [**GoogleMapType**]", d, "G_HYBRID_MAP"),
              "20081231 [Date] G_HYBRID_MAP");
    // The type text "x);alert(1" is not put into the header; G_NORMAL_MAP is written in its place.
    EXPECT_EQ(Templates::fillMapsHeader("t=[**GoogleMapType**]", d, "x);alert(1"), "t=G_NORMAL_MAP");
    EXPECT_EQ(Templates::fillMapsHeader("", d, "G_NORMAL_MAP"), "");
    EXPECT_EQ(Templates::fillGpxHeader("[Creator] [Version] [Date] [Date]", "wl", "1.0.0.0", d),
              "wl 1.0.0.0 20081231 [Date]");
    // The name element's text becomes "Trip " followed by the date, while the same words outside
    // the element are left alone.
    EXPECT_EQ(Templates::fillKmlHeader("<name>LOGGED trip</name> Logged Trip", "2010-12-07 20:29:46"),
              "<name>Trip 2010-12-07 20:29:46</name> Logged Trip");
}
