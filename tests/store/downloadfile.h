#pragma once

#include "decoder/logdecoder.h"
#include "decoder/storewalk.h"
#include "logencoder.h"

#include <QDir>
#include <QFile>
#include <QSet>

// A finished download as the logger link leaves it: "LogData.hex" in the LogData folder.
namespace DownloadFile {

// time, fix, position, height and millisecond
constexpr quint32 kFormat = 0x1F | (1u << 18);

// count points from firstUnix on, perSecond of them in every whole second.
inline bool write(const QString &folder, qint64 firstUnix, int count, int perSecond = 1)
{
    LogEncoder::Image image(LogEncoder::Layout::Normal, kFormat);
    for (int i = 0; i < count; ++i) {
        LogEncoder::Point p;
        p.utc = firstUnix + i / perSecond;
        p.millisecond = (i % perSecond) * (1000 / perSecond);
        p.valid = 2;
        p.latitude = 48.1 + i * 1e-6;
        p.longitude = 11.5 + i * 1e-6;
        p.height = 500;
        image.addPoint(p);
    }
    QFile file(QDir(folder).filePath(QStringLiteral("LogData.hex")));
    return file.open(QIODevice::WriteOnly) && file.write(image.hex().toLatin1()) > 0;
}

// Its points, decoded as the program decodes them at runUnix.
inline PointSnapshot decode(const QString &folder, qint64 runUnix)
{
    QFile file(QDir(folder).filePath(QStringLiteral("LogData.hex")));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QString text = QString::fromLatin1(file.readAll());
    LogDecoder::Options options;
    options.layout = LogDecoder::layoutOf(text);
    options.runUnixSeconds = runUnix;
    return std::make_shared<const GPSRecordList>(LogDecoder::decode(text, options).points);
}

inline int distinctSeconds(const GPSRecordList &points)
{
    QSet<qint64> seconds;
    for (const GPSRecord &p : points)
        seconds.insert(p.UTC.wholeSeconds());
    return int(seconds.size());
}

} // namespace DownloadFile
