// Decodes a full 16 MB logger memory (over 300,000 points), lists it, and times gpsbabel on the
// same memory for comparison.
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

// A figure of /proc/self/status in KB ("VmRSS", "VmHWM"), -1 when it cannot be read.
// System CPU seconds of this process: the kernel's share, mostly first touches of new pages.
double systemSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr qsizetype kMemory = 16 * 1024 * 1024;

    // The default format with satellites and the record reason: about 80 bytes a point.
    const quint32 format = 0x3F | (1u << 7) | (1u << 8) | (1u << 10) | (1u << 12) | (1u << 13) | (1u << 17) | (1u << 18);
    LogEncoder::Image image(LogEncoder::Layout::Normal, format);
    int written = 0;
    // Every sector but the last is full; the last holds what still fits in 16 MB.
    for (; image.sectorCount() < int(kMemory / LogDecoder::kSectorSize); ++written) {
        LogEncoder::Point p;
        p.utc = 1245593109 + written + (written / 5000) * 10000;
        p.valid = 2;
        p.latitude = 48.137 + written * 1e-6;
        p.longitude = 11.575 + (written % 1000) * 1e-5;
        p.height = 520.5f + float(written % 300);
        p.speed = float(written % 90);
        p.hdop = 95;
        p.nsatView = 9;
        p.nsatUse = 6;
        for (int s = 0; s < written % 4; ++s)
            p.satellites.push_back({s + 1, true, 0, 0, 0});
        image.addPoint(p);
    }
    image.padTo(kMemory);
    const QByteArray bytes = image.bytes();
    const QString hex = image.hex();

    // A first small run loads the code and the locale data a decoding touches, so the memory
    // figure below is the list's alone.
    {
        LogDecoder::Options warm;
        warm.runUnixSeconds = QDateTime::currentSecsSinceEpoch();
        const LogDecoder::Result r = LogDecoder::decode(QStringView(hex).left(4 * LogDecoder::kSectorSize), warm);
        DataLogModel model;
        model.setPoints(&r.points, r.highestValidBit);
        for (int row = 0; row < model.rowCount(); ++row)
            (void)model.data(model.index(row, 0));
    }
    const bool peakReset = resetPeakRss();
    const long rssBefore = statusKb("VmRSS");
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const double systemBefore = systemSeconds();
    QElapsedTimer t;
    t.start();
    LogDecoder::Options o;
    o.runUnixSeconds = QDateTime::currentSecsSinceEpoch();
    const LogDecoder::Result r = LogDecoder::decode(hex, o);
    const qint64 decodeMs = t.elapsed();
    const long peakDecoded = statusKb("VmHWM");
    DataLogModel model;
    model.setPoints(&r.points, r.highestValidBit);
    // Touch the rows a window shows, and every row's first cell, as a listing would.
    for (int row = 0; row < model.rowCount(); ++row)
        (void)model.data(model.index(row, 0));
    const qint64 totalMs = t.elapsed();
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const double system = systemSeconds() - systemBefore;
    const long peakAfter = statusKb("VmHWM");
    const double bytesPerPoint = r.points.empty() ? 0.0 : double(peakAfter - rssBefore) * 1024.0 / double(r.points.size());
    const double pointsPerSecond = totalMs > 0 ? 1000.0 * double(r.points.size()) / double(totalMs) : 0.0;

    std::printf("a point: %zu bytes; the list holds room for %zu\n", sizeof(GPSRecord), r.points.capacity());
    std::printf("memory: %lld bytes, %d points written, %zu decoded, %zu track starts\n",
                static_cast<long long>(bytes.size()), written, r.points.size(), r.trackStarts.size());
    std::printf("decode: %lld ms, decode + list model: %lld ms (%.0f points/s; goal at least 1000000)\n",
                static_cast<long long>(decodeMs), static_cast<long long>(totalMs), pointsPerSecond);
    std::printf("peak RSS growth after decoding alone: %.1f bytes a point\n",
                r.points.empty() ? 0.0 : double(peakDecoded - rssBefore) * 1024.0 / double(r.points.size()));
    std::printf("decode + list model CPU: %.0f ms, of it %.0f ms in the kernel (%.0f points/s)\n", cpu * 1000.0,
                system * 1000.0, cpu > 0 ? double(r.points.size()) / cpu : 0.0);
    std::printf("RSS: %ld KB before decoding (hex text of %lld KB and bytes held), peak %ld KB while decoding and "
                "listing%s: %.1f bytes a point beyond the hex text (goal at most 120)\n",
                rssBefore, static_cast<long long>(hex.size() * 2 / 1024), peakAfter,
                peakReset ? "" : " (peak not reset: includes building the memory)", bytesPerPoint);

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
    QProcess p;
    const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    t.restart();
    p.start(gpsbabel, {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("mtk-bin"), QStringLiteral("-f"), f.fileName(),
                       QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), dir.filePath(QStringLiteral("out.gpx"))});
    p.waitForFinished(-1);
    const qint64 babelMs = t.elapsed();
    const double babelCpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    std::printf("gpsbabel -i mtk-bin to GPX: %lld ms, CPU %.0f ms (exit %d)\n", static_cast<long long>(babelMs),
                babelCpu * 1000.0, p.exitCode());
    std::printf("ours / gpsbabel: %.3f by the clock, %.3f by CPU time (goal at most 0.25)\n",
                babelMs > 0 ? double(totalMs) / double(babelMs) : 0.0, babelCpu > 0 ? cpu / babelCpu : 0.0);
    return 0;
}
