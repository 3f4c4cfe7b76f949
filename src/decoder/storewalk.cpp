#include "decoder/storewalk.h"

#include "decoder/databasestuff.h"

StoreWalk::StoreWalk(int pointsPerCommit) : m_perCommit(pointsPerCommit)
{
}

bool StoreWalk::enqueue(PointSnapshot points)
{
    if (!points)
        points = std::make_shared<const GPSRecordList>();
    std::lock_guard guard(m_mutex);
    m_queue.push_back(std::move(points));
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void StoreWalk::setProgressSink(std::function<void(int, int)> sink)
{
    std::lock_guard guard(m_mutex);
    m_sink = std::move(sink);
}

bool StoreWalk::busy() const
{
    std::lock_guard guard(m_mutex);
    return m_busy;
}

int StoreWalk::waiting() const
{
    std::lock_guard guard(m_mutex);
    return int(m_queue.size());
}

PointSnapshot StoreWalk::next()
{
    std::lock_guard guard(m_mutex);
    if (m_queue.empty()) {
        // Cleared under the same lock that enqueue tests, so a snapshot handed in now either
        // is taken by this walk or starts a new one: never neither.
        m_busy = false;
        return nullptr;
    }
    PointSnapshot points = std::move(m_queue.front());
    m_queue.pop_front();
    return points;
}

void StoreWalk::run(const std::function<bool()> &stop)
{
    while (PointSnapshot points = next()) {
        store(*points, stop);
        if (stop && stop()) {
            std::lock_guard guard(m_mutex);
            m_busy = false;
            return;
        }
    }
}

void StoreWalk::store(const GPSRecordList &points, const std::function<bool()> &stop)
{
    std::function<void(int, int)> sink;
    {
        std::lock_guard guard(m_mutex);
        sink = m_sink;
    }
    const int total = int(points.size());
    m_total.store(total, std::memory_order_relaxed);
    DataBaseStuff::StoreBatch batch(m_perCommit);
    for (int i = 0; i < total; ++i) {
        m_position.store(i, std::memory_order_relaxed);
        if (sink)
            sink(i, total);
        if ((i & 255) == 0 && stop && stop())
            return;
        // A point already stored answers false; a failed insert answers true and is reported
        // by the database itself, so the walk just goes on.
        if (batch.add(points[size_t(i)]))
            m_stored.fetch_add(1, std::memory_order_relaxed);
    }
    m_position.store(total, std::memory_order_relaxed);
    if (sink)
        sink(total, total);
}
