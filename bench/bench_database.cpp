// Storing speed of the location database and the cost of listing its days. Prints figures only.
#include "core/mainmodule.h"
#include "decoder/database.h"
#include "decoder/databasestuff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "benchsupport.h"

#include <cstdio>

namespace {

// Every stored time is kStart plus an offset; the trim near the end uses it again to find where
// the 1,000 filled days end.
const double kStart = Date(2015, 1, 1).TotalSeconds();

GPSRecord point(qint64 offsetSeconds, int n)
{
    return benchPoint(kStart, offsetSeconds, n);
}

// The n-th point of the 1,000,000-row table: 1,000 days, 1,000 points a day, one a minute.
qint64 filledOffset(int n)
{
    // For n = 1500: day 1 and minute 500, so 86400 + 500 * 60 = 116400 seconds after kStart.
    return qint64(n / 1000) * 86400 + qint64(n % 1000) * 60;
}

double store(int count, int perCommit, qint64 (*offset)(int), int first)
{
    QElapsedTimer t;
    t.start();
    {
        DataBaseStuff::StoreBatch::Options options;
        options.maxPoints = perCommit;
        // With perCommit at 1 << 30 the time limit is lifted as well, so the whole run is one
        // transaction; with 1000 the Options' own time limit stays.
        if (perCommit > 1000)
            options.maxMillis = 1 << 30;
        // The inner block ends the batch before the clock is read, so whatever it does on leaving
        // scope is timed too.
        DataBaseStuff::StoreBatch batch(options);
        for (int i = 0; i < count; ++i)
            batch.add(point(offset(first + i), first + i));
    }
    return t.nsecsElapsed() / 1e9;
}

qint64 afterFill(int n)
{
    // New points after the filled days, one a second.
    return qint64(1000) * 86400 + n;
}

void report(const char *what, int count, double seconds)
{
    std::printf("%-58s %9d points %8.3f s %10.0f points/s\n", what, count, seconds, count / seconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    MainModule::LogdataDir = dir.path();
    QString error;
    if (!DataBaseStuff::OpenDataBase(&error)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 1;
    }

    const int kBatch = 200000;
    // Offsets 0 to 199999 seconds after day 1000.
    report("empty table, one transaction (goal >= 100000/s)", kBatch, store(kBatch, 1 << 30, afterFill, 0));
    // Empties the table so the next run also starts empty.
    MainModule::RealDB->execute(QStringLiteral("DELETE FROM GPSLocations"));
    report("empty table, commit every 1000 points and 250 ms", kBatch, store(kBatch, 1000, afterFill, 0));
    // first is 0 again, so these are exactly the points just stored.
    report("same points again (all found stored)", kBatch, store(kBatch, 1000, afterFill, 0));
    MainModule::RealDB->execute(QStringLiteral("DELETE FROM GPSLocations"));

    const int kFill = 1000000;
    report("filling 1,000,000 rows on 1,000 days, one transaction", kFill, store(kFill, 1 << 30, filledOffset, 0));
    report("1,000,000-row table, one transaction (goal >= 50000/s)", kBatch, store(kBatch, 1 << 30, afterFill, 0));
    // Starting at kBatch gives points 200000 to 399999, which are new rather than repeats of the
    // previous run's.
    report("1,000,000-row table, commit every 1000 points and 250 ms", kBatch, store(kBatch, 1000, afterFill, kBatch));

    // The new points above add days of their own: list over exactly the 1,000 filled days.
    Statement trim = MainModule::RealDB->prepare(QStringLiteral("DELETE FROM GPSLocations WHERE UTCTotalSeconds >= ?"));
    // kStart plus 86,400,000 seconds is the start of day 1000, so every afterFill point goes.
    trim.bind(1, qint64(kStart) + qint64(1000) * 86400);
    trim.execute();
    QElapsedTimer t;
    t.start();
    const std::vector<Date> days = DataBaseStuff::StoredDays();
    std::printf("%-58s %9zu days   %8.3f s (goal < 0.5 s)\n", "stored days over 1,000,000 rows", days.size(),
                t.nsecsElapsed() / 1e9);
    t.restart();
    // Day 500 is the middle of the 1,000 listed days.
    const GPSRecordList one = DataBaseStuff::PointsOfDay(days.at(500));
    std::printf("%-58s %9zu points %8.3f s\n", "points of one day", one.size(), t.nsecsElapsed() / 1e9);
    t.restart();
    const bool has = DataBaseStuff::DBHasRecords();
    std::printf("%-58s %9s        %8.6f s\n", "any point stored", has ? "yes" : "no", t.nsecsElapsed() / 1e9);

    DataBaseStuff::CloseDataBase();
    return 0;
}
