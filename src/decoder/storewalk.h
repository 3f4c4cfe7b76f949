#pragma once

#include "core/gpsrecord.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The points of one fresh download, frozen: a later decoding run or a day read replaces the
// window's list, never this one.
using PointSnapshot = std::shared_ptr<const GPSRecordList>;

// Puts downloaded points into the location database in the background. Each download is one
// snapshot; snapshots are stored one after the other in the order they were handed in. Every
// point of a snapshot is offered once, in list order; of several points in one whole second the
// first offered one is kept (the database's rule).
class StoreWalk
{
public:
    explicit StoreWalk(int pointsPerCommit = 20000);
    StoreWalk(const StoreWalk &) = delete;
    StoreWalk &operator=(const StoreWalk &) = delete;

    // Queues a snapshot. True when no walk is under way: the caller must then start a thread
    // that calls run(). False when the walk under way will take this snapshot too.
    bool enqueue(PointSnapshot points);

    // The thread's body: stores the queued snapshots in order and returns when the queue is
    // empty or stop() answers true (the snapshots not yet begun then stay queued).
    void run(const std::function<bool()> &stop = {});

    // Told the position of every point before it is offered, from the walking thread.
    void setProgressSink(std::function<void(int position, int total)> sink);

    // Safe to read from any thread.
    bool busy() const;
    int position() const { return m_position.load(std::memory_order_relaxed); }
    int total() const { return m_total.load(std::memory_order_relaxed); }
    int waiting() const;           // snapshots queued behind the one being stored
    qint64 storedCount() const { return m_stored.load(std::memory_order_relaxed); }

private:
    PointSnapshot next();
    void store(const GPSRecordList &points, const std::function<bool()> &stop);

    const int m_perCommit;
    mutable std::mutex m_mutex;
    std::deque<PointSnapshot> m_queue;
    bool m_busy = false;
    std::function<void(int, int)> m_sink;
    std::atomic<int> m_position{0};
    std::atomic<int> m_total{0};
    std::atomic<qint64> m_stored{0};
};
