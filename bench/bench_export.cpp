// Exports 200,000 points with every track writer and prints, for each, its speed beside the
// gpsbabel conversion nearest to it, measured in the same run, and its peak memory beside the
// size of what it wrote.
//
//   bench_export [--repeat N] [--only NAME] [--no-peer] [--given-texts]
//
// The points are made as the decoder makes them (numbers kept as values, written out when read);
// --given-texts makes them from texts instead, as points read back from elsewhere are.
//
// Each measured run is a child process of its own (this program with --child), so one writer's
// freed memory never hides or inflates the next one's peak. The child builds the points, returns
// what malloc holds spare, notes its resident size, resets the kernel's high-water mark
// (/proc/self/clear_refs) and runs the writer; the peak is the high-water mark (VmHWM) after the
// run minus the resident size before it. Each time is the best of N runs, wall-clock and CPU
// (user and system, as the kernel counts them). The speeds and ratios are worked out from the CPU
// times: on a machine busy with other work the wall clock says more about the neighbours than
// about the code. The KMZ line is the exception: its packing deflates on worker threads, so its
// CPU time adds up the workers' time while the user waits only for the elapsed time; it is judged
// by the wall clock, its and gpsbabel's. gpsbabel reads the GPX our accumulating writer wrote and is timed from start to
// exit (its CPU time from the kernel's account of the finished child), best of N as well.
#include "export/csvwriter.h"
#include "export/exportframe.h"
#include "export/gpxwriter.h"
#include "export/kmlwriter.h"
#include "export/kmzpacker.h"
#include "export/mappagewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <bit>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kPoints = 200000;

GPSRecordList makePoints(bool givenTexts)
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
        if (givenTexts) {
            r.Latitude = QString::number(lat, 'f', 6);
            r.Longitude = QString::number(lon, 'f', 6);
            r.Height = QString::number(400 + (i % 100) * 0.5, 'f', 3);
            r.Speed = QString::number((i % 60) * 0.7, 'f', 3);
            r.Heading = QString::number(i % 360, 'f', 4);
            r.distance = QString::number(1.5 + (i % 10) * 0.1, 'f', 3);
        } else {
            // The decoder's kinds: positions and distances as doubles, height and heading as
            // singles, speed in thousandths.
            r.Latitude = PointText::fromDouble(std::bit_cast<quint64>(lat), u'.');
            r.Longitude = PointText::fromDouble(std::bit_cast<quint64>(lon), u'.');
            r.Height = PointText::fromSingle(std::bit_cast<quint32>(float(400 + (i % 100) * 0.5)), u'.');
            r.Speed = PointText::fromThousandths(quint64(i % 60) * 700, u'.');
            r.Heading = PointText::fromSingle(std::bit_cast<quint32>(float(i % 360)), u'.');
            r.distance = PointText::fromDouble(std::bit_cast<quint64>(1.5 + (i % 10) * 0.1), u'.');
        }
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
const char *kMapHeader = "<html>\r\n<body>\r\n<script type=\"text/javascript\">\r\n//<![CDATA[\r\n"
                         "if (GBrowserIsCompatible()) {\r\nvar map = new GMap2(document.getElementById(\"map\"));";

struct Writer
{
    const char *name;  // for --only and --child
    const char *title; // in the table
    bool accumulating; // keeps the document until the file ends
    bool threaded;     // works on more than one thread: judged by the wall clock
    const char *peerFormat;
    const char *peerTitle;
};

// gpsbabel writes no KMZ (its nearest is the KML it would pack) and no map page (its nearest is
// GeoJSON, the track for a web map).
const Writer kWriters[] = {
    {"kml", "KML", true, false, "kml", "GPX -> KML"},
    {"kmz", "KMZ (KML + packing)", true, true, "kml", "GPX -> KML"},
    {"gpx", "GPX accumulating", true, false, "gpx", "GPX -> GPX"},
    {"gpxs", "GPX streaming", false, false, "gpx", "GPX -> GPX"},
    {"csv", "CSV", false, false, "unicsv", "GPX -> unicsv"},
    {"map", "Map page", true, false, "geojson", "GPX -> GeoJSON"},
};

long statusKb(const char *field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

double cpuSeconds(const rusage &u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// One writer over the points into folder; prints "RESULT wall-ms cpu-ms output-bytes peak-kB extra".
int child(const QString &name, const QString &folder, bool givenTexts)
{
    const GPSRecordList points = makePoints(givenTexts);
    malloc_trim(0);
    const long before = statusKb("VmRSS:");
    QFile clear("/proc/self/clear_refs");
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();

    std::unique_ptr<TrackWriter> writer;
    if (name == "kml" || name == "kmz")
        writer = std::make_unique<KmlWriter>([] { return QString::fromUtf8(kKmlHeader); }, KmlStyle{});
    else if (name == "gpx")
        writer = std::make_unique<GpxWriter>([] { return QString::fromUtf8(kGpxHeader); });
    else if (name == "gpxs")
        writer = std::make_unique<GpxStreamWriter>([] { return QString::fromUtf8(kGpxHeader); });
    else if (name == "csv")
        writer = std::make_unique<CsvWriter>([] {
            return QStringList{"Latitude", "N/S", "Longitude", "E/W", "UTC Date", "UTC Time", "Heading", "Record Method",
                               "hdop", "vdop", "pdop", "Sat In Use", "Sat In View", "Speed", "Height", "distance"};
        });
    else if (name == "map")
        writer = std::make_unique<MapPageWriter>([] { return QString::fromUtf8(kMapHeader); }, "255|0|0", 4);
    else
        return 2;

    QElapsedTimer t;
    const double cpu0 = selfCpu();
    t.start();
    const ExportResult r = runExport(points, false, false, folder, *writer, {}, {});
    if (!r.ok() || r.files.size() != 1) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(name), qPrintable(r.error));
        return 1;
    }
    const qint64 bytes = QFileInfo(r.files.first()).size();
    qint64 extra = 0;
    if (name == "kmz") {
        auto archive = Kmz::newArchive();
        QString error;
        if (!Kmz::pack(r.files.first(), QString(), *archive, &error)) {
            std::fprintf(stderr, "packing failed: %s\n", qPrintable(error));
            return 1;
        }
        extra = QFileInfo(Kmz::kmzPathFor(r.files.first())).size();
    }
    const double wall = t.nsecsElapsed() / 1e6;
    const double cpu = (selfCpu() - cpu0) * 1e3;
    const long peak = reset ? statusKb("VmHWM:") - before : -1;
    std::printf("RESULT %.3f %.3f %lld %ld %lld\n", wall, cpu, bytes, peak, extra);
    return 0;
}

struct Run
{
    bool ok = false;
    double wallMs = 0, cpuMs = 0;
    qint64 bytes = 0, extra = 0;
    long peakKb = -1;
};

// Runs argv to its end; wall time from start to exit, CPU time and peak from the kernel's account.
Run spawn(const QStringList &args, QByteArray *out = nullptr)
{
    std::vector<QByteArray> keep;
    std::vector<char *> argv;
    for (const QString &a : args)
        keep.push_back(a.toLocal8Bit());
    for (QByteArray &k : keep)
        argv.push_back(k.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    QElapsedTimer t;
    t.start();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    QByteArray text;
    if (rc == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
            text.append(buf, n);
    }
    close(pipeFds[0]);
    if (rc != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.wallMs = t.nsecsElapsed() / 1e6;
    run.cpuMs = cpuSeconds(usage) * 1e3;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (out)
        *out = text;
    return run;
}

Run ours(const QString &self, const Writer &w, const QString &folder, bool givenTexts)
{
    QDir(folder).removeRecursively();
    QByteArray text;
    QStringList args{self, "--child", w.name, folder};
    if (givenTexts)
        args << "--given-texts";
    Run run = spawn(args, &text);
    const QList<QByteArray> f = text.mid(text.indexOf("RESULT ")).trimmed().split(' ');
    if (!run.ok || f.size() != 6)
        return {};
    run.wallMs = f[1].toDouble();
    run.cpuMs = f[2].toDouble();
    run.bytes = f[3].toLongLong();
    run.peakKb = f[4].toLong();
    run.extra = f[5].toLongLong();
    return run;
}

Run peer(const QString &input, const Writer &w, const QString &output)
{
    QFile::remove(output);
    // unicsv takes one kind of data at a time; the tracks are the points.
    QStringList args{"gpsbabel", "-t"};
    if (std::strcmp(w.peerFormat, "unicsv") != 0)
        args << "-w";
    Run run = spawn(args + QStringList{"-i", "gpx", "-f", input, "-o", w.peerFormat, "-F", output});
    run.bytes = QFileInfo(output).size();
    return run;
}

void keepBest(Run &best, const Run &run)
{
    if (!run.ok)
        return;
    if (!best.ok) {
        best = run;
        return;
    }
    best.wallMs = std::min(best.wallMs, run.wallMs);
    best.cpuMs = std::min(best.cpuMs, run.cpuMs);
    best.peakKb = std::max(best.peakKb, run.peakKb);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 4 || args.size() == 5) && args[1] == "--child")
        return child(args[2], args[3], args.size() == 5 && args[4] == "--given-texts");

    int repeat = 3;
    QString only;
    bool withPeer = !QStandardPaths::findExecutable("gpsbabel").isEmpty();
    bool givenTexts = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--repeat" && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == "--only" && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == "--no-peer")
            withPeer = false;
        else if (args[i] == "--given-texts")
            givenTexts = true;
    }
    QTemporaryDir dir;
    const QString self = QCoreApplication::applicationFilePath();

    // gpsbabel's input: the GPX of the same points, written by our accumulating writer.
    QString peerInput;
    if (withPeer) {
        const QString folder = dir.filePath("input");
        if (ours(self, kWriters[2], folder, givenTexts).ok)
            peerInput = QDir(folder).entryInfoList(QDir::Files).value(0).filePath();
        if (peerInput.isEmpty())
            withPeer = false;
    }

    std::printf("%d points (%s), best of %d runs each. MB = 10^6 bytes; ours: the export (and packing) alone; "
                "gpsbabel: start to exit, reading the GPX of the same points.\n",
                kPoints, givenTexts ? "given as texts" : "as the decoder makes them", repeat);
    std::printf("Peak = highest resident size during the export minus the resident size before it (one child "
                "process per run).\n");
    std::printf("Speeds (MB/s) and ratios (ours / gpsbabel) from CPU times, wall-clock times beside them; the KMZ "
                "line's (packing on worker threads) from wall-clock times.\n");
    std::printf("%-20s %10s %8s %8s %7s  %-15s %8s %8s %6s  %8s %6s  %s\n", "writer", "bytes", "wall ms",
                "cpu ms", "MB/s", "gpsbabel", "wall ms", "cpu ms", "ratio", "peak MB", "x out",
                "goals (<=0.2x, >=100 MB/s, peak <=1.5x)");
    QMap<QString, Run> peerRuns;
    for (const Writer &w : kWriters) {
        if (!only.isEmpty() && only != w.name)
            continue;
        Run best;
        for (int k = 0; k < repeat; ++k)
            keepBest(best, ours(self, w, dir.filePath(w.name), givenTexts));
        if (!best.ok) {
            std::printf("%-20s failed\n", w.title);
            continue;
        }
        Run &p = peerRuns[w.peerFormat];
        if (withPeer && !p.ok) {
            for (int k = 0; k < repeat; ++k)
                keepBest(p, peer(peerInput, w, dir.filePath(QStringLiteral("peer.") + w.peerFormat)));
        }
        const double ms = w.threaded ? best.wallMs : best.cpuMs;
        const double mbs = best.bytes / 1e6 / (ms / 1e3);
        const double ratio = p.ok ? ms / (w.threaded ? p.wallMs : p.cpuMs) : -1;
        const double peakMb = best.peakKb * 1024.0 / 1e6;
        const double peakX = best.peakKb * 1024.0 / double(best.bytes);
        QStringList goals;
        if (p.ok)
            goals << (ratio <= 0.2 ? "ratio ok" : "ratio MISSED");
        goals << (mbs >= 100 ? "speed ok" : "speed MISSED");
        if (w.accumulating)
            goals << (peakX <= 1.5 ? "peak ok" : "peak MISSED");
        std::printf("%-20s %10lld %8.1f %8.1f %7.1f  %-15s %8.1f %8.1f %6.3f  %8.1f %6.2f  %s\n", w.title,
                    best.bytes, best.wallMs, best.cpuMs, mbs, p.ok ? w.peerTitle : "-", p.ok ? p.wallMs : 0.0,
                    p.ok ? p.cpuMs : 0.0, ratio, peakMb, peakX, qPrintable(goals.join(", ")));
        if (best.extra > 0)
            std::printf("%-20s %10lld (the packed archive)\n", "", best.extra);
    }
    return 0;
}
