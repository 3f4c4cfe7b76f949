#pragma once

#include "export/exportframe.h"

#include <QString>

#include <vector>

// The Google Maps page: template, a marker per special place, the track as encoded polylines of at
// most 27 points (neighbouring segments share their joining point), then centre and zoom on the
// track's box.
class MapPageWriter : public TrackWriter
{
public:
    MapPageWriter(std::function<QString()> header, QString trackColor, int trackWidth);

    QString extension() const override { return QStringLiteral(".html"); }
    void fileOpened(const GPSRecord &first, QByteArray &out) override;
    void gapKept(const GPSRecord &next, QByteArray &out) override;
    void point(const GPSRecord &p, QByteArray &out) override;
    void fileEndsInParts(std::span<const GPSRecord> points, QByteArray &out, const WriteNow &write) override;

private:
    void polylineBlock(QByteArray &out, QByteArrayView points, int count) const;

    std::function<QString()> m_headerSource;
    QString m_color;
    int m_width;

    QString m_header;
    size_t m_count = 0;         // points of the file so far
    std::vector<size_t> m_gaps;    // the points a kept gap comes before
    std::vector<size_t> m_markers; // the special places
};
