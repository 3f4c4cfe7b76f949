/*
 * Builds points and export runs for the export tests. P states a point as short literal texts,
 * with defaults for its trailing fields. make turns P rows into GPSRecord lists, and withCommas
 * rewrites their decimal texts for comma locales. run drives runExport into a folder and reads
 * each written file back into a Written, so tests can compare names and bytes after the folder is
 * gone. haveTool lets tests skip when an outside program is not installed.
 */
#pragma once

#include "../support/localescope.h"
#include "../support/toolrun.h"
#include "core/gpsrecord.h"
#include "export/exportframe.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable failures for Qt texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// These PrintTo overloads let gtest print QString and QByteArray values as quoted text in failure
// messages.
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace fixtures {

// One point as a table row. Every field after lon has a default, so a brace list may stop after
// the coordinates.
struct P
{
    Date t;
    const char *lat;
    const char *lon;
    const char *height = "";
    const char *speed = "0.000";
    int method = 0;
    const char *heading = "";
    int hdop = 0, vdop = 0, pdop = 0;
    int used = 0, seen = 0;
    const char *distance = "";
};

inline GPSRecord make(const P &p)
{
    GPSRecord r;
    r.UTC = p.t;
    r.Latitude = QString::fromUtf8(p.lat);
    r.Longitude = QString::fromUtf8(p.lon);
    r.Height = QString::fromUtf8(p.height);
    r.Speed = QString::fromUtf8(p.speed);
    r.recordmethod = p.method;
    r.Heading = QString::fromUtf8(p.heading);
    r.hdop = p.hdop;
    r.vdop = p.vdop;
    r.pdop = p.pdop;
    r.NsatUse = p.used;
    r.NsatView = p.seen;
    r.distance = QString::fromUtf8(p.distance);
    return r;
}

inline GPSRecordList make(std::initializer_list<P> points)
{
    GPSRecordList list;
    for (const P &p : points)
        list.push_back(make(p));
    return list;
}

// Decimal texts as a "," locale's decoder would have written them.
inline GPSRecordList withCommas(GPSRecordList list)
{
    // Swaps each '.' for ',' in the six decimal text fields, so "52.5" becomes "52,5"; the integer
    // fields are left alone.
    for (GPSRecord &r : list)
        for (PointText *s : {&r.Latitude, &r.Longitude, &r.Height, &r.Speed, &r.Heading, &r.distance})
            *s = s->toString().replace(u'.', u',');
    return list;
}

// German locale, whose decimal mark is a comma.
inline QLocale commaLocale() { return QLocale(QLocale::German, QLocale::Germany); }

struct Written
{
    ExportResult result;
    QStringList names;             // file names, in order
    QMap<QString, QByteArray> bytes; // by file name
    // Returns the bytes under the first name in key order. That is the single file when only one
    // was written, and an empty array when none was.
    QByteArray only() const { return bytes.isEmpty() ? QByteArray() : bytes.first(); }
};

// Any file that cannot be opened is left out of names and bytes, so names can be shorter than
// result.files.
inline Written run(const QString &folder, TrackWriter &writer, const GPSRecordList &points, bool allowSplit,
                   bool fromSelection = false, ExportSettings settings = {}, ExportHooks hooks = {})
{
    Written w;
    w.result = runExport(points, allowSplit, fromSelection, folder, writer, settings, hooks);
    for (const QString &path : w.result.files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QString name = QFileInfo(path).fileName();
            w.names << name;
            w.bytes.insert(name, f.readAll());
        }
    }
    return w;
}

using Tool = ToolRun;
using ::runTool;

inline bool haveTool(const char *name)
{
    // Looks the name up on the executable search path.
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

} // namespace fixtures
