#pragma once

#include "export/exportcommon.h"
#include "export/exportframe.h"

#include <QString>

#include <vector>

// The lines of one GPX point, built once for both GPX writers. Every line ends with CRLF and
// numbers are in "." form.
namespace Gpx {

// <trkpt …> … </trkpt>
QString pointBlock(const GPSRecord &p);
// <wpt …> … </wpt>, for a special place.
QString waypointBlock(const GPSRecord &p);
// The same blocks appended to out as UTF-8, with the user's number form read once by the caller and
// the calendar fields of the points before kept in clock.
void appendPointBlock(QByteArray &out, const GPSRecord &p, const ExportText::NumberForm &form,
                      ExportText::TimeFields &clock);
void appendWaypointBlock(QByteArray &out, const GPSRecord &p, const ExportText::NumberForm &form,
                         ExportText::TimeFields &clock);
// "<name>#n# 2008-05-01T08:15:30Z</name>" without a line end.
QString trackName(int number, const GPSRecord &first);

} // namespace Gpx

// Forms the file when it ends, from its points: the waypoints first, then the tracks. Each track is
// named after its own first point.
class GpxWriter : public TrackWriter
{
public:
    explicit GpxWriter(std::function<QString()> header);

    QString extension() const override { return QStringLiteral(".gpx"); }
    void fileOpened(const GPSRecord &first, QByteArray &out) override;
    void gapKept(const GPSRecord &next, QByteArray &out) override;
    void point(const GPSRecord &p, QByteArray &out) override;
    void fileEndsInParts(std::span<const GPSRecord> points, QByteArray &out, const WriteNow &write) override;

private:
    std::function<QString()> m_headerSource;
    QString m_header;
    size_t m_count = 0;         // points of the file so far
    std::vector<size_t> m_gaps;      // the points a kept gap comes before
    std::vector<size_t> m_waypoints; // the special places
    ExportText::NumberForm m_form;
    ExportText::TimeFields m_clock;
};

// Writes every line as soon as it is formed: no waypoints, a track break is one line. Memory does
// not grow with the number of points.
class GpxStreamWriter : public TrackWriter
{
public:
    explicit GpxStreamWriter(std::function<QString()> header);

    QString extension() const override { return QStringLiteral(".gpx"); }
    void fileOpened(const GPSRecord &first, QByteArray &out) override;
    void gapKept(const GPSRecord &next, QByteArray &out) override;
    void point(const GPSRecord &p, QByteArray &out) override;
    void fileEnds(QByteArray &out) override;

private:
    std::function<QString()> m_headerSource;
    QString m_pendingName;
    int m_trackNumber = 1;
    ExportText::NumberForm m_form;
    ExportText::TimeFields m_clock;
};
