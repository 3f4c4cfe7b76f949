#include "geotag/photomatch.h"

#include "decoder/database.h"
#include "geotag/camerasettings.h"

namespace PhotoMatch {

double universalSeconds(double photoSeconds, const QString &cameraZone, int correctionMinutes)
{
    return photoSeconds - CameraSettings::zoneHours(cameraZone) * 3600 + double(qint64(correctionMinutes) * 60);
}

std::optional<Point> nearestPoint(Database &db, double base, int drift, const std::function<void()> &afterEmptyStep)
{
    // One range on the indexed time column, nearest first; of two equally near the earlier.
    Statement query = db.prepare(QStringLiteral(
        "SELECT UTCTotalSeconds, Latitude, Longitude FROM GPSLocations "
        "WHERE UTCTotalSeconds > ?1 AND UTCTotalSeconds < ?2 "
        "ORDER BY ABS(UTCTotalSeconds - ?3), UTCTotalSeconds LIMIT 1"));
    // A window of half-width 0 is empty, since both bounds are strict.
    for (qint64 d = 1; d <= qint64(drift); ++d) {
        if (query.isValid()) {
            query.reset();
            query.bind(1, base - double(d * 60));
            query.bind(2, base + double(d * 60));
            query.bind(3, base);
            if (query.next()) {
                Point p;
                p.seconds = query.doubleValue(0);
                p.latitude = query.textValue(1).replace(QLatin1Char(','), QLatin1Char('.'));
                p.longitude = query.textValue(2).replace(QLatin1Char(','), QLatin1Char('.'));
                return p;
            }
        }
        if (afterEmptyStep)
            afterEmptyStep();
    }
    return std::nullopt;
}

} // namespace PhotoMatch
