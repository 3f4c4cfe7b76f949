#include "decoder/storewalk.h"

#include "core/filesave.h"
#include "core/translate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// The committed position is written down at most this often: a position older than the last
// commit only makes the next start test a few more points again.
constexpr int kRecordEveryMs = 1000;

QByteArray sha1Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

bool isCopy(const QString &name)
{
    static const QRegularExpression copy(QStringLiteral("^StoreWalk-[0-9a-f]{40}\\.hex$"));
    return copy.match(name).hasMatch();
}

// The SHA-1 a copy's name says its bytes have.
QByteArray shaInName(const QString &copy)
{
    return copy.mid(10, 40).toLatin1();
}

// Whether the source is the walk's own copy of its download, which no later download replaces.
bool namesCopy(const WalkSource &source)
{
    return isCopy(source.file) && source.file == StoreWalk::copyName(source.sha1);
}

bool isSha1(const QString &text)
{
    static const QRegularExpression sha(QStringLiteral("^[0-9a-f]{40}$"));
    return sha.match(text).hasMatch();
}

} // namespace

WalkSource WalkSource::ofFile(const QString &folder, const QString &fileName, qint64 runUnixSeconds)
{
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ofBytes(fileName, file.readAll(), runUnixSeconds);
}

WalkSource WalkSource::ofBytes(const QString &fileName, const QByteArray &bytes, qint64 runUnixSeconds)
{
    WalkSource source;
    source.file = fileName;
    source.size = bytes.size();
    source.sha1 = sha1Of(bytes);
    source.layout = LogDecoder::layoutOf(QString::fromLatin1(bytes));
    source.runUnixSeconds = runUnixSeconds;
    source.bytes = bytes;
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

QString StoreWalk::copyName(const QByteArray &sha1)
{
    return QStringLiteral("StoreWalk-%1.hex").arg(QString::fromLatin1(sha1));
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

QString StoreWalk::lostText(int count, const Date &first, const Date &last)
{
    return translate::lookup("StoreWalk.PointsLostBetween",
                             "%1 points from %2 to %3 were not stored. Download again to store them.")
        .arg(count)
        .arg(first.SQLDateTime(), last.SQLDateTime());
}

QString StoreWalk::copyKeptText(const QString &path, const QString &why)
{
    return translate::lookup("StoreWalk.CopyKept", "The points kept in \"%1\" were not stored: %2. The file is kept.")
        .arg(path, why);
}

bool StoreWalk::enqueue(PointSnapshot points, const WalkSource &source)
{
    if (!points)
        points = std::make_shared<const GPSRecordList>();
    bool start = false;
    add(std::move(points), source, &start);
    return start;
}

quint64 StoreWalk::expect(const WalkSource &source)
{
    if (m_folder.isEmpty() || !source.isValid())
        return 0;
    return add(nullptr, source, nullptr);
}

quint64 StoreWalk::add(PointSnapshot points, const WalkSource &source, bool *start)
{
    Job job;
    job.points = std::move(points);
    job.source = source;
    if (m_folder.isEmpty() || !source.isValid())
        job.source.bytes.clear();
    // The copy and the record are on the disk before the walk can commit a point of it.
    std::lock_guard fileGuard(m_fileMutex);
    writeCopy(job);
    // Room may have come back for the copies that found none before.
    keepCopies();
    RecordText record;
    quint64 id = 0;
    {
        std::lock_guard guard(m_mutex);
        id = m_nextId++;
        m_queue.push_back(std::move(job));
        m_queue.back().id = id;
        record = recordLocked();
        if (start) {
            *start = !m_busy;
            m_busy = true;
        }
    }
    writeRecord(record);
    return id;
}

bool StoreWalk::hand(quint64 id, PointSnapshot points)
{
    if (!points)
        points = std::make_shared<const GPSRecordList>();
    std::lock_guard guard(m_mutex);
    for (Job &job : m_queue)
        if (job.id == id && !job.points)
            job.points = points; // a walk that got there first has decoded the same points
    if (m_busy || m_queue.empty())
        return false;
    m_busy = true;
    return true;
}

void StoreWalk::withdraw(quint64 id)
{
    if (id == 0)
        return;
    QString file;
    {
        std::lock_guard fileGuard(m_fileMutex);
        RecordText record;
        {
            std::lock_guard guard(m_mutex);
            const auto it = std::find_if(m_queue.begin(), m_queue.end(), [id](const Job &job) { return job.id == id; });
            // Under way: stored as any other download.
            if (it == m_queue.end() || (m_busy && it == m_queue.begin()))
                return;
            file = it->source.file;
            m_queue.erase(it);
            record = recordLocked();
        }
        writeRecord(record);
    }
    dropCopy(file);
}

QStringList StoreWalk::takeNotices()
{
    std::lock_guard guard(m_mutex);
    return std::exchange(m_notices, {});
}

void StoreWalk::notice(const QString &text)
{
    std::lock_guard guard(m_mutex);
    m_notices << text;
}

bool StoreWalk::resume()
{
    if (m_folder.isEmpty())
        return false;
    const QString path = QDir(m_folder).filePath(recordName());
    QFile file(path);
    std::vector<Job> jobs;
    bool read = !file.exists();
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        read = true;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // A line that cannot be read whole is passed over: the copy it named, if any, is then
            // one that no line names, and is stored as such below.
            const QStringList f = line.split(u'\t');
            if (f.size() < 7)
                continue;
            Job job;
            bool ok[5] = {};
            job.source.file = f[0];
            job.source.size = f[1].toLongLong(&ok[0]);
            job.source.sha1 = f[2].toLatin1();
            job.source.layout = f[3] == QLatin1String("holux") ? LogDecoder::Layout::Holux : LogDecoder::Layout::Normal;
            job.source.runUnixSeconds = f[4].toLongLong(&ok[1]);
            job.from = f[5].toInt(&ok[2]);
            job.anchor = f[6].toLongLong(&ok[3]);
            ok[4] = isSha1(f[2]) && (f[3] == QLatin1String("holux") || f[3] == QLatin1String("normal"));
            if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || job.source.size < 0
                || job.from < 0)
                continue;
            // Only a plain name inside the LogData folder is ever recorded.
            if (job.source.file.isEmpty() || job.source.file.contains(u'/') || job.source.file.startsWith(u'.'))
                continue;
            // A copy is checked against its own name.
            if (isCopy(job.source.file))
                job.source.sha1 = shaInName(job.source.file);
            jobs.push_back(std::move(job));
        }
        file.close();
    }
    // A record that is there but cannot be read is left alone, and so are the copies it names.
    if (!read)
        return false;
    QSet<QString> named;
    for (Job &job : jobs) {
        named.insert(job.source.file);
        if (namesCopy(job.source))
            continue;
        // The download's own file (a record of an earlier version, or a copy that found no room):
        // a copy is kept from now on, as long as the file still holds that download.
        QFile download(QDir(m_folder).filePath(job.source.file));
        if (download.open(QIODevice::ReadOnly) && download.size() == job.source.size) {
            QByteArray bytes = download.readAll();
            if (sha1Of(bytes) == job.source.sha1)
                job.source.bytes = std::move(bytes);
        }
    }

    std::lock_guard fileGuard(m_fileMutex);
    std::vector<Job> adopted = adoptCopies(named);
    bool copied = !adopted.empty();
    for (Job &job : adopted)
        jobs.push_back(std::move(job));
    {
        std::lock_guard guard(m_mutex);
        for (Job &job : jobs) {
            job.id = m_nextId++;
            // Read from the record on the disk, or a copy found beside it, which every start
            // finds again while it is there.
            if (namesCopy(job.source))
                m_kept.insert(job.id);
            copied = copied || !job.source.bytes.isEmpty();
            m_queue.push_back(std::move(job));
        }
    }
    if (copied)
        keepCopies();
    RecordText record;
    bool start = false;
    {
        std::lock_guard guard(m_mutex);
        if (!m_queue.empty()) {
            start = !m_busy;
            m_busy = true;
        }
        // The record then names the new copies; an empty one goes.
        if (copied || m_queue.empty())
            record = recordLocked();
    }
    writeRecord(record);
    return start;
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
    for (const Job &job : m_queue) {
        const WalkSource &s = job.source;
        if (!s.isValid())
            continue;
        if (namesCopy(s))
            record.kept.push_back(job.id);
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
    writeRecord(record);
}

void StoreWalk::writeRecord(const RecordText &record)
{
    if (record.generation == 0 || record.generation <= m_savedGeneration)
        return;
    m_savedGeneration = record.generation;
    const QString path = QDir(m_folder).filePath(recordName());
    if (record.text.isEmpty()) {
        if (QFile::remove(path) || !QFile::exists(path)) {
            m_kept.clear();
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
        m_kept = QSet<quint64>(record.kept.begin(), record.kept.end());
        m_recordFailure.clear();
    } else {
        m_recordFailure = file.failure();
    }
}

bool StoreWalk::writeCopy(Job &job)
{
    if (job.source.bytes.isEmpty())
        return false;
    const QString name = copyName(job.source.sha1);
    QString failure;
    if (!FileSave::writeWhole(QDir(m_folder).filePath(name), job.source.bytes, &failure)) {
        // The download's own file still leads to it, until the next download replaces it.
        job.copyFailure = failure;
        return false;
    }
    job.source.file = name;
    job.source.bytes.clear();
    job.copyFailure.clear();
    return true;
}

void StoreWalk::keepCopies()
{
    std::vector<Job> waiting;
    {
        std::lock_guard guard(m_mutex);
        for (const Job &job : m_queue) {
            if (job.source.bytes.isEmpty())
                continue;
            Job copy;
            copy.source = job.source;
            copy.id = job.id;
            waiting.push_back(std::move(copy));
        }
    }
    for (Job &copy : waiting) {
        const bool written = writeCopy(copy);
        std::lock_guard guard(m_mutex);
        for (Job &job : m_queue) {
            if (job.id != copy.id)
                continue;
            job.copyFailure = copy.copyFailure;
            if (written) {
                job.source.file = copy.source.file;
                job.source.bytes.clear();
            }
        }
    }
}

void StoreWalk::dropCopy(const QString &file)
{
    if (m_folder.isEmpty() || !isCopy(file))
        return;
    std::lock_guard fileGuard(m_fileMutex);
    {
        std::lock_guard guard(m_mutex);
        for (const Job &job : m_queue)
            if (job.source.file == file)
                return; // the same download handed in twice
    }
    QFile::remove(QDir(m_folder).filePath(file));
}

std::vector<StoreWalk::Job> StoreWalk::adoptCopies(const QSet<QString> &named)
{
    std::vector<Job> jobs;
    QDir folder(m_folder);
    for (const QString &name : folder.entryList({QStringLiteral("StoreWalk-*.hex")}, QDir::Files | QDir::Hidden,
                                                QDir::Name)) {
        if (!isCopy(name) || named.contains(name))
            continue;
        // It may be the only place its points still are: stored from the start, the duplicate
        // test passing over what is stored already.
        QFile file(folder.filePath(name));
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            notice(copyKeptText(file.fileName(), file.errorString()));
            continue;
        }
        Job job;
        job.source.file = name;
        job.source.size = bytes.size();
        job.source.sha1 = shaInName(name);
        job.source.layout = LogDecoder::layoutOf(QString::fromLatin1(bytes));
        // No record says when it was decoded; it was written then.
        job.source.runUnixSeconds = QFileInfo(file).lastModified().toSecsSinceEpoch();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

StoreWalk::Load StoreWalk::loadFromFile(Job &job, QString *why) const
{
    QByteArray bytes = job.source.bytes;
    bool damaged = false;
    if (bytes.isEmpty()) {
        QFile file(QDir(m_folder).filePath(job.source.file));
        if (isCopy(job.source.file)) {
            // The walk's own copy holds the download whatever came since; removed, it holds nothing.
            if (!file.exists())
                return Load::Gone;
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            if (!file.isOpen() || file.error() != QFileDevice::NoError) {
                if (why)
                    *why = file.errorString();
                return Load::Kept;
            }
            // Damaged on the disk: what the decoder still reads of it is stored all the same.
            damaged = sha1Of(bytes) != job.source.sha1;
        } else {
            if (!file.open(QIODevice::ReadOnly) || file.size() != job.source.size)
                return Load::Gone;
            bytes = file.readAll();
            // Its download replaced (a record of an earlier version names the download's own file):
            // nothing leads to these points any more.
            if (sha1Of(bytes) != job.source.sha1)
                return Load::Gone;
        }
    }
    LogDecoder::Options options;
    options.layout = job.source.layout;
    options.runUnixSeconds = job.source.runUnixSeconds;
    LogDecoder::Result result = LogDecoder::decode(QString::fromLatin1(bytes), options);
    if (damaged && result.points.empty()) {
        if (why)
            *why = translate::lookup("StoreWalk.CopyUnreadable", "no point could be read from it");
        return Load::Kept;
    }
    auto points = std::make_shared<const GPSRecordList>(std::move(result.points));
    // The position must name the same point as before; if not, start over: the duplicate test
    // skips what is stored.
    const int size = int(points->size());
    if (job.from > size
        || (job.from > 0 && job.anchor >= 0 && (*points)[size_t(job.from - 1)].UTC.wholeSeconds() != job.anchor))
        job.from = 0;
    job.points = std::move(points);
    return Load::Loaded;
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
            QString why;
            Load load = loadFromFile(job, &why);
            QString gone;
            {
                std::lock_guard guard(m_mutex);
                // Only the walk changes the front one's position; a copy written meanwhile has
                // changed its file, and points handed in meanwhile are the same points.
                Job &front = m_queue.front();
                if (load == Load::Loaded) {
                    front.points = job.points;
                    front.from = job.from;
                } else if (front.points) {
                    job.points = front.points; // handed in while its file would not give them
                    load = Load::Loaded;
                } else {
                    gone = front.source.file;
                    m_queue.pop_front();
                    record = recordLocked();
                }
            }
            if (load == Load::Kept)
                notice(copyKeptText(QDir(m_folder).filePath(gone), why));
            if (load != Load::Loaded) {
                saveRecord(record);
                // A copy kept is no longer in the record; the next start finds it again.
                if (load == Load::Gone)
                    dropCopy(gone);
                continue;
            }
        }
        const Outcome outcome = store(job, stop);
        QString gone;
        {
            std::lock_guard guard(m_mutex);
            if (outcome == Outcome::Done) {
                gone = m_queue.front().source.file;
                m_queue.pop_front();
            } else {
                m_busy = false;
            }
            record = recordLocked();
        }
        saveRecord(record);
        // Every point of it is stored: its copy has done its work, whether or not the record
        // that drops it could be written.
        dropCopy(gone);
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
    const NotStored missing = countNotStored(batch);
    int lost = 0;
    for (const NotStored::Lost &l : missing.lost)
        lost += l.count;
    {
        std::lock_guard guard(m_mutex);
        m_failure = batch.failure();
        m_notStored = missing.kept + lost;
    }
    // Promised for the next start only what a record on the disk leads to a copy of; of the
    // rest the user is told which points they are, and why they could not be kept.
    QString message = DataBaseStuff::DatabaseError(batch.failure());
    if (missing.kept > 0 || lost == 0)
        message += QLatin1Char('\n') + notStoredText(missing.kept);
    QStringList reasons;
    for (const NotStored::Lost &l : missing.lost) {
        if (l.count == 0)
            continue;
        message += QLatin1Char('\n') + lostText(l.count, Date(double(l.first)), Date(double(l.last)));
        if (!l.why.isEmpty() && !reasons.contains(l.why))
            reasons << l.why;
    }
    for (const QString &why : std::as_const(reasons))
        message += QLatin1Char('\n') + why;
    DataBaseStuff::Report(message);
    return Outcome::Failed;
}

void StoreWalk::loadQueued()
{
    std::vector<Job> unread;
    {
        std::lock_guard guard(m_mutex);
        for (const Job &job : m_queue)
            if (!job.points)
                unread.push_back(job);
    }
    for (Job &job : unread) {
        if (loadFromFile(job) != Load::Loaded)
            continue;
        std::lock_guard guard(m_mutex);
        for (Job &queued : m_queue) {
            if (queued.id == job.id && !queued.points) {
                queued.points = job.points;
                queued.from = job.from;
            }
        }
    }
}

StoreWalk::NotStored StoreWalk::countNotStored(DataBaseStuff::StoreBatch &batch)
{
    // Downloads resumed from the record and not yet reached are counted too.
    loadQueued();
    struct Part
    {
        PointSnapshot points;
        int from = 0;
        bool kept = false;
        QString why;
    };
    std::vector<Part> parts;
    {
        std::lock_guard fileGuard(m_fileMutex);
        std::lock_guard guard(m_mutex);
        for (const Job &job : m_queue) {
            if (!job.points)
                continue;
            Part part{job.points, job.from, m_kept.contains(job.id), job.copyFailure};
            if (part.why.isEmpty())
                part.why = m_recordFailure;
            parts.push_back(std::move(part));
        }
    }
    // A second kept by one download is not lost with another; each second counts once.
    QSet<qint64> kept;
    for (const Part &part : parts)
        if (part.kept)
            for (size_t i = size_t(part.from); i < part.points->size(); ++i)
                kept.insert((*part.points)[i].UTC.wholeSeconds());
    QSet<qint64> counted = kept;
    std::vector<std::vector<qint64>> lostSeconds;
    NotStored missing;
    for (const Part &part : parts) {
        if (part.kept)
            continue;
        std::vector<qint64> seconds;
        for (size_t i = size_t(part.from); i < part.points->size(); ++i) {
            const qint64 second = (*part.points)[i].UTC.wholeSeconds();
            if (!counted.contains(second)) {
                counted.insert(second);
                seconds.push_back(second);
            }
        }
        lostSeconds.push_back(std::move(seconds));
        missing.lost.push_back(NotStored::Lost{0, 0, 0, part.why});
    }

    // Reads still work while another program holds the write lock; should they fail too, every
    // second left counts as not stored.
    bool readable = true;
    auto notStored = [&](qint64 second) {
        bool ok = false;
        const bool missing = !readable || !batch.isStored(second, &ok);
        readable = readable && ok;
        return missing;
    };
    for (qint64 second : std::as_const(kept))
        if (notStored(second))
            ++missing.kept;
    for (size_t k = 0; k < lostSeconds.size(); ++k) {
        NotStored::Lost &lost = missing.lost[k];
        for (qint64 second : lostSeconds[k]) {
            if (!notStored(second))
                continue;
            lost.first = lost.count == 0 ? second : std::min(lost.first, second);
            lost.last = lost.count == 0 ? second : std::max(lost.last, second);
            ++lost.count;
        }
    }
    return missing;
}
