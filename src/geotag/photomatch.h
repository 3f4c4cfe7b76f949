#pragma once

#include <QString>
#include <functional>
#include <optional>

class Database;

// Finding the stored track point that belongs to a photo's time.
namespace PhotoMatch {

// The photo's EXIF time (camera clock, seconds since 1904) as universal time: minus the zone's
// hours, plus the correction in minutes. Computed in 64 bits and doubles, so no setting overflows.
double universalSeconds(double photoSeconds, const QString &cameraZone, int correctionMinutes);

// The camera settings one Analyze command matches all its photos with.
struct Settings
{
    QString cameraZone;         // label, ";" and hours east of UTC
    int correctionMinutes = 0;
    int driftMinutes = 1;
};

struct Point
{
    double seconds = 0;     // the point's UTCTotalSeconds
    QString latitude;       // "." form
    QString longitude;
};

// The point nearest to base strictly inside base ± d minutes, for d = 1, 2, ... up to drift; the
// first window that holds a point wins. afterEmptyStep runs after every window that held none.
// Nothing when no window holds a point.
std::optional<Point> nearestPoint(Database &db, double base, int drift,
                                  const std::function<void()> &afterEmptyStep = {});

} // namespace PhotoMatch
