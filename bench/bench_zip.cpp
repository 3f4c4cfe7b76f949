// Packs a 100 MB KML-like text with our archive and with Info-ZIP "zip -6" in the same run and
// prints both times and the peak memory of each; then lists and extracts that archive with ours
// and with "unzip", again in the same run.
//
//     bench_zip [megabytes]
#include "zip/ziparchive.h"
#include "zip/zipentry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Peak resident set size of this process or of its finished, waited-for children. On Linux
// getrusage gives ru_maxrss in kilobytes. If the call fails, u stays zeroed and 0 is reported.
long peakKiB(int who)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_maxrss;
}

// Writes CRLF-ended placemark lines until the file holds at least size bytes. Returns false when
// the file cannot be opened or a line is written short.
bool writeKml(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // A fixed seed writes the same text on every run, so archive sizes and times can be compared
    // between runs.
    QRandomGenerator gen(42);
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Document>\r\n");
    double lat = 47.376887, lon = 8.541694, ele = 408;
    int second = 0;
    // f.size() grows with each write, so the loop stops after the first line that reaches size.
    // The file overshoots by less than one line plus the closing tags.
    while (f.size() < size) {
        // bounded(200) - 100 lies in -100..99, so latitude and longitude move by under 0.0001 per
        // point. Elevation moves by -1.0 to 0.9.
        lat += (gen.bounded(200) - 100) / 1e6;
        lon += (gen.bounded(200) - 100) / 1e6;
        ele += (gen.bounded(20) - 10) / 10.0;
        ++second;
        // The hour runs 08 to 19 and then wraps. For example, second 3725 gives 09:02:05.
        const QByteArray line = "<Placemark><TimeStamp><when>2009-05-03T"
            + QByteArray::number(8 + second / 3600 % 12).rightJustified(2, '0') + ":"
            + QByteArray::number(second / 60 % 60).rightJustified(2, '0') + ":"
            + QByteArray::number(second % 60).rightJustified(2, '0') + "Z</when></TimeStamp><styleUrl>#track</styleUrl>"
            "<Point><coordinates>" + QByteArray::number(lon, 'f', 6) + "," + QByteArray::number(lat, 'f', 6) + ","
            + QByteArray::number(ele, 'f', 1) + "</coordinates></Point></Placemark>\r\n";
        if (f.write(line) != line.size())
            return false;
    }
    f.write("</Document>\r\n</kml>\r\n");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Any text toLongLong cannot read gives 0 megabytes, and then only the header and closing tags
    // are written.
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    QTemporaryDir tmp;
    const QString kml = tmp.filePath("track.kml");
    // Shifting by 20 turns megabytes into bytes: 100 becomes 104857600.
    if (!writeKml(kml, megabytes << 20)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(kml));
        return 1;
    }
    const qint64 size = QFileInfo(kml).size();
    std::printf("input: %.1f MB of KML-like text\n", size / 1048576.0);

    // ru_maxrss is a high-water mark, so rssAfter - rssBefore shows only how far packing raised
    // the peak above anything earlier.
    const long rssBefore = peakKiB(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    {
        ZipArchive zip;
        // The add counts as failed when it returns zero or less. Close must also succeed before
        // the archive is complete.
        if (!zip.Open(tmp.filePath("ours.kmz"), true) || zip.AddItemToRoot(kml, ZipArchive::MacBinaryNever()) <= 0
            || !zip.Close()) {
            std::fprintf(stderr, "ZipError: %s\n", qPrintable(zip.ErrorMessage()));
            return 1;
        }
    }
    const double ours = timer.nsecsElapsed() / 1e9;
    const long rssAfter = peakKiB(RUSAGE_SELF);

    timer.restart();
    // zip runs inside the temporary folder so the relative names resolve there. -q silences it and
    // -X leaves out extra file attributes.
    QProcess zip;
    zip.setWorkingDirectory(tmp.path());
    zip.start("zip", {"-6", "-q", "-X", "infozip.zip", "track.kml"});
    if (!zip.waitForFinished(-1) || zip.exitCode() != 0) {
        std::fprintf(stderr, "zip -6 failed: %s\n", zip.readAllStandardError().constData());
        return 1;
    }
    const double theirs = timer.nsecsElapsed() / 1e9;
    // Only zip has been started and waited for at this point, so the children's peak is zip's own.
    const long zipPeak = peakKiB(RUSAGE_CHILDREN);

    const qint64 oursSize = QFileInfo(tmp.filePath("ours.kmz")).size();
    const qint64 theirsSize = QFileInfo(tmp.filePath("infozip.zip")).size();
    std::printf("ours:       %6.2f s  %6.1f MB/s  archive %9lld bytes  peak RSS %ld KiB (before packing %ld KiB, +%ld)\n",
                ours, size / 1048576.0 / ours, static_cast<long long>(oursSize), rssAfter, rssBefore,
                rssAfter - rssBefore);
    std::printf("zip -6:     %6.2f s  %6.1f MB/s  archive %9lld bytes  peak RSS %ld KiB\n", theirs,
                size / 1048576.0 / theirs, static_cast<long long>(theirsSize), zipPeak);
    // Above 1.00 means our packing took longer than zip -6.
    std::printf("ratio:      %.2fx the time of zip -6 (goal: at most 1.20x)\n", ours / theirs);

    // Reading back the archive Info-ZIP made: list (open and walk the entries), then extract.
    const QString archive = tmp.filePath("infozip.zip");
    // Returns -1.0 when unzip cannot finish or exits nonzero. Callers test for that only after
    // both of our runs.
    auto runUnzip = [&](const QStringList &args) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.start("unzip", args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "unzip failed: %s\n", p.readAllStandardError().constData());
            return -1.0;
        }
        return t.nsecsElapsed() / 1e9;
    };
    timer.restart();
    qint64 listed = 0;
    {
        ZipArchive zip;
        if (!zip.Open(archive, false)) {
            std::fprintf(stderr, "ZipError: %s\n", qPrintable(zip.ErrorMessage()));
            return 1;
        }
        // Entries are numbered from 1 to EntryCount inclusive. Summing their sizes gives the
        // listing a figure to print.
        for (int i = 1; i <= zip.EntryCount(); ++i)
            listed += zip.Entry(i)->Size();
    }
    const double oursList = timer.nsecsElapsed() / 1e9;
    // -l lists without extracting, and -qq keeps the output to the bare minimum.
    const double theirsList = runUnzip({"-l", "-qq", "infozip.zip"});

    timer.restart();
    {
        ZipArchive zip;
        if (!zip.Open(archive, false)) {
            std::fprintf(stderr, "ZipError: %s\n", qPrintable(zip.ErrorMessage()));
            return 1;
        }
        for (int i = 1; i <= zip.EntryCount(); ++i) {
            const auto e = zip.Entry(i);
            // An empty destination is treated the same as a failed extraction and ends the run.
            const QString dest = e->MakeDestination(tmp.filePath("ours-out"), false);
            if (dest.isEmpty() || !e->Extract(dest)) {
                std::fprintf(stderr, "extracting failed: %s\n", qPrintable(e->ErrorMessage()));
                return 1;
            }
        }
    }
    const double oursExtract = timer.nsecsElapsed() / 1e9;
    // -o overwrites without asking, and -d writes into a separate folder from ours-out, so the two
    // extractions never meet.
    const double theirsExtract = runUnzip({"-o", "-qq", "infozip.zip", "-d", "unzip-out"});
    if (theirsList < 0 || theirsExtract < 0)
        return 1;
    std::printf("list ours:  %8.4f s (%lld bytes listed)   unzip -l: %8.4f s\n", oursList,
                static_cast<long long>(listed), theirsList);
    std::printf("extract:    ours %6.2f s  %6.1f MB/s   unzip %6.2f s  %6.1f MB/s\n", oursExtract,
                size / 1048576.0 / oursExtract, theirsExtract, size / 1048576.0 / theirsExtract);
    // The goal here is stricter than for packing: extraction must not take longer than unzip.
    std::printf("ratio:      %.2fx the time of unzip to extract (goal: at most 1.00x)\n", oursExtract / theirsExtract);
    return 0;
}
