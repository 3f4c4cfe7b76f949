/*
 * Holds two helpers, each compiled only when its macro is defined: one turns hex text holding an
 * IEEE float or double into decimal text, the other gives the great-circle distance in metres
 * between two latitude/longitude points in degrees.
 */
#pragma once
// Temporary: removed once the shared helpers are merged.

#include "core/gpsrecord.h"
#include "core/numbers.h"

#include <QString>
#include <cmath>
#include <cstring>

#ifdef WAYLOOM_INTERIM_HEXFLOAT
namespace MainModule {
inline QString Hex2Bin(QString hex, int bits)
{
    // Left-pads to bits/4 digits, so bits 32 gives 8 digits and takes the float branch, and bits
    // 64 gives 16 and takes the double branch.
    while (hex.size() < bits / 4)
        hex.prepend(u'0');
    bool ok = false;
    const quint64 raw = hex.toULongLong(&ok, 16);
    if (!ok)
        return QStringLiteral("exit");
    double v;
    bool negative;
    if (hex.size() == 8) {
        const quint32 b = quint32(raw);
        float f;
        std::memcpy(&f, &b, 4);
        v = std::fabs(double(f));
        negative = b >> 31;
        // Adds half a unit in the eighth significant digit before formatting: 123.456 has
        // floor(log10) 2, so 0.5·10^(2-7) = 0.000005 is added.
        if (v > 0)
            v += 0.5 * std::pow(10.0, std::floor(std::log(v) / std::log(10.0)) - 7);
    } else {
        std::memcpy(&v, &raw, 8);
        negative = raw >> 63;
        v = std::fabs(v);
    }
    QString t = Numbers::Format(negative ? -v : v, u"-####.################");
    if (t.isEmpty() || t == QLatin1String("-"))
        t = QStringLiteral("0");
    if (negative && !t.startsWith(u'-'))
        t.prepend(u'-');
    return t;
}
} // namespace MainModule
#endif

#ifdef WAYLOOM_INTERIM_DISTANCE
// Haversine formula: k turns degrees into radians, 6371 is the Earth radius in km, and the final
// factor gives metres.
inline double pointDistance(double lat1, double lon1, double lat2, double lon2)
{
    const double k = 0.01745329251994;
    const double dLat = (lat2 - lat1) * k, dLon = (lon2 - lon1) * k;
    const double s1 = std::sin(dLat / 2), s2 = std::sin(dLon / 2);
    const double h = s1 * s1 + std::cos(lat1 * k) * std::cos(lat2 * k) * s2 * s2;
    return 6371.0 * (2 * std::atan2(std::sqrt(h), std::sqrt(1 - h))) * 1000;
}
#endif
