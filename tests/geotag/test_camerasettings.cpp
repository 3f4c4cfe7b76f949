// The zone list, the zone hours and the correction field's numbers.
#include "geotag/camerasettings.h"
#include "phototools.h"

#include <climits>

namespace {

using namespace CameraSettings;

// The sample text yields six rows. The comment line, the leading "--" and the blank lines give no
// row, while "-----" and "---" become separator rows. A third field such as "half hour" stays out
// of the stored setting, and a line without a semicolon keeps an empty hours field, so its setting
// ends in ";".
TEST(CameraSettings, ZoneListLines)
{
    const QString text = QStringLiteral("// comment\n--\n\nUTC;0\n-----\nIndia;5.5;half hour\nLabel only\nCET;1\r\n---\n");
    const auto rows = zoneLines(text);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].label, QStringLiteral("UTC"));
    EXPECT_EQ(rows[0].hours, QStringLiteral("0"));
    EXPECT_TRUE(rows[1].separator);
    EXPECT_EQ(rows[2].label, QStringLiteral("India"));
    EXPECT_EQ(zoneSetting(rows[2]), QStringLiteral("India;5.5"));
    EXPECT_EQ(rows[3].label, QStringLiteral("Label only"));
    EXPECT_EQ(zoneSetting(rows[3]), QStringLiteral("Label only;"));
    // The CR of a CR LF line stays, and the stored setting still equals its line.
    EXPECT_EQ(rows[4].hours, QStringLiteral("1\r"));
    EXPECT_EQ(zoneSetting(rows[4]), rows[4].line);
    EXPECT_TRUE(rows[5].separator);
    EXPECT_TRUE(zoneLines(QString()).empty());
}

// zoneHours reads the number after the semicolon. A missing or empty hours field gives 0, a
// trailing CR still reads as 1, and "1e999", which overflows a double, also gives 0 rather than
// infinity.
TEST(CameraSettings, ZoneHours)
{
    EXPECT_EQ(zoneHours(QString()), 0);
    EXPECT_EQ(zoneHours(QStringLiteral("Label only")), 0);
    EXPECT_EQ(zoneHours(QStringLiteral("Label only;")), 0);
    EXPECT_EQ(zoneHours(QStringLiteral("India;5.5")), 5.5);
    EXPECT_EQ(zoneHours(QStringLiteral("UTC-5;-5")), -5);
    EXPECT_EQ(zoneHours(QStringLiteral("CET;1\r")), 1);
    EXPECT_EQ(zoneHours(QStringLiteral("X;1e999")), 0);
}

TEST(CameraSettings, RowsInEffect)
{
    // Rows: 0 UTC, 1 separator, 2 UTC+3, 3 India, 4 Moscow, 5 UTC+3 again. The first UTC+3 and
    // Moscow share 3 hours, so a setting can match by whole line or only by hours.
    const auto zones = zoneLines(QStringLiteral("UTC;0\n---\nUTC+3;3\nIndia;5.5\nMoscow;3\nUTC+3;3\n"));
    ASSERT_EQ(zones.size(), 6u);
    const struct
    {
        const char *setting;
        int row;
    } cases[] = {
        {"", 0},            // the first run: UTC
        {"UTC+3;3", 5},     // the last equal line
        {"Moscow;3", 4},
        {"Gone;3", 2},      // no such line: the first zone of the same hours
        {"India;5.5", 3},
        {"Nepal;5.75", -1}, // no zone of those hours
    };
    for (const auto &c : cases)
        EXPECT_EQ(zoneRowInEffect(zones, QString::fromUtf8(c.setting)), c.row) << c.setting;
    // An empty zone list has no row to fall back on, so even the first-run setting gives -1.
    EXPECT_EQ(zoneRowInEffect({}, QString()), -1);

    // zoneOfSetting builds a zone from a setting found in no list. An empty setting becomes
    // "UTC;0", the same zone the first run picks.
    const ZoneLine nepal = zoneOfSetting(QStringLiteral("Nepal;5.75"));
    EXPECT_EQ(nepal.label, QStringLiteral("Nepal"));
    EXPECT_EQ(zoneSetting(nepal), QStringLiteral("Nepal;5.75"));
    EXPECT_EQ(zoneSetting(zoneOfSetting(QString())), QStringLiteral("UTC;0"));

    // When the value is already one of kDriftMinutes, driftRows returns that list unchanged. Any
    // other value is added in its sorted place: 7 between 5 and 10, 90 after 60, and 1 before 2.
    const std::vector<int> ten(kDriftMinutes.begin(), kDriftMinutes.end());
    EXPECT_EQ(driftRows(15), ten);
    EXPECT_EQ(driftRows(1), (std::vector<int>{1, 2, 3, 4, 5, 10, 15, 20, 25, 30, 60}));
    EXPECT_EQ(driftRows(7), (std::vector<int>{2, 3, 4, 5, 7, 10, 15, 20, 25, 30, 60}));
    EXPECT_EQ(driftRows(90), (std::vector<int>{2, 3, 4, 5, 10, 15, 20, 25, 30, 60, 90}));
}

// One typed correction text, the whole minutes it stores, and the texts that one step up and one
// step down produce.
struct CorrectionCase
{
    const char *text;
    int stored;
    const char *up;
    const char *down;
};

// Names each parameterised case by its text in test output, instead of gtest's byte dump of the
// struct.
void PrintTo(const CorrectionCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class CorrectionTable : public ::testing::TestWithParam<CorrectionCase>
{
};

// Stepping works on the text's own number and keeps its fraction ("2.5" steps to "3.5"). The
// stored value cuts toward zero ("2.5" gives 2, "-2.5" gives -2). A text that does not start with
// a number stores 0 and steps from 0.
TEST_P(CorrectionTable, StoresAndSteps)
{
    const CorrectionCase c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(correctionFromText(text), c.stored);
    EXPECT_EQ(steppedCorrection(text, +1), QString::fromUtf8(c.up));
    EXPECT_EQ(steppedCorrection(text, -1), QString::fromUtf8(c.down));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CorrectionTable,
    ::testing::Values(CorrectionCase{"0", 0, "1", "-1"}, CorrectionCase{"", 0, "1", "-1"},
                      CorrectionCase{"letters", 0, "1", "-1"}, CorrectionCase{"-90", -90, "-89", "-91"},
                      CorrectionCase{"2.5", 2, "3.5", "1.5"}, CorrectionCase{"-2.5", -2, "-1.5", "-3.5"},
                      CorrectionCase{"15 minutes", 15, "16", "14"},
                      // Far beyond any camera: kept to ten years either way.
                      CorrectionCase{"1e12", kMaxCorrectionMinutes, "1000000000001", "999999999999"},
                      CorrectionCase{"-99999999999", -kMaxCorrectionMinutes, "-99999999998", "-100000000000"}));

} // namespace
