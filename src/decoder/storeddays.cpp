#include "decoder/storeddays.h"

#include "core/numbers.h"
#include "decoder/databasestuff.h"

#include <QDate>
#include <QLocale>
#include <cmath>

namespace StoredDays {

namespace {

// Numeric in the user's number format, the way the rows were written.
bool isNumeric(const QString &text)
{
    bool ok = false;
    QLocale().toDouble(text.trimmed(), &ok);
    return ok;
}

} // namespace

QStringList menuRows()
{
    QStringList rows;
    for (const Date &day : DataBaseStuff::StoredDays())
        rows << day.SQLDate();
    return rows;
}

bool dayOfRow(const QString &row, Date *midnight)
{
    const QStringList fields = row.split(u'-');
    if (fields.size() < 3)
        return false;
    const double year = Numbers::Val(fields[0]);
    const double month = Numbers::Val(fields[1]);
    const double day = Numbers::Val(fields[2]);
    if (!QDate::isValid(int(year), int(month), int(day)) || year < 1)
        return false;
    *midnight = Date(int(year), int(month), int(day));
    return true;
}

bool accept(const GPSRecord &p)
{
    if (Numbers::Val(p.Latitude.toString()) == 0 || Numbers::Val(p.Longitude.toString()) == 0)
        return false;
    if (p.Valid <= 1)
        return false;
    if (!isNumeric(p.Latitude) || !isNumeric(p.Longitude))
        return false;
    // The fix label is named by the highest set bit of 0 to 8; "No Fix" is bit 0 alone there.
    return (p.Valid & 0x1FF) != 1;
}

Day filter(const GPSRecordList &rows, int timeGapHours)
{
    Day day;
    const double gap = double(timeGapHours) * 3600.0;
    double previous = 0; // 1904-01-01 00:00:00: the first accepted point always starts a track
    for (const GPSRecord &p : rows) {
        if (!accept(p))
            continue;
        const double t = p.UTC.TotalSeconds();
        if (std::fabs(t - previous) > gap)
            day.trackStarts.push_back(int(day.points.size()));
        previous = t;
        day.points.push_back(p);
    }
    return day;
}

Day read(const Date &midnight, int timeGapHours)
{
    QString failure;
    const GPSRecordList rows = DataBaseStuff::PointsOfDay(midnight, &failure);
    if (!failure.isEmpty()) {
        Day day;
        day.failure = failure;
        return day;
    }
    return filter(rows, timeGapHours);
}

} // namespace StoredDays
