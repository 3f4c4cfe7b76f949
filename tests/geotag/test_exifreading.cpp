// Reading a photo's time and position from ExifTool's output, on photos made here.
#include "geotag/exifreading.h"
#include "geotag/exiftool.h"
#include "phototools.h"

#include <QTemporaryDir>

namespace {

// The capture time the tests write with kOriginal, as Date seconds, so a read photoSeconds can be
// compared exactly.
const double k20090512 = Date(2009, 5, 12, 14, 33, 10).TotalSeconds();

// Makes a single ExifTool run with the reading arguments and parses its output. Passing run also
// hands back the raw run, so a test can check its status and line ends.
ExifReading::Reading readPhoto(const QString &path, ExifToolRun *run = nullptr)
{
    const ExifToolRun r = ExifTool::run(ExifReading::readArguments(path));
    if (run)
        *run = r;
    return ExifReading::read(r.output);
}

struct PhotoCase
{
    const char *name;
    const char *file;
    // Each entry is an ExifTool assignment. Empty leaves the picture as Qt or the GIF bytes made
    // it.
    QStringList tags;       // set with ExifTool after the picture is made
    // Whether run.ok() holds. seconds is 0 where the photo has no usable date, and latitude and
    // longitude are the expected texts, empty where there is no position.
    bool readable;
    double seconds;
    bool position;
    const char *latitude;
    const char *longitude;
};

void PrintTo(const PhotoCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExifPhotoTable : public ::testing::TestWithParam<PhotoCase>
{
};

// The run's output uses CR alone as its line end: it holds no LF and ends with a CR.
TEST_P(ExifPhotoTable, ReadsTheTagsByTheirWholeName)
{
    const PhotoCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    ASSERT_TRUE(PhotoTools::makePicture(path));
    if (!c.tags.isEmpty()) {
        ASSERT_TRUE(PhotoTools::setTags(path, c.tags));
    }

    ExifToolRun run;
    const ExifReading::Reading r = readPhoto(path, &run);
    EXPECT_EQ(run.ok(), c.readable);
    EXPECT_FALSE(run.output.contains(QLatin1Char('\n')));
    EXPECT_TRUE(run.output.endsWith(QLatin1Char('\r')));
    EXPECT_EQ(r.photoSeconds, c.seconds);
    EXPECT_EQ(r.hasPosition, c.position);
    EXPECT_EQ(r.latitude, QString::fromUtf8(c.latitude));
    EXPECT_EQ(r.longitude, QString::fromUtf8(c.longitude));
}

// The DateTimeOriginal assignment most cases share, matching k20090512.
const QString kOriginal = QStringLiteral("-DateTimeOriginal=2009:05:12 14:33:10");

// Test names come from each case's name. Latitude and longitude come back with six decimals and a
// minus sign for south and west, as "52.500000" from 52.5 shows.
INSTANTIATE_TEST_SUITE_P(
    Photos, ExifPhotoTable,
    ::testing::Values(
        PhotoCase{"OriginalTime", "plain.jpg", {kOriginal}, true, k20090512, false, "", ""},
        PhotoCase{"NoDate", "nodate.jpg", {}, true, 0, false, "", ""},
        // A description quoting a tag is a value, not a tag.
        PhotoCase{"DescriptionTrap", "trap.jpg",
                  {kOriginal, QStringLiteral("-ImageDescription=Create Date: 1999:12:31 23:59:59")}, true, k20090512,
                  false, "", ""},
        PhotoCase{"DescriptionTrapAlone", "trap2.jpg",
                  {QStringLiteral("-ImageDescription=Date/Time Original: 1999:12:31 23:59:59 GPS Position: 1 N")}, true,
                  0, false, "", ""},
        // Create Date comes first in the output; the capture time still wins.
        PhotoCase{"OriginalBeatsCreate", "both.jpg",
                  {kOriginal, QStringLiteral("-CreateDate=2001:02:03 04:05:06")}, true, k20090512, false, "", ""},
        PhotoCase{"CreateDateAlone", "create.png", {QStringLiteral("-CreateDate=2001:02:03 04:05:06")}, true,
                  Date(2001, 2, 3, 4, 5, 6).TotalSeconds(), false, "", ""},
        PhotoCase{"SubSecondsAndOffset", "subsec.jpg",
                  {kOriginal, QStringLiteral("-SubSecTimeOriginal=75"), QStringLiteral("-OffsetTimeOriginal=+02:00")},
                  true, k20090512, false, "", ""},
        PhotoCase{"NameLooksLikeATag", "GPS Position.jpg", {kOriginal}, true, k20090512, false, "", ""},
        PhotoCase{"SouthWest", "sw.jpg",
                  {kOriginal, QStringLiteral("-GPSLatitude*=-33.865143"), QStringLiteral("-GPSLongitude*=-0.127625")},
                  true, k20090512, true, "-33.865143", "-0.127625"},
        PhotoCase{"NorthEast", "ne.tif",
                  {kOriginal, QStringLiteral("-GPSLatitude*=52.5"), QStringLiteral("-GPSLongitude*=151.2099")}, true,
                  k20090512, true, "52.500000", "151.209900"},
        PhotoCase{"XmpInGif", "pos.gif",
                  {kOriginal, QStringLiteral("-GPSLatitude*=-12.25"), QStringLiteral("-GPSLongitude*=7.5")}, true,
                  k20090512, true, "-12.250000", "7.500000"}),
    [](const ::testing::TestParamInfo<PhotoCase> &info) { return std::string(info.param.name); });

TEST(ExifRead, FilesThatAreNoPhotos)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("letter.jpg"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Dear camera,\nthis is no photo.\n");
    f.close();
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    // Opening for writing creates a zero-byte file, and the temporary QFile closes it again at
    // once.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));

    // ExifTool reads a text file as text: a read without a time or a position.
    const ExifToolRun letter = ExifTool::run(ExifReading::readArguments(text));
    // A text file is a successful run: ok() holds and File Type reads TXT.
    EXPECT_TRUE(letter.ok());
    EXPECT_TRUE(letter.output.contains(QStringLiteral("File Type                       : TXT")));
    const ExifReading::Reading r = ExifReading::read(letter.output);
    EXPECT_EQ(r.photoSeconds, 0);
    EXPECT_FALSE(r.hasPosition);
    // An empty file and a missing one fail the run.
    const ExifToolRun none = ExifTool::run(ExifReading::readArguments(empty));
    // started and ok() differ here: ExifTool launched, but the run failed.
    EXPECT_TRUE(none.started);
    EXPECT_FALSE(none.ok());
    EXPECT_TRUE(none.output.contains(QStringLiteral("File is empty")));
    const ExifToolRun gone = ExifTool::run(ExifReading::readArguments(missing));
    EXPECT_TRUE(gone.started);
    EXPECT_FALSE(gone.ok());
    // The missing file's message comes on the error stream, while the empty file's came in the
    // output.
    EXPECT_TRUE(gone.errors.contains(QStringLiteral("File not found")));
}

// Reading times move a file's access time between two reads; everything else must be equal.
QString withoutAccessTime(const QString &output)
{
    // lines() drops any piece after the last CR, and join adds none back. The result is not the
    // raw output, but it is built the same way for both runs being compared.
    QStringList kept;
    for (const QString &line : ExifReading::lines(output))
        if (ExifReading::splitLine(line).name != QLatin1String("File Access Date/Time"))
            kept << line;
    return kept.join(QLatin1Char('\r'));
}

TEST(ExifRead, AKeptOpenExifToolGivesTheSameRunsAsSeparateOnes)
{
    QTemporaryDir dir;
    QStringList paths;
    // The names include a leading dash, doubled spaces, and dollar and backtick characters, so a
    // kept-open session must pass each path exactly as a separate run does.
    for (const char *name : {"one.jpg", "two.png", "-three.tif", "four  .gif", "$five`.jpg"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(PhotoTools::makePhoto(path, QStringLiteral("2009:05:12 14:33:10")));
        paths << path;
    }
    const QString text = dir.filePath(QStringLiteral("text.jpg"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain words");
    f.close();
    // The text file is not a photo, missing.jpg is never created, and the last name holds a
    // newline. Only that last one is then made into a photo, with a different date.
    paths << text << dir.filePath(QStringLiteral("missing.jpg")) << dir.filePath(QStringLiteral("line\nend.jpg"));
    ASSERT_TRUE(PhotoTools::makePhoto(paths.last(), QStringLiteral("2010:01:01 00:00:00")));

    // One session serves every path and both passes, so later runs in the same process must still
    // match fresh separate ones.
    ExifToolSession session;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &path : paths) {
            SCOPED_TRACE(path.toStdString());
            const ExifToolRun single = ExifTool::run(ExifReading::readArguments(path));
            const ExifToolRun kept = session.run(ExifReading::readArguments(path));
            EXPECT_EQ(kept.ok(), single.ok());
            EXPECT_EQ(kept.exitCode, single.exitCode);
            EXPECT_EQ(withoutAccessTime(kept.output), withoutAccessTime(single.output));
            EXPECT_EQ(kept.errors, single.errors);
            EXPECT_EQ(ExifReading::read(kept.output).photoSeconds, ExifReading::read(single.output).photoSeconds);
        }
    }
}

TEST(ExifRead, LinesLeaveOutThePieceAfterTheLastCR)
{
    const QChar cr(13);
    // Only text ended by a CR counts as a line. A string without any CR gives no lines at all.
    EXPECT_EQ(ExifReading::lines(QStringLiteral("A : 1") + cr + QStringLiteral("B : 2") + cr).size(), 2);
    EXPECT_EQ(ExifReading::lines(QStringLiteral("A : 1") + cr + QStringLiteral("B : 2")).size(), 1);
    EXPECT_TRUE(ExifReading::lines(QStringLiteral("no line end")).isEmpty());
    EXPECT_TRUE(ExifReading::lines(QString()).isEmpty());
    // A position line that is not a whole line counts for nothing.
    const ExifReading::Reading r = ExifReading::read(QStringLiteral("GPS Position : 1 N, 2 E") + cr
                                                     + QStringLiteral("GPS Latitude : 1.000000 degrees N"));
    // The whole GPS Position line alone sets no position, and the unfinished GPS Latitude piece is
    // dropped, so hasPosition stays false.
    EXPECT_FALSE(r.hasPosition);
}

TEST(ExifRead, SplitsATagAtItsFirstColon)
{
    // Only the first colon splits the line, so the date keeps its own colons. The name is trimmed,
    // and the value keeps the space after the colon.
    const auto t = ExifReading::splitLine(QStringLiteral("Date/Time Original              : 2009:05:12 14:33:10"));
    EXPECT_EQ(t.name, QStringLiteral("Date/Time Original"));
    EXPECT_EQ(t.value, QStringLiteral(" 2009:05:12 14:33:10"));
    // Without a colon, the name is the trimmed line and the value is the whole untrimmed line.
    const auto bare = ExifReading::splitLine(QStringLiteral("  no colon "));
    EXPECT_EQ(bare.name, QStringLiteral("no colon"));
    EXPECT_EQ(bare.value, QStringLiteral("  no colon "));
}

struct DateCase
{
    const char *text;
    double seconds;
};

void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class CreationDateTable : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(CreationDateTable, GivesSecondsOrNoDate)
{
    // creationDate gives Date seconds for a valid date and 0 for anything else.
    EXPECT_EQ(ExifReading::creationDate(QString::fromUtf8(GetParam().text)), GetParam().seconds) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Dates, CreationDateTable,
    ::testing::Values(DateCase{" 2008:05:12 14:33:10", Date(2008, 5, 12, 14, 33, 10).TotalSeconds()},
                      DateCase{"2008-05-12 14:33:10", Date(2008, 5, 12, 14, 33, 10).TotalSeconds()},
                      DateCase{"2008:05:12 14:33:10.75+02:00", Date(2008, 5, 12, 14, 33, 10).TotalSeconds()},
                      DateCase{"2008:05:12 14:33:10-05:00", Date(2008, 5, 12, 14, 33, 10).TotalSeconds()},
                      DateCase{"2008:05:12", Date(2008, 5, 12).TotalSeconds()},
                      DateCase{"2009:02:29 00:00:00", 0}, DateCase{"2008:02:30 00:00:00", 0},
                      DateCase{"2012:02:29 00:00:00", Date(2012, 2, 29).TotalSeconds()},
                      DateCase{"1904:01:01 00:00:00", 0}, DateCase{"0000:00:00 00:00:00", 0},
                      DateCase{"    :  :     :  :  ", 0}, DateCase{"", 0},
                      DateCase{"2008:13:01 00:00:00", 0}, DateCase{"2008:05:12 24:00:00", 0},
                      DateCase{"99999999999999999999:05:12 14:33:10", 0}, DateCase{"2008:05:12 14:99999999999:10", 0},
                      DateCase{"1e308:1e308:1e308 1e308:1e308:1e308", 0}));

} // namespace
