/*
 * Checks that Date converts between Unix seconds, SQL text and TotalSeconds, that time fields
 * outside their usual ranges carry over, and that copies of a GPSRecord share one settings record.
 */
#include "core/date.h"
#include "core/gpsrecord.h"

#include <gtest/gtest.h>

TEST(Date, EpochsAndFields)
{
    struct Case { qint64 unix; const char *text; double total; };
    // In every case TotalSeconds is the Unix count plus 2082844800. The third case is where it
    // reaches 0, and the last two cases sit an hour apart.
    const Case cases[] = {
        {0, "1970-01-01 00:00:00", 2082844800.0},
        {1000000000, "2001-09-09 01:46:40", 3082844800.0},
        {-2082844800, "1904-01-01 00:00:00", 0.0},
        {2208988800LL + 3600, "2040-01-01 01:00:00", 2082844800.0 + 2208988800.0 + 3600},
        // A European daylight-saving night: digits move on evenly, no hour is lost or doubled.
        {1711846800, "2024-03-31 01:00:00", 2082844800.0 + 1711846800},
        {1711846800 + 3600, "2024-03-31 02:00:00", 2082844800.0 + 1711846800 + 3600},
    };
    for (const Case &c : cases) {
        const Date d = Date::fromUnix(c.unix);
        EXPECT_EQ(d.SQLDateTime(), QString::fromLatin1(c.text)) << c.unix;
        EXPECT_DOUBLE_EQ(d.TotalSeconds(), c.total) << c.unix;
        Date back;
        // Each case is also parsed back from its text and must give the same count.
        ASSERT_TRUE(Date::fromSQLDateTime(QString::fromLatin1(c.text), &back));
        EXPECT_EQ(back.TotalSeconds(), d.TotalSeconds());
    }
    const Date built(2010, 12, 7, 20, 29, 46);
    EXPECT_EQ(built.TotalSeconds(), 3374598586.0);
    EXPECT_EQ(built.Year(), 2010);
    EXPECT_EQ(built.DayOfWeek(), 3); // a Tuesday
}

TEST(Date, PiecesOutOfRangeCarryWithoutOverflow)
{
    struct Case { int hour, minute, second; double fromMidnight; };
    // Out-of-range fields carry into whole days. The extreme int values only come out right if the
    // sum is not taken in int: 2147483647 × (3600 + 60 + 1) seconds.
    const Case cases[] = {
        {24, 0, 0, 86400.0},
        {0, 0, -1, -1.0},
        {1000000, 0, 0, 3600e6},
        {2147483647, 2147483647, 2147483647, 2147483647.0 * (3600 + 60 + 1)},
        {-2147483647 - 1, 0, 0, -2147483648.0 * 3600},
    };
    const double midnight = Date(2000, 1, 1).TotalSeconds();
    for (const Case &c : cases)
        EXPECT_EQ(Date(2000, 1, 1, c.hour, c.minute, c.second).TotalSeconds() - midnight, c.fromMidnight) << c.hour;
}

TEST(GPSRecord, FreshPoint)
{
    GPSRecord p;
    EXPECT_EQ(p.UTC.SQLDateTime(), QStringLiteral("1970-01-01 00:00:00"));
    EXPECT_EQ(p.UTC.TotalSeconds(), 2082844800.0);
    EXPECT_TRUE(p.Latitude.isEmpty());
    ASSERT_TRUE(p.LogRec);
    EXPECT_EQ(p.LogRec->BitMask, 0);
    // The copy shares the LogRec pointer, so a change through q shows in p, while a new record
    // gets a record of its own.
    GPSRecord q = p;
    q.LogRec->BitMask = 7;
    EXPECT_EQ(p.LogRec->BitMask, 7) << "copies of a point share their settings record";
    EXPECT_NE(GPSRecord().LogRec, p.LogRec);
}
