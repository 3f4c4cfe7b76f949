#include "decoder/storewalk.h"

#include "core/filesave.h"
#include "core/translate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// The committed position is written down at most this often: a position older than the last
// commit only makes the next start test a few more points again.
constexpr int kRecordEveryMs = 1000;

QByteArray sha1Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

} // namespace

WalkSource WalkSource::ofFile(const QString &folder, const QString &fileName, qint64 runUnixSeconds)
{
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    WalkSource source;
    source.file = fileName;
    source.size = bytes.size();
    source.sha1 = sha1Of(bytes);
    source.layout = LogDecoder::layoutOf(QString::fromLatin1(bytes));
    source.runUnixSeconds = runUnixSeconds;
    return source;
}

StoreWalk::StoreWalk(QString recordFolder, DataBaseStuff::StoreBatch::Options options)
    : m_folder(std::move(recordFolder)), m_options(std::move(options))
{
    m_sinceRecord.start();
}

QString StoreWalk::recordName()
{
    return QStringLiteral("StoreWalk.txt");
}

QString StoreWalk::notStoredText(int count, bool kept)
{
    if (!kept)
        return translate::lookup("StoreWalk.PointsLost", "%1 points were not stored. Download again to store them.")
            .arg(count);
    return translate::lookup("StoreWalk.PointsNotStored",
                             "%1 points were not stored. They will be stored at the next start.")
        .arg(count);
}

bool StoreWalk::enqueue(PointSnapshot points, const WalkSource &source)
{
    if (!points)
        points = std::make_shared<const GPSRecordList>();
    RecordText record;
    bool start = false;
    {
        std::lock_guard guard(m_mutex);
        m_queue.push_back(Job{std::move(points), source});
        m_queue.back().id = m_nextId++;
        record = recordLocked();
        start = !m_busy;
        m_busy = true;
    }
    // On disk before the walk can commit a point of it.
    saveRecord(record);
    return start;
}

bool StoreWalk::resume()
{
    if (m_folder.isEmpty())
        return false;
    QFile file(QDir(m_folder).filePath(recordName()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    std::vector<Job> jobs;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u'\t');
        if (f.size() < 7)
            continue;
        Job job;
        job.source.file = f[0];
        job.source.size = f[1].toLongLong();
        job.source.sha1 = f[2].toLatin1();
        job.source.layout = f[3] == QLatin1String("holux") ? LogDecoder::Layout::Holux : LogDecoder::Layout::Normal;
        job.source.runUnixSeconds = f[4].toLongLong();
        job.from = qMax(0, f[5].toInt());
        job.anchor = f[6].toLongLong();
        // Only a plain name inside the LogData folder is ever recorded.
        if (job.source.file.isEmpty() || job.source.file.contains(u'/') || job.source.file.startsWith(u'.'))
            continue;
        jobs.push_back(std::move(job));
    }
    RecordText record;
    {
        std::lock_guard guard(m_mutex);
        for (Job &job : jobs) {
            job.id = m_nextId++;
            m_queue.push_back(std::move(job));
        }
        if (!jobs.empty()) {
            // They were read from the record on the disk.
            std::lock_guard fileGuard(m_fileMutex);
            m_keptUpTo = std::max(m_keptUpTo, m_nextId - 1);
        }
        if (!m_queue.empty()) {
            const bool start = !m_busy;
            m_busy = true;
            return start;
        }
        record = recordLocked();
    }
    saveRecord(record);
    return false;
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

QString StoreWalk::failure() const
{
    std::lock_guard guard(m_mutex);
    return m_failure;
}

int StoreWalk::notStored() const
{
    std::lock_guard guard(m_mutex);
    return m_notStored;
}

StoreWalk::RecordText StoreWalk::recordLocked()
{
    RecordText record;
    if (m_folder.isEmpty())
        return record;
    m_sinceRecord.restart();
    record.generation = ++m_recordGeneration;
    record.covers = m_nextId - 1;
    for (const Job &job : m_queue) {
        const WalkSource &s = job.source;
        if (!s.isValid())
            continue;
        record.text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                           .arg(s.file)
                           .arg(s.size)
                           .arg(QString::fromLatin1(s.sha1))
                           .arg(s.layout == LogDecoder::Layout::Holux ? QStringLiteral("holux") : QStringLiteral("normal"))
                           .arg(s.runUnixSeconds)
                           .arg(job.from)
                           .arg(job.anchor)
                           .toUtf8();
    }
    return record;
}

void StoreWalk::saveRecord(const RecordText &record)
{
    if (record.generation == 0)
        return;
    // Written outside the queue's lock, so the window never waits for the disk; the newest
    // state wins whichever thread gets here first.
    std::lock_guard guard(m_fileMutex);
    if (record.generation <= m_savedGeneration)
        return;
    m_savedGeneration = record.generation;
    const QString path = QDir(m_folder).filePath(recordName());
    if (record.text.isEmpty()) {
        if (QFile::remove(path) || !QFile::exists(path)) {
            m_keptUpTo = std::max(m_keptUpTo, record.covers);
            m_recordFailure.clear();
        }
        return;
    }
    // Whole or not at all, and on the disk before the points it speaks of are committed. One that
    // cannot be written leaves the last good one, which still leads the next start to them.
    FileSave::Beside file(path);
    if (file.open()
        && file.write("# Downloads whose points are not all stored yet: file, size, sha1, layout, decoded at, "
                      "points stored, second of the last one\n")
        && file.write(record.text) && file.commit()) {
        m_keptUpTo = std::max(m_keptUpTo, record.covers);
        m_recordFailure.clear();
    } else {
        m_recordFailure = file.failure();
    }
}

bool StoreWalk::queueKept()
{
    quint64 keptUpTo = 0;
    {
        std::lock_guard guard(m_fileMutex);
        keptUpTo = m_keptUpTo;
    }
    std::lock_guard guard(m_mutex);
    for (const Job &job : m_queue) {
        const bool nothingLeft = job.points && size_t(job.from) >= job.points->size();
        if (!nothingLeft && (m_folder.isEmpty() || !job.source.isValid() || job.id > keptUpTo))
            return false;
    }
    return true;
}

bool StoreWalk::loadFromFile(Job &job) const
{
    QFile file(QDir(m_folder).filePath(job.source.file));
    if (!file.open(QIODevice::ReadOnly) || file.size() != job.source.size)
        return false;
    const QByteArray bytes = file.readAll();
    // A newer download has replaced the file: its own record entry stores it.
    if (sha1Of(bytes) != job.source.sha1)
        return false;
    LogDecoder::Options options;
    options.layout = job.source.layout;
    options.runUnixSeconds = job.source.runUnixSeconds;
    LogDecoder::Result result = LogDecoder::decode(QString::fromLatin1(bytes), options);
    auto points = std::make_shared<const GPSRecordList>(std::move(result.points));
    // The position must name the same point as before; if not, start over: the duplicate test
    // skips what is stored.
    const int size = int(points->size());
    if (job.from > size
        || (job.from > 0 && job.anchor >= 0 && (*points)[size_t(job.from - 1)].UTC.wholeSeconds() != job.anchor))
        job.from = 0;
    job.points = std::move(points);
    return true;
}

void StoreWalk::run(const std::function<bool()> &stop)
{
    {
        std::lock_guard guard(m_mutex);
        m_failure.clear();
        m_notStored = 0;
    }
    DataBaseStuff::ResetErrorLatch();
    for (;;) {
        Job job;
        RecordText record;
        bool done = false;
        {
            std::lock_guard guard(m_mutex);
            done = m_queue.empty();
            if (done) {
                m_busy = false;
                record = recordLocked();
            } else {
                job = m_queue.front();
            }
        }
        if (done) {
            saveRecord(record);
            return;
        }
        if (!job.points) {
            const bool loaded = loadFromFile(job);
            {
                std::lock_guard guard(m_mutex);
                if (loaded) {
                    m_queue.front() = job;
                } else {
                    m_queue.pop_front();
                    record = recordLocked();
                }
            }
            if (!loaded) {
                saveRecord(record);
                continue;
            }
        }
        const Outcome outcome = store(job, stop);
        {
            std::lock_guard guard(m_mutex);
            if (outcome == Outcome::Done)
                m_queue.pop_front();
            else
                m_busy = false;
            record = recordLocked();
        }
        saveRecord(record);
        if (outcome != Outcome::Done)
            return;
    }
}

void StoreWalk::committed(int position, qint64 anchor)
{
    m_position.store(position, std::memory_order_relaxed);
    std::function<void(int, int)> sink;
    RecordText record;
    {
        std::lock_guard guard(m_mutex);
        Job &job = m_queue.front();
        job.from = position;
        job.anchor = anchor;
        if (m_sinceRecord.elapsed() >= kRecordEveryMs)
            record = recordLocked();
        sink = m_sink;
    }
    saveRecord(record);
    if (sink)
        sink(position, m_total.load(std::memory_order_relaxed));
}

StoreWalk::Outcome StoreWalk::store(const Job &job, const std::function<bool()> &stop)
{
    const GPSRecordList &points = *job.points;
    const int total = int(points.size());
    m_total.store(total, std::memory_order_relaxed);
    m_position.store(job.from, std::memory_order_relaxed);

    DataBaseStuff::StoreBatch::Options options = m_options;
    options.stop = stop;
    options.onBusyWait = [this, told = m_options.onBusyWait] {
        m_busyWaits.fetch_add(1, std::memory_order_relaxed);
        if (told)
            told();
    };
    DataBaseStuff::StoreBatch batch(options);
    using Result = DataBaseStuff::StoreBatch::Result;

    qint64 added = 0;
    bool stopped = false;
    int i = job.from;
    for (; i < total; ++i) {
        if ((i & 255) == 0 && stop && stop()) {
            stopped = true;
            break;
        }
        const Result result = batch.add(points[size_t(i)]);
        if (result == Result::Failed)
            break;
        if (result == Result::Added)
            ++added;
        if (batch.commitDue()) {
            if (!batch.commit())
                break;
            m_stored.fetch_add(added, std::memory_order_relaxed);
            added = 0;
            committed(i + 1, points[size_t(i)].UTC.wholeSeconds());
        }
    }
    if (!batch.failed() && batch.commit()) {
        m_stored.fetch_add(added, std::memory_order_relaxed);
        committed(i, i > 0 ? points[size_t(i - 1)].UTC.wholeSeconds() : -1);
        return stopped ? Outcome::Stopped : Outcome::Done;
    }

    // Asked to stop while waiting for the database: cut short, not failed.
    if (stop && stop())
        return Outcome::Stopped;
    const int missing = countNotStored(batch);
    {
        std::lock_guard guard(m_mutex);
        m_failure = batch.failure();
        m_notStored = missing;
    }
    // Promised for the next start only when the record that leads there is on the disk.
    const bool kept = queueKept();
    QString message = DataBaseStuff::DatabaseError(batch.failure()) + QLatin1Char('\n') + notStoredText(missing, kept);
    if (!kept) {
        std::lock_guard guard(m_fileMutex);
        if (!m_recordFailure.isEmpty())
            message += QLatin1Char('\n') + m_recordFailure;
    }
    DataBaseStuff::Report(message);
    return Outcome::Failed;
}

int StoreWalk::countNotStored(DataBaseStuff::StoreBatch &batch)
{
    QSet<qint64> seconds;
    {
        std::lock_guard guard(m_mutex);
        for (const Job &job : m_queue) {
            if (!job.points)
                continue;
            for (size_t i = size_t(job.from); i < job.points->size(); ++i)
                seconds.insert((*job.points)[i].UTC.wholeSeconds());
        }
    }
    // Reads still work while another program holds the write lock; should they fail too, every
    // second left counts as not stored.
    int missing = 0;
    bool readable = true;
    for (qint64 second : std::as_const(seconds)) {
        bool ok = false;
        if (!readable || !batch.isStored(second, &ok))
            ++missing;
        readable = readable && ok;
    }
    return missing;
}
