// Exports 200,000 points to KMZ (KML), GPX (both writers) and CSV and prints the times beside
// gpsbabel writing KML, GPX and CSV from the same points in the same run.
#include "export/csvwriter.h"
#include "export/exportframe.h"
#include "export/gpxwriter.h"
#include "export/kmlwriter.h"
#include "export/kmzpacker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kPoints = 200000;

GPSRecordList makePoints()
{
    GPSRecordList list;
    list.reserve(kPoints);
    Date t(2012, 6, 1, 6, 0, 0);
    double lat = 47.3, lon = 8.5;
    for (int i = 0; i < kPoints; ++i) {
        GPSRecord r;
        t.addSeconds(1);
        r.UTC = Date(t.TotalSeconds());
        lat += 0.00001 * ((i % 7) - 3);
        lon += 0.00001 * ((i % 5) - 1);
        r.Latitude = QString::number(lat, 'f', 6);
        r.Longitude = QString::number(lon, 'f', 6);
        r.Height = QString::number(400 + (i % 100) * 0.5, 'f', 3);
        r.Speed = QString::number((i % 60) * 0.7, 'f', 3);
        r.Heading = QString::number(i % 360, 'f', 4);
        r.distance = QString::number(1.5 + (i % 10) * 0.1, 'f', 3);
        r.hdop = 90 + i % 30;
        r.vdop = 120;
        r.pdop = 150;
        r.NsatUse = 7;
        r.NsatView = 11;
        r.recordmethod = i % 500 == 0 ? 8 : 1;
        list.push_back(r);
    }
    return list;
}

const char *kKmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
    "<name>Logged Trip</name>";
const char *kGpxHeader = "<?xml version=\"1.0\"?>\r\n<gpx version=\"1.0\" creator=\"bench\" "
                         "xmlns=\"http://www.topografix.com/GPX/1/0\">";

double ms(QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

double timeRun(const char *what, TrackWriter &writer, const GPSRecordList &points, const QString &folder,
               QString *file = nullptr)
{
    QElapsedTimer t;
    t.start();
    const ExportResult r = runExport(points, false, false, folder, writer, {}, {});
    const double elapsed = ms(t);
    if (!r.ok() || r.files.isEmpty()) {
        std::printf("%-28s failed: %s\n", what, qPrintable(r.error));
        return -1;
    }
    if (file)
        *file = r.files.first();
    std::printf("%-28s %9.1f ms  %10lld bytes\n", what, elapsed, QFileInfo(r.files.first()).size());
    return elapsed;
}

void timeBabel(const char *what, const QString &input, const QString &format, const QString &output)
{
    if (QStandardPaths::findExecutable("gpsbabel").isEmpty()) {
        std::printf("%-28s (gpsbabel not installed)\n", what);
        return;
    }
    QElapsedTimer t;
    t.start();
    QProcess p;
    // unicsv takes one kind of data at a time; the tracks are the points.
    QStringList args{"-t"};
    if (format != "unicsv")
        args << "-w";
    p.start("gpsbabel", args + QStringList{"-i", "gpx", "-f", input, "-o", format, "-F", output});
    p.waitForFinished(-1);
    std::printf("%-28s %9.1f ms  %10lld bytes%s\n", what, ms(t), QFileInfo(output).size(),
                p.exitCode() == 0 ? "" : "  (failed)");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const GPSRecordList points = makePoints();
    std::printf("%d points\n", kPoints);

    KmlWriter kml([] { return QString::fromUtf8(kKmlHeader); }, KmlStyle{});
    QString kmlFile;
    timeRun("KML (ours)", kml, points, dir.filePath("kml"), &kmlFile);
    {
        QElapsedTimer t;
        t.start();
        auto archive = Kmz::newArchive();
        QString error;
        const bool ok = Kmz::pack(kmlFile, QString(), *archive, &error);
        std::printf("%-28s %9.1f ms  %s\n", "KMZ packing (ours)", ms(t), ok ? "" : qPrintable(error));
    }

    GpxWriter gpx([] { return QString::fromUtf8(kGpxHeader); });
    QString gpxFile;
    timeRun("GPX accumulating (ours)", gpx, points, dir.filePath("gpx"), &gpxFile);
    GpxStreamWriter speedy([] { return QString::fromUtf8(kGpxHeader); });
    timeRun("GPX streaming (ours)", speedy, points, dir.filePath("gpxs"));
    CsvWriter csv([] { return QStringList{"Latitude", "Longitude"}; });
    timeRun("CSV (ours)", csv, points, dir.filePath("csv"));

    // gpsbabel reads our GPX of the same points and writes each format.
    timeBabel("gpsbabel GPX -> KML", gpxFile, "kml", dir.filePath("babel.kml"));
    timeBabel("gpsbabel GPX -> GPX", gpxFile, "gpx", dir.filePath("babel.gpx"));
    timeBabel("gpsbabel GPX -> CSV", gpxFile, "unicsv", dir.filePath("babel.csv"));
    return 0;
}
