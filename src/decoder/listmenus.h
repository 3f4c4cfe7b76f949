#pragma once

#include "core/gpsrecord.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// What the data log list's contextual menu and the four track-start menus decide: which rows
// they show, which points they hand on, and to which exporter.
namespace ListMenus {

enum class Route { GoogleEarth, GoogleMaps, GPX, GPXSpeedy, CSV, Graph };
const char *routeName(Route route);

// The exporter of a list-menu row ("Google Earth", ..., "Show Graph"); none for other texts.
std::optional<Route> routeOfListRow(const QString &text, bool speedyGPX);
// The exporter of track-start menu element 0 to 3.
std::optional<Route> routeOfTrackMenu(int element, bool speedyGPX);

// The list menu's rows, an empty text standing for a separator: "Select <date>" for the row
// under the mouse (left out when the click is below the last row, clickedDate empty), then,
// for a list of 10 rows or more, the five commands each after a separator.
QStringList listMenuRows(int listRows, const QString &clickedDate);

// The date of a "Select <date>" row; none for any other row.
std::optional<QString> selectRowDate(const QString &text);

// The rows whose date text is date, as runs [first, last], ascending.
std::vector<std::pair<int, int>> rowsOfDate(const GPSRecordList &points, const QString &date);

// The track that the track-start row startText names: from the first point whose time reads
// startText up to, not including, the next track start (the next point more than timeGapHours
// after or before its neighbour). [first, end) indices; empty when no point matches.
std::pair<size_t, size_t> trackRange(const GPSRecordList &points, const QString &startText, int timeGapHours);

// A list cell's coordinate as the map wants it: "." for the decimal point and "-" in front
// when the hemisphere letter is the negative one.
QString mapCoordinate(const QString &cell, const QString &letter, const QString &negativeLetter);

} // namespace ListMenus
