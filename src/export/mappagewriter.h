#pragma once

#include "export/exportframe.h"

#include <QString>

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
    void fileEnds(QByteArray &out) override;

private:
    QString polylineBlock(const QString &points, const QString &levels) const;
    void addToSegment(qint64 latUnits, qint64 lonUnits);
    void closeSegment(qint64 latUnits, qint64 lonUnits);

    std::function<QString()> m_headerSource;
    QString m_color;
    int m_width;

    QString m_header;
    QString m_markers;
    QString m_closed;
    QString m_points;
    int m_count = 0;          // points in the open segment
    qint64 m_prevLat = 0, m_prevLon = 0;
    bool m_closeRequest = false;
    bool m_haveBox = false;
    double m_minLat = 0, m_minLon = 0, m_maxLat = 0, m_maxLon = 0;
};
