/*
 * Tests the list and track menu helpers: which rows a context menu shows for a list length and
 * date, and which route a row text or track-menu index picks. They also cover which list rows hold
 * a date, where a track that starts at a given time ends, and how a coordinate cell becomes signed
 * text. The test points are GPSRecords that carry only a UTC time.
 */
#include "core/gpsrecord.h"
#include "decoder/listmenus.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

using ListMenus::Route;

namespace {

GPSRecord at(const Date &utc)
{
    GPSRecord p;
    p.UTC = utc;
    return p;
}

// Offsets are seconds added to base, so negative ones place points before it.
GPSRecordList times(const Date &base, std::initializer_list<double> offsets)
{
    GPSRecordList points;
    for (double o : offsets)
        points.push_back(at(Date(base.TotalSeconds() + o)));
    return points;
}

} // namespace

TEST(ListMenu, RowsDependOnTheListLengthAndTheRowClicked)
{
    // Empty strings are separator rows.
    const QStringList commands{"", "Google Earth", "", "Google Maps", "", "GPX", "", "CSV", "", "Show Graph"};
    // A list of 9 gets only the Select row, while a list of 10 also gets the commands. With no
    // date, the Select row and the separator after it both go.
    EXPECT_EQ(ListMenus::listMenuRows(9, "2010-12-07"), QStringList{"Select 2010-12-07"});
    EXPECT_EQ(ListMenus::listMenuRows(10, "2010-12-07"), QStringList{"Select 2010-12-07"} + commands);
    // Below the last row there is no date to select.
    EXPECT_EQ(ListMenus::listMenuRows(10, ""), commands.mid(1));
    EXPECT_TRUE(ListMenus::listMenuRows(9, "").isEmpty());
    EXPECT_TRUE(ListMenus::listMenuRows(0, "").isEmpty());
}

TEST(ListMenu, SelectRowNamesItsDate)
{
    EXPECT_EQ(ListMenus::selectRowDate("Select 2010-12-07"), std::optional<QString>("2010-12-07"));
    EXPECT_EQ(ListMenus::selectRowDate("GPX"), std::nullopt);
    EXPECT_EQ(ListMenus::selectRowDate("Show Graph"), std::nullopt);
}

TEST(ListMenu, RoutesByRowTextAndByTrackMenu)
{
    struct Case { const char *text; bool speedy; std::optional<Route> route; };
    // Row text must match exactly, case included. The speedy flag turns only GPX into GPXSpeedy.
    const Case rows[] = {
        {"Google Earth", false, Route::GoogleEarth}, {"Google Maps", false, Route::GoogleMaps},
        {"GPX", false, Route::GPX},                  {"GPX", true, Route::GPXSpeedy},
        {"CSV", true, Route::CSV},                   {"Show Graph", false, Route::Graph},
        {"Select 2010-12-07", false, std::nullopt},  {"gpx", false, std::nullopt},
    };
    for (const Case &c : rows)
        EXPECT_EQ(ListMenus::routeOfListRow(QString::fromLatin1(c.text), c.speedy), c.route) << c.text << c.speedy;

    EXPECT_EQ(ListMenus::routeOfTrackMenu(0, true), Route::GoogleEarth);
    EXPECT_EQ(ListMenus::routeOfTrackMenu(1, true), Route::GoogleMaps);
    EXPECT_EQ(ListMenus::routeOfTrackMenu(2, false), Route::GPX);
    EXPECT_EQ(ListMenus::routeOfTrackMenu(2, true), Route::GPXSpeedy);
    EXPECT_EQ(ListMenus::routeOfTrackMenu(3, true), Route::CSV);
    EXPECT_EQ(ListMenus::routeOfTrackMenu(4, true), std::nullopt);
}

TEST(ListMenu, RowsOfADateComeAsRuns)
{
    GPSRecordList points;
    for (const Date &d : {Date(2010, 12, 7, 1), Date(2010, 12, 7, 2), Date(2010, 12, 8, 0), Date(2010, 12, 7, 23, 59, 59),
                          Date(2010, 12, 8, 0), Date(2010, 12, 7)})
        points.push_back(at(d));
    using Runs = std::vector<std::pair<int, int>>;
    // Runs are inclusive index pairs of adjacent points on the date, so points of other days split
    // a date into several runs.
    EXPECT_EQ(ListMenus::rowsOfDate(points, "2010-12-07"), (Runs{{0, 1}, {3, 3}, {5, 5}}));
    EXPECT_EQ(ListMenus::rowsOfDate(points, "2010-12-08"), (Runs{{2, 2}, {4, 4}}));
    EXPECT_TRUE(ListMenus::rowsOfDate(points, "2010-12-09").empty());
}

TEST(TrackMenu, TrackRunsToTheNextTrackStart)
{
    const Date base(2010, 12, 7, 10, 0, 0);
    struct Case
    {
        const char *name;
        GPSRecordList points;
        const char *start;
        int gapHours;
        std::pair<size_t, size_t> range;
    };
    // Ranges are half-open: a track begins at the first point whose time equals start and ends
    // before the first neighbour gap longer than gapHours. A gap exactly at the limit stays in the
    // track, while 7201 s at 2 h or 3601 s at 1 h splits it. With duplicate start times the first
    // is taken, and an unknown start gives size, size.
    const Case cases[] = {
        // Neighbours 1.5 h apart stay one track however long it goes on; 2.5 h starts the next.
        {"long track", times(base, {0, 5400, 10800, 16200, 25200, 25300}), "2010-12-07 10:00:00", 2, {0, 4}},
        {"second track", times(base, {0, 5400, 10800, 16200, 25200, 25300}), "2010-12-07 17:00:00", 2, {4, 6}},
        {"gap of exactly the limit", times(base, {0, 7200, 14401}), "2010-12-07 10:00:00", 2, {0, 2}},
        {"one hour gap", times(base, {0, 3600, 7201}), "2010-12-07 10:00:00", 1, {0, 2}},
        {"same time twice", times(base, {-60, 0, 0, 30}), "2010-12-07 10:00:00", 2, {1, 4}},
        {"no such start", times(base, {0, 30}), "2010-12-07 11:00:00", 2, {2, 2}},
        {"empty list", {}, "2010-12-07 10:00:00", 2, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ListMenus::trackRange(c.points, QString::fromLatin1(c.start), c.gapHours), c.range) << c.name;
}

TEST(ListMenu, MapCoordinatesFromCells)
{
    struct Case { const char *cell, *letter, *negative, *text; };
    const Case cases[] = {
        {"12.5", "S", "S", "-12.5"}, {"12,5", "S", "S", "-12.5"}, {"12.5", "N", "S", "12.5"},
        {"98.25", "W", "W", "-98.25"}, {"98,25", "E", "W", "98.25"},
    };
    // A comma decimal becomes a point, and a minus is added only when the letter equals the
    // negative one.
    for (const Case &c : cases)
        EXPECT_EQ(ListMenus::mapCoordinate(c.cell, c.letter, c.negative), QString::fromLatin1(c.text)) << c.cell;
}
