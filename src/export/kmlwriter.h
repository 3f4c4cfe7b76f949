#pragma once

#include "export/exportcommon.h"
#include "export/exportframe.h"

#include <QString>

#include <vector>

struct KmlStyle
{
    QString trackColor = QStringLiteral("0|0|255");
    int trackWidth = 4;
    QString tessellate = QStringLiteral("1");
    QString altitudeMode = QStringLiteral("clampToGround");
};

// The Google Earth document: header, the four point folders (Speed, Time, Distance, Special),
// the track line. Formed from the file's points when the file ends.
class KmlWriter : public TrackWriter
{
public:
    // headerTemplate() is asked at every file opening (its folders of icons may be set up then).
    KmlWriter(std::function<QString()> headerTemplate, KmlStyle style);

    QString extension() const override { return QStringLiteral(".kml"); }
    bool wantsKeptGaps() const override { return false; }
    void fileOpened(const GPSRecord &first, QByteArray &out) override;
    void point(const GPSRecord &p, QByteArray &out) override;
    void fileEndsInParts(std::span<const GPSRecord> points, QByteArray &out, const WriteNow &write) override;

    // One placemark line (with its CRLF), or empty for a point without a class.
    static QString placemark(const GPSRecord &p);
    static QString placemark(const GPSRecord &p, double heightValue);
    // "ffBBGGRR" of a track colour text.
    static QString kmlColor(const QString &trackColor);
    static QString FullTime(const Date &d); // 09:05:07
    static QString FullDate(const Date &d); // 2010/12/07

private:
    std::function<QString()> m_template;
    KmlStyle m_style;
    QString m_header;
    std::vector<quint8> m_classes; // of the file's points so far
    QByteArray m_trackStart;       // the track's folder up to its first point
    QByteArray m_height;     // a point's height digits
    ExportText::NumberForm m_form;
    ExportText::TimeFields m_clock;
};
