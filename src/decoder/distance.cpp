#include "decoder/distance.h"

#include "core/numbers.h"

#include <cmath>

double pointDistance(double lat1, double lon1, double lat2, double lon2)
{
    // Degrees to radians as the distances have always been measured: pi/180 to 13 digits.
    constexpr double k = 0.01745329251994;
    constexpr int earthRadiusKm = 6371;

    const double dLat = (lat2 - lat1) * k;
    const double dLon = (lon2 - lon1) * k;
    const double sLat = std::sin(dLat / 2);
    const double sLon = std::sin(dLon / 2);
    double a = sLat * sLat + ((std::cos(lat1 * k) * std::cos(lat2 * k)) * sLon) * sLon;
    // Rounding can put a a hair above 1 for antipodal points (and a latitude beyond 90 degrees
    // can put it anywhere); the square roots below need it inside [0, 1].
    if (!(a >= 0))
        a = 0;
    else if (a > 1)
        a = 1;
    const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
    return (double(earthRadiusKm) * c) * 1000;
}

double pointDistance(const GPSRecord &a, const GPSRecord &b)
{
    return pointDistance(Numbers::CDbl(a.Latitude.toString()), Numbers::CDbl(a.Longitude.toString()),
                         Numbers::CDbl(b.Latitude.toString()), Numbers::CDbl(b.Longitude.toString()));
}
