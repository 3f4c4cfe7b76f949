// Speed of the background store walk (with its commit every 1,000 points and every 250 ms) and
// of building the stored-days menu and reading a day. Prints figures only.
#include "core/mainmodule.h"
#include "decoder/database.h"
#include "decoder/databasestuff.h"
#include "decoder/storeddays.h"
#include "decoder/storewalk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "benchsupport.h"

#include <cstdio>
#include <ctime>

namespace {

const double kStart = Date(2012, 1, 1).TotalSeconds();

GPSRecord point(qint64 offsetSeconds, int n)
{
    return benchPoint(kStart, offsetSeconds, n);
}

// A download of count points, one a second, starting after the filled days.
PointSnapshot download(int count)
{
    auto points = std::make_shared<GPSRecordList>();
    points->reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        points->push_back(point(qint64(1000) * 86400 + i, i));
    return points;
}

struct Timing
{
    double wall = 0;
    double cpu = 0; // this process's processor time, what the figure is on an idle machine
};

Timing walk(const PointSnapshot &points)
{
    StoreWalk walk;
    walk.enqueue(points);
    QElapsedTimer t;
    const std::clock_t cpu = std::clock();
    t.start();
    walk.run();
    return {t.nsecsElapsed() / 1e9, double(std::clock() - cpu) / CLOCKS_PER_SEC};
}

void rate(const char *what, int count, Timing t)
{
    std::printf("%-62s %8d points %8.3f s %10.0f points/s (per processor second: %.0f)\n", what, count, t.wall,
                count / t.wall, count / t.cpu);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    MainModule::LogdataDir = dir.path();
    if (!DataBaseStuff::OpenDataBase(nullptr))
        return 1;

    // The walk commits every 1,000 points and every 250 ms, as the program does.
    const int kDownload = 200000;
    const PointSnapshot points = download(kDownload);
    rate("store walk, empty database (goal >= 100000/s)", kDownload, walk(points));
    rate("same download again, every point stored already", kDownload, walk(points));

    MainModule::RealDB->execute(QStringLiteral("DELETE FROM GPSLocations"));
    // 1,000,000 rows on 1,000 days, 1,000 points a day, one a minute.
    {
        QElapsedTimer t;
        t.start();
        DataBaseStuff::StoreBatch::Options fill;
        fill.maxPoints = 1 << 30;
        fill.maxMillis = 1 << 30;
        DataBaseStuff::StoreBatch batch(fill);
        for (int n = 0; n < 1000000; ++n)
            batch.add(point(qint64(n / 1000) * 86400 + qint64(n % 1000) * 60, n));
        batch.commit();
        std::printf("%-62s %8d rows   %8.3f s\n", "filling 1,000,000 rows on 1,000 days", 1000000, t.nsecsElapsed() / 1e9);
    }
    rate("store walk, database of 1,000,000 rows (goal >= 100000/s)", kDownload, walk(points));

    QElapsedTimer t;
    t.start();
    const QStringList rows = StoredDays::menuRows();
    const double menu = t.nsecsElapsed() / 1e9;
    std::printf("%-62s %8lld rows   %8.3f s (goal < 0.5 s)\n", "stored-days menu over 1,000,200 rows",
                static_cast<long long>(rows.size()), menu);

    t.restart();
    const StoredDays::Day day = StoredDays::read(Date(kStart + 500.0 * 86400), 2);
    std::printf("%-62s %8zu points %8.3f s\n", "reading one stored day", day.points.size(), t.nsecsElapsed() / 1e9);

    // A whole day of one-second points, as the day menu reads it (off the window's thread).
    {
        DataBaseStuff::StoreBatch batch;
        for (int n = 0; n < 86400; ++n)
            batch.add(point(qint64(2000) * 86400 + n, n));
    }
    t.restart();
    const StoredDays::Day full = StoredDays::read(Date(kStart + 2000.0 * 86400), 2);
    std::printf("%-62s %8zu points %8.3f s\n", "reading a day of one-second points", full.points.size(),
                t.nsecsElapsed() / 1e9);
    DataBaseStuff::CloseDataBase();
    return 0;
}
