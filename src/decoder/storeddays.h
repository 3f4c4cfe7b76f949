#pragma once

#include "core/date.h"
#include "core/gpsrecord.h"

#include <QString>
#include <QStringList>
#include <vector>

// Reading the location database back by calendar day.
namespace StoredDays {

// One row per day that holds a stored point, "YYYY-MM-DD", ascending.
QStringList menuRows();

// The midnight of the day a menu row names (year, month and day are its "-"-separated fields,
// each read by its leading number). False for a text that names no real day.
bool dayOfRow(const QString &row, Date *midnight);

// Whether a stored point is shown: a real position with a fix. The decoder's tests without
// its test of the year, so a day of any year reads back.
bool accept(const GPSRecord &point);

struct Day
{
    GPSRecordList points;         // accepted points of the day, in time order
    std::vector<int> trackStarts; // indices into points, ascending
    QString failure;              // the database's message when the read failed; then no points
};

// The accepted points from midnight (included) to the next midnight (excluded). A point starts
// a track when it lies more than timeGapHours from the accepted point before it; the first one
// always does. Any thread may call it.
Day read(const Date &midnight, int timeGapHours);

// The same, over points already read.
Day filter(const GPSRecordList &rows, int timeGapHours);

} // namespace StoredDays
