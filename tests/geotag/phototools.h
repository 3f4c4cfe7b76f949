#pragma once

// Photos made by the tests themselves, ExifTool as an independent reader and writer, and a
// location database of a few points.

#include "core/date.h"
#include "core/gpsrecord.h"
#include "core/mainmodule.h"
#include "decoder/databasestuff.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#ifndef PHOTOTOOLS_NO_PRINTTO
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
#endif

namespace PhotoTools {

// A 1 x 1 GIF: Qt reads GIF but cannot write it.
inline QByteArray tinyGif()
{
    static const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, '!', 0xf9, 4, 1, 0, 0, 0,
        0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// A camera RAW file in the smallest form: a TIFF whose main image is unprocessed sensor data
// (a colour filter array, which no image decoder shows) followed by a second image, the JPEG
// preview a camera embeds. ExifTool then marks it as a DNG (makePhoto adds DNGVersion).
inline QByteArray rawPicture(const QImage &preview)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        preview.save(&buffer, "JPEG");
    }
    const int width = 8, height = 6;
    const QByteArray sensor(width * height, char(100));
    struct Entry
    {
        quint16 tag, type;
        quint32 count, value;
    };
    enum : quint32 { kSensorData = 0xffffff01, kPreviewData = 0xffffff02 };
    // Types: 1 byte, 3 short, 4 long. Short values sit in the low half of the value field.
    const std::vector<Entry> rawIfd = {
        {254, 4, 1, 0}, {256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 1, 8}, {259, 3, 1, 1},
        {262, 3, 1, 32803}, {273, 4, 1, kSensorData}, {277, 3, 1, 1}, {278, 3, 1, height},
        {279, 4, 1, quint32(sensor.size())}, {33421, 3, 2, 0x00020002}, {33422, 1, 4, 0x02010100}};
    const std::vector<Entry> previewIfd = {{259, 3, 1, 6}, {513, 4, 1, kPreviewData}, {514, 4, 1, quint32(jpeg.size())}};
    const quint32 first = 8;
    const quint32 second = first + 2 + quint32(rawIfd.size()) * 12 + 4;
    const quint32 sensorAt = second + 2 + quint32(previewIfd.size()) * 12 + 4;
    const quint32 previewAt = sensorAt + quint32(sensor.size());
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("II", 2);
    s << quint16(42) << first;
    const auto writeIfd = [&](const std::vector<Entry> &entries, quint32 next) {
        s << quint16(entries.size());
        for (const Entry &e : entries) {
            const quint32 value = e.value == kSensorData ? sensorAt : e.value == kPreviewData ? previewAt : e.value;
            s << e.tag << e.type << e.count << value;
        }
        s << next;
    };
    writeIfd(rawIfd, second);
    writeIfd(previewIfd, 0);
    s.writeRawData(sensor.constData(), int(sensor.size()));
    s.writeRawData(jpeg.constData(), int(jpeg.size()));
    return out;
}

// A small picture in the format its name ends with (jpg, png, tif, gif, and dng for a RAW file).
inline bool makePicture(const QString &path, int width = 64, int height = 48)
{
    if (path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(tinyGif()) == tinyGif().size();
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    for (int x = 0; x < width; ++x)
        image.setPixelColor(x, x * height / width, QColor(250, 200, 40));
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    if (suffix == QLatin1String("dng")) {
        QFile f(path);
        const QByteArray raw = rawPicture(image);
        return f.open(QIODevice::WriteOnly) && f.write(raw) == raw.size();
    }
    const bool tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    const QByteArray format = tiff ? QByteArray("TIFF") : suffix.toUpper().toLatin1();
    return image.save(path, format.constData());
}

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// ExifTool itself, run the plain way: the independent side of every check.
inline Run exiftool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/exiftool"), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Sets tags in a photo in place ("-DateTimeOriginal=2009:05:12 14:33:10", ...).
inline bool setTags(const QString &path, const QStringList &assignments)
{
    QStringList args = assignments;
    args << QStringLiteral("-P") << QStringLiteral("-overwrite_original") << QStringLiteral("--") << path;
    return exiftool(args).code == 0;
}

// A photo with its EXIF capture time.
inline bool makePhoto(const QString &path, const QString &dateTimeOriginal)
{
    QStringList tags{QStringLiteral("-DateTimeOriginal=") + dateTimeOriginal};
    if (path.endsWith(QLatin1String(".dng"), Qt::CaseInsensitive))
        tags << QStringLiteral("-DNGVersion=1.4.0.0") << QStringLiteral("-UniqueCameraModel=Wayloom Test");
    return makePicture(path) && setTags(path, tags);
}

// The tags of a photo as numbers, read by ExifTool ("GPSLatitude", "GPSAltitudeRef", ...).
inline QJsonObject tagsOf(const QString &path, const QStringList &tags = {})
{
    QStringList args{QStringLiteral("-n"), QStringLiteral("-j")};
    for (const QString &t : tags)
        args << QLatin1Char('-') + t;
    args << QStringLiteral("--") << path;
    const QJsonArray files = QJsonDocument::fromJson(exiftool(args).out.toUtf8()).array();
    return files.isEmpty() ? QJsonObject() : files.first().toObject();
}

// A photo of noise, which JPEG cannot make small: a few bytes a pixel, so a write takes a while.
inline bool makeNoisyPhoto(const QString &path, int width, int height, const QString &dateTimeOriginal)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 20090512;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb(int(seed >> 24), int(seed >> 16) & 0xff, int(seed >> 8) & 0xff);
        }
    }
    return image.save(path, "JPEG", 95) && setTags(path, {QStringLiteral("-DateTimeOriginal=") + dateTimeOriginal});
}

// A JPEG photo decoded by libjpeg's own djpeg: its pixels as a PPM image, and what djpeg warned
// of ("Corrupt JPEG data: ..."); code 0 only for a photo read without a warning.
struct Decoded
{
    int code = -1;
    QByteArray pixels;
    QString warnings;
};
inline Decoded djpeg(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/djpeg"), {QStringLiteral("-pnm"), path});
    Decoded d;
    if (!p.waitForFinished(120000))
        return d;
    d.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    d.pixels = p.readAllStandardOutput();
    d.warnings = QString::fromUtf8(p.readAllStandardError());
    return d;
}

// The kernel's count of the writes in one folder: every close of a file opened for writing,
// under the name it was opened by (a symbolic link's by its target's name).
class WriteCounter
{
public:
    explicit WriteCounter(const QString &folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE), 0);
    }
    ~WriteCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    WriteCounter(const WriteCounter &) = delete;
    WriteCounter &operator=(const WriteCounter &) = delete;

    // How often each name was written since the last call.
    QMap<QString, int> take()
    {
        QMap<QString, int> written;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                EXPECT_FALSE(event->mask & IN_Q_OVERFLOW);
                if (event->len > 0)
                    ++written[QFile::decodeName(event->name)];
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return written;
    }

private:
    int m_fd;
};

inline QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stored point with the fields the geotagging reads.
inline GPSRecord point(const Date &utc, const QString &lat, const QString &lon, const QString &height = QStringLiteral("512.5"),
                       const QString &speed = QStringLiteral("12.25"), int satellites = 7)
{
    GPSRecord p;
    p.UTC = utc;
    p.Valid = 2;
    p.Latitude = lat;
    p.Longitude = lon;
    p.Height = height;
    p.Speed = speed;
    p.Heading = QStringLiteral("90");
    p.NsatUse = satellites;
    p.distance = QStringLiteral("0");
    return p;
}

} // namespace PhotoTools

// A LogData folder of its own with an open location database.
class PhotoDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        MainModule::LogdataDir = m_dir.filePath(QStringLiteral("LogData"));
        QDir().mkpath(MainModule::LogdataDir);
        DataBaseStuff::setErrorReporter([this](const QString &text) { m_reports << text; });
        QString error;
        ASSERT_TRUE(DataBaseStuff::OpenDataBase(&error)) << error.toStdString();
        ASSERT_NE(MainModule::RealDB, nullptr);
    }

    void TearDown() override
    {
        DataBaseStuff::CloseDataBase();
        DataBaseStuff::setErrorReporter(nullptr);
        MainModule::LogdataDir.clear();
    }

    void store(const GPSRecord &p) { ASSERT_TRUE(DataBaseStuff::AddGPSLocation(p)); }
    QString photoDir() const { return m_dir.path(); }

    QTemporaryDir m_dir;
    QStringList m_reports;
};
