#pragma once

// A PMTK data logger of our own on a pseudo-terminal, for tests and benchmarks.
//
// It answers the queries, settings and log commands a logger understands, serves its memory
// in 2048-byte "PMTK182,8" blocks of upper-case hex, erases, starts and stops logging and can
// play a Holux logger. Knobs make it behave like a real line: replies cut into pieces, NMEA
// chatter between replies, silence, late replies, a slow erase and a limited line rate.
//
// The logger runs in its own thread; every public member is safe to call from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class FakeLogger
{
public:
    // The memory size of the logger (a 16-Mbit chip unless changed); reads beyond the image see 0xFF.
    static constexpr int kFlashSize = 2 * 1024 * 1024;

    // What the logger reports about itself; each field answers one query.
    struct Settings
    {
        int fixIntervalMs = 1000;
        int dgpsMode = 2;              // 0 none, 1 RTCM, 2 WAAS
        int sbas = 1;
        QList<int> nmeaPeriods = {0, 1, 1, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        int powerSaving = 0;
        int datum = 0;
        QByteArray flashOption = "0,1,1,1,1,1,1";
        QByteArray firmwareName = "AXN_1.3";
        QByteArray firmwareId = "000A";
        quint32 logFormat = 0x3F;
        int periodTenths = 50;
        int distanceTenths = 0;
        int speedTenths = 0;
        int recordingMethod = 1;       // 1 overwrite, 2 stop
        bool logging = true;
        int recordCount = 0;
        // Holux identity, used in Holux mode only.
        QByteArray holuxFirmware = "107";
        QByteArray holuxName = "M-241";
        QByteArray holuxHardware = "100";
    };

    // What a real line does to the replies.
    struct Knobs
    {
        bool silent = false;           // read everything, answer nothing
        bool splitReplies = false;     // write every reply in pieces, with a pause between
        bool chatter = false;          // standard NMEA sentences before every reply
        int replyDelayMs = 0;          // late replies
        int eraseDelayMs = 0;          // a slow erase
        int bytesPerSecond = 0;        // line rate; 0 = as fast as the pty takes it
        bool holux = false;            // also answer the HOLUX241 queries
        int flashSize = kFlashSize;    // the memory a read may reach
        QStringList unanswered;        // commands (by the start of their body) that get no reply
        int vanishAfterReads = -1;     // unplugged when that many memory reads have been served
    };

    // How a damaged memory-read reply is damaged.
    enum class Damage { BadChecksum, ShortBlock };

    FakeLogger();
    ~FakeLogger();
    FakeLogger(const FakeLogger &) = delete;
    FakeLogger &operator=(const FakeLogger &) = delete;

    // Opens the pseudo-terminal and starts serving. False (with errorString) when no pty opens.
    bool start();
    void stop();
    QString portPath() const;
    QString errorString() const;

    // The logger memory. Memory in use is the image's size unless set apart.
    void setMemory(const QByteArray &image);
    void setMemory(const QByteArray &image, int memoryUsed);
    QByteArray memory() const;
    int memoryUsed() const;

    void setSettings(const Settings &s);
    Settings settings() const;
    void setKnobs(const Knobs &k);
    Knobs knobs() const;

    // Every complete sentence received, as it came ("$BODY*CS", no line end), oldest first.
    QStringList received() const;
    // The bodies only ("PMTK182,2,8"), oldest first.
    QStringList receivedBodies() const;
    void clearReceived();
    // Waits until count sentences have been received in all; false on timeout.
    bool waitForReceived(int count, int timeoutMs) const;

    // Writes raw text to the line, as if the logger sent it unasked.
    void inject(const QByteArray &bytes);
    // The next count memory reads come back damaged; later ones are whole again.
    void damageNextReads(int count, Damage how);
    // Pulls the plug: the line goes away as a USB adapter's does, and the logger answers no more.
    void unplug();
    bool unplugged() const { return m_unplugged; }
    // Memory reads whose whole reply has gone out on the line.
    int readsAnswered() const { return m_readsAnswered; }
    // The line speed the program set on the port (0 when unknown).
    int lineBaudRate() const;


    static QByteArray sentence(const QByteArray &body);

private:
    void run();
    void handleLine(const QByteArray &line);
    QList<QByteArray> answer(const QByteArray &body, int *delayBeforeLastMs);
    void writeReply(const QByteArray &bytes);
    bool writeAll(const char *data, qint64 size);
    QByteArray hexBlock(quint32 address, quint32 length) const;

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QString m_error;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_unplug{false};
    std::atomic<bool> m_unplugged{false};
    std::atomic<int> m_readsAnswered{0};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_receivedChanged;
    Settings m_settings;
    Knobs m_knobs;
    QByteArray m_memory;
    int m_memoryUsed = 0;
    QStringList m_received;
    QByteArray m_input;
    QByteArray m_injected;
    int m_readsServed = 0;
    int m_damagedReads = 0;
    Damage m_damage = Damage::BadChecksum;
};
