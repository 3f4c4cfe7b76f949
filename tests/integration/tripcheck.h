#pragma once
// A logged trip that goes the whole way: written into a logger memory by the test encoder, read by
// the real decoder, exported by the real writers, and read back by tools that are not ours.

#include "../support/toolrun.h"
#include "core/gpsrecord.h"
#include "decoder/logdecoder.h"
#include "logencoder.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace trip {

// One run of the whole way: which logger wrote the memory, which number form the user has.
struct Case
{
    const char *name;
    LogEncoder::Layout layout;
    bool comma;
};

inline std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

const Case kCases[] = {
    {"NormalDot", LogEncoder::Layout::Normal, false},
    {"NormalComma", LogEncoder::Layout::Normal, true},
    {"HoluxDot", LogEncoder::Layout::Holux, false},
    {"HoluxComma", LogEncoder::Layout::Holux, true},
};

inline QLocale commaLocale() { return QLocale(QLocale::German, QLocale::Germany); }

// What a point should look like at the far end, from what was logged (not from what we decoded).
struct Expected
{
    qint64 utc = 0;
    double lat = 0, lon = 0, height = 0, speed = 0; // speed in km/h
    char cls = '?';                                  // T, S, D, M or ? for a point of no class
    int track = 0;                                   // 0 before the long gap, 1 after it
};

// The trip: two stretches three hours apart, every point class, a point of no class, a stop
// (speed 0), a point at height 0, a point below sea level and points south and west of zero.
std::vector<LogEncoder::Point> loggedPoints();

// The memory image the logger of this layout would hold after the trip.
LogEncoder::Image image(LogEncoder::Layout layout);

// The logged points as a reader should find them: Holux keeps singles and a three-byte height.
std::vector<Expected> expected(LogEncoder::Layout layout);

// The decoder's points for the memory (under the current default locale).
GPSRecordList decode(LogEncoder::Layout layout);

// Tolerance for a position read back: a Holux position is a single.
inline double positionTolerance(LogEncoder::Layout layout) { return layout == LogEncoder::Layout::Holux ? 2e-5 : 1e-7; }

// "09:15:00" and "2011-07-14T09:15:00Z" of a Unix time, as a reader would render them.
QString clockText(qint64 utc);
QString isoText(qint64 utc);
QString tripStartText(qint64 utc); // "2011-07-14 09:15:00"

// ---- reading the files back with other programs ----

bool haveTools(); // python3, xmllint, gpsbabel

// A point as gpsbabel hands it back (its GPX output read with a plain XML reader).
struct BabelPoint
{
    QString name;
    double lat = 0, lon = 0;
    bool hasEle = false;
    double ele = 0;
    qint64 utc = -1; // -1 without a time
};
struct BabelData
{
    std::vector<BabelPoint> waypoints;
    std::vector<BabelPoint> trackPoints;
    QStringList trackNames;
    bool ok = false;
};
// gpsbabel -i format -f file -o gpx, with waypoints and tracks.
BabelData readWithGpsbabel(const QString &format, const QString &file);

// Checks of one exported file against the points it should hold. Each adds GoogleTest failures.
// kmz: the archive holds the document and the six icons in order; the document is valid XML, is
// titled after its first point, and gpsbabel finds every classed point as a placemark and every
// point on the line.
void checkKmz(const QString &kmzPath, const std::vector<Expected> &points);
// gpx: valid XML; gpsbabel finds every point with its time and position, the special places as
// waypoints when the writer keeps them, and one named track per stretch.
void checkGpx(const QString &gpxPath, const std::vector<Expected> &points, bool waypoints,
              LogEncoder::Layout layout);
// csv: Python's csv reader finds a title row and 16 fields a row, numbers in the user's form.
void checkCsv(const QString &csvPath, const std::vector<Expected> &points, bool comma, LogEncoder::Layout layout);
// map page: every polyline, decoded by Python, gives back the track; one marker per special place.
void checkMapPage(const QString &htmlPath, const std::vector<Expected> &points, LogEncoder::Layout layout);

// The points of one stretch.
std::vector<Expected> stretch(const std::vector<Expected> &points, int track);

} // namespace trip
