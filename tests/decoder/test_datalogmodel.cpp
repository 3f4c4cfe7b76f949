/*
 * Checks DataLogModel, the table model over a GPSRecordList. Its static cellText turns one point
 * and one column into text, and the model itself follows a list it is given by pointer. The third
 * argument of cellText is the highest valid fix bit: a fix of 512 is named Unknown only when that
 * argument is 9. setPoints keeps the caller's list rather than a copy, as point(2) == &points[2]
 * shows, and resets the model. The list must therefore stay alive until clear(), and rows past a
 * shrunk list must answer an invalid value.
 */
#include "decodertest.h"

#include "decoder/datalogmodel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Every shown field is set, with values that exercise sign splitting into hemisphere columns,
// rounding and unit suffixes.
GPSRecord samplePoint()
{
    GPSRecord p;
    p.UTC = Date(2009, 6, 21, 14, 5, 9);
    p.Valid = 6;
    p.Latitude = QStringLiteral("-33.8567");
    p.Longitude = QStringLiteral("151.2153");
    p.Height = QStringLiteral("-12.25");
    p.Speed = QStringLiteral("12.500");
    p.Heading = QStringLiteral("123.456789012");
    p.NsatUse = 7;
    p.NsatView = 11;
    p.hdop = 95;
    p.recordmethod = 0x14;
    p.distance = QStringLiteral("1234.5678");
    return p;
}

} // namespace

TEST(DataLogModel, CellsOfAPoint)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    const GPSRecord p = samplePoint();
    // Coordinates lose their sign to the NS and EW columns and get six decimals. Height and
    // distance get three decimals and " m", and the satellite cell reads used (in view). The time
    // column stays null here and is checked below.
    const char *expected[DataLogModel::ColumnCount] = {
        "distance", "2009-06-21", nullptr, "DGPS", "33.856700", "S", "151.215300", "E",
        "12.250 m", "12.500 km/h", "123.456789", "7 (11)", "95", "1234.568 m",
    };
    for (int c = 0; c < DataLogModel::ColumnCount; ++c) {
        if (expected[c]) {
            EXPECT_EQ(DataLogModel::cellText(p, c, 8), QString::fromLatin1(expected[c])) << c;
        }
    }
    // The time shows the UTC digits, without a zone name.
    const QString time = DataLogModel::cellText(p, DataLogModel::Time, 8);
    // Under US English the hour 14 shows as 2, in 12-hour form.
    EXPECT_TRUE(time.startsWith(QStringLiteral("2:05:09"))) << time.toStdString();
    EXPECT_FALSE(time.contains(QStringLiteral("UTC")) || time.contains(QStringLiteral("GMT"))) << time.toStdString();
}

TEST(DataLogModel, CellEdgeCases)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case { int column; void (*set)(GPSRecord &); int highest; const char *text; };
    // Each case changes one field of the sample point. A longitude of "-0" still gives W, because
    // the sign of the text counts, and an empty longitude gives E. A heading without a point is
    // empty, one with a comma is kept as written, and one with two points is cut to six digits
    // after the first, not rounded. An empty distance shows as 0.000 m.
    const Case cases[] = {
        {DataLogModel::Latitude, [](GPSRecord &p) { p.Latitude = "51.5"; }, 8, "51.500000"},
        {DataLogModel::NS, [](GPSRecord &p) { p.Latitude = "51.5"; }, 8, "N"},
        {DataLogModel::Latitude, [](GPSRecord &p) { p.Latitude = "0.25"; }, 8, "0.250000"},
        {DataLogModel::EW, [](GPSRecord &p) { p.Longitude = "-0"; }, 8, "W"},
        {DataLogModel::EW, [](GPSRecord &p) { p.Longitude = ""; }, 8, "E"},
        {DataLogModel::Heading, [](GPSRecord &p) { p.Heading = "123.4"; }, 8, "123.4"},
        {DataLogModel::Heading, [](GPSRecord &p) { p.Heading = "123,45"; }, 8, "123,45"},
        {DataLogModel::Heading, [](GPSRecord &p) { p.Heading = "123"; }, 8, ""},
        {DataLogModel::Heading, [](GPSRecord &p) { p.Heading = "1.2345678.9"; }, 8, "1.234567"},
        {DataLogModel::Valid, [](GPSRecord &p) { p.Valid = 512; }, 8, ""},
        {DataLogModel::Valid, [](GPSRecord &p) { p.Valid = 512; }, 9, "Unknown"},
        {DataLogModel::RCR, [](GPSRecord &p) { p.recordmethod = 0; }, 8, "??"},
        {DataLogModel::Distance, [](GPSRecord &p) { p.distance = ""; }, 8, "0.000 m"},
        {DataLogModel::Height, [](GPSRecord &p) { p.Height = "520.0000049"; }, 8, "520.000 m"},
    };
    for (const Case &c : cases) {
        GPSRecord p = samplePoint();
        c.set(p);
        EXPECT_EQ(DataLogModel::cellText(p, c.column, c.highest), QString::fromLatin1(c.text)) << c.column << " " << c.text;
    }
}

TEST(DataLogModel, CommaLocaleCells)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    GPSRecord p = samplePoint();
    p.Latitude = QStringLiteral("-33,8567");
    p.Height = QStringLiteral("-12,25");
    p.distance = QStringLiteral("0,5");
    // The input texts already use commas here, and the output keeps comma decimals.
    EXPECT_EQ(DataLogModel::cellText(p, DataLogModel::Latitude, 8), QStringLiteral("33,856700"));
    EXPECT_EQ(DataLogModel::cellText(p, DataLogModel::NS, 8), QStringLiteral("S"));
    EXPECT_EQ(DataLogModel::cellText(p, DataLogModel::Height, 8), QStringLiteral("12,250 m"));
    EXPECT_EQ(DataLogModel::cellText(p, DataLogModel::Distance, 8), QStringLiteral("0,500 m"));
}

TEST(DataLogModel, RowsFollowThePoints)
{
    GPSRecordList points(3, samplePoint());
    // The third point gets fix 512, which reads Unknown only because setPoints is given 9 below.
    points[2].Valid = 512;
    DataLogModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 14);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setPoints(&points, 9);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.point(2), &points[2]);
    EXPECT_EQ(model.point(3), nullptr);
    EXPECT_EQ(model.point(-1), nullptr);
    EXPECT_EQ(model.data(model.index(2, DataLogModel::Valid)).toString(), QStringLiteral("Unknown"));
    EXPECT_EQ(model.data(model.index(0, DataLogModel::Date)).toString(), QStringLiteral("2009-06-21"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("RCR"));
    EXPECT_EQ(model.headerData(13, Qt::Horizontal).toString(), QStringLiteral("distance"));
    // A list that shrinks under the model answers nothing for the rows gone, rather than crash.
    points.resize(1);
    // siblingAtRow builds an index for row 2 without consulting rowCount, so data itself must
    // check the row against the list's live size.
    EXPECT_FALSE(model.data(model.index(0, 0).siblingAtRow(2)).isValid());
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.point(0), nullptr);
}

// A decoded list shows the texts of the decoded points.
TEST(DataLogModel, ShowsADecodedList)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    // Format 0x3F plus bits 12 and 17 logs the basic fields, the satellite counts and the record
    // reason, in the bit meanings that the decoder tests' expectSame uses.
    LogEncoder::Image image(LogEncoder::Layout::Holux, 0x3F | (1u << 12) | (1u << 17));
    LogEncoder::Point p;
    p.utc = 1245593109;
    p.valid = 4;
    p.latitude = 52.5;
    p.longitude = -1.25;
    p.height = 32.0f;
    p.speed = 12.5f;
    p.nsatView = 11;
    p.nsatUse = 7;
    p.recordMethod = 0x800;
    image.addPoint(p);
    const auto r = decodeImage(image, LogDecoder::Layout::Holux);
    ASSERT_EQ(r.points.size(), 1u);
    DataLogModel model;
    model.setPoints(&r.points, r.highestValidBit);
    // Heading and hdop are not in the format, so they show as empty and 0. The record reason 0x800
    // gives Interest, and the negative longitude moves to the W column.
    const char *expected[] = {"Interest", "2009-06-21", nullptr, "DGPS", "52.500000", "N", "1.250000", "W",
                              "32.000 m", "12.500 km/h", "", "7 (11)", "0", nullptr};
    for (int c = 0; c < 14; ++c) {
        if (expected[c]) {
            EXPECT_EQ(model.data(model.index(0, c)).toString(), QString::fromLatin1(expected[c])) << c;
        }
    }
}
