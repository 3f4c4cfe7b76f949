#include "logger/sentence.h"

#include <gtest/gtest.h>

TEST(Sentence, ChecksumAndFrame)
{
    struct Case { const char *body, *sum; } cases[] = {
        {"PMTK000", "32"}, {"HOLUX241,2", "6F"}, {"PMTK182,2,8", "33"}, {"", "00"},
        {"PMTK182,7,00001800,00000800", "23"}, {"A", "41"}, {"AB", "03"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Sentence::checkSum(QString::fromLatin1(c.body)), QLatin1String(c.sum)) << c.body;
        EXPECT_EQ(Sentence::frame(QString::fromLatin1(c.body)),
                  QByteArray("$") + c.body + "*" + c.sum + "\r\n");
    }
}

TEST(LineSplitter, CutsAtCrLfOnly)
{
    struct Case {
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
        QByteArray leftOver;
    } cases[] = {
        // One reply and the start of the next; the rest arrives later.
        {{"$PMTK001,0,3*30\r\n$PMT", "K500,1000*1A\r\n"}, {"$PMTK001,0,3*30", "$PMTK500,1000*1A"}, ""},
        // Two line ends in a row give an empty line; the caller skips it.
        {{"$A*00\r\n\r\n$B*00\r\n"}, {"$A*00", "", "$B*00"}, ""},
        // A lone CR or LF stays inside the line.
        {{"$A\r*00\n\r\n"}, {"$A\r*00\n"}, ""},
        // CR at the end of one read and LF at the start of the next still end the line.
        {{"$PMTK001,0,3*30\r", "\n"}, {"$PMTK001,0,3*30"}, ""},
        // No line end: everything waits.
        {{"$PMTK1", "82,3"}, {}, "$PMTK182,3"},
        {{""}, {}, ""},
    };
    for (const auto &c : cases) {
        LineSplitter s;
        QList<QByteArray> got;
        for (const QByteArray &chunk : c.chunks)
            got += s.feed(chunk);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(s.leftOver(), c.leftOver);
    }
}

TEST(LineSplitter, LeftOverIsBounded)
{
    LineSplitter s;
    // Noise without line ends never grows past the bound...
    for (int i = 0; i < 100; ++i)
        s.feed(QByteArray(1000, 'x'));
    EXPECT_LE(s.leftOver().size(), LineSplitter::kMaxLeftOver);
    // ...and a sentence that starts after the noise still comes through whole.
    const auto lines = s.feed(QByteArray(LineSplitter::kMaxLeftOver, 'y') + "$PMTK001,0,3*30\r\n");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("$PMTK001,0,3*30"));

    // A full memory block reply split anywhere survives the bound.
    const QByteArray block = "$PMTK182,8,00000000," + QByteArray(4096, 'F') + "*00\r\n";
    LineSplitter t;
    EXPECT_TRUE(t.feed(block.left(3000)).isEmpty());
    const auto rest = t.feed(block.mid(3000));
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest.first().size(), block.size() - 2);

    s.clear();
    EXPECT_TRUE(s.leftOver().isEmpty());
}

TEST(LineSplitter, AReplyStartInsideALineStartsANewOne)
{
    struct Case { QByteArray input; QList<QByteArray> lines; };
    const Case cases[] = {
        {"junk$PMTK001,0,3*30\r\n", {"junk", "$PMTK001,0,3*30"}},
        {"\x01\xFF$HOLUX001,1*6A\r\n", {"\x01\xFF", "$HOLUX001,1*6A"}},
        // A reply cut short by the next one: both come out, the first one damaged.
        {"$PMTK182,8,00000000,FF$PMTK001,182,3*3B\r\n", {"$PMTK182,8,00000000,FF", "$PMTK001,182,3*3B"}},
        // Other sentences are not reply starts.
        {"$GPGGA,1$GPRMC,2*00\r\n", {"$GPGGA,1$GPRMC,2*00"}},
    };
    for (const Case &c : cases) {
        LineSplitter s;
        EXPECT_EQ(s.feed(c.input), c.lines) << c.input.constData();
    }
}

TEST(LineSplitter, AReplyAfterNoiseWithoutALineEndIsWhole)
{
    // 200 KB of noise with no line end (a '$' among it now and then), read in pieces.
    QByteArray noise;
    for (int i = 0; noise.size() < 200 * 1024; ++i)
        noise += i % 97 == 0 ? QByteArray("$GPGSV,3,1,") : QByteArray("\x7F\x01 noise ");
    LineSplitter s;
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < noise.size(); at += 4000)
        lines += s.feed(noise.mid(at, 4000));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_LE(s.leftOver().size(), LineSplitter::kMaxLeftOver);
    // The reply's own start arrives cut between two reads.
    lines += s.feed("$PM");
    lines += s.feed("TK182,3,8,00001000*1F\r\n");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "$PMTK182,3,8,00001000*1F");
}

TEST(Sentence, ReceivedChecksums)
{
    struct Case { QByteArray line; bool valid; };
    const Case cases[] = {
        {"$PMTK001,0,3*30", true},
        {"$PMTK001,182,3*3b", true},       // lower-case digits
        {"$PMTK001,0,3*3", false},          // one digit lost
        {"$PMTK001,0,3*31", false},
        {"$PMTK001,0,2*30", false},         // a body digit changed
        {"$PMTK001,0,3", false},            // no checksum at all
        {"$PMTK001,0,3*3G", false},
        {"$PMTK001,0,3*300", false},
        {"PMTK001,0,3*30", false},
        {"", false},
        {"$*00", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Sentence::checksumValid(c.line), c.valid) << c.line.constData();
    // Our own frames pass.
    EXPECT_TRUE(Sentence::checksumValid(Sentence::frame(u"PMTK182,2,8").chopped(2)));
}
