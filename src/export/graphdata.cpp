/*
 * Builds the graph's series from a point list: one "HH:MM" label and an optional speed and height
 * per point, an empty text becoming no value rather than zero. valueCount counts the present
 * values.
 */
#include "export/graphdata.h"

#include "core/numbers.h"

namespace {

// A value text is empty when the logger did not record that field.
std::optional<double> valueOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return Numbers::CDbl(text);
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString GraphData::timeLabel(const Date &utc)
{
    return twoDigits(utc.Hour()) + QLatin1Char(':') + twoDigits(utc.Minute());
}

GraphData GraphData::collect(const GPSRecordList &points)
{
    GraphData data;
    data.labels.reserve(qsizetype(points.size()));
    data.speeds.reserve(points.size());
    data.heights.reserve(points.size());
    for (const GPSRecord &p : points) {
        data.labels << timeLabel(p.UTC);
        data.speeds.push_back(valueOf(p.Speed));
        data.heights.push_back(valueOf(p.Height));
    }
    return data;
}

int GraphData::valueCount(const std::vector<std::optional<double>> &values)
{
    int n = 0;
    for (const std::optional<double> &v : values)
        n += v.has_value();
    return n;
}

int GraphData::labelStep() const
{
    // E.g. 101 points give a label every 10th point; five points give 4 / 10 = 0, raised to every
    // point.
    return qMax(1, (pointCount() - 1) / 10);
}
