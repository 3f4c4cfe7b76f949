// Reading the EXIF of a folder of photos: the program's one ExifTool run per photo, against
// ExifTool's own batch rate over the same folder (one run for all of them). Then tagging the same
// photos as a GeoTag command's worker does: the write, its check and the read again, through its
// few kept-open ExifTools side by side.
#include "benchsupport.h"
#include "geotag/exifreading.h"
#include "geotag/exiftool.h"
#include "geotag/geotagwalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useBenchHome(home);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;

    QTemporaryDir dir;
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        image.save(path, "JPEG");
        paths << path;
    }
    // One batch run gives every photo its capture time.
    QProcess tag;
    tag.start(QStringLiteral("/usr/bin/exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                    QStringLiteral("-DateTimeOriginal=2009:05:12 14:33:10"), dir.path()});
    tag.waitForFinished(-1);

    QElapsedTimer t;
    t.start();
    QProcess batch;
    batch.start(QStringLiteral("/usr/bin/exiftool"),
                {QStringLiteral("-fast"), QStringLiteral("-c"), QStringLiteral("%.6f degrees"), dir.path()});
    batch.waitForFinished(-1);
    const double batchSeconds = t.nsecsElapsed() / 1e9;

    t.restart();
    int dated = 0;
    for (const QString &path : paths) {
        const ExifToolRun run = ExifTool::run(ExifReading::readArguments(path));
        if (run.ok() && ExifReading::read(run.output).photoSeconds != 0)
            ++dated;
    }
    const double oursSeconds = t.nsecsElapsed() / 1e9;

    t.restart();
    int keptDated = 0;
    {
        ExifToolSession session;
        for (const QString &path : paths) {
            const ExifToolRun run = session.run(ExifReading::readArguments(path));
            if (run.ok() && ExifReading::read(run.output).photoSeconds != 0)
                ++keptDated;
        }
    }
    const double keptSeconds = t.nsecsElapsed() / 1e9;

    // The program's defaults: ExifTool keeps a copy of every untagged photo.
    GeoTagWalk::Job job;
    job.point = GeoTagWrite::StoredPoint{0, QStringLiteral("48,137154"), QStringLiteral("-11,575382"),
                                         QStringLiteral("519.37"), QStringLiteral("12.5"), 8};
    job.keepBackup = true;
    t.restart();
    int tagged = 0;
    {
        // The GeoTag command's worker loop, handed every photo at once.
        GeoTagWalk::Handover handover;
        for (const QString &path : paths) {
            job.path = path;
            handover.give(job);
        }
        handover.finish();
        GeoTagWalk::work(handover, GeoTagWalk::lanes(), {}, [&handover, &tagged] {
            const std::optional<GeoTagWalk::Result> r = handover.takeResult();
            if (r && r->outcome.ok && r->reread.ok() && ExifReading::read(r->reread.output).hasPosition)
                ++tagged;
        });
    }
    const double tagSeconds = t.nsecsElapsed() / 1e9;

    std::printf("EXIF reading of %d photos\n", count);
    std::printf("  exiftool -fast, one run over the folder: %8.2f s  %8.1f photos/s\n", batchSeconds,
                count / batchSeconds);
    std::printf("  one ExifTool run per photo:               %8.2f s  %8.1f photos/s  (%d dated)\n", oursSeconds,
                count / oursSeconds, dated);
    std::printf("  one kept-open ExifTool, a read per photo: %8.2f s  %8.1f photos/s  (%d dated)\n", keptSeconds,
                count / keptSeconds, keptDated);
    std::printf("  tag and verify %d photos, %d kept-open:  %8.2f s  %8.1f photos/s  (%d tagged)\n", count,
                GeoTagWalk::lanes(), tagSeconds, count / tagSeconds, tagged);
    return dated == count && keptDated == count && tagged == count ? 0 : 1;
}
