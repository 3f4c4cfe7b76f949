#include "export/exportframe.h"

#include "core/filesave.h"
#include "export/exportcommon.h"

#include <QDir>

namespace {

class Run
{
public:
    Run(const QString &folder, TrackWriter &writer, const ExportHooks &hooks, ExportResult &result)
        : m_folder(folder), m_writer(writer), m_hooks(hooks), m_result(result)
    {
    }

    bool open(const GPSRecord &first, bool fromSelection)
    {
        const QString name = m_names.claim(ExportText::fileName(first.UTC, fromSelection, m_writer.extension()));
        m_file.setPath(QDir(m_folder).filePath(name));
        m_start = Date(first.UTC.TotalSeconds());
        // Written beside its final name and moved into place when whole: a crash or a full disk
        // leaves the file of an earlier export as it was, never half a file.
        if (!m_file.open())
            return failWrite();
        // One reserve for the whole run: the streaming writers hand over their bytes in pieces of
        // this size, and a buffer given back to the heap after each would be asked for again.
        m_buffer.resize(0);
        m_buffer.reserve(kPiece + kPiece / 2);
        m_writer.fileOpened(first, m_buffer);
        return flush();
    }

    bool flush()
    {
        if (m_buffer.isEmpty())
            return true;
        const bool ok = m_file.write(m_buffer);
        m_buffer.resize(0);
        if (!ok)
            return failWrite();
        return true;
    }

    bool end(std::span<const GPSRecord> points)
    {
        bool failed = false;
        m_writer.fileEndsInParts(points, m_buffer, [this, &failed](QByteArrayView bytes) {
            if (failed)
                return false;
            if (!flush()) {
                failed = true;
            } else if (!bytes.isEmpty() && !m_file.write(bytes)) {
                failWrite();
                failed = true;
            }
            return !failed;
        });
        if (failed || !flush())
            return false;
        // A long document leaves a large reserve behind; the next file starts small again.
        m_buffer = QByteArray();
        if (!m_file.commit())
            return failWrite();
        m_result.files << m_file.path();
        if (m_hooks.finishFile) {
            QString error;
            if (!m_hooks.finishFile(m_file.path(), m_start, &error))
                return fail(error.isEmpty() ? QStringLiteral("Could not finish \"%1\"").arg(m_file.path()) : error);
        }
        return true;
    }

    QByteArray &buffer() { return m_buffer; }

    static constexpr qsizetype kPiece = TrackWriter::kPieceSize;

    // Names the file and the system's reason.
    bool failWrite() { return fail(m_file.failure()); }

    bool fail(const QString &error)
    {
        m_file.discard();
        m_result.error = error;
        return false;
    }

private:
    QString m_folder;
    TrackWriter &m_writer;
    const ExportHooks &m_hooks;
    ExportResult &m_result;
    ExportText::RunNames m_names;
    FileSave::Beside m_file;
    Date m_start;
    QByteArray m_buffer;
};

} // namespace

ExportResult runExport(const GPSRecordList &records, bool allowSplit, bool fromSelection, const QString &folder,
                       TrackWriter &writer, const ExportSettings &settings, const ExportHooks &hooks)
{
    ExportResult result;
    if (records.empty())
        return result;
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("Could not create the folder \"%1\"").arg(folder);
        return result;
    }
    Run run(folder, writer, hooks, result);
    if (!run.open(records.front(), fromSelection))
        return result;
    const bool splitting = allowSplit && settings.checkTimeGap;
    const bool testGaps = splitting || writer.wantsKeptGaps();
    Date previous(records.front().UTC.TotalSeconds());
    const std::span<const GPSRecord> all(records);
    size_t fileStart = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (hooks.progress)
            hooks.progress(int(i));
        const GPSRecord &p = records[i];
        if (testGaps && ExportText::isTimeGap(previous, p.UTC, settings.timeGapHours)) {
            if (splitting) {
                if (!run.end(all.subspan(fileStart, i - fileStart)) || !run.open(p, fromSelection))
                    return result;
                fileStart = i;
            } else {
                writer.gapKept(p, run.buffer());
            }
        }
        previous = Date(p.UTC.TotalSeconds());
        writer.point(p, run.buffer());
        // Stream in large pieces; the writers that form their document at the end hand over nothing
        // until then.
        if (run.buffer().size() >= Run::kPiece && !run.flush())
            return result;
    }
    run.end(all.subspan(fileStart));
    return result;
}
