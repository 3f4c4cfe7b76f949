/*
 * Tests StoredDays: listing the days that hold stored GPS points, turning a menu row back into a
 * day, reading one day's points, and filtering them into tracks. Each database test opens a fresh
 * database, stores points through DataBaseStuff, then compares the marks kept in each point's
 * distance field to see which rows came back and in what order. The read tests run once per
 * default locale (English and German), so coordinates are written with that locale's decimal
 * point.
 */
#include "dbfixture.h"
#include "localecases.h"

#include "decoder/storeddays.h"

namespace {

// A number text written with "." in the user's form.
QString local(const char *text)
{
    // Under the German default locale "48.137154" becomes "48,137154", the form a user's stored
    // coordinate would take there.
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// Coordinates are fixed and nonzero so that only the time, the mark and the valid value differ
// between points; valid defaults to 2, a kind the read tests keep.
GPSRecord at(const Date &utc, const QString &mark, int valid = 2)
{
    GPSRecord p = makePoint(utc);
    p.Latitude = local("48.137154");
    p.Longitude = local("-11.575382");
    p.distance = mark;
    p.Valid = valid;
    return p;
}

// Keeps the day's point order, so comparisons check order as well as membership.
QStringList marks(const StoredDays::Day &day)
{
    QStringList out;
    for (const GPSRecord &p : day.points)
        out << p.distance;
    return out;
}

class StoredDaysTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // store() and every StoredDays call need the database open.
        ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    }
    static void store(const GPSRecordList &points)
    {
        for (const GPSRecord &p : points)
            DataBaseStuff::AddGPSLocation(p);
    }
};

} // namespace

TEST_F(StoredDaysTest, MenuListsEveryStoredDayOnceInOrder)
{
    EXPECT_TRUE(StoredDays::menuRows().isEmpty());
    // Stored out of order; one date's only point lies exactly at midnight, right after a day
    // with points.
    store({at(Date(2010, 12, 8, 23, 59, 59), "a"), at(Date(2009, 6, 21, 14, 5, 9), "b"),
           at(Date(2010, 12, 7, 8, 0, 0), "c"), at(Date(2010, 12, 8, 0, 0, 1), "d"),
           at(Date(2010, 12, 7, 22, 0, 0), "e"), at(Date(2010, 12, 9, 0, 0, 0), "f"),
           at(Date(1998, 2, 28, 12, 0, 0), "g")});
    // Seven points on five dates: duplicate dates collapse and rows come sorted by date whatever
    // the storage order, and "f", exactly at midnight, gives 2010-12-09 its own row.
    EXPECT_EQ(StoredDays::menuRows(),
              (QStringList{"1998-02-28", "2009-06-21", "2010-12-07", "2010-12-08", "2010-12-09"}));
    // The sqlite3 tool, counting distinct dates on its own, must agree with the five menu rows.
    EXPECT_EQ(sqlite(dbPath(), "SELECT count(DISTINCT date(UTCTotalSeconds - 2082844800, 'unixepoch')) "
                               "FROM GPSLocations"),
              "5");
}

TEST(StoredDayRow, NamesItsDay)
{
    struct Case { const char *row; bool ok; Date day; };
    // A single-digit month is accepted; impossible dates (29 February 2011, month 13), partial
    // text, empty text and a non-date label are refused, and d is checked only on success.
    const Case cases[] = {
        {"2009-06-21", true, Date(2009, 6, 21)},
        {"2010-12-07", true, Date(2010, 12, 7)},
        {"2012-2-29", true, Date(2012, 2, 29)},
        {"2011-02-29", false, {}},
        {"2009-13-01", false, {}},
        {"2009-06", false, {}},
        {"", false, {}},
        {"Select", false, {}},
    };
    for (const Case &c : cases) {
        Date d;
        EXPECT_EQ(StoredDays::dayOfRow(QString::fromLatin1(c.row), &d), c.ok) << c.row;
        if (c.ok) {
            EXPECT_EQ(d.TotalSeconds(), c.day.TotalSeconds()) << c.row;
        }
    }
}

class StoredDayReadTest : public StoredDaysTest, public ::testing::WithParamInterface<QLocale::Language>
{
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        // Set before the base SetUp so that the database and local() both see the parameter's
        // locale.
        QLocale::setDefault(QLocale(GetParam()));
        StoredDaysTest::SetUp();
    }
    void TearDown() override
    {
        StoredDaysTest::TearDown();
        // Restored after the base teardown so later tests get the original locale back.
        QLocale::setDefault(m_saved);
    }
    QLocale m_saved;
};

TEST_P(StoredDayReadTest, ReadsFromMidnightUpToTheNextMidnight)
{
    const Date day(2010, 12, 7);
    store({at(Date(2010, 12, 6, 23, 59, 59), "before"), at(Date(2010, 12, 7, 0, 0, 0), "midnight"),
           at(Date(2010, 12, 7, 12, 0, 0), "noon"), at(Date(2010, 12, 7, 23, 59, 59), "last"),
           at(Date(2010, 12, 8, 0, 0, 0), "next midnight")});
    // The day is half-open: midnight and 23:59:59 are in, the second before and the next midnight
    // are out.
    EXPECT_EQ(marks(StoredDays::read(day, 2)), (QStringList{"midnight", "noon", "last"}));
    // Any moment of the day names the same day.
    EXPECT_EQ(marks(StoredDays::read(Date(2010, 12, 7, 15, 30, 0), 2)), (QStringList{"midnight", "noon", "last"}));
    EXPECT_TRUE(StoredDays::read(Date(2010, 12, 10), 2).points.empty());
    // An old day reads like a recent one.
    store({at(Date(1999, 1, 1, 10, 0, 0), "old")});
    EXPECT_EQ(marks(StoredDays::read(Date(1999, 1, 1), 2)), (QStringList{"old"}));
}

TEST_P(StoredDayReadTest, KeepsRealFixesAndFindsTrackStartsBetweenThem)
{
    const double t0 = Date(2010, 12, 7, 6, 0, 0).TotalSeconds();
    auto p = [&](double offset, const char *mark, int valid = 2) { return at(Date(t0 + offset), mark, valid); };
    // The rejected points lie an hour after the start: were they counted, the next point would
    // lie only an hour after them and start no track.
    GPSRecord zeroLat = p(3600, "zero latitude");
    zeroLat.Latitude = QStringLiteral("0");
    GPSRecord zeroLon = p(3601, "zero longitude");
    zeroLon.Longitude = local("0.000");
    GPSRecord notNumber = p(3602, "not a number");
    notNumber.Latitude = QStringLiteral("48x");
    // Zero or non-numeric coordinates and valid values 1 and 513 are dropped, while 512 and 6 are
    // kept.
    store({p(0, "start"),
           zeroLat, zeroLon, notNumber,
           p(3603, "valid 1", 1),
           p(3604, "no fix with a high bit", 513),
           p(7201, "two hours and a second"),
           p(7201 + 7200, "exactly two hours later"),
           p(7201 + 7200 + 7201, "again two hours and a second"),
           p(7201 + 7200 + 7201 + 1, "unknown kind", 512),
           p(7201 + 7200 + 7201 + 2, "dgps", 6)});
    const StoredDays::Day day = StoredDays::read(Date(t0), 2);
    EXPECT_EQ(marks(day), (QStringList{"start", "two hours and a second", "exactly two hours later",
                                       "again two hours and a second", "unknown kind", "dgps"}));
    // With a two-hour gap, 7201 seconds after the previous point starts a track (indices 1 and 3),
    // but exactly 7200 seconds does not (index 2).
    EXPECT_EQ(day.trackStarts, (std::vector<int>{0, 1, 3}));
    // The distance is the stored text, not worked out again.
    EXPECT_EQ(day.points[2].distance, "exactly two hours later");
}

TEST_P(StoredDayReadTest, GapOfZeroHoursSplitsAtEveryNewTime)
{
    GPSRecordList rows;
    const double t0 = Date(2010, 12, 7, 6, 0, 0).TotalSeconds();
    for (double offset : {0.0, 0.0, 1.0, 1.0, 5.0})
        rows.push_back(at(Date(t0 + offset), "x"));
    // With gap 0 only a strictly later time splits: offsets 0,0,1,1,5 start tracks at 0, 2 and 4,
    // and equal times stay together.
    EXPECT_EQ(StoredDays::filter(rows, 0).trackStarts, (std::vector<int>{0, 2, 4}));
}

// localeName gives each instance a readable name.
INSTANTIATE_TEST_SUITE_P(Locales, StoredDayReadTest, ::testing::Values(QLocale::English, QLocale::German), localeName);
