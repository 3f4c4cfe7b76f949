#include "geotag/geotagwalk.h"

#include "geotag/exifreading.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <sys/stat.h>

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

// A file as the file system knows it, whichever name reaches it: hard links share it, and a
// symbolic link is followed to it.
struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator<(const FileId &o) const { return std::tie(device, inode) < std::tie(o.device, o.inode); }
    bool operator==(const FileId &o) const { return device == o.device && inode == o.inode; }
};

std::optional<FileId> fileIdOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

// The files this walk has written, as their names reach them after the write, and how each went.
using Written = std::map<FileId, GeoTagWrite::Outcome>;

// One kept-open ExifTool and the photo it is working on. A photo's first run (its write, or its
// read when there is nothing to write) is begun as soon as the photo is taken, so the lanes'
// processes work side by side; the rest is done when the photo's turn comes.
class Lane
{
public:
    // file: what the job's name reaches now. A file the walk has written already under another
    // name is not written again: the job takes that write's outcome and is only read.
    void begin(Job job, std::optional<FileId> file, const Written &written)
    {
        m_job = std::move(job);
        m_file = file;
        m_writes = false;
        m_shared.reset();
        if (const auto done = file ? written.find(*file) : written.end(); m_job.point && done != written.end()) {
            m_shared = done->second;
            m_session.begin(ExifReading::readArguments(m_job.path));
        } else if (m_job.point) {
            m_writes = true;
            m_session.begin(GeoTagWrite::arguments(*m_job.point, m_job.keepBackup, m_job.path));
        } else {
            m_session.begin(ExifReading::readArguments(m_job.path));
        }
    }

    Result finish(const std::function<bool()> &stop, Written &written)
    {
        Result r;
        if (m_writes) {
            // The write is never cut short: a photo is left written or untouched.
            const ExifToolRun run = m_session.finish(stop, ExifToolSession::OnStop::Finish);
            const ExifToolRun check = run.ok() && !(stop && stop())
                                          ? m_session.run(GeoTagWrite::checkArguments(m_job.path), stop)
                                          : ExifToolRun{};
            r.outcome = GeoTagWrite::outcomeOf(run, check, *m_job.point);
            // Looked at after the write: one kept as a backup gives the name a new file and leaves
            // the old one to the photo's other names, which are then written in their turn.
            if (const std::optional<FileId> now = fileIdOf(m_job.path))
                written[*now] = r.outcome;
            // After a stop nobody takes the result.
            if (!(stop && stop()))
                r.reread = m_session.run(ExifReading::readArguments(m_job.path), stop);
        } else {
            r.outcome = m_shared ? *m_shared : GeoTagWrite::Outcome{false, false, m_job.lookupError};
            r.reread = m_session.finish(stop);
        }
        m_file.reset();
        return r;
    }

    // The window is going: the write under way ends by itself, a read is cut short.
    void abandon(const std::function<bool()> &stop)
    {
        m_session.finish(stop, m_writes ? ExifToolSession::OnStop::Finish : ExifToolSession::OnStop::Kill);
        m_file.reset();
    }

    // The file this lane's ExifTool has in hand.
    const std::optional<FileId> &file() const { return m_file; }

private:
    ExifToolSession m_session;
    Job m_job;
    std::optional<FileId> m_file;
    bool m_writes = false;
    std::optional<GeoTagWrite::Outcome> m_shared;
};

} // namespace

void work(Handover &handover, int laneCount, const std::function<bool()> &stop,
          const std::function<void()> &resultReady)
{
    const auto stopped = [&stop] { return stop && stop(); };
    std::vector<std::unique_ptr<Lane>> lanes;
    std::deque<Lane *> busy; // oldest job first
    std::vector<Lane *> idle;
    Written written;
    // A job taken whose file a lane has in hand: it waits until that lane is through, as two
    // ExifTools writing one file in place damage it.
    std::optional<Job> waiting;
    for (;;) {
        while (!stopped() && int(busy.size()) < std::max(1, laneCount)) {
            if (!waiting)
                waiting = handover.take(stop, busy.empty());
            if (!waiting)
                break;
            // Looked at now, not when taken: an earlier write may have given the name a new file.
            const std::optional<FileId> file = fileIdOf(waiting->path);
            if (file && std::any_of(busy.cbegin(), busy.cend(), [&file](const Lane *l) { return l->file() == file; }))
                break;
            Lane *lane = nullptr;
            if (!idle.empty()) {
                lane = idle.back();
                idle.pop_back();
            } else {
                lanes.push_back(std::make_unique<Lane>());
                lane = lanes.back().get();
            }
            lane->begin(std::move(*waiting), file, written);
            waiting.reset();
            busy.push_back(lane);
        }
        if (busy.empty())
            break;
        Lane *oldest = busy.front();
        busy.pop_front();
        Result result = oldest->finish(stop, written);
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
