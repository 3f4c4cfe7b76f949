#pragma once

#include "geotag/exiftool.h"
#include "geotag/geotagwrite.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// The ExifTool side of a GeoTag command, done on a worker thread while the window's thread keeps
// its place in the list and applies the results.
namespace GeoTagWalk {

// One photo as the window's thread hands it over: everything read from the cell, the database
// and the settings, so the worker touches none of them.
struct Job
{
    QString path;                                  // the photo, absolute
    std::optional<GeoTagWrite::StoredPoint> point; // none: the database had no point for its time
    QString lookupError;                           // the database's message when the look-up failed
    bool keepBackup = true;
};

// What came of one photo: the checked write, and the fresh read its row is redrawn from.
struct Result
{
    GeoTagWrite::Outcome outcome;
    ExifToolRun reread;
};

// The photos between the window's thread and the worker: the window gives jobs (a few ahead),
// the worker takes them, puts each result back in the order the jobs came and rings (a queued
// call); the window takes the results, and says when there are no more jobs.
class Handover
{
public:
    // The window's side.
    void give(Job job);
    void finish();
    std::optional<Result> takeResult();

    // The worker's side. take waits for a job only when wait is true; it gives nothing once
    // finished, or once stop (asked every few milliseconds) says the thread must end.
    std::optional<Job> take(const std::function<bool()> &stop, bool wait);
    void putResult(Result result);

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::deque<Result> m_results;
    bool m_finished = false;
};

// How many kept-open ExifTools tag at once. A write costs ExifTool several times a read, and one
// process uses one core.
int lanes();

// The worker's loop: takes the jobs, writes, checks and reads each photo again through up to
// laneCount kept-open ExifTools at once, puts the results back in order and calls resultReady
// after each. One file (device and inode, whichever name reaches it) is in one ExifTool's hands
// at a time, and written once: a later job for a file already written under another name takes
// that write's outcome and only reads it. Returns when the hand-over is finished and every job
// is done, or when stop says so; then every write already under way is finished first (ExifTool
// writes through a temporary file, so a photo is written whole or not at all) and nothing more is
// begun. No ExifTool is left running when it returns.
void work(Handover &handover, int laneCount, const std::function<bool()> &stop,
          const std::function<void()> &resultReady);

} // namespace GeoTagWalk
