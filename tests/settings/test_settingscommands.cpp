/*
 * Checks the functions that turn settings values into PMTK command texts and command sequences.
 * These cover the NMEA output sentence built from row values plus the logger's last report, the
 * period and fix-interval clamps, the receiver and logging-criteria sequences, restart commands,
 * and log-format presets with their hex form. Each Command pairs the text sent with the reply it
 * waits for: set commands wait for PMTK001 and each query waits for its own reply.
 */
#include "logger/settingscommands.h"

#include <gtest/gtest.h>

using namespace SettingsCommands;

namespace {
// Field i holds i % 3, so every report field is 0, 1 or 2. A 3, 5 or 10 in an expected sentence
// can only have come from a row.
QStringList report()
{
    // A complete PMTK514 report: fields 6..16 and 18 carry values no row owns.
    QStringList r;
    for (int i = 0; i < kNmeaReportFields; ++i)
        r << QString::number(i % 3);
    return r;
}
// Fills the first slots from the list and leaves the rest value-initialized, so rows({}) gives all
// default rows.
std::array<NmeaRow, kNmeaRows> rows(std::initializer_list<NmeaRow> list)
{
    std::array<NmeaRow, kNmeaRows> a{};
    int i = 0;
    for (const NmeaRow &r : list)
        a[i++] = r;
    return a;
}
} // namespace

TEST(NmeaOutput, SentenceCarriesRowsAndTheLoggersOtherFields)
{
    const QStringList r = report();
    struct Case { std::array<NmeaRow, kNmeaRows> rows; const char *expected; };
    // In the first case, rows 0 to 5 land in fields 0 to 5, and the disabled third row sends 0
    // instead of 7. The seventh row's 3 lands in field 17, while fields 6 to 16 and 18 copy the
    // report. In the third case, 45 is clamped to 10, and empty or non-numeric text is sent as 0.
    const Case cases[] = {
        {rows({{true, "1"}, {true, "5"}, {false, "7"}, {true, "0"}, {true, "00"}, {true, "10"}, {true, "3"}}),
         "PMTK314,1,5,0,0,00,10,0,1,2,0,1,2,0,1,2,0,1,3,0"},
        {rows({}), "PMTK314,0,0,0,0,0,0,0,1,2,0,1,2,0,1,2,0,1,0,0"},
        // Out of range or empty never reaches the logger.
        {rows({{true, "45"}, {true, ""}, {true, "x"}}), "PMTK314,10,0,0,0,0,0,0,1,2,0,1,2,0,1,2,0,1,0,0"},
    };
    for (const Case &c : cases) {
        const auto s = nmeaOutputCommand(c.rows, r);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(*s, QString::fromLatin1(c.expected));
        // The head plus nineteen fields, whatever the rows hold.
        EXPECT_EQ(s->count(QLatin1Char(',')), 19);
    }
}

TEST(NmeaOutput, IncompleteReportSendsOnlyTheQuery)
{
    QStringList shortReport = report();
    shortReport.removeLast();
    // An empty report and one that is a field short both give no set command, so only the query
    // PMTK414, waiting for PMTK514, is sent. A complete report gives two commands.
    for (const QStringList &r : {QStringList(), shortReport}) {
        EXPECT_FALSE(nmeaOutputCommand(rows({{true, "1"}}), r).has_value());
        const Sequence seq = nmeaOutputSequence(rows({{true, "1"}}), r);
        ASSERT_EQ(seq.size(), 1u);
        EXPECT_EQ(seq[0], (Command{"PMTK414", "PMTK514"}));
    }
    EXPECT_EQ(nmeaOutputSequence(rows({}), report()).size(), 2u);
}

TEST(NmeaOutput, ALongerReportStillGivesNineteenFields)
{
    // Newer firmware reports 21 fields; the sentence sent keeps the 19 it is made of.
    QStringList longReport = report();
    // Two fields beyond a complete report; they are dropped, not appended.
    longReport << "7" << "8";
    const auto s = nmeaOutputCommand(rows({{true, "1"}}), longReport);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, "PMTK314,1,0,0,0,0,0,0,1,2,0,1,2,0,1,2,0,1,0,0");
    EXPECT_EQ(s->count(QLatin1Char(',')), 19);
}

TEST(NmeaOutput, ArrowsAndClamp)
{
    struct Case { const char *text; bool up; const char *expected; };
    // In-range text stays within 0 to 10, so 10 up and 0 down do not move. 45 up is left alone but
    // 45 down steps to 44. Empty text counts as 0, and non-numeric text comes back unchanged.
    const Case cases[] = {
        {"10", true, "10"}, {"0", false, "0"}, {"9", true, "10"}, {"1", false, "0"},
        {"45", true, "45"}, {"45", false, "44"}, {"", true, "1"}, {"abc", false, "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stepPeriod(c.text, c.up), QString::fromLatin1(c.expected)) << c.text << c.up;
    // In-range text is kept as typed, leading zero included.
    EXPECT_EQ(clampPeriod("45"), "10");
    EXPECT_EQ(clampPeriod("07"), "07");
    EXPECT_EQ(clampPeriod("-3"), "0");
}

TEST(ReceiverOptions, FixIntervalClamp)
{
    struct Case { const char *text; const char *expected; };
    // The range is 200 to 5000. Empty or non-numeric text falls to 200, and a fraction is cut
    // rather than rounded.
    const Case cases[] = {{"199", "200"}, {"5001", "5000"}, {"", "200"}, {"abc", "200"},
                          {"200", "200"}, {"5000", "5000"}, {"1000", "1000"}, {"1000.7", "1000"}};
    for (const Case &c : cases)
        EXPECT_EQ(clampFixInterval(c.text), QString::fromLatin1(c.expected)) << c.text;
}

TEST(ReceiverOptions, TwelveStepsAndSkippedEmptyMenus)
{
    ReceiverOptions o;
    o.datumRow = 2;
    o.sbas = true;
    o.dgpsRow = 1;
    o.fixInterval = "99";
    o.recordingRow = 1;
    const Sequence full = receiverSequence(o);
    // Each setting is a set command followed by its query. Fix interval 99 is clamped to 200, and
    // recording row 1 is sent as 2.
    const Sequence expected = {
        {"PMTK330,2", "PMTK001"}, {"PMTK430", "PMTK530"}, {"PMTK313,1", "PMTK001"}, {"PMTK413", "PMTK513"},
        {"PMTK320,0", "PMTK001"}, {"PMTK420", "PMTK520"}, {"PMTK301,1", "PMTK001"}, {"PMTK401", "PMTK501"},
        {"PMTK300,200", "PMTK001"}, {"PMTK400", "PMTK500"}, {"PMTK182,1,6,2", "PMTK001"},
        {"PMTK182,2,6", "PMTK182,3,6"}};
    EXPECT_EQ(full, expected);

    // A row of -1 drops that setting's set command but keeps its query, so 12 commands become 9.
    o.datumRow = o.dgpsRow = o.recordingRow = -1;
    const Sequence partial = receiverSequence(o);
    EXPECT_EQ(partial.size(), 9u);
    for (const Command &c : partial) {
        EXPECT_FALSE(c.text.startsWith("PMTK330"));
        EXPECT_FALSE(c.text.startsWith("PMTK301"));
        EXPECT_FALSE(c.text.startsWith("PMTK182,1,6"));
    }
}

TEST(LoggingCriteria, ClampAndTenths)
{
    struct Case { const char *text; int min, max, expected; };
    // Here a fraction is rounded, so 12.6 gives 13, unlike the fix interval; non-numeric text
    // gives the minimum.
    const Case cases[] = {{"0", 1, 999, 1}, {"5", 10, 999, 10}, {"9999", 10, 9999, 9999},
                          {"abc", 10, 9999, 10}, {"12.6", 1, 999, 13}, {"5000", 1, 999, 999}};
    for (const Case &c : cases)
        EXPECT_EQ(clampCriterion(c.text, c.min, c.max), c.expected) << c.text;

    // Values are tenths of the clamped number: 15 gives 150, the disabled criterion gives 0, and
    // 2000 is kept to 999, giving 9990.
    const Sequence seq = criteriaSequence({true, "15", 1, 999}, {false, "300", 10, 9999}, {true, "2000", 10, 999});
    const Sequence expected = {{"PMTK182,1,3,150", "PMTK001"}, {"PMTK182,1,4,0", "PMTK001"},
                               {"PMTK182,1,5,9990", "PMTK001"}, {"PMTK182,2,3", "PMTK182,3,3"},
                               {"PMTK182,2,4", "PMTK182,3,4"}, {"PMTK182,2,5", "PMTK182,3,5"}};
    EXPECT_EQ(seq, expected);
}

TEST(LoggingCriteria, TheLoggersOwnValuesGoBackExactly)
{
    // A report left untouched is sent as shown, times ten with its decimals, whatever the slider's
    // range; a typed value is kept to the range.
    struct Case { Criterion c; const char *tenths; };
    // With asReported, the text is scaled by ten while keeping its decimals, so 2.55 gives 25.5
    // and 3600 passes the maximum as 36000. Without it, 5 is first raised to the minimum 10,
    // giving 100.
    const Case cases[] = {
        {{true, "5", 10, 9999, true}, "50"},
        {{true, "0.5", 1, 999, true}, "5"},
        {{true, "3600", 1, 999, true}, "36000"},
        {{true, "2.55", 1, 999, true}, "25.5"},
        {{true, "5", 10, 9999, false}, "100"},
        {{true, "0.5", 1, 999, false}, "10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(criterionTenths(c.c), c.tenths) << c.c.text.toStdString() << " " << c.c.asReported;
    const Sequence seq = criteriaSequence({true, "0.5", 1, 999, true}, {true, "5", 10, 9999, true},
                                          {true, "5", 10, 999, true});
    EXPECT_EQ(seq[0].text, "PMTK182,1,3,5");
    EXPECT_EQ(seq[1].text, "PMTK182,1,4,50");
    EXPECT_EQ(seq[2].text, "PMTK182,1,5,50");
}

TEST(Restart, Commands)
{
    // 0 gives PMTK101 and 3 gives PMTK104, both waiting for PMTK001; -1 and 4 give no command.
    EXPECT_EQ(restartCommand(0)->text, "PMTK101");
    EXPECT_EQ(restartCommand(3)->text, "PMTK104");
    EXPECT_EQ(restartCommand(3)->waitFor, "PMTK001");
    EXPECT_FALSE(restartCommand(4).has_value());
    EXPECT_FALSE(restartCommand(-1).has_value());
}

TEST(LogFormat, PresetsAndWireForm)
{
    struct Case { int before; int preset; int after; };
    // Presets 7 to 10 replace the format with a fixed mask, and 8 clears even bits above 19.
    // Presets 1 and 5 add their bits, so bit 19 survives preset 1, and preset 11 changes nothing.
    const Case cases[] = {
        {0x12345, 7, 0x000FFFFF}, {0x12345, 8, 0}, {0x12345, 9, 0x0002002F}, {0x12345, 10, 0x000A143F},
        {0, 0, 0x0000141F}, {1 << 19, 1, (1 << 19) | 0xD}, {0x2, 5, 0x22}, {int(0xFFF00000u), 8, 0}, {0x40, 11, 0x40},
    };
    for (const Case &c : cases)
        EXPECT_EQ(applyPreset(c.before, c.preset), c.after) << c.preset;
    // GLL then VTG adds up.
    EXPECT_EQ(applyPreset(applyPreset(0, 1), 5), 0x2D);

    // Eight upper-case hex digits from bits 0 to 19 only; with false, the text is empty.
    EXPECT_EQ(logFormatCommand(0x000FFFFF, true), "PMTK182,1,2,000FFFFF");
    EXPECT_EQ(logFormatCommand(0x0002002F, true), "PMTK182,1,2,0002002F");
    EXPECT_EQ(logFormatCommand(int(0xFFF0002Fu), true), "PMTK182,1,2,0000002F") << "bits above 19 are never written";
    EXPECT_EQ(logFormatCommand(0, true), "PMTK182,1,2,00000000") << "an empty format is sent like any other";
    EXPECT_TRUE(logFormatCommand(0x2F, false).isEmpty()) << "nothing before the logger told its format";
}
