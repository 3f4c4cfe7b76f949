#pragma once

#include "core/gpsrecord.h"

#include <QStringList>
#include <optional>
#include <vector>

// What the speed and height graph shows: one entry per point, in point order. A point the
// logger recorded without a value keeps its place with no value, so every later value stays
// under its own time label.
struct GraphData
{
    // Fewer real values than this in either line and there is nothing worth drawing.
    static constexpr int kMinimumValues = 6;

    QStringList labels;                          // "HH:MM" of each point's UTC digits
    std::vector<std::optional<double>> speeds;   // km/h
    std::vector<std::optional<double>> heights;  // metres

    static GraphData collect(const GPSRecordList &points);
    static QString timeLabel(const Date &utc);

    int pointCount() const { return int(labels.size()); }
    static int valueCount(const std::vector<std::optional<double>> &values);
    // Every how many points a time label is written: a tenth of the span, at least every point.
    int labelStep() const;
};
