/*
 * Plays a PMTK logger on the master end of a pseudo-terminal, whose slave path portPath reports.
 * start opens the pty and launches run on its own thread. run splits incoming bytes into lines,
 * and handleLine records each sentence and asks answer for the replies. writeReply and writeAll
 * then push the replies out under the knobs' timing. Settings, knobs, memory, the received list
 * and injected bytes sit under one mutex so tests can change them from their own thread, while
 * stop, unplug and the counters go through atomics.
 */
#include "fakelogger.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Eight upper-case hex digits, zero-padded on the left: 0x3F gives 0000003F.
QByteArray hex8(quint32 v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(8, '0');
}

// A field of a received command, counted from 0 after the sentence name.
QByteArray field(const QList<QByteArray> &f, int i)
{
    return i < f.size() ? f.at(i) : QByteArray();
}

} // namespace

FakeLogger::FakeLogger() = default;

FakeLogger::~FakeLogger()
{
    stop();
}

// Wraps a body as $BODY*CS plus CR LF, where CS is the XOR of every body byte as two upper-case
// hex digits; for body AB, 0x41 ^ 0x42 = 0x03 gives $AB*03.
QByteArray FakeLogger::sentence(const QByteArray &body)
{
    quint8 sum = 0;
    for (char c : body)
        sum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

bool FakeLogger::start()
{
    // Already running: a second start keeps the open pty and thread.
    if (m_master >= 0)
        return true;
    char name[256] = {};
    // On failure no descriptor is kept, and the reason from errno is left for errorString.
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Raw both ways: no echo of our own replies, no line editing, no CR/LF translation.
    termios t{};
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    tcsetattr(m_slave, TCSANOW, &t);
    // A non-blocking master makes a write to a full pty return EAGAIN, so writeAll can poll
    // briefly and still notice a stop instead of blocking.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLocal8Bit(name);
    // Reset so that a logger stopped or unplugged earlier serves again after a new start.
    m_stop = false;
    m_unplug = false;
    m_unplugged = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void FakeLogger::stop()
{
    // Joined before the descriptors close, so the thread never reads or writes a closed one.
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    // After an unplug the thread has already closed the master and set it to -1, so only the slave
    // is closed here.
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

QString FakeLogger::portPath() const
{
    return m_path;
}

QString FakeLogger::errorString() const
{
    return m_error;
}

void FakeLogger::setMemory(const QByteArray &image)
{
    setMemory(image, int(image.size()));
}

// The used-memory query reports memoryUsed apart from the image, so a test can claim more or less
// memory in use than the image holds.
void FakeLogger::setMemory(const QByteArray &image, int memoryUsed)
{
    std::lock_guard lock(m_mutex);
    m_memory = image;
    m_memoryUsed = memoryUsed;
}

QByteArray FakeLogger::memory() const
{
    std::lock_guard lock(m_mutex);
    return m_memory;
}

int FakeLogger::memoryUsed() const
{
    std::lock_guard lock(m_mutex);
    return m_memoryUsed;
}

void FakeLogger::setSettings(const Settings &s)
{
    std::lock_guard lock(m_mutex);
    m_settings = s;
}

FakeLogger::Settings FakeLogger::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void FakeLogger::setKnobs(const Knobs &k)
{
    std::lock_guard lock(m_mutex);
    m_knobs = k;
}

FakeLogger::Knobs FakeLogger::knobs() const
{
    std::lock_guard lock(m_mutex);
    return m_knobs;
}

QStringList FakeLogger::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

// Cuts off the leading $ and everything from the last *; a sentence with no * keeps everything
// after the $.
QStringList FakeLogger::receivedBodies() const
{
    QStringList bodies;
    for (const QString &s : received()) {
        const qsizetype star = s.lastIndexOf(QLatin1Char('*'));
        bodies << s.mid(1, star < 0 ? -1 : star - 1);
    }
    return bodies;
}

void FakeLogger::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

// Counts all sentences held since the last clearReceived, not only those received after this call;
// the predicate also covers sentences that arrived before the wait began.
bool FakeLogger::waitForReceived(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_receivedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return m_received.size() >= count; });
}

void FakeLogger::inject(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    m_injected += bytes;
}

// Counted per 2048-byte block rather than per read command, so a count of 1 damages only the first
// block of a longer read.
void FakeLogger::damageNextReads(int count, Damage how)
{
    std::lock_guard lock(m_mutex);
    m_damagedReads = count;
    m_damage = how;
}

void FakeLogger::unplug()
{
    // Returns at once when the thread is not running, since nothing would then set m_unplugged.
    m_unplug = true;
    // The logger's thread pulls the plug; wait until it has, so the test knows the line is gone.
    while (m_thread.joinable() && !m_unplugged)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

int FakeLogger::lineBaudRate() const
{
    // Reads the output speed set on the slave end; a speed outside the table gives 0.
    if (m_slave < 0)
        return 0;
    termios t{};
    if (tcgetattr(m_slave, &t) != 0)
        return 0;
    static const struct { speed_t code; int rate; } rates[] = {
        {B300, 300},     {B600, 600},     {B1200, 1200},   {B1800, 1800},     {B2400, 2400},
        {B4800, 4800},   {B9600, 9600},   {B19200, 19200}, {B38400, 38400},   {B57600, 57600},
        {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    const speed_t code = cfgetospeed(&t);
    for (const auto &r : rates)
        if (r.code == code)
            return r.rate;
    return 0;
}

void FakeLogger::run()
{
    char buffer[4096];
    while (!m_stop) {
        if (m_unplug) {
            // The master end goes, as a USB adapter does when pulled: the program's port then
            // reads a hang-up.
            ::close(m_master);
            m_master = -1;
            m_unplugged = true;
            return;
        }
        // Swapped out under the lock and written without it, so inject never waits on a slow
        // write.
        QByteArray injected;
        {
            std::lock_guard lock(m_mutex);
            injected.swap(m_injected);
        }
        if (!injected.isEmpty())
            writeAll(injected.constData(), injected.size());

        pollfd p{m_master, POLLIN, 0};
        // The 10 ms poll bounds how long a stop, an unplug or injected bytes wait to be noticed.
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        m_input.append(buffer, n);
        // Bound what a client that never ends its line can make us hold.
        if (m_input.size() > 65536)
            m_input = m_input.right(4096);
        qsizetype end;
        // Each complete line is handled; a partial line stays in m_input until its LF arrives.
        while ((end = m_input.indexOf('\n')) >= 0) {
            QByteArray line = m_input.left(end);
            m_input.remove(0, end + 1);
            while (line.endsWith('\r'))
                line.chop(1);
            // Anything before the first $ is dropped, so stray bytes ahead of a sentence do not
            // hide it; a line with no $ is ignored.
            const qsizetype dollar = line.indexOf('$');
            if (dollar < 0)
                continue;
            handleLine(line.mid(dollar));
        }
    }
}

void FakeLogger::handleLine(const QByteArray &line)
{
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the silent and unanswered checks, so tests see every sentence even when
        // it gets no reply.
        m_received << QString::fromLatin1(line);
    }
    m_receivedChanged.notify_all();

    const qsizetype star = line.lastIndexOf('*');
    const QByteArray body = line.mid(1, star < 0 ? -1 : star - 1);
    // knobs copies under the lock and answer takes the lock itself, so no lock is held while
    // replies are written.
    Knobs k = knobs();
    if (k.silent)
        return;
    for (const QString &command : k.unanswered)
        if (body.startsWith(command.toLatin1()))
            return;
    int delayBeforeLast = 0;
    const QList<QByteArray> replies = answer(body, &delayBeforeLast);
    // m_unplug covers a plug pulled by a test, or by answer, while this line was being handled.
    if (replies.isEmpty() || m_unplug)
        return;
    if (k.replyDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(k.replyDelayMs));
    for (qsizetype i = 0; i < replies.size() && !m_stop; ++i) {
        if (i == replies.size() - 1 && delayBeforeLast > 0) {
            // Wait in small steps so a stop never hangs on a long erase.
            const auto until = Clock::now() + std::chrono::milliseconds(delayBeforeLast);
            while (!m_stop && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        writeReply(replies.at(i));
    }
    // Counts any memory read, accepted or refused, whose replies all went out before a stop; a
    // read that made the logger vanish returned earlier and is not counted.
    if (body.startsWith("PMTK182,7,") && !m_stop)
        ++m_readsAnswered;
}

// The replies to one command, in the order a logger sends them. The last reply of an erase is
// held back by the erase delay.
QList<QByteArray> FakeLogger::answer(const QByteArray &body, int *delayBeforeLastMs)
{
    // f[0] is the sentence name, so command fields start at index 1.
    const QList<QByteArray> f = body.split(',');
    const QByteArray name = f.value(0);
    // Held for the whole answer, so settings, memory and knobs stay consistent while one command
    // is served; nothing is written to the line under it.
    std::lock_guard lock(m_mutex);
    Settings &s = m_settings;
    QList<QByteArray> out;
    // Flag 3 where the command took effect, 1 where it was refused or not understood.
    auto ack = [&](const QByteArray &command, int flag = 3) {
        out << sentence("PMTK001," + command + "," + QByteArray::number(flag));
    };

    if (name.startsWith("HOLUX241")) {
        // With Holux mode off, these queries get no reply at all.
        if (!m_knobs.holux)
            return out;
        const QByteArray kind = field(f, 1);
        // Kinds 1 and 2 are echoed bare, while 3, 5 and 7 carry the identity strings; any other
        // kind gets no reply.
        if (kind == "1" || kind == "2")
            out << sentence("HOLUX001," + kind);
        else if (kind == "3")
            out << sentence("HOLUX001,3," + s.holuxFirmware);
        else if (kind == "5")
            out << sentence("HOLUX001,5," + s.holuxName);
        else if (kind == "7")
            out << sentence("HOLUX001,7," + s.holuxHardware);
        return out;
    }
    // Only PMTK followed by exactly three characters is answered; other sentences get nothing.
    if (!name.startsWith("PMTK") || name.size() != 7)
        return out;
    const QByteArray number = name.mid(4);
    // 0 when the field is missing or not a number.
    const int value = field(f, 1).toInt();

    if (number == "000") {
        ack("0");
    } else if (number == "101" || number == "102" || number == "103" || number == "104") {
        // Acknowledged first, then PMTK010,001 follows; 104 also returns every setting to its
        // default.
        ack(number);
        if (number == "104")
            s = Settings{};
        out << sentence("PMTK010,001");
    } else if (number == "300") {
        s.fixIntervalMs = value;
        ack(number);
    } else if (number == "301") {
        s.dgpsMode = value;
        ack(number);
    } else if (number == "313") {
        s.sbas = value;
        ack(number);
    } else if (number == "314") {
        QList<int> periods;
        for (int i = 1; i < f.size(); ++i)
            periods << f.at(i).toInt();
        // A list of any other length leaves the periods unchanged and is refused with flag 1; 19
        // is the length of the default list.
        if (periods.size() == 19)
            s.nmeaPeriods = periods;
        ack(number, periods.size() == 19 ? 3 : 1);
    } else if (number == "320") {
        s.powerSaving = value;
        ack(number);
    } else if (number == "330") {
        s.datum = value;
        ack(number);
    } else if (number == "400") {
        out << sentence("PMTK500," + QByteArray::number(s.fixIntervalMs) + ",0,0,0.0,0.0");
    } else if (number == "401") {
        out << sentence("PMTK501," + QByteArray::number(s.dgpsMode));
    } else if (number == "413") {
        out << sentence("PMTK513," + QByteArray::number(s.sbas));
    } else if (number == "414") {
        QByteArray r = "PMTK514";
        for (int p : s.nmeaPeriods)
            r += "," + QByteArray::number(p);
        out << sentence(r);
    } else if (number == "420") {
        out << sentence("PMTK520," + QByteArray::number(s.powerSaving));
    } else if (number == "430") {
        out << sentence("PMTK530," + QByteArray::number(s.datum));
    } else if (number == "490") {
        out << sentence("PMTK590," + s.flashOption);
    } else if (number == "602") {
        out << sentence("PMTK702,0,0,0,0");
    } else if (number == "604") {
        ack(number);
    } else if (number == "605") {
        out << sentence("PMTK705," + s.firmwareName + "," + s.firmwareId + ",FAKE,");
    } else if (number == "182") {
        const QByteArray op = field(f, 1);
        const QByteArray kind = field(f, 2);
        // Log commands are acknowledged as 182,op, for example PMTK001,182,2,3 for an answered
        // query.
        const QByteArray command = "182," + op;
        if (op == "1") {
            const QByteArray arg = field(f, 3);
            bool known = true;
            if (kind == "2")
                s.logFormat = arg.toUInt(nullptr, 16);
            else if (kind == "3")
                s.periodTenths = arg.toInt();
            else if (kind == "4")
                s.distanceTenths = arg.toInt();
            else if (kind == "5")
                s.speedTenths = arg.toInt();
            else if (kind == "6")
                s.recordingMethod = arg.toInt();
            else
                known = false;
            // Only kinds 2 to 6 can be set; the log format arrives in hex, the others in decimal.
            ack(command, known ? 3 : 1);
        } else if (op == "2") {
            QByteArray v;
            if (kind == "2")
                v = hex8(s.logFormat);
            else if (kind == "3")
                v = QByteArray::number(s.periodTenths);
            else if (kind == "4")
                v = QByteArray::number(s.distanceTenths);
            else if (kind == "5")
                v = QByteArray::number(s.speedTenths);
            else if (kind == "6")
                v = QByteArray::number(s.recordingMethod);
            else if (kind == "7")
                v = s.logging ? "106" : "104";
            else if (kind == "8")
                v = hex8(quint32(m_memoryUsed));
            else if (kind == "9")
                v = "0";
            else if (kind == "10")
                v = hex8(quint32(s.recordCount));
            // An unknown kind yields no value and so only a refusal; a known one sends
            // PMTK182,3,kind,value and then the acknowledgement.
            if (v.isEmpty()) {
                ack(command, 1);
            } else {
                out << sentence("PMTK182,3," + kind + "," + v);
                ack(command);
            }
        } else if (op == "4" || op == "5") {
            s.logging = op == "4";
            ack(command);
        } else if (op == "6") {
            // An erase empties the image, the memory in use and the record count at once; only the
            // acknowledgement, its one reply, waits for the erase delay.
            m_memory.clear();
            m_memoryUsed = 0;
            s.recordCount = 0;
            ack(command);
            *delayBeforeLastMs = m_knobs.eraseDelayMs;
        } else if (op == "7") {
            bool okA = false, okL = false;
            const quint32 address = field(f, 2).toUInt(&okA, 16);
            const quint32 length = field(f, 3).toUInt(&okL, 16);
            // Both fields must be hex and the range must lie inside flashSize, summed in 64 bits
            // so it cannot wrap; with a 2 MiB flash, address 0x1FF800 and length 0x1000 end at
            // 0x200800 and are refused.
            if (!okA || !okL || length == 0 || quint64(address) + length > quint64(m_knobs.flashSize)) {
                ack(command, 1);
            } else if (m_knobs.vanishAfterReads >= 0 && m_readsServed >= m_knobs.vanishAfterReads) {
                // With vanishAfterReads 2, reads one and two are served and the third gets
                // nothing; run closes the master on its next pass.
                m_unplug = true;
            } else {
                ++m_readsServed;
                // A long read comes back as consecutive 2048-byte blocks, then one acknowledgement.
                for (quint32 off = 0; off < length; off += 2048) {
                    const quint32 n = qMin<quint32>(2048, length - off);
                    QByteArray data = hexBlock(address + off, n);
                    QByteArray reply = sentence("PMTK182,8," + hex8(address + off) + "," + data);
                    if (m_damagedReads > 0) {
                        --m_damagedReads;
                        if (m_damage == Damage::ShortBlock) {
                            // A line that lost two hex digits on the way, checksum made to match.
                            data.chop(2);
                            reply = sentence("PMTK182,8," + hex8(address + off) + "," + data);
                        } else {
                            // One digit flipped: the checksum no longer matches.
                            reply[20] = reply[20] == '0' ? '1' : '0';
                        }
                    }
                    out << reply;
                }
                ack(command);
            }
        } else {
            ack(command, 1);
        }
    } else {
        ack(number, 1);
    }
    return out;
}

QByteArray FakeLogger::hexBlock(quint32 address, quint32 length) const
{
    // Bytes the image does not cover stay 0xFF: an image of 100 bytes read at 96 for 8 copies 4
    // bytes, leaves 4 as FF and gives 16 hex digits.
    QByteArray bytes(int(length), char(0xFF));
    if (address < quint32(m_memory.size())) {
        const quint32 n = qMin<quint32>(length, quint32(m_memory.size()) - address);
        std::memcpy(bytes.data(), m_memory.constData() + address, n);
    }
    return bytes.toHex().toUpper();
}

void FakeLogger::writeReply(const QByteArray &bytes)
{
    const Knobs k = knobs();
    if (k.chatter) {
        // Built once and sent ahead of each reply, not between its pieces.
        static const QByteArray chatter =
            sentence("GPGGA,120000.000,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,")
            + sentence("GPRMC,120000.000,A,4807.0380,N,01131.0000,E,0.02,31.66,010124,,,A");
        writeAll(chatter.constData(), chatter.size());
    }
    if (!k.splitReplies) {
        writeAll(bytes.constData(), bytes.size());
        return;
    }
    // Cut where a reader is most likely to stumble: inside "$PMTK", inside the body, between CR and LF.
    const qsizetype cuts[] = {qMin<qsizetype>(4, bytes.size()), bytes.size() / 2, bytes.size() - 1};
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        if (cut <= from)
            continue;
        writeAll(bytes.constData() + from, cut - from);
        from = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    writeAll(bytes.constData() + from, bytes.size() - from);
}

bool FakeLogger::writeAll(const char *data, qint64 size)
{
    // Read once per call, so a change of rate applies from the next write.
    const int rate = knobs().bytesPerSecond;
    const auto begin = Clock::now();
    qint64 done = 0;
    while (done < size && !m_stop) {
        qint64 chunk = size - done;
        if (rate > 0) {
            // Keep to the line rate: never ahead of what the elapsed time allows.
            chunk = qMin<qint64>(chunk, qMax(1, rate / 100));
            const auto due = begin + std::chrono::microseconds(done * 1000000 / rate);
            std::this_thread::sleep_until(due);
        }
        const ssize_t n = ::write(m_master, data + done, size_t(chunk));
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN, EINTR and a zero-byte write wait up to 10 ms for room and then retry; any other
        // error gives up.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    // Also false when a stop cut the write short.
    return done == size;
}
