/*
 * Exercises the reply readers in logger/pmtkreply.h through table-driven cases. Each raw line is
 * split once by splitPmtk or splitHolux, and the resulting PmtkReply goes to a reading function
 * that returns a value only when the line is the reply that reading asks about. The field readers
 * decimal, hexadecimal, toInt32 and cutAtStar are checked on their own first, then the readings
 * built on them for acknowledgements, settings, log status, memory use and Holux information. The
 * damaged-line cases require short or cut input to read as nothing or 0, never to crash.
 */
#include "logger/pmtkreply.h"

#include <gtest/gtest.h>

using namespace Reply;

namespace {
// Converts a table's C string as Latin-1 and splits it as a PMTK line, so every case goes through
// the same conversion.
PmtkReply P(const char *line)
{
    return splitPmtk(QString::fromLatin1(line));
}
// The same conversion, but the line is split by splitHolux.
PmtkReply H(const char *line)
{
    return splitHolux(QString::fromLatin1(line));
}
} // namespace

// Fields are numbered from 1. lineField counts the $PMTK prefix as field 1, while bodyField starts
// after it, so bodyField(1) equals lineField(2). Index 0 and indexes past the end read as empty,
// and the last field keeps its star and checksum.
TEST(PmtkReply, SplitsNumberLineAndBodyFields)
{
    const PmtkReply r = P("$PMTK182,3,8,0000ABCD*5A");
    EXPECT_EQ(r.number, "182");
    EXPECT_EQ(r.lineField(1), "$PMTK182");
    EXPECT_EQ(r.lineField(2), "3");
    EXPECT_EQ(r.bodyField(1), "3");
    EXPECT_EQ(r.bodyField(3), "0000ABCD*5A");
    EXPECT_EQ(r.bodyField(4), "");
    EXPECT_EQ(r.lineField(0), "");

    // The Holux number is the three digits after the prefix, kept as text with its leading zeros.
    const PmtkReply h = H("$HOLUX001,5,M-241*11");
    EXPECT_EQ(h.number, "001");
    EXPECT_EQ(h.bodyField(1), "5");
    EXPECT_EQ(h.bodyField(2), "M-241*11");
}

// decimal reads a leading number and stops at the first character it cannot use, so "5*3F" is 5
// and "x" or "*1A" is 0. "0106" gives 106, not an octal value. hexadecimal also stops early
// ("12G4" reads 0x12) and saturates at the qint64 maximum for twenty F digits.
TEST(PmtkReply, FieldReadings)
{
    struct { const char *text; double value; } decimals[] = {
        {"5*3F", 5}, {"", 0}, {"x", 0}, {"-12", -12}, {"50.5", 50.5}, {"0106", 106}, {"*1A", 0},
    };
    for (const auto &c : decimals)
        EXPECT_DOUBLE_EQ(decimal(QString::fromLatin1(c.text)), c.value) << c.text;
    struct { const char *text; qint64 value; } hexes[] = {
        {"0000003F", 63}, {"", 0}, {"000A", 10}, {"ff", 255}, {"12G4", 0x12},
        {"FFFFFFFFFFFFFFFFFFFF", std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : hexes)
        EXPECT_EQ(hexadecimal(QString::fromLatin1(c.text)), c.value) << c.text;
    // toInt32 clamps rather than wraps: 1e12 and -1e12 land on the int limits.
    EXPECT_EQ(toInt32(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(toInt32(-1e12), std::numeric_limits<int>::min());
    // Only the text before the first star is kept, however many stars follow.
    EXPECT_EQ(cutAtStar("AB*12*34"), "AB");
}

// Each line is checked twice. containsAwaited says whether the line answers the awaited command
// text, and ackEndsAnyWait says whether it ends a wait for any command. An acknowledgement whose
// command field reads 0, including an empty or non-numeric one, ends any wait; one naming 182 or
// 604 does not. A line as short as "$PMTK0" passes neither check.
TEST(PmtkReply, AwaitedReplies)
{
    struct { const char *line, *awaited; bool contains; bool ackEnds; } cases[] = {
        {"$PMTK001,0,3*30", "PMTK001", true, true},           // the handshake's acknowledgement
        {"$PMTK001,0,3*30", "PMTK182,3,8", false, true},      // ends any wait
        {"$PMTK001,182,3*3A", "PMTK182,3,8", false, false},   // ends only its own wait
        {"$PMTK001,604,3*32", "PMTK001", true, false},
        {"$PMTK001,,3*00", "PMTK500", false, true},           // an empty command field reads 0
        {"$PMTK001,x,3*00", "PMTK500", false, true},
        {"$PMTK182,3,9,0*00", "PMTK182,3,9", true, false},
        {"$PMTK702,0,0,0,0*00", "PMTK702", true, false},
        {"$PMTK182,8,00000000,FF*00", "PMTK182,8", true, false},
        {"$PMTK0", "PMTK001", false, false},                  // short line
    };
    for (const auto &c : cases) {
        EXPECT_EQ(containsAwaited(QString::fromLatin1(c.line), QString::fromLatin1(c.awaited)), c.contains) << c.line;
        EXPECT_EQ(ackEndsAnyWait(P(c.line)), c.ackEnds) << c.line;
    }
}

// A setting reading is set only when the reply number matches, so fixIntervalOf on a 501 reply is
// empty, as is any reading of a cut or empty line. A matching reply with no parameter, such as a
// bare 513, reads 0.
TEST(PmtkReply, SettingReplies)
{
    EXPECT_EQ(fixIntervalOf(P("$PMTK500,1000,0,0,0.0,0.0*1A")), 1000);
    // fixIntervalTextOf keeps the field as received, checksum included, while fixIntervalOf reads
    // only its leading number, 200.
    EXPECT_EQ(fixIntervalTextOf(P("$PMTK500,200*2B")), "200*2B");   // shown as received
    EXPECT_EQ(fixIntervalOf(P("$PMTK500,200*2B")), 200);
    EXPECT_EQ(dgpsModeOf(P("$PMTK501,2*2B")), 2);
    EXPECT_EQ(sbasOf(P("$PMTK513,1*28")), 1);
    EXPECT_EQ(sbasOf(P("$PMTK513,0*29")), 0);
    EXPECT_EQ(powerSavingOf(P("$PMTK520,1*2F")), 1);
    EXPECT_EQ(datumOf(P("$PMTK530,2*2F")), 2);
    EXPECT_EQ(sbasOf(P("$PMTK513*3F")), 0);   // no parameter: reads 0, no crash
    // A reading answers nothing for another reply.
    EXPECT_FALSE(fixIntervalOf(P("$PMTK501,2*2B")));
    EXPECT_FALSE(datumOf(P("$PMTK5")));
    EXPECT_FALSE(firmwareOf(P("")));

    // The 514 reply keeps every body field as text, 19 in all, with the checksum cut from the
    // last, which therefore reads "0".
    const auto nmea = nmeaOutputOf(P("$PMTK514,0,1,1,1,1,5,0,0,0,0,0,0,0,0,0,0,0,3,0*2B"));
    ASSERT_TRUE(nmea);
    ASSERT_EQ(nmea->size(), 19);
    EXPECT_EQ(nmea->at(5), "5");
    // nmeaElementOfRow maps a display row to its position in the reply: row 3 stays 3, and row 6
    // becomes 17.
    EXPECT_EQ(nmea->at(nmeaElementOfRow(6)), "3");   // ZDA is element 17, not 6
    EXPECT_EQ(nmea->last(), "0");
    EXPECT_EQ(nmeaElementOfRow(3), 3);
    // A 514 reply without parameters yields one empty element, not an empty list.
    EXPECT_EQ(*nmeaOutputOf(P("$PMTK514*3B")), QStringList{""});

    EXPECT_EQ(*flashOptionOf(P("$PMTK590,0,1,2*3B")), (QStringList{"0", "1", "2"}));

    // The id field is read as hexadecimal and turned into decimal text, so 000A gives "10" and
    // 001F gives "31"; the fields after it are ignored. captionText turns the underscore in the
    // name into a space and appends the id after a dot: AB_1.2 with 10 becomes "AB 1.2.10".
    const auto fw = firmwareOf(P("$PMTK705,AB_1.2,000A,X,*10"));
    ASSERT_TRUE(fw);
    EXPECT_EQ(fw->name, "AB_1.2");
    EXPECT_EQ(fw->id, "10");
    EXPECT_EQ(QString(QStringLiteral("Firmware: ") + fw->captionText()), "Firmware: AB 1.2.10");
    EXPECT_EQ(firmwareOf(P("$PMTK705,AB_1.2,001F*10"))->id, "31");
}

// logFormatOf answers only kind 2 of a 182,3 reply. criterionOf reads kinds 3, 4 and 5 as time,
// distance and speed, each stored in tenths: 50 becomes 5, 15 becomes 1.5 and 36000 becomes 3600.
// text() shows no needless fraction, whole() truncates, and isOn() is false for 0, which an empty
// field also gives.
TEST(PmtkReply, LogStatusReplies)
{
    EXPECT_EQ(logFormatOf(P("$PMTK182,3,2,0000003F*4F")), 0x3F);
    EXPECT_FALSE(logFormatOf(P("$PMTK182,3,3,50*00")));

    struct { const char *line; Criterion::Kind kind; double value; const char *text; bool on; } criteria[] = {
        {"$PMTK182,3,3,50*00", Criterion::Time, 5, "5", true},
        {"$PMTK182,3,3,10*00", Criterion::Time, 1, "1", true},     // one second is in force
        {"$PMTK182,3,3,5*00", Criterion::Time, 0.5, "0.5", true},  // and half a second too
        {"$PMTK182,3,3,0*00", Criterion::Time, 0, "0", false},
        {"$PMTK182,3,3,36000*00", Criterion::Time, 3600, "3600", true},
        {"$PMTK182,3,4,1000*00", Criterion::Distance, 100, "100", true},
        {"$PMTK182,3,5,15*00", Criterion::Speed, 1.5, "1.5", true},
        {"$PMTK182,3,5,*00", Criterion::Speed, 0, "0", false},
    };
    for (const auto &c : criteria) {
        const auto got = criterionOf(P(c.line));
        ASSERT_TRUE(got) << c.line;
        EXPECT_EQ(got->kind, c.kind) << c.line;
        EXPECT_DOUBLE_EQ(got->value, c.value) << c.line;
        EXPECT_EQ(got->text(), c.text) << c.line;
        EXPECT_EQ(got->whole(), int(c.value)) << c.line;
        EXPECT_EQ(got->isOn(), c.on) << c.line;
    }
    // Kind 6 is read by recordingMethodOf, not as a criterion.
    EXPECT_FALSE(criterionOf(P("$PMTK182,3,6,1*00")));

    EXPECT_EQ(recordingMethodOf(P("$PMTK182,3,6,2*00")), 2);
    // The log status field is read as decimal digits, so "0106" gives 106.
    EXPECT_EQ(logStatusOf(P("$PMTK182,3,7,0106*00")), 106);
    EXPECT_TRUE(loggingOn(106));
    EXPECT_FALSE(loggingOn(104));
    // Memory used and record count are hexadecimal: 00001000 is 4096 and 000000FF is 255. The kind
    // must match as a whole number, so a kind 1 reply does not answer the kind 10 reading.
    EXPECT_EQ(memoryUsedOf(P("$PMTK182,3,8,00001000*00")), 4096);
    EXPECT_EQ(recordCountOf(P("$PMTK182,3,10,000000FF*00")), 255);
    EXPECT_FALSE(recordCountOf(P("$PMTK182,3,1,000000FF*00")));   // "1" is not "10"
    EXPECT_TRUE(isLogStatusKind(P("$PMTK182,3,9,0*00"), 9));
    EXPECT_FALSE(isLogStatusKind(P("$PMTK182,2,9*00"), 9));
    // A 182,8 memory block reply hands back its data field as text with the checksum cut off; a
    // 182,3 reply gives nothing.
    EXPECT_EQ(memoryBlockOf(P("$PMTK182,8,00000800,0A0BFF*1C")), "0A0BFF");
    EXPECT_FALSE(memoryBlockOf(P("$PMTK182,3,8,0*00")));
    // Damaged and cut lines read as nothing or as 0, never crash.
    for (const char *bad : {"$PMTK182", "$PMTK182,", "$PMTK182,3", "$PMTK182,3,", "$PMTK", "$", ""}) {
        EXPECT_FALSE(logFormatOf(P(bad))) << bad;
        EXPECT_FALSE(memoryBlockOf(P(bad))) << bad;
    }
    // An empty used-memory field on a matching reply reads 0 rather than nothing.
    EXPECT_EQ(memoryUsedOf(P("$PMTK182,3,8,")), 0);
}

// memoryPercent rounds to the nearest whole percent and clamps the result to 0..100. For example,
// 199 of 200 is 99.5 and gives 100, while 1 of 200 is 0.5 and gives 1. A total of 0, or a negative
// amount used, gives 0.
TEST(PmtkReply, MemoryPercent)
{
    struct { qint64 used, total; int percent; } cases[] = {
        {1048576, 2097152, 50}, {0, 2097152, 0}, {1, 2097152, 0}, {2097152, 2097152, 100},
        {5000000, 2097152, 100},   // more than the memory: the bar stays in its range
        {1000, 0, 0},              // unknown memory size: never a division by zero
        {-5, 100, 0}, {199, 200, 100}, {1, 200, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(memoryPercent(c.used, c.total), c.percent) << c.used << "/" << c.total;
}

// holuxInfoOf answers only HOLUX001 replies that carry a known kind. Kind 3 is the firmware
// version shown dotted (107 gives 1.07), kind 7 the hardware version kept as text, and kind 5 the
// name, which may be empty. Kind 1 with nothing after it, and any other reply number, give
// nothing.
TEST(PmtkReply, HoluxReplies)
{
    struct { const char *line; bool some; HoluxInfo::Kind kind; const char *value; } cases[] = {
        {"$HOLUX001,3,107*00", true, HoluxInfo::FirmwareVersion, "1.07"},
        {"$HOLUX001,7,12*00", true, HoluxInfo::HardwareVersion, "12"},
        {"$HOLUX001,5,M-241*00", true, HoluxInfo::Name, "M-241"},
        {"$HOLUX001,5,*00", true, HoluxInfo::Name, ""},
        {"$HOLUX001,1*00", false, HoluxInfo::Name, ""},
        {"$HOLUX002,3,107*00", false, HoluxInfo::Name, ""},
        {"$HOLUX", false, HoluxInfo::Name, ""},
    };
    for (const auto &c : cases) {
        const auto got = holuxInfoOf(H(c.line));
        ASSERT_EQ(bool(got), c.some) << c.line;
        if (got) {
            EXPECT_EQ(got->kind, c.kind);
            EXPECT_EQ(got->value, QLatin1String(c.value));
        }
    }
    // The dot goes two digits from the right, so 1000 becomes 10.00.
    EXPECT_EQ(dottedVersion("1000"), "10.00");
}
