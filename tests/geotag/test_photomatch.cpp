// Matching a photo's time to the nearest stored point, against a database of a few points.
#include "geotag/camerasettings.h"
#include "geotag/photomatch.h"
#include "phototools.h"

#include <optional>
#include <vector>

namespace {

// One row of the table. The zone text is a name and an hour offset separated by ';', and may carry
// a further field. An empty found means no point should be reached within the drift.
struct MatchCase
{
    const char *name;
    const char *zone;
    const char *correction;       // as typed into the field
    int drift;
    std::vector<int> pointOffsets; // seconds from the universal photo time
    std::optional<int> found;      // offset of the point found
    int expectedShift;             // universal time minus camera time, seconds
};

class PhotoMatchTest : public PhotoDatabaseTest
{
};

TEST_F(PhotoMatchTest, NearestPointInTheWideningWindow)
{
    // Shift examples: "UTC+2;2" gives -7200, and a typed correction of 5 minutes gives +300 s. The
    // windows suggest that after k steps only points less than 60·k seconds away are reached: 60
    // needs drift 2, and 3600 is out of reach even at drift 60. Inside one window the nearest
    // point wins. A point in a narrower window beats a farther one, and a tie goes to the earlier
    // point.
    const std::vector<MatchCase> cases = {
        {"ZonePlus", "UTC+2;2", "0", 1, {0}, 0, -7200},
        {"ZoneMinus", "UTC-5;-5", "0", 1, {0}, 0, 18000},
        {"HalfHourZone", "India;5.5;note", "0", 1, {0}, 0, -19800},
        {"EmptyZoneIsUtc", "", "0", 1, {0}, 0, 0},
        {"CorrectionPlus", "UTC;0", "5", 1, {0}, 0, 300},
        {"CorrectionMinus", "UTC;0", "-5", 1, {0}, 0, -300},
        {"ZoneAndCorrection", "UTC+1;1", "-15", 1, {10}, 10, -3600 - 900},
        {"SixtySecondsIsOutsideDriftOne", "UTC;0", "0", 1, {60}, std::nullopt, 0},
        {"SixtySecondsIsInsideDriftTwo", "UTC;0", "0", 2, {60}, 60, 0},
        {"MinusSixtyInsideDriftTwo", "UTC;0", "0", 2, {-60}, -60, 0},
        {"SameSecondBeatsEarlierPoint", "UTC;0", "0", 1, {-59, 0}, 0, 0},
        {"NearerBeatsEarlier", "UTC;0", "0", 1, {-59, -20, 45}, -20, 0},
        {"NarrowerWindowFirst", "UTC;0", "0", 2, {-90, 30}, 30, 0},
        {"EqualDistanceTakesTheEarlier", "UTC;0", "0", 2, {-90, 90}, -90, 0},
        {"DriftZeroFindsNothing", "UTC;0", "0", 0, {0}, std::nullopt, 0},
        {"FarPointNotFound", "UTC;0", "0", 60, {3600}, std::nullopt, 0},
        {"DriftSixty", "UTC;0", "0", 60, {3599, 3000}, 3000, 0},
    };
    const Date camera(2009, 5, 12, 14, 33, 10);
    int day = 0;
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case has a day of its own, two days apart, so no point reaches another case.
        const double photo = camera.TotalSeconds() + 2 * 86400.0 * day++;
        // The correction is typed in minutes, so "-15" becomes -900 seconds in the shift.
        const int correction = CameraSettings::correctionFromText(QString::fromUtf8(c.correction));
        const double base = PhotoMatch::universalSeconds(photo, QString::fromUtf8(c.zone), correction);
        EXPECT_EQ(base - photo, c.expectedShift);
        // Each point's latitude encodes its offset as "48." plus 500+offset (offset -20 gives
        // "48.480"), so the point that was found can be told apart by its latitude.
        for (int offset : c.pointOffsets)
            store(PhotoTools::point(Date(base + offset), QStringLiteral("48.%1").arg(500 + offset),
                                    QStringLiteral("11.5")));
        int steps = 0;
        // The callback is counted once for each widening step the search takes.
        const auto found = PhotoMatch::nearestPoint(*MainModule::RealDB, base, c.drift,
                                                    [&steps] { ++steps; });
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(found->seconds, base + *c.found);
            EXPECT_EQ(found->latitude, QStringLiteral("48.%1").arg(500 + *c.found));
        } else {
            // On a miss the search has run every step, so the count equals the drift; max keeps
            // the expected count at zero for drift 0.
            EXPECT_EQ(steps, std::max(0, c.drift));
        }
    }
}

// A point stored with comma decimals must come back with dot decimals.
TEST_F(PhotoMatchTest, CommaDecimalsReachThePhotoWithPoints)
{
    const double base = Date(2010, 1, 1, 12, 0, 0).TotalSeconds();
    store(PhotoTools::point(Date(base), QStringLiteral("-33,5"), QStringLiteral("151,2")));
    const auto found = PhotoMatch::nearestPoint(*MainModule::RealDB, base, 1);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->latitude, QStringLiteral("-33.5"));
    EXPECT_EQ(found->longitude, QStringLiteral("151.2"));
}

TEST_F(PhotoMatchTest, HugeCorrectionIsClampedAndComputedWithoutOverflow)
{
    const double photo = Date(2009, 5, 12, 14, 33, 10).TotalSeconds();
    store(PhotoTools::point(Date(photo), QStringLiteral("1"), QStringLiteral("2")));
    // Each typed value is out of range or at the int limits. The correction must come back clamped
    // to kMaxCorrectionMinutes, and the base must equal the double-precision sum. The test expects
    // even a clamped correction to move the base beyond what a drift of 60 reaches.
    for (const char *typed : {"1e12", "-1e12", "2147483647", "-2147483648", "99999999999999999999999"}) {
        const int correction = CameraSettings::correctionFromText(QString::fromUtf8(typed));
        EXPECT_LE(std::abs(correction), CameraSettings::kMaxCorrectionMinutes);
        const double base = PhotoMatch::universalSeconds(photo, QStringLiteral("UTC;0"), correction);
        EXPECT_EQ(base, photo + correction * 60.0);
        EXPECT_FALSE(PhotoMatch::nearestPoint(*MainModule::RealDB, base, 60).has_value());
    }
    // Even a setting that bypassed the field cannot overflow.
    EXPECT_EQ(PhotoMatch::universalSeconds(0, QString(), INT_MIN), double(INT_MIN) * 60);
}

// Both searches start from the same base, so both must return the point 3 seconds after it. The
// second stored point is only reached if the first match's time is converted again.
TEST_F(PhotoMatchTest, MatchingAgainFromThePhotoTimeGivesTheSamePoint)
{
    const double photo = Date(2009, 5, 12, 14, 33, 10).TotalSeconds();
    const double base = PhotoMatch::universalSeconds(photo, QStringLiteral("UTC+2;2"), 5);
    store(PhotoTools::point(Date(base + 3), QStringLiteral("1"), QStringLiteral("2")));
    // A second point where matching from the first match's time would land.
    const double wrong = PhotoMatch::universalSeconds(base + 3, QStringLiteral("UTC+2;2"), 5);
    store(PhotoTools::point(Date(wrong), QStringLiteral("3"), QStringLiteral("4")));
    const auto first = PhotoMatch::nearestPoint(*MainModule::RealDB, base, 1);
    const auto second = PhotoMatch::nearestPoint(*MainModule::RealDB, base, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->seconds, second->seconds);
    EXPECT_EQ(second->latitude, QStringLiteral("1"));
}

} // namespace
