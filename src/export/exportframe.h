#pragma once

#include "core/date.h"
#include "core/gpsrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

// One track format, seen by the export run at its four moments. Every hook appends the bytes it
// wants in the file to out; the run writes them and checks the write.
class TrackWriter
{
public:
    virtual ~TrackWriter() = default;
    virtual QString extension() const = 0;
    // The KML track runs as one line across gaps, so it only looks for a gap that would split.
    virtual bool wantsKeptGaps() const { return true; }
    virtual void fileOpened(const GPSRecord &first, QByteArray &out) = 0;
    virtual void gapKept(const GPSRecord &next, QByteArray &out) { Q_UNUSED(next) Q_UNUSED(out) }
    virtual void point(const GPSRecord &p, QByteArray &out) = 0;
    virtual void fileEnds(QByteArray &out) { Q_UNUSED(out) }

    // Writes what out holds and then bytes to the file at once, and empties out; false once a write
    // failed. write({}) hands over out alone.
    using WriteNow = std::function<bool(QByteArrayView bytes)>;
    // The run hands bytes to the file in pieces of about this size.
    static constexpr qsizetype kPieceSize = 1 << 16;
    // Hands out to the file once it holds a piece; false once a write failed.
    static bool passOnWhenFull(QByteArray &out, const WriteNow &write) { return out.size() < kPieceSize || write({}); }
    // The end of the file for a writer whose document is not in the points' order: points are the
    // file's points (those handed to point), so the document is formed now and goes to the file a
    // piece at a time. Kept as text until the end, it would take as much memory as the file, every
    // page of it new to the process. By default, fileEnds.
    virtual void fileEndsInParts(std::span<const GPSRecord> points, QByteArray &out, const WriteNow &write)
    {
        Q_UNUSED(points)
        Q_UNUSED(write)
        fileEnds(out);
    }
};

struct ExportSettings
{
    bool checkTimeGap = true;
    int timeGapHours = 2;
};

struct ExportHooks
{
    // Called with every point index before the point is handled.
    std::function<void(int index)> progress;
    // Called for every written and closed file with the time of its first point; a false result
    // (with error set) stops the run.
    std::function<bool(const QString &path, const Date &firstPoint, QString *error)> finishFile;
};

struct ExportResult
{
    QStringList files; // finished files, in order
    QString error;     // empty when the run went through
    bool ok() const { return error.isEmpty(); }
};

// Writes records into folder (made when missing) through writer: one file per stretch between
// splitting gaps (gaps split only when allowSplit and settings.checkTimeGap), each named after its
// first point. An empty list writes nothing. The first failure ends the run and is returned.
ExportResult runExport(const GPSRecordList &records, bool allowSplit, bool fromSelection, const QString &folder,
                       TrackWriter &writer, const ExportSettings &settings, const ExportHooks &hooks = {});
