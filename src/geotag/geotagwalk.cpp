#include "geotag/geotagwalk.h"

#include "geotag/exifreading.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace GeoTagWalk {

void Handover::give(Job job)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void Handover::finish()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_one();
}

std::optional<Result> Handover::takeResult()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_results.empty())
        return std::nullopt;
    Result result = std::move(m_results.front());
    m_results.pop_front();
    return result;
}

std::optional<Job> Handover::take(const std::function<bool()> &stop, bool wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (stop && stop())
            return std::nullopt;
        if (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            return job;
        }
        if (m_finished || !wait)
            return std::nullopt;
        // A stop request rings no bell here, so look again every little while.
        m_wake.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void Handover::putResult(Result result)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_results.push_back(std::move(result));
}

int lanes()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

namespace {

// One kept-open ExifTool and the photo it is working on. A photo's first run (its write, or its
// read when there is nothing to write) is begun as soon as the photo is taken, so the lanes'
// processes work side by side; the rest is done when the photo's turn comes.
class Lane
{
public:
    void begin(Job job)
    {
        m_job = std::move(job);
        if (m_job.point)
            m_session.begin(GeoTagWrite::arguments(*m_job.point, m_job.keepBackup, m_job.path));
        else
            m_session.begin(ExifReading::readArguments(m_job.path));
    }

    Result finish(const std::function<bool()> &stop)
    {
        Result r;
        if (m_job.point) {
            // The write is never cut short: a photo is left written or untouched.
            const ExifToolRun written = m_session.finish();
            const ExifToolRun check =
                written.ok() ? m_session.run(GeoTagWrite::checkArguments(m_job.path), stop) : ExifToolRun{};
            r.outcome = GeoTagWrite::outcomeOf(written, check, *m_job.point);
            r.reread = m_session.run(ExifReading::readArguments(m_job.path), stop);
        } else {
            r.outcome.errors = m_job.lookupError;
            r.reread = m_session.finish(stop);
        }
        return r;
    }

    // The window is going: the write under way ends by itself, a read is cut short.
    void abandon(const std::function<bool()> &stop)
    {
        if (m_job.point)
            m_session.finish();
        else
            m_session.finish(stop);
    }

private:
    ExifToolSession m_session;
    Job m_job;
};

} // namespace

void work(Handover &handover, int laneCount, const std::function<bool()> &stop,
          const std::function<void()> &resultReady)
{
    const auto stopped = [&stop] { return stop && stop(); };
    std::vector<std::unique_ptr<Lane>> lanes;
    std::deque<Lane *> busy; // oldest job first
    std::vector<Lane *> idle;
    for (;;) {
        while (!stopped() && int(busy.size()) < std::max(1, laneCount)) {
            std::optional<Job> job = handover.take(stop, busy.empty());
            if (!job)
                break;
            Lane *lane = nullptr;
            if (!idle.empty()) {
                lane = idle.back();
                idle.pop_back();
            } else {
                lanes.push_back(std::make_unique<Lane>());
                lane = lanes.back().get();
            }
            lane->begin(std::move(*job));
            busy.push_back(lane);
        }
        if (busy.empty())
            break;
        Lane *oldest = busy.front();
        busy.pop_front();
        Result result = oldest->finish(stop);
        idle.push_back(oldest);
        if (stopped()) {
            for (Lane *lane : busy)
                lane->abandon(stop);
            break;
        }
        handover.putResult(std::move(result));
        if (resultReady)
            resultReady();
    }
    // The lanes' sessions end here, each ExifTool told to quit and waited for.
}

} // namespace GeoTagWalk
