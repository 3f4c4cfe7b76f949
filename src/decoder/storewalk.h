#pragma once

#include "core/gpsrecord.h"
#include "decoder/databasestuff.h"
#include "decoder/logdecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The points of one fresh download, frozen: a later decoding run or a day read replaces the
// window's list, never this one.
using PointSnapshot = std::shared_ptr<const GPSRecordList>;

// Where a download's points came from, so that a walk cut short can decode them again.
struct WalkSource
{
    QString file;        // name of the download inside the LogData folder; empty: none
    qint64 size = 0;
    QByteArray sha1;     // of the file's bytes, hex
    LogDecoder::Layout layout = LogDecoder::Layout::Normal;
    qint64 runUnixSeconds = 0; // when it was decoded, which decides the points it gave
    // The download itself, never written into the record: the next download replaces its file,
    // so the walk keeps a copy of its own until every point of it is stored.
    QByteArray bytes;

    bool isValid() const { return !file.isEmpty(); }

    // The download folder/fileName as it is now, decoded at runUnixSeconds. Invalid when the
    // file cannot be read.
    static WalkSource ofFile(const QString &folder, const QString &fileName, qint64 runUnixSeconds);
    // The download fileName held bytes when they were decoded at runUnixSeconds.
    static WalkSource ofBytes(const QString &fileName, const QByteArray &bytes, qint64 runUnixSeconds);
};

// Puts downloaded points into the location database in the background. Each download is one
// snapshot; snapshots are stored one after the other in the order they were handed in. Every
// point of a snapshot is offered once, in list order; of several points in one whole second the
// first offered one is kept (the database's rule).
//
// Points count as stored once committed. While a download is not stored in full, a record in
// the LogData folder names a copy of its bytes kept beside it (copyName()) and the points
// committed so far; a walk cut short (a crash, a power cut, a database that stayed locked or a
// full disk) is finished from that record by resume(), whatever downloads came since. Points
// already stored are found again by the duplicate test, so nothing is stored twice. The copy
// and the record are on the disk before the first point is committed, and a fresh download's
// before its file is saved (expect()); a newer record that cannot be written leaves the last
// good one in place. A download no record or no copy could be kept for is said to be lost, with
// its time span, instead of promised for the next start.
//
// A copy is removed only once every point it holds is stored. One that no longer matches its
// name (damaged on the disk) is decoded for what it still holds; one that no record line names
// (its line damaged, or never written) is stored all the same. A copy that cannot be read, or
// from which no point can be read, stays where it is and is told in notices().
class StoreWalk
{
public:
    // recordFolder: the LogData folder, where the record of unfinished downloads is kept; empty
    // keeps none.
    explicit StoreWalk(QString recordFolder = {}, DataBaseStuff::StoreBatch::Options options = {});
    StoreWalk(const StoreWalk &) = delete;
    StoreWalk &operator=(const StoreWalk &) = delete;

    // The record's file name inside the LogData folder.
    static QString recordName();
    // The name of the walk's own copy of a download with this SHA-1 (hex), beside the record.
    static QString copyName(const QByteArray &sha1);

    // Queues a snapshot taken from source (which may be invalid: then a cut-short walk cannot be
    // finished later). True when no walk is under way: the caller must then start a thread that
    // calls run(). False when the walk under way will take this snapshot too.
    bool enqueue(PointSnapshot points, const WalkSource &source = {});

    // A fresh download, not decoded yet: its copy and the record that leads to it are written at
    // once, so that from now on a crash leaves the next start to store it. Its points follow with
    // hand(); a walk that reaches it first decodes the copy itself. Returns its id (0: nothing
    // could be queued).
    quint64 expect(const WalkSource &source);
    // The points of the expected download id, decoded as its source says. True when the caller
    // must start a thread that calls run().
    bool hand(quint64 id, PointSnapshot points);
    // The expected download id was not saved after all: it goes from the queue, the record and
    // the disk, unless the walk has begun to store it.
    void withdraw(quint64 id);

    // Queues the downloads an earlier run left unfinished, to be decoded again from their files
    // by the walking thread. True when the caller must start a thread that calls run().
    bool resume();

    // The thread's body: stores the queued downloads in order and returns when none is left, when
    // stop() answers true, or when the database fails. Whatever is not stored then stays queued
    // (and recorded) for the next walk.
    void run(const std::function<bool()> &stop = {});

    // Told the committed position (every point before it is stored) after every commit, from
    // the walking thread.
    void setProgressSink(std::function<void(int position, int total)> sink);

    // Safe to read from any thread.
    bool busy() const;
    int position() const { return m_position.load(std::memory_order_relaxed); } // committed
    int total() const { return m_total.load(std::memory_order_relaxed); }
    int waiting() const; // downloads not yet stored in full, the one under way included
    qint64 storedCount() const { return m_stored.load(std::memory_order_relaxed); }
    int busyWaits() const { return m_busyWaits.load(std::memory_order_relaxed); }
    // After a walk that the database stopped: its message and how many distinct seconds of
    // the queued downloads are still not stored. Cleared when the next walk starts.
    QString failure() const;
    int notStored() const;

    // "N points were not stored. ..." as the failure message shows it: kept, they are stored at
    // the next start; else the user must download again.
    static QString notStoredText(int count, bool kept = true);
    // The same for points that are not kept, naming the first and the last of them.
    static QString lostText(int count, const Date &first, const Date &last);
    // The points of the copy at path were not stored, and why; the file stays.
    static QString copyKeptText(const QString &path, const QString &why);

    // What the user must be told of copies that were kept unstored since the last call, each
    // one text (copyKeptText()). Safe from any thread.
    QStringList takeNotices();

private:
    struct Job
    {
        PointSnapshot points;
        WalkSource source;     // its bytes are held only while no copy of them is on the disk
        int from = 0;          // every point before it is stored
        qint64 anchor = -1;    // whole second of the point before from, to check a decoded file
        quint64 id = 0;        // in the order handed in
        QString copyFailure;   // why its copy could not be written; empty when it was
    };
    enum class Outcome { Done, Stopped, Failed };
    // A queued download read from its file: its points, nothing left to read (the download's
    // file replaced since, or its copy removed), or a copy that cannot give its points and stays.
    enum class Load { Loaded, Gone, Kept };
    // The points not stored when the walk stopped: those the record on the disk leads the next
    // start to, and, download by download, those nothing keeps.
    struct NotStored
    {
        struct Lost
        {
            int count = 0;
            qint64 first = 0, last = 0; // whole seconds
            QString why;
        };
        int kept = 0;
        std::vector<Lost> lost;
    };

    Load loadFromFile(Job &job, QString *why = nullptr) const;
    // start: null leaves the walk to whoever hands the points in.
    quint64 add(PointSnapshot points, const WalkSource &source, bool *start);
    Outcome store(const Job &job, const std::function<bool()> &stop);
    void committed(int position, qint64 anchor);
    NotStored countNotStored(DataBaseStuff::StoreBatch &batch);
    void loadQueued();
    struct RecordText
    {
        QByteArray text;               // empty: no download left, the record goes
        quint64 generation = 0;        // 0: nothing to write
        std::vector<quint64> kept;     // the downloads it leads to a copy of
    };
    RecordText recordLocked();
    void saveRecord(const RecordText &record);
    // The three below with m_fileMutex held.
    void writeRecord(const RecordText &record);
    // Writes a copy for every queued download that has none yet.
    void keepCopies();
    bool writeCopy(Job &job);
    // The copy of a download that is gone from the queue, unless another one still names it.
    void dropCopy(const QString &file);
    // Jobs for the copies no record line names: left by a crash between a copy and its record,
    // or between a record and the removal, or named by a line that cannot be read.
    std::vector<Job> adoptCopies(const QSet<QString> &named);
    void notice(const QString &text);

    const QString m_folder;
    const DataBaseStuff::StoreBatch::Options m_options;
    mutable std::mutex m_mutex;
    std::deque<Job> m_queue; // the front one is under way
    bool m_busy = false;
    QString m_failure;
    int m_notStored = 0;
    QElapsedTimer m_sinceRecord;
    quint64 m_recordGeneration = 0;
    quint64 m_nextId = 1;
    // Taken before m_mutex where both are held. Held while a copy is written, so that no copy
    // is removed between its writing and the record that names it.
    std::mutex m_fileMutex;
    quint64 m_savedGeneration = 0;
    QSet<quint64> m_kept;         // the downloads the record on the disk leads to a copy of
    QString m_recordFailure;      // why the last record could not be written; empty when it was
    QStringList m_notices;
    std::function<void(int, int)> m_sink;
    std::atomic<int> m_position{0};
    std::atomic<int> m_total{0};
    std::atomic<qint64> m_stored{0};
    std::atomic<int> m_busyWaits{0};
};
