// Decodes a full 16 MB logger memory (over 300,000 points), lists it, and times gpsbabel on the
// same memory for comparison.
//
//   bench_decoder [--repeat N]
//
// Times are the best of N runs (3 unless told), ours and gpsbabel's: on a machine busy with other
// work a single run says as much about the neighbours as about the code. Each of our runs is a
// child process of its own (this program with --child), so every run pays for its fresh memory as
// the program's first decoding does, and the memory figures are each run's alone (the highest).
#include "decoder/datalogmodel.h"
#include "decoder/logdecoder.h"
#include "logencoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// CPU seconds of this process (self) or of its finished children: on a machine busy with other
// work the wall clock says more about the neighbours than about the code.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// System CPU seconds of this process: the kernel's share, mostly first touches of new pages.
double systemSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

// A figure of /proc/self/status in KB ("VmRSS", "VmHWM"), -1 when it cannot be read.
long statusKb(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak RSS afresh at the current RSS, so the peak measured next is the decoder's alone
// and not a leftover of building the test memory.
bool resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The test memory: the default format with satellites and the record reason, about 80 bytes a
// point; every sector but the last is full, the last holds what still fits in 16 MB.
LogEncoder::Image makeMemory(int *written)
{
    constexpr qsizetype kMemory = 16 * 1024 * 1024;
    const quint32 format = 0x3F | (1u << 7) | (1u << 8) | (1u << 10) | (1u << 12) | (1u << 13) | (1u << 17) | (1u << 18);
    LogEncoder::Image image(LogEncoder::Layout::Normal, format);
    *written = 0;
    for (; image.sectorCount() < int(kMemory / LogDecoder::kSectorSize); ++*written) {
        const int n = *written;
        LogEncoder::Point p;
        p.utc = 1245593109 + n + (n / 5000) * 10000;
        p.valid = 2;
        p.latitude = 48.137 + n * 1e-6;
        p.longitude = 11.575 + (n % 1000) * 1e-5;
        p.height = 520.5f + float(n % 300);
        p.speed = float(n % 90);
        p.hdop = 95;
        p.nsatView = 9;
        p.nsatUse = 6;
        for (int s = 0; s < n % 4; ++s)
            p.satellites.push_back({s + 1, true, 0, 0, 0});
        image.addPoint(p);
    }
    image.padTo(kMemory);
    return image;
}

// One decode and listing: wall and CPU milliseconds, the kernel's share, the list's sizes and the
// resident sizes around it.
struct Run
{
    double decodeMs = 0, totalMs = 0, cpuMs = 0, systemMs = 0;
    qint64 points = 0, capacity = 0, trackStarts = 0;
    qint64 rssBefore = 0, peakDecoded = 0, peakAfter = 0, peakReset = 0;
};

// Prints "RESULT" and the figures of one run, in Run's order.
int child()
{
    int written = 0;
    const QString hex = makeMemory(&written).hex();
    // A first small run loads the code and the locale data a decoding touches, so the memory
    // figures are the list's alone.
    {
        LogDecoder::Options warm;
        warm.runUnixSeconds = QDateTime::currentSecsSinceEpoch();
        const LogDecoder::Result r = LogDecoder::decode(QStringView(hex).left(4 * LogDecoder::kSectorSize), warm);
        DataLogModel model;
        model.setPoints(&r.points, r.highestValidBit);
        for (int row = 0; row < model.rowCount(); ++row)
            (void)model.data(model.index(row, 0));
    }
    Run run;
    run.peakReset = resetPeakRss();
    run.rssBefore = statusKb("VmRSS");
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const double systemBefore = systemSeconds();
    QElapsedTimer t;
    t.start();
    LogDecoder::Options o;
    o.runUnixSeconds = QDateTime::currentSecsSinceEpoch();
    const LogDecoder::Result r = LogDecoder::decode(hex, o);
    run.decodeMs = double(t.nsecsElapsed()) / 1e6;
    run.peakDecoded = statusKb("VmHWM");
    DataLogModel model;
    model.setPoints(&r.points, r.highestValidBit);
    // Touch the rows a window shows, and every row's first cell, as a listing would.
    for (int row = 0; row < model.rowCount(); ++row)
        (void)model.data(model.index(row, 0));
    run.totalMs = double(t.nsecsElapsed()) / 1e6;
    run.cpuMs = (cpuSeconds(RUSAGE_SELF) - cpuBefore) * 1e3;
    run.systemMs = (systemSeconds() - systemBefore) * 1e3;
    run.peakAfter = statusKb("VmHWM");
    std::printf("RESULT %.3f %.3f %.3f %.3f %zu %zu %zu %lld %lld %lld %d\n", run.decodeMs, run.totalMs, run.cpuMs,
                run.systemMs, r.points.size(), r.points.capacity(), r.trackStarts.size(),
                static_cast<long long>(run.rssBefore), static_cast<long long>(run.peakDecoded),
                static_cast<long long>(run.peakAfter), int(run.peakReset));
    return 0;
}

bool parse(const QByteArray &out, Run *run)
{
    const QList<QByteArray> f = out.mid(out.indexOf("RESULT ")).trimmed().split(' ');
    if (f.size() != 12)
        return false;
    run->decodeMs = f[1].toDouble();
    run->totalMs = f[2].toDouble();
    run->cpuMs = f[3].toDouble();
    run->systemMs = f[4].toDouble();
    run->points = f[5].toLongLong();
    run->capacity = f[6].toLongLong();
    run->trackStarts = f[7].toLongLong();
    run->rssBefore = f[8].toLongLong();
    run->peakDecoded = f[9].toLongLong();
    run->peakAfter = f[10].toLongLong();
    run->peakReset = f[11].toLongLong();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QLatin1String("--child")))
        return child();
    int repeat = 3;
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--repeat"))
            repeat = std::max(1, args[++i].toInt());

    // Best times; the highest memory figures.
    Run best;
    int runs = 0;
    for (int k = 0; k < repeat; ++k) {
        QProcess c;
        c.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        c.waitForFinished(-1);
        Run run;
        if (c.exitStatus() != QProcess::NormalExit || c.exitCode() != 0 || !parse(c.readAllStandardOutput(), &run)) {
            std::printf("run %d failed: %s\n", k + 1, c.readAllStandardError().constData());
            continue;
        }
        if (runs++ == 0) {
            best = run;
            continue;
        }
        best.decodeMs = std::min(best.decodeMs, run.decodeMs);
        best.totalMs = std::min(best.totalMs, run.totalMs);
        if (run.cpuMs < best.cpuMs) {
            best.cpuMs = run.cpuMs;
            best.systemMs = run.systemMs;
        }
        if (run.peakAfter - run.rssBefore > best.peakAfter - best.rssBefore) {
            best.rssBefore = run.rssBefore;
            best.peakAfter = run.peakAfter;
        }
        if (run.peakDecoded - run.rssBefore > best.peakDecoded - best.rssBefore)
            best.peakDecoded = run.peakDecoded - run.rssBefore + best.rssBefore;
        best.peakReset = best.peakReset && run.peakReset;
    }
    if (runs == 0)
        return 1;

    int written = 0;
    const QByteArray bytes = makeMemory(&written).bytes();
    const double points = double(best.points);
    const double bytesPerPoint = points == 0 ? 0.0 : double(best.peakAfter - best.rssBefore) * 1024.0 / points;
    const double pointsPerSecond = best.totalMs > 0 ? 1000.0 * points / best.totalMs : 0.0;
    const double cpuPointsPerSecond = best.cpuMs > 0 ? 1000.0 * points / best.cpuMs : 0.0;

    std::printf("a point: %zu bytes; the list holds room for %lld\n", sizeof(GPSRecord),
                static_cast<long long>(best.capacity));
    std::printf("memory: %lld bytes, %d points written, %lld decoded, %lld track starts; best of %d runs\n",
                static_cast<long long>(bytes.size()), written, static_cast<long long>(best.points),
                static_cast<long long>(best.trackStarts), runs);
    std::printf("decode: %.0f ms, decode + list model: %.0f ms (%.0f points/s)\n", best.decodeMs, best.totalMs,
                pointsPerSecond);
    std::printf("decode + list model CPU: %.0f ms, of it %.0f ms in the kernel (%.0f points/s; goal at least "
                "1000000: %s)\n",
                best.cpuMs, best.systemMs, cpuPointsPerSecond, cpuPointsPerSecond >= 1e6 ? "met" : "MISSED");
    std::printf("peak RSS growth after decoding alone: %.1f bytes a point\n",
                points == 0 ? 0.0 : double(best.peakDecoded - best.rssBefore) * 1024.0 / points);
    std::printf("RSS: %lld KB before decoding (the hex text and the bytes held), peak %lld KB while decoding and "
                "listing%s: %.1f bytes a point beyond the hex text (goal at most 120: %s)\n",
                static_cast<long long>(best.rssBefore), static_cast<long long>(best.peakAfter),
                best.peakReset ? "" : " (peak not reset: includes building the memory)", bytesPerPoint,
                bytesPerPoint <= 120 ? "met" : "MISSED");

    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) {
        std::printf("gpsbabel: not installed\n");
        return 0;
    }
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("memory.bin")));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(bytes);
    f.close();
    double babelMs = -1, babelCpu = -1;
    int babelExit = 0;
    for (int k = 0; k < repeat; ++k) {
        QProcess p;
        const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer t;
        t.start();
        p.start(gpsbabel, {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("mtk-bin"), QStringLiteral("-f"),
                           f.fileName(), QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"),
                           dir.filePath(QStringLiteral("out.gpx"))});
        p.waitForFinished(-1);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double cpu = (cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore) * 1e3;
        babelMs = babelMs < 0 ? ms : std::min(babelMs, ms);
        babelCpu = babelCpu < 0 ? cpu : std::min(babelCpu, cpu);
        babelExit = std::max(babelExit, p.exitCode());
    }
    const double ratio = babelCpu > 0 ? best.cpuMs / babelCpu : 0.0;
    std::printf("gpsbabel -i mtk-bin to GPX: %.0f ms, CPU %.0f ms (exit %d)\n", babelMs, babelCpu, babelExit);
    std::printf("ours / gpsbabel: %.3f by the clock, %.3f by CPU time (goal at most 0.25: %s)\n",
                babelMs > 0 ? best.totalMs / babelMs : 0.0, ratio, ratio <= 0.25 ? "met" : "MISSED");
    return 0;
}
