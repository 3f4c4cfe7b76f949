// Writing the GPS tags: the argument list, the write on every format read back by ExifTool, the
// backup rule, awkward file names, ExifTool's own geotagger as an independent check, and the GeoTag
// command's worker with its several kept-open ExifTools.
#include "geotag/camerasettings.h"
#include "geotag/exifreading.h"
#include "geotag/exiftool.h"
#include "geotag/geotagwalk.h"
#include "geotag/geotagwrite.h"
#include "geotag/photomatch.h"
#include "phototools.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <QLocale>
#include <QTextStream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using GeoTagWrite::StoredPoint;

// One row of the argument table: a point as the database holds it, whether a backup is wanted, and
// the arguments expected between the fixed head and tail that the test adds around them.
struct ArgumentCase
{
    // Used by PrintTo and by the name generator below, so each row needs its own name and only
    // identifier characters.
    const char *name;
    StoredPoint point;
    bool backup;
    QStringList expected; // between the leading "-P -c %.6f" and the trailing "-- path"
};

// GoogleTest finds this overload in the same namespace and uses it when it reports a failing
// parameter, so a failure shows the row's name rather than a dump of its bytes.
void PrintTo(const ArgumentCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each row is paired with a locale language, so every row runs once where the decimal separator is
// "." and once where it is ",".
class ArgumentTable : public ::testing::TestWithParam<std::tuple<ArgumentCase, QLocale::Language>>
{
};

TEST_P(ArgumentTable, SignedValuesAndNoEmptyOnes)
{
    // The default locale is process-wide, so it is saved before the change and restored right
    // after the call, leaving later tests unaffected.
    const auto &[c, language] = GetParam();
    const QLocale saved;
    QLocale::setDefault(QLocale(language));
    // The path starts with "-" and holds quotes, so the expected tail shows it passed unchanged as
    // the last argument, after "--".
    const QStringList args = GeoTagWrite::arguments(c.point, c.backup, QStringLiteral("/photos/-odd \"name\".jpg"));
    QLocale::setDefault(saved);
    const QStringList head{QStringLiteral("-P"), QStringLiteral("-c"), QStringLiteral("%.6f")};
    const QStringList tail{QStringLiteral("--"), QStringLiteral("/photos/-odd \"name\".jpg")};
    // QStringList equality is ordered, so this pins both the values and their order.
    EXPECT_EQ(args, head + c.expected + tail);
}

// Builds a point from the raw strings a database row would hold; nullopt for satellites means no
// count at all, not zero.
StoredPoint stored(const char *lat, const char *lon, const char *height, const char *speed, std::optional<qint64> sats)
{
    StoredPoint p;
    p.latitude = QString::fromUtf8(lat);
    p.longitude = QString::fromUtf8(lon);
    p.height = QString::fromUtf8(height);
    p.speed = QString::fromUtf8(speed);
    p.satellites = sats;
    return p;
}

const QString kDatum = QStringLiteral("-GPSMapDatum=WGS-84");
const QString kKmh = QStringLiteral("-GPSSpeedRef=km/h");
const QString kInPlace = QStringLiteral("-overwrite_original_in_place");

// Six rows times two languages give twelve tests. The rows show comma decimals turned into points
// with signs kept, a height cut to two decimals (123.456 gives 123.45, not 123.46), and empty or
// unreadable height and speed left out. A missing speed also drops the km/h reference. A backup of
// false always ends the list with the in-place option.
INSTANTIATE_TEST_SUITE_P(
    Points, ArgumentTable,
    ::testing::Combine(
        ::testing::Values(
            ArgumentCase{"NorthEast", stored("48.137154", "11.575382", "512.5", "12.25", 7), true,
                         {"-GPSLatitude*=48.137154", "-GPSLongitude*=11.575382", kDatum, kKmh, "-GPSSpeed=12.25",
                          "-GPSSatellites=7", "-GPSAltitude*=512.5"}},
            ArgumentCase{"SouthWestComma", stored("-33,5", "-0,127625", "-4,25", "3,5", 12), false,
                         {"-GPSLatitude*=-33.5", "-GPSLongitude*=-0.127625", kDatum, kKmh, "-GPSSpeed=3.5",
                          "-GPSSatellites=12", "-GPSAltitude*=-4.25", kInPlace}},
            ArgumentCase{"HeightCutNotRounded", stored("1", "2", "123.456", "0", 0), true,
                         {"-GPSLatitude*=1", "-GPSLongitude*=2", kDatum, kKmh, "-GPSSpeed=0", "-GPSSatellites=0",
                          "-GPSAltitude*=123.45"}},
            ArgumentCase{"WholeHeight", stored("1", "2", "123", "1", 4), true,
                         {"-GPSLatitude*=1", "-GPSLongitude*=2", kDatum, kKmh, "-GPSSpeed=1", "-GPSSatellites=4",
                          "-GPSAltitude*=123"}},
            ArgumentCase{"EmptyValuesLeftOut", stored("10.5", "-20.25", "", "", std::nullopt), false,
                         {"-GPSLatitude*=10.5", "-GPSLongitude*=-20.25", kDatum, kInPlace}},
            ArgumentCase{"UnreadableValuesLeftOut", stored("10.5", "20.25", "high", "fast; rm -rf", std::nullopt),
                         true, {"-GPSLatitude*=10.5", "-GPSLongitude*=20.25", kDatum}}),
        ::testing::Values(QLocale::English, QLocale::German)),
    [](const auto &info) {
        // Names such as "NorthEastComma" for German and "NorthEastPoint" for English, because
        // German writes decimals with a comma.
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == QLocale::German ? "Comma" : "Point");
    });

// ---- writing real photos ----

class GeoTagWriteTest : public PhotoDatabaseTest
{
protected:
    // The GPS time of the one stored point. The photos made below carry 14:33:10, and every write
    // here is given this second directly, so no matching is done.
    const double kSeconds = Date(2009, 5, 12, 12, 33, 10).TotalSeconds();

    void SetUp() override
    {
        // The base setup must run before anything is stored.
        PhotoDatabaseTest::SetUp();
        // Stored the way the decoder stores under a "," locale.
        store(PhotoTools::point(Date(kSeconds), QStringLiteral("-33,865143"), QStringLiteral("-0,127625"),
                                QStringLiteral("-4,25"), QStringLiteral("12,25"), 9));
    }

    QString photo(const QString &name)
    {
        // EXPECT rather than ASSERT, so the path is returned even when making the photo fails, and
        // the checks that follow report it.
        const QString path = QDir(photoDir()).filePath(name);
        EXPECT_TRUE(PhotoTools::makePhoto(path, QStringLiteral("2009:05:12 14:33:10")));
        return path;
    }
};

TEST_F(GeoTagWriteTest, EveryFormatReadsBackTheStoredPoint)
{
    // The same point is written into each container, and each is read back.
    for (const char *name : {"p.jpg", "p.tif", "p.png", "p.gif"}) {
        SCOPED_TRACE(name);
        const QString path = photo(QString::fromUtf8(name));
        const GeoTagWrite::Outcome out = GeoTagWrite::write(*MainModule::RealDB, kSeconds, false, path);
        EXPECT_TRUE(out.ok) << out.errors.toStdString();
        // Tags are asked for with their group, but the result is keyed without it, as the lookups
        // below show.
        const QJsonObject tags = PhotoTools::tagsOf(
            path, {"Composite:GPSLatitude", "Composite:GPSLongitude", "Composite:GPSAltitude", "GPSAltitudeRef",
                   "GPSSpeed", "GPSSpeedRef", "GPSSatellites", "GPSMapDatum", "Composite:GPSPosition"});
        // The composite position is "latitude longitude" with a space between, so anything but two
        // parts means the position is missing.
        const QStringList position = tags.value("GPSPosition").toString().split(' ');
        ASSERT_EQ(position.size(), 2);
        EXPECT_NEAR(position[0].toDouble(), -33.865143, 1e-6);
        EXPECT_NEAR(position[1].toDouble(), -0.127625, 1e-6);
        EXPECT_NEAR(tags.value("GPSAltitude").toDouble(), -4.25, 1e-9);
        // The EXIF altitude is stored as a magnitude, and a reference of 1 marks it as below sea
        // level, so -4.25 needs both checks.
        EXPECT_EQ(tags.value("GPSAltitudeRef").toInt(), 1); // below sea level
        EXPECT_NEAR(tags.value("GPSSpeed").toDouble(), 12.25, 1e-9);
        // "K" is the EXIF code for km/h.
        EXPECT_EQ(tags.value("GPSSpeedRef").toString(), QStringLiteral("K"));
        // Goes through QVariant so the check passes whether the JSON holds the count as a number
        // or as a string.
        EXPECT_EQ(tags.value("GPSSatellites").toVariant().toString(), QStringLiteral("9"));
        EXPECT_EQ(tags.value("GPSMapDatum").toString(), QStringLiteral("WGS-84"));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("_original")));

        // Our own reader sees the position again, signed.
        const auto reading = ExifReading::read(ExifTool::run(ExifReading::readArguments(path)).output);
        EXPECT_TRUE(reading.hasPosition);
        EXPECT_EQ(reading.latitude, QStringLiteral("-33.865143"));
        EXPECT_EQ(reading.longitude, QStringLiteral("-0.127625"));
        // The photo's own timestamp must come through the write unchanged.
        EXPECT_EQ(reading.photoSeconds, Date(2009, 5, 12, 14, 33, 10).TotalSeconds());
    }
}

TEST_F(GeoTagWriteTest, BackupExactlyWhenAskedFor)
{
    // An equal inode before and after shows the file was rewritten in place and not replaced by a
    // new file under the same name.
    struct stat before {}, after {};
    const QString inPlace = photo(QStringLiteral("inplace.jpg"));
    ASSERT_EQ(stat(QFile::encodeName(inPlace).constData(), &before), 0);
    ASSERT_TRUE(GeoTagWrite::write(*MainModule::RealDB, kSeconds, false, inPlace).ok);
    ASSERT_EQ(stat(QFile::encodeName(inPlace).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(QFileInfo::exists(inPlace + QStringLiteral("_original")));

    const QString kept = photo(QStringLiteral("kept.jpg"));
    const QByteArray untagged = PhotoTools::bytesOf(kept);
    ASSERT_TRUE(GeoTagWrite::write(*MainModule::RealDB, kSeconds, true, kept).ok);
    // With a backup, "_original" must hold exactly the bytes from before the write.
    EXPECT_EQ(PhotoTools::bytesOf(kept + QStringLiteral("_original")), untagged);
    EXPECT_NE(PhotoTools::bytesOf(kept), untagged);
}

TEST_F(GeoTagWriteTest, AwkwardNamesStayOneArgument)
{
    const QString trap = QDir(photoDir()).filePath(QStringLiteral("pwned"));
    // Names cover quotes, shell expansions, leading dashes that look like options, double and
    // trailing spaces, a backslash and non-ASCII text.
    for (const QString &name : {QStringLiteral("a\"b.jpg"), QStringLiteral("$HOME.jpg"),
                                QStringLiteral("`touch pwned`.jpg"), QStringLiteral("$(touch pwned).jpg"),
                                QStringLiteral("-n.jpg"), QStringLiteral("-overwrite_original.jpg"),
                                QStringLiteral("with  two spaces .jpg"), QStringLiteral("back\\slash.jpg"),
                                QStringLiteral("Zürich ☀.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = photo(name);
        // Reading must keep the name as one argument too, not only writing.
        const ExifToolRun read = ExifTool::run(ExifReading::readArguments(path));
        EXPECT_TRUE(read.ok()) << read.errors.toStdString();
        EXPECT_EQ(ExifReading::read(read.output).photoSeconds, Date(2009, 5, 12, 14, 33, 10).TotalSeconds());
        EXPECT_TRUE(GeoTagWrite::write(*MainModule::RealDB, kSeconds, true, path).ok);
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("_original")));
        EXPECT_NEAR(PhotoTools::tagsOf(path, {"Composite:GPSLatitude"}).value("GPSLatitude").toDouble(), -33.865143,
                    1e-6);
    }
    EXPECT_FALSE(QFileInfo::exists(trap));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST_F(GeoTagWriteTest, FailuresAreReportedAsFailures)
{
    const QString path = photo(QStringLiteral("fail.jpg"));
    // No point at that second: ExifTool is not run.
    const GeoTagWrite::Outcome none = GeoTagWrite::write(*MainModule::RealDB, kSeconds + 1, false, path);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.ranExifTool);
    // A file ExifTool cannot write: it says so on standard error.
    const QString text = QDir(photoDir()).filePath(QStringLiteral("text.jpg"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a photo");
    f.close();
    const GeoTagWrite::Outcome bad = GeoTagWrite::write(*MainModule::RealDB, kSeconds, false, text);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.ranExifTool);
    // The failure must carry ExifTool's message, not only ok being false.
    EXPECT_FALSE(bad.errors.isEmpty());
}

// ---- the independent check: ExifTool's own geotagger from a GPX of the same points ----

TEST_F(GeoTagWriteTest, SameResultAsExiftoolGeotag)
{
    // The camera offsets here and the ExifTool options below ("+02:00", "-geosync=-3:00") describe
    // the same clock, so both geotaggers look up the same instants.
    const QString zone = QStringLiteral("UTC+2;2");
    const int correction = -3;
    // Passed to nearestPoint, and to ExifTool as 2 * 60 - 1 = 119 seconds.
    const int drift = 2;
    const Date camera(2011, 7, 1, 10, 0, 0);
    // The camera's 10:00:00 in universal seconds; the track is laid out around it.
    const double base0 = PhotoMatch::universalSeconds(camera.TotalSeconds(), zone, correction);

    // A track with one fix every 37 s, positions in both hemispheres, heights below and above 0.
    QString gpx;
    QTextStream out(&gpx);
    out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
           "<trk><trkseg>\n";
    // Forty fixes 37 s apart from 600 s before base0, so the track runs from -600 s to -600 + 39 *
    // 37 = +843 s.
    for (int i = 0; i < 40; ++i) {
        const Date t(base0 - 600 + i * 37);
        const QString lat = QString::number(-33.8 + i * 0.001234, 'f', 6);
        const QString lon = QString::number(-0.5 + i * 0.031, 'f', 6);
        const QString ele = QString::number(-20 + i * 1.25, 'f', 2);
        // Each fix goes into the database and into the GPX with the same strings, so the only
        // difference is which geotagger writes.
        store(PhotoTools::point(t, lat, lon, ele, QStringLiteral("5"), 6));
        // The space in the SQL date time becomes "T", and "Z" marks the time as UTC in the GPX.
        out << "<trkpt lat=\"" << lat << "\" lon=\"" << lon << "\"><ele>" << ele << "</ele><time>"
            << QString::fromLatin1(t.SQLDateTime().toLatin1()).replace(' ', 'T') << "Z</time></trkpt>\n";
    }
    out << "</trkseg></trk></gpx>\n";
    out.flush();
    const QString gpxPath = QDir(photoDir()).filePath(QStringLiteral("track.gpx"));
    QFile gpxFile(gpxPath);
    ASSERT_TRUE(gpxFile.open(QIODevice::WriteOnly));
    gpxFile.write(gpx.toUtf8());
    gpxFile.close();

    // Photos every 53 s across the track, some beyond the drift at its ends.
    int compared = 0;
    // Sixteen shots 97 s apart from 700 s before camera time, so they span -700 s to +755 s
    // against a track of -600 s to +843 s.
    for (int n = 0; n < 16; ++n) {
        const Date shot(camera.TotalSeconds() - 700 + n * 97);
        const QString ours = QDir(photoDir()).filePath(QStringLiteral("ours%1.jpg").arg(n));
        const QString theirs = QDir(photoDir()).filePath(QStringLiteral("theirs%1.jpg").arg(n));
        // Dashes become colons, the EXIF date form used for photos elsewhere in this file.
        const QString digits = QString(shot.SQLDateTime()).replace('-', ':');
        ASSERT_TRUE(PhotoTools::makePhoto(ours, digits));
        // Identical copies, so only the tagger differs.
        ASSERT_TRUE(QFile::copy(ours, theirs));

        const double base = PhotoMatch::universalSeconds(shot.TotalSeconds(), zone, correction);
        const auto match = PhotoMatch::nearestPoint(*MainModule::RealDB, base, drift);
        if (match) {
            ASSERT_TRUE(GeoTagWrite::write(*MainModule::RealDB, match->seconds, false, ours).ok);
        }

        // The camera clock is two hours east of UTC and three minutes fast.
        const PhotoTools::Run r = PhotoTools::exiftool(
            {QStringLiteral("-geotag"), gpxPath, QStringLiteral("-api"), QStringLiteral("GeoMaxIntSecs=0"),
             QStringLiteral("-api"), QStringLiteral("GeoMaxExtSecs=%1").arg(drift * 60 - 1),
             QStringLiteral("-Geotime<${DateTimeOriginal}+02:00"), QStringLiteral("-geosync=-3:00"),
             QStringLiteral("-overwrite_original"), QStringLiteral("--"), theirs});
        const QJsonObject a = PhotoTools::tagsOf(ours, {"Composite:GPSLatitude", "Composite:GPSLongitude", "Composite:GPSAltitude"});
        const QJsonObject b = PhotoTools::tagsOf(theirs, {"Composite:GPSLatitude", "Composite:GPSLongitude", "Composite:GPSAltitude"});
        // ExifTool's standard error goes into the trace to explain any mismatch.
        SCOPED_TRACE(QStringLiteral("photo %1 %2 %3").arg(n).arg(digits, r.err).toStdString());
        // Both photos tagged or both untagged.
        EXPECT_EQ(a.contains("GPSLatitude"), b.contains("GPSLatitude"));
        if (a.contains("GPSLatitude") && b.contains("GPSLatitude")) {
            EXPECT_NEAR(a.value("GPSLatitude").toDouble(), b.value("GPSLatitude").toDouble(), 1e-6);
            EXPECT_NEAR(a.value("GPSLongitude").toDouble(), b.value("GPSLongitude").toDouble(), 1e-6);
            // A tolerance of 0.01 because heights are written cut to two decimals.
            EXPECT_NEAR(a.value("GPSAltitude").toDouble(), b.value("GPSAltitude").toDouble(), 0.01);
            ++compared;
        }
    }
    // At least ten of the sixteen must be compared, so the test cannot pass with neither side
    // tagging anything.
    EXPECT_GE(compared, 10);
}

// ---- the GeoTag command's worker ----

class TagWorkerTest : public GeoTagWriteTest
{
protected:
    // Ten copies of one photo, each to be written with the stored point.
    std::vector<GeoTagWalk::Job> jobs(const QString &stem = QStringLiteral("w"))
    {
        // One point, looked up once, is shared by all ten jobs.
        const std::optional<StoredPoint> point = GeoTagWrite::pointAt(*MainModule::RealDB, kSeconds);
        EXPECT_TRUE(point);
        // The first photo is made once and copied nine times, as w00.jpg to w09.jpg; job 0 is the
        // original itself.
        const QString first = photo(stem + QStringLiteral("00.jpg"));
        std::vector<GeoTagWalk::Job> list;
        for (int i = 0; i < 10; ++i) {
            GeoTagWalk::Job job;
            job.path = QDir(photoDir()).filePath(stem + QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            if (i > 0) {
                EXPECT_TRUE(QFile::copy(first, job.path));
            }
            job.point = point;
            job.keepBackup = false;
            list.push_back(job);
        }
        return list;
    }

    // The photos our own ExifTool children are writing now: the last argument of each.
    static QSet<QString> writesUnderWay()
    {
        QSet<QString> paths;
        QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString proc = it.next();
            QFile stat(proc + QStringLiteral("/stat"));
            QFile cmdline(proc + QStringLiteral("/cmdline"));
            if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // The command name in stat may hold spaces or parentheses, so fields are taken after
            // the last ')'; skipping ") " leaves the state first and the parent pid second.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 2 || fields[1].toLongLong() != getpid())
                continue;
            QList<QByteArray> args = cmdline.readAll().split('\0');
            // cmdline is NUL-separated and ends in a NUL, which leaves an empty last part to drop
            // before taking the path.
            if (!args.isEmpty() && args.last().isEmpty())
                args.removeLast();
            if (std::any_of(args.cbegin(), args.cend(), [](const QByteArray &a) { return a.startsWith("-GPSLatitude"); }))
                paths.insert(QFile::decodeName(args.last()));
        }
        return paths;
    }

    // True only when the position is the one from SetUp; the sums are zero because the stored
    // values are negative.
    static bool tagged(const QString &path)
    {
        const QStringList position = PhotoTools::tagsOf(path, {"Composite:GPSPosition"}).value("GPSPosition").toString().split(' ');
        return position.size() == 2 && std::abs(position[0].toDouble() + 33.865143) < 1e-6
            && std::abs(position[1].toDouble() + 0.127625) < 1e-6;
    }
};

TEST_F(TagWorkerTest, SeveralExifToolsGiveEachJobsOutcomeInTheJobsOrder)
{
    std::vector<GeoTagWalk::Job> list = jobs();
    // No point for this one in the database, and a "photo" ExifTool cannot write.
    list[3].point.reset();
    list[3].lookupError = QStringLiteral("no such point");
    // Job 6's copy is overwritten with text, so ExifTool runs and fails.
    QFile text(list[6].path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write("not a photo");
    text.close();

    GeoTagWalk::Handover handover;
    // All jobs are handed over and finished before the worker starts.
    for (const GeoTagWalk::Job &job : list)
        handover.give(job);
    handover.finish();
    std::vector<GeoTagWalk::Result> results;
    // Four lanes, no stop, and a callback that drains every result ready; the results must still
    // arrive in job order.
    GeoTagWalk::work(handover, 4, {}, [&] {
        while (std::optional<GeoTagWalk::Result> r = handover.takeResult())
            results.push_back(std::move(*r));
    });
    ASSERT_EQ(results.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        const bool written = i != 3 && i != 6;
        EXPECT_EQ(results[i].outcome.ok, written) << results[i].outcome.errors.toStdString();
        EXPECT_EQ(results[i].outcome.ranExifTool, i != 3);
        EXPECT_EQ(tagged(list[i].path), written);
        // Job 6 is not a photo, so there is no meaningful read to check.
        if (i == 6)
            continue;
        // The read again is of this job's photo, and sees what was written.
        EXPECT_TRUE(results[i].reread.ok());
        // The file name in the output shows the read was of this job's photo and not a neighbour's
        // on a shared ExifTool.
        EXPECT_TRUE(results[i].reread.output.contains(QFileInfo(list[i].path).fileName()));
        EXPECT_EQ(ExifReading::read(results[i].reread.output).hasPosition, written);
    }
    EXPECT_EQ(results[3].outcome.errors, QStringLiteral("no such point"));
    EXPECT_FALSE(results[6].outcome.errors.isEmpty());
}

TEST_F(TagWorkerTest, AStopFinishesTheWritesUnderWayAndBeginsNoMore)
{
    const std::vector<GeoTagWalk::Job> list = jobs();
    const QByteArray untagged = PhotoTools::bytesOf(list[0].path);
    GeoTagWalk::Handover handover;
    for (const GeoTagWalk::Job &job : list)
        handover.give(job);
    handover.finish();
    int results = 0;
    // The stop holds from the moment two results have been taken.
    GeoTagWalk::work(handover, 4, [&results] { return results >= 2; }, [&] {
        while (handover.takeResult())
            ++results;
    });
    // Writes that finish after the stop are not reported as results.
    EXPECT_EQ(results, 2);
    int written = 0;
    int untouched = 0;
    for (const GeoTagWalk::Job &job : list) {
        if (PhotoTools::bytesOf(job.path) == untagged)
            ++untouched;
        else if (tagged(job.path))
            ++written;
    }
    // Each photo must be either untouched byte for byte or fully tagged.
    EXPECT_EQ(written + untouched, int(list.size())) << "a photo was left half-written";
    // The two reported, and at most the three other lanes' writes under way.
    EXPECT_GE(written, 2);
    // Two reported writes, plus at most one under way on each of the other three of the four
    // lanes, make five.
    EXPECT_LE(written, 5);
    // ExifTool writes through files ending in "_exiftool_tmp"; none may be left behind.
    EXPECT_EQ(QDir(photoDir()).entryList({QStringLiteral("*_exiftool_tmp")}, QDir::Files).size(), 0);
}

TEST_F(TagWorkerTest, AStopBeginsNoWriteEvenOfANameWithALineEnd)
{
    // A line end cannot travel on the kept-open ExifTool's argument stream, so each of these photos
    // gets an ExifTool of its own. A stop must find its write begun, or never begin it.
    const std::vector<GeoTagWalk::Job> list = jobs(QStringLiteral("line\nend "));
    const QByteArray untagged = PhotoTools::bytesOf(list[0].path);
    GeoTagWalk::Handover handover;
    for (const GeoTagWalk::Job &job : list)
        handover.give(job);
    handover.finish();
    int results = 0;
    bool stopped = false;
    QSet<QString> begun;
    // At the first call that returns true, takes one snapshot: the writes under way, then the
    // photos already changed. Any photo changed later and missing from it was begun after the
    // stop.
    const auto stop = [&] {
        if (results < 2)
            return false;
        if (!stopped) {
            stopped = true;
            // What the stop finds: the writes under way, then the photos written already.
            begun = writesUnderWay();
            for (const GeoTagWalk::Job &job : list)
                if (PhotoTools::bytesOf(job.path) != untagged)
                    begun.insert(job.path);
        }
        return true;
    };
    GeoTagWalk::work(handover, 4, stop, [&] {
        while (handover.takeResult())
            ++results;
    });
    EXPECT_EQ(results, 2);
    int written = 0;
    for (const GeoTagWalk::Job &job : list) {
        if (PhotoTools::bytesOf(job.path) == untagged)
            continue;
        ++written;
        // Line ends are shown as "|" so the name stays on one line of the message.
        EXPECT_TRUE(begun.contains(job.path)) << "written after the stop: " << QString(job.path).replace('\n', '|').toStdString();
        EXPECT_TRUE(tagged(job.path)) << "left half-written: " << QString(job.path).replace('\n', '|').toStdString();
    }
    EXPECT_GE(written, 2);
    EXPECT_EQ(QDir(photoDir()).entryList({QStringLiteral("*_exiftool_tmp")}, QDir::Files).size(), 0);
}

TEST_F(TagWorkerTest, OneFileUnderSeveralNamesIsWrittenByOneExifToolAtATime)
{
    for (const bool keepBackup : {false, true}) {
        SCOPED_TRACE(keepBackup ? "backup" : "in place");
        QDir folder(photoDir());
        const QString sub = keepBackup ? QStringLiteral("backup") : QStringLiteral("in place");
        // Each pass gets its own folder, one with a space in its name.
        ASSERT_TRUE(folder.mkpath(sub) && folder.cd(sub));
        // The file, a hard link and a symbolic link to it, and a photo of its own, handed over as
        // the GeoTag walk hands neighbouring rows: the last first.
        const QString file = folder.filePath(QStringLiteral("a.jpg"));
        const QString hard = folder.filePath(QStringLiteral("b.jpg"));
        const QString soft = folder.filePath(QStringLiteral("c.jpg"));
        const QString other = folder.filePath(QStringLiteral("d.jpg"));
        ASSERT_TRUE(PhotoTools::makePhoto(file, QStringLiteral("2009:05:12 14:33:10")));
        ASSERT_TRUE(QFile::copy(file, other));
        // b.jpg is a second name for the same inode; the symbolic link is relative, so "a.jpg"
        // resolves inside the same folder.
        ASSERT_EQ(link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
        ASSERT_EQ(symlink("a.jpg", QFile::encodeName(soft).constData()), 0);
        const QByteArray untagged = PhotoTools::bytesOf(file);
        // The other photo first and the original last, so the link names come before the file they
        // reach.
        const QStringList order{other, soft, hard, file};

        PhotoTools::WriteCounter writes(folder.path());
        GeoTagWalk::Handover handover;
        for (const QString &path : order) {
            GeoTagWalk::Job job;
            job.path = path;
            job.point = GeoTagWrite::pointAt(*MainModule::RealDB, kSeconds);
            job.keepBackup = keepBackup;
            handover.give(job);
        }
        handover.finish();
        std::vector<GeoTagWalk::Result> results;
        GeoTagWalk::work(handover, 4, {}, [&] {
            while (std::optional<GeoTagWalk::Result> r = handover.takeResult())
                results.push_back(std::move(*r));
        });
        ASSERT_EQ(results.size(), size_t(order.size()));
        for (int i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(order[i].toStdString());
            // Every name gets the write's outcome, and its row a read under its own name.
            EXPECT_TRUE(results[i].outcome.ok) << results[i].outcome.errors.toStdString();
            EXPECT_TRUE(results[i].reread.output.contains(QFileInfo(order[i]).fileName()));
            EXPECT_TRUE(ExifReading::read(results[i].reread.output).hasPosition);
            EXPECT_TRUE(tagged(order[i]));
            // With a backup, every name, the symbolic link included, gets its own "_original".
            EXPECT_EQ(QFileInfo::exists(order[i] + QStringLiteral("_original")), keepBackup);
        }
        const QMap<QString, int> written = writes.take();
        if (keepBackup) {
            // A write with a backup gives the name a new file and leaves the old one to the other
            // names, so each name is written, and keeps the photo as it was.
            EXPECT_TRUE(PhotoTools::bytesOf(file + QStringLiteral("_original")) == untagged);
            EXPECT_TRUE(PhotoTools::bytesOf(hard + QStringLiteral("_original")) == untagged);
        } else {
            // Written in place: one file, written once, reached by all three names still.
            EXPECT_EQ(written.value(QStringLiteral("a.jpg")) + written.value(QStringLiteral("b.jpg")), 1);
            EXPECT_EQ(written.value(QStringLiteral("d.jpg")), 1);
            // The link must still be a link, not replaced by a regular file.
            EXPECT_TRUE(QFileInfo(soft).isSymLink());
            EXPECT_TRUE(PhotoTools::bytesOf(hard) == PhotoTools::bytesOf(file));
            struct stat a {}, b {};
            ASSERT_EQ(stat(QFile::encodeName(file).constData(), &a), 0);
            ASSERT_EQ(stat(QFile::encodeName(hard).constData(), &b), 0);
            // The hard link still shares the file's inode after the in-place write.
            EXPECT_EQ(a.st_ino, b.st_ino);
        }
    }
}

} // namespace

