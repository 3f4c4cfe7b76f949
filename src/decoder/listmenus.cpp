/*
 * Decides what the data log list's menu and the track-start menus do. It matches a clicked row's
 * text against the same translated command texts that listMenuRows puts in the menu, so the two
 * stay in step only while they use the same translation. rowsOfDate and trackRange pick the points
 * to export: rowsOfDate gives runs of rows with one date, and trackRange gives a [first, end) span
 * of points.
 */
#include "decoder/listmenus.h"

#include "core/translate.h"

#include <cmath>

namespace ListMenus {

const char *routeName(Route route)
{
    switch (route) {
    case Route::GoogleEarth: return "GoogleEarth";
    case Route::GoogleMaps: return "GoogleMaps";
    case Route::GPX: return "GPX";
    case Route::GPXSpeedy: return "GPXSpeedy";
    case Route::CSV: return "CSV";
    case Route::Graph: return "Graph";
    }
    // Reached only for a value outside the enum.
    return "";
}

std::optional<Route> routeOfListRow(const QString &text, bool speedyGPX)
{
    if (text == translate::xGoogleEarth())
        return Route::GoogleEarth;
    if (text == translate::xGoogleMaps())
        return Route::GoogleMaps;
    if (text == translate::xGPX())
        return speedyGPX ? Route::GPXSpeedy : Route::GPX;
    if (text == translate::xCSV())
        return Route::CSV;
    if (text == translate::XGraph())
        return Route::Graph;
    return std::nullopt;
}

std::optional<Route> routeOfTrackMenu(int element, bool speedyGPX)
{
    switch (element) {
    case 0: return Route::GoogleEarth;
    case 1: return Route::GoogleMaps;
    // Elements 0 to 3 follow the order of the list menu's commands; there is no Graph element.
    case 2: return speedyGPX ? Route::GPXSpeedy : Route::GPX;
    case 3: return Route::CSV;
    default: return std::nullopt;
    }
}

QStringList listMenuRows(int listRows, const QString &clickedDate)
{
    QStringList rows;
    if (listRows <= 0)
        return rows;
    if (!clickedDate.isEmpty())
        rows << translate::xSelect() + QLatin1Char(' ') + clickedDate;
    if (listRows > 9) {
        for (const QString &command : {translate::xGoogleEarth(), translate::xGoogleMaps(), translate::xGPX(),
                                       translate::xCSV(), translate::XGraph()})
            rows << QString() << command;
    }
    // With no Select row the list would start with a separator. For 12 rows and no date, the 10
    // entries become 9.
    if (!rows.isEmpty() && rows.first().isEmpty())
        rows.removeFirst(); // no separator above the first row
    return rows;
}

std::optional<QString> selectRowDate(const QString &text)
{
    const QString word = translate::xSelect();
    if (!text.startsWith(word))
        return std::nullopt;
    // Skips the word plus the one space that listMenuRows puts after it.
    return text.mid(word.size() + 1);
}

std::vector<std::pair<int, int>> rowsOfDate(const GPSRecordList &points, const QString &date)
{
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < int(points.size()); ++i) {
        if (points[size_t(i)].UTC.SQLDate() != date)
            continue;
        // Rows in a row extend the last run. Matches at rows 2, 3 and 5 give {2,3} and {5,5}.
        if (!runs.empty() && runs.back().second == i - 1)
            runs.back().second = i;
        else
            runs.emplace_back(i, i);
    }
    return runs;
}

std::pair<size_t, size_t> trackRange(const GPSRecordList &points, const QString &startText, int timeGapHours)
{
    const double gap = double(timeGapHours) * 3600.0;
    size_t first = 0;
    while (first < points.size() && points[first].UTC.SQLDateTime() != startText)
        ++first;
    if (first == points.size())
        return {first, first};
    size_t end = first + 1;
    // fabs makes a backward jump in time end the track as well. With 2 hours the gap is 7200 s,
    // and a step of exactly 7200 s stays in the track.
    while (end < points.size()
           && std::fabs(points[end].UTC.TotalSeconds() - points[end - 1].UTC.TotalSeconds()) <= gap)
        ++end;
    return {first, end};
}

QString mapCoordinate(const QString &cell, const QString &letter, const QString &negativeLetter)
{
    QString text = cell;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // The sign comes from the letter, not from the cell text.
    if (letter == negativeLetter)
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace ListMenus
