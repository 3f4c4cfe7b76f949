/*
 * Checks pointDistance against fixed metre values for coordinate texts built under an English and
 * a German locale, in both directions. It also checks that inputs outside the valid range, or not
 * numeric at all, still give a number rather than NaN. The helper at builds a GPSRecord that holds
 * only the two coordinate texts.
 */
#include "localecases.h"

#include "decoder/distance.h"

#include <cmath>

namespace {

GPSRecord at(const QString &lat, const QString &lon)
{
    GPSRecord p;
    p.Latitude = lat;
    p.Longitude = lon;
    return p;
}

} // namespace

class DistanceTest : public LocaleTest {};

TEST_P(DistanceTest, KnownDistances)
{
    struct Case { const char *lat1, *lon1, *lat2, *lon2; double metres; };
    const Case cases[] = {
        {"48.5", "11.25", "48.5", "11.25", 0},
        {"0", "0", "1", "0", 111194.92664453773},
        {"0", "0", "0", "1", 111194.92664453773},
        {"48", "11", "48.001", "11", 111.1949266442786},
        {"48", "11", "48", "11.001", 74.40392868913861},
        {"0", "0", "0", "180", 20015086.79602057},
        // Antipodal: rounding puts the intermediate above 1, which must not give NaN.
        {"13", "0", "-13", "180", 20015086.79602057},
    };
    for (const Case &c : cases) {
        const GPSRecord a = at(local(c.lat1), local(c.lon1));
        const GPSRecord b = at(local(c.lat2), local(c.lon2));
        const double there = pointDistance(a, b);
        // Swapping the ends must give the same value within EXPECT_DOUBLE_EQ's four units in the
        // last place, so the formula has to be symmetric.
        const double back = pointDistance(b, a);
        EXPECT_DOUBLE_EQ(there, c.metres) << c.lat1 << "," << c.lon1 << " " << c.lat2 << "," << c.lon2;
        EXPECT_DOUBLE_EQ(back, c.metres) << "swapped " << c.lat1 << "," << c.lon1;
        EXPECT_FALSE(std::isnan(there));
    }
}

TEST_P(DistanceTest, CoordinatesBeyondTheRangeStillGiveANumber)
{
    EXPECT_FALSE(std::isnan(pointDistance(at(local("95"), local("0")), at(local("-95"), local("180")))));
    // The text exit, which Hex2Bin returns for an unreadable value, must also give a number when
    // used as a coordinate.
    EXPECT_FALSE(std::isnan(pointDistance(at("exit", "exit"), at(local("1.5"), local("2")))));
}

// Each test runs once per listed locale, and localeName labels each instance.
INSTANTIATE_TEST_SUITE_P(Locales, DistanceTest, ::testing::Values(QLocale::English, QLocale::German), localeName);
