// The fake logger as a client sees it, through our own framing and line splitter.
#include "fakelogger.h"
#include "logger/pmtkreply.h"
#include "logger/sentence.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Wraps the fake logger's port for the tests: `send` frames a body with `Sentence::frame`, and
// `until` reassembles what comes back into lines through `splitter`, which keeps any partial line
// between calls.
class Client
{
public:
    explicit Client(const QString &path)
    {
        // O_NOCTTY stops the port from becoming this process's controlling terminal.
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode turns off echo and line editing, so the bytes, including line ends, arrive
        // exactly as the fake sent them.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    ~Client() { ::close(fd); }

    void send(const QString &body)
    {
        const QByteArray s = Sentence::frame(body);
        // A failing ASSERT here only returns from `send`; the test goes on and fails later at its
        // own checks.
        ASSERT_EQ(::write(fd, s.constData(), size_t(s.size())), s.size());
    }
    // Lines until one contains awaited (or the time runs out); every line checked for its checksum.
    QList<QByteArray> until(const QByteArray &awaited, int timeoutMs = 3000)
    {
        QList<QByteArray> got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            pollfd p{fd, POLLIN, 0};
            // The 20 ms poll bounds each wait, so the elapsed-time check comes round at least that
            // often even when the line is silent.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[8192];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // Counts every read, so a test can tell that a reply arrived in several pieces rather
            // than in one.
            ++reads;
            for (const QByteArray &line : splitter.feed(QByteArrayView(buf, n))) {
                // For "$PMTK001,0,3*" the star is at 12, so `mid(1, 11)` is the body "PMTK001,0,3"
                // and `mid(13)` is the checksum text it must equal.
                const qsizetype star = line.lastIndexOf('*');
                EXPECT_EQ(line.mid(star + 1), Sentence::checkSum(QString::fromLatin1(line.mid(1, star - 1))).toLatin1())
                    << line.constData();
                got << line;
                if (line.contains(awaited))
                    return got;
            }
        }
        // On timeout this returns whatever lines were gathered, possibly none; the silence checks
        // rely on the empty list.
        return got;
    }
    int fd = -1;
    int reads = 0;
    LineSplitter splitter;
};

// Drops every line that is neither a PMTK nor a HOLUX sentence, such as the chatter the fake sends
// when its knob is set.
QList<QByteArray> onlyPmtk(const QList<QByteArray> &lines)
{
    QList<QByteArray> out;
    for (const QByteArray &l : lines)
        if (l.startsWith("$PMTK") || l.startsWith("$HOLUX"))
            out << l;
    return out;
}

} // namespace

TEST(FakeLogger, AnswersEveryQueryInTheConnectSequence)
{
    FakeLogger fake;
    ASSERT_TRUE(fake.start()) << qPrintable(fake.errorString());
    fake.setMemory(QByteArray(3000, 'A'));
    Client c(fake.portPath());
    // Order matters: later cases read back what earlier ones set, e.g. PMTK300,200 makes the next
    // PMTK400 report 200, and PMTK182,1,3,10 makes 182,2,3 report 10. The memory of 3000 bytes
    // shows up as 00000BB8.
    struct { const char *command, *awaited, *reply; } cases[] = {
        {"PMTK000", "PMTK001", "$PMTK001,0,3"},
        {"PMTK400", "PMTK500", "$PMTK500,1000,"},
        {"PMTK401", "PMTK501", "$PMTK501,2*"},
        {"PMTK413", "PMTK513", "$PMTK513,1*"},
        {"PMTK414", "PMTK514", "$PMTK514,0,1,1,1,1,5,0,0,0,0,0,0,0,0,0,0,0,1,0*"},
        {"PMTK420", "PMTK520", "$PMTK520,0*"},
        {"PMTK430", "PMTK530", "$PMTK530,0*"},
        {"PMTK490", "PMTK590", "$PMTK590,"},
        {"PMTK602", "PMTK702", "$PMTK702,"},
        {"PMTK604", "PMTK001", "$PMTK001,604,3"},
        {"PMTK605", "PMTK705", "$PMTK705,AXN_1.3,000A,"},
        {"PMTK182,2,2", "PMTK182,3,2", "$PMTK182,3,2,0000003F*"},
        {"PMTK182,2,3", "PMTK182,3,3", "$PMTK182,3,3,50*"},
        {"PMTK182,2,7", "PMTK182,3,7", "$PMTK182,3,7,106*"},
        {"PMTK182,2,8", "PMTK182,3,8", "$PMTK182,3,8,00000BB8*"},
        {"PMTK182,2,10", "PMTK182,3,10", "$PMTK182,3,10,00000000*"},
        {"PMTK300,200", "PMTK001", "$PMTK001,300,3"},
        {"PMTK400", "PMTK500", "$PMTK500,200,"},
        {"PMTK182,1,3,10", "PMTK001", "$PMTK001,182,1,3"},
        {"PMTK182,2,3", "PMTK182,3,3", "$PMTK182,3,3,10*"},
        {"PMTK182,5", "PMTK001", "$PMTK001,182,5,3"},
        {"PMTK182,2,7", "PMTK182,3,7", "$PMTK182,3,7,104*"},
        {"HOLUX241,1", "PMTK", ""},   // not a Holux logger: no answer
        {"PMTK999", "PMTK001", "$PMTK001,999,1"},
    };
    for (const auto &k : cases) {
        c.send(QString::fromLatin1(k.command));
        // An empty reply means silence is expected, so that case waits only 200 ms instead of
        // 3000.
        const auto lines = c.until(k.awaited, *k.reply ? 3000 : 200);
        if (!*k.reply) {
            EXPECT_TRUE(lines.isEmpty()) << k.command;
            continue;
        }
        ASSERT_FALSE(lines.isEmpty()) << k.command;
        EXPECT_TRUE(lines.last().startsWith(k.reply)) << k.command << " -> " << lines.last().constData();
        // Drains a trailing acknowledgement, so it cannot satisfy the next case's awaited text.
        c.until("PMTK001", 100);   // the acknowledgement that follows a query
    }
    EXPECT_EQ(fake.receivedBodies().first(), "PMTK000");
    // Each case is one received body, the unanswered HOLUX one included.
    EXPECT_EQ(fake.receivedBodies().size(), int(std::size(cases)));
}

TEST(FakeLogger, ServesMemoryInBlocksAndErases)
{
    QByteArray image;
    // `char(i * 7)` wraps around, giving a varied 5000-byte image.
    for (int i = 0; i < 5000; ++i)
        image += char(i * 7);
    FakeLogger fake;
    FakeLogger::Knobs k;
    k.splitReplies = true;   // and the splitter must join the pieces
    k.chatter = true;
    fake.setKnobs(k);
    ASSERT_TRUE(fake.start());
    fake.setMemory(image);
    Client c(fake.portPath());
    QByteArray got;
    // Three 2048-byte blocks at 0, 0x800 and 0x1000 cover 6144 bytes, more than the 5000-byte
    // image. Each address is formatted as eight upper-case hex digits, e.g. 2048 becomes
    // "00000800".
    for (int address = 0; address < 6144; address += 2048) {
        c.send(QStringLiteral("PMTK182,7,%1,00000800").arg(address, 8, 16, QLatin1Char('0')).toUpper());
        const auto lines = onlyPmtk(c.until("PMTK001,182,7"));
        // One block line followed by its acknowledgement.
        ASSERT_EQ(lines.size(), 2);
        const PmtkReply r = splitPmtk(QString::fromLatin1(lines.first()));
        EXPECT_EQ(Reply::hexadecimal(r.bodyField(2)), address);
        const QString hex = *Reply::memoryBlockOf(r);
        EXPECT_EQ(hex, hex.toUpper());
        // 2048 bytes make 4096 hex digits.
        EXPECT_EQ(hex.size(), 4096);
        got += QByteArray::fromHex(hex.toLatin1());
    }
    EXPECT_GT(c.reads, 6);   // the replies came in pieces
    EXPECT_EQ(got.left(image.size()), image);
    // The 1144 bytes past the image come back as 0xFF.
    EXPECT_EQ(got.mid(image.size()), QByteArray(got.size() - image.size(), char(0xFF)));

    // One long read answers with consecutive blocks.
    c.send(QStringLiteral("PMTK182,7,00000000,00001000"));
    const auto lines = onlyPmtk(c.until("PMTK001,182,7"));
    // 0x1000 bytes come as two 2048-byte blocks plus the acknowledgement, three lines in all.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(1).startsWith("$PMTK182,8,00000800,"));

    c.send(QStringLiteral("PMTK182,6,1"));
    EXPECT_TRUE(onlyPmtk(c.until("PMTK001,182,6")).last().startsWith("$PMTK001,182,6,3"));
    EXPECT_EQ(fake.memoryUsed(), 0);
    c.send(QStringLiteral("PMTK182,2,8"));
    EXPECT_TRUE(onlyPmtk(c.until("PMTK182,3,8")).last().startsWith("$PMTK182,3,8,00000000*"));
}

TEST(FakeLogger, HoluxModeSilenceAndLineRate)
{
    FakeLogger fake;
    FakeLogger::Knobs k;
    k.holux = true;
    fake.setKnobs(k);
    ASSERT_TRUE(fake.start());
    Client c(fake.portPath());
    struct { const char *command, *reply; } holux[] = {
        {"HOLUX241,1", "$HOLUX001,1*"}, {"HOLUX241,3", "$HOLUX001,3,107*"},
        {"HOLUX241,5", "$HOLUX001,5,M-241*"}, {"HOLUX241,7", "$HOLUX001,7,100*"},
        {"HOLUX241,2", "$HOLUX001,2*"},
    };
    for (const auto &h : holux) {
        c.send(QString::fromLatin1(h.command));
        const auto lines = c.until("HOLUX001");
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(h.reply)) << lines.last().constData();
    }

    k.silent = true;
    fake.setKnobs(k);
    c.send(QStringLiteral("PMTK000"));
    EXPECT_TRUE(c.until("PMTK", 300).isEmpty());
    // The five HOLUX commands plus the unanswered PMTK000 make six received bodies.
    EXPECT_TRUE(fake.waitForReceived(6, 1000));

    // At 2000 bytes/s a 4 KB block takes about two seconds; it must not arrive at once.
    k.silent = false;
    k.bytesPerSecond = 2000;
    fake.setKnobs(k);
    fake.setMemory(QByteArray(2048, 'x'));
    c.send(QStringLiteral("PMTK182,7,00000000,00000800"));
    // The 2048-byte block is 4096 hex digits, about two seconds at 2000 bytes per second, so
    // nothing may arrive within 500 ms.
    EXPECT_TRUE(c.until("PMTK182,8", 500).isEmpty());
    EXPECT_FALSE(c.until("PMTK182,8", 15000).isEmpty());
}
