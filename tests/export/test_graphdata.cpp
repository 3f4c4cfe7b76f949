// What the speed and height graph takes from the points.
#include "export/graphdata.h"

#include "exportfixtures.h"

#include <QLocale>

using namespace fixtures;

namespace {

// Speed and height are given as text. An empty text makes a point without that value.
GPSRecord point(const Date &t, const char *speed, const char *height)
{
    GPSRecord p;
    p.UTC = t;
    p.Speed = QString::fromUtf8(speed);
    p.Height = QString::fromUtf8(height);
    return p;
}

} // namespace

TEST(GraphData, OneLabelAndOnePlacePerPoint)
{
    // The second point lacks a speed, the fourth a height: later values keep their own places.
    const GraphData d = GraphData::collect({point(Date(2010, 12, 7, 9, 5, 59), "10.5", "100"),
                                            point(Date(2010, 12, 7, 9, 6, 0), "", "101"),
                                            point(Date(2010, 12, 7, 23, 59, 1), "30", "102"),
                                            point(Date(2010, 12, 8, 0, 0, 0), "40", "")});
    // One label per point, even for points missing a value, formatted as hours and minutes.
    // 09:05:59 gives "09:05", so seconds are cut off, not rounded.
    EXPECT_EQ(d.labels, (QStringList{"09:05", "09:06", "23:59", "00:00"}));
    ASSERT_EQ(d.speeds.size(), 4u);
    ASSERT_EQ(d.heights.size(), 4u);
    EXPECT_EQ(d.speeds[0], 10.5);
    EXPECT_FALSE(d.speeds[1].has_value());
    EXPECT_EQ(d.speeds[2], 30.0);
    EXPECT_EQ(d.speeds[3], 40.0);
    EXPECT_EQ(d.heights[2], 102.0);
    EXPECT_FALSE(d.heights[3].has_value());
    // valueCount counts only the values that are present: 3 of the 4 in each list.
    EXPECT_EQ(GraphData::valueCount(d.speeds), 3);
    EXPECT_EQ(GraphData::valueCount(d.heights), 3);
}

TEST(GraphData, ValuesAreReadInTheUsersNumberFormat)
{
    // The default locale is restored straight after collect, so the German default does not reach
    // the expectations or later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const GraphData d = GraphData::collect({point(Date(2010, 1, 1), "12,5", "-3,25")});
    QLocale::setDefault(before);
    EXPECT_EQ(d.speeds[0], 12.5);
    EXPECT_EQ(d.heights[0], -3.25);
}

TEST(GraphData, LabelStepIsATenthOfTheSpanAtLeastOne)
{
    // The step is the span, points − 1, divided by ten in whole numbers, but at least 1. For
    // example, 3000 points give 2999 / 10 = 299, 21 give 2, 20 give 1, and 0 still give 1.
    const struct { int points, step; } cases[] = {{0, 1}, {1, 1}, {6, 1}, {11, 1}, {20, 1}, {21, 2}, {101, 10}, {3000, 299}};
    for (const auto &c : cases) {
        // Default-constructed records are enough, as only their count matters.
        GPSRecordList points(size_t(c.points));
        EXPECT_EQ(GraphData::collect(points).labelStep(), c.step) << c.points << " points";
    }
}
