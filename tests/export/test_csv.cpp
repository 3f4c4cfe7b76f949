/*
 * Checks the CSV writer through runExport. A three-point list written in a UK locale must match
 * the expected bytes exactly. A title containing quotes must come out escaped in every file of a
 * split run. Python's csv reader must see sixteen fields in every row, in both a dot and a comma
 * locale. writeCsv runs each export in a temporary folder with a two-hour gap and returns the
 * written names and bytes.
 */
#include "export/csvwriter.h"

#include "exportfixtures.h"

using namespace fixtures;

namespace {

QStringList titles()
{
    return {"Latitude", "N/S", "Longitude", "E/W", "UTC Date", "UTC Time", "Heading", "Record Method", "hdop",
            "vdop", "pdop", "Sat In Use", "Sat In View", "Speed", "Height", "distance"};
}

// The first point carries class bits that read as S and hdop 125; the second carries none, read as
// ?; the third carries bit 11, read as M. The "-0.0" latitude checks how a negative zero is
// written.
GPSRecordList points()
{
    return make({
        {Date(2010, 12, 7, 20, 29, 46), "52.5", "13.25", "34.567", "12.300", 1 << 1 | 1 << 4, "123.4", 125, 0, 80,
         7, 9, "15.5"},
        {Date(2010, 12, 7, 20, 29, 56), "-33.5", "-70.25", "", "0.000", 0, "", 0, 0, 0, 0, 0, ""},
        {Date(2010, 12, 8, 3, 4, 5), "-0.0", "0.125", "-3.2", "1.5", 1 << 11, "0.5", 0, 0, 0, 3, 4, "0.25"},
    });
}

Written writeCsv(const GPSRecordList &list, std::function<QStringList()> t = titles, bool allowSplit = true)
{
    // The folder is deleted on return, but run has already read the file contents into the result.
    QTemporaryDir dir;
    CsvWriter writer(std::move(t));
    ExportSettings settings;
    settings.timeGapHours = 2;
    Written w = run(dir.path(), writer, list, allowSplit, false, settings);
    EXPECT_TRUE(w.result.ok()) << w.result.error.toStdString();
    return w;
}

} // namespace

TEST(Csv, SmallFileByteForByte)
{
    LocaleScope uk(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // allowSplit false keeps all three points in one file, despite the hours between the second
    // and the third.
    const Written w = writeCsv(points(), titles, false);
    // Every field is quoted and every line ends in CR LF. Dates come in UK day/month/year order.
    // Coordinates get six decimals, heading four, and height and distance three. hdop 125 becomes
    // 1.25, and the negative zero latitude is written as 0.000000 with S.
    const QByteArray expected =
        "\"Latitude\",\"N/S\",\"Longitude\",\"E/W\",\"UTC Date\",\"UTC Time\",\"Heading\",\"Record Method\",\"hdop\","
        "\"vdop\",\"pdop\",\"Sat In Use\",\"Sat In View\",\"Speed\",\"Height\",\"distance\"\r\n"
        "\"52.500000\",\"N\",\"13.250000\",\"E\",\"07/12/2010\",\"20:29:46\",\"123.4000\",\"S\",\"1.25\",\"0.00\","
        "\"0.80\",\"7\",\"9\",\"12.300\",\"34.567\",\"15.500\"\r\n"
        "\"-33.500000\",\"S\",\"-70.250000\",\"W\",\"07/12/2010\",\"20:29:56\",\"\",\"?\",\"0.00\",\"0.00\",\"0.00\","
        "\"0\",\"0\",\"0.000\",\"\",\"\"\r\n"
        "\"0.000000\",\"S\",\"0.125000\",\"E\",\"08/12/2010\",\"03:04:05\",\"0.5000\",\"M\",\"0.00\",\"0.00\","
        "\"0.00\",\"3\",\"4\",\"1.5\",\"-3.200\",\"0.250\"\r\n";
    EXPECT_EQ(w.names, QStringList{"2010-12-07 202946.CSV"});
    EXPECT_EQ(w.only(), expected);
}

TEST(Csv, QuotesAreDoubledAndSplitFilesKeepTheirTitles)
{
    // Only the first title changes; its inner quotes must come out doubled, which is how CSV
    // escapes them.
    const Written w = writeCsv(points(), [] {
        QStringList t = titles();
        t[0] = "Lat \"deg\"";
        return t;
    });
    // The second and third points, 20:29:56 and 03:04:05 the next day, are over six hours apart,
    // well past the two-hour gap.
    ASSERT_EQ(w.names.size(), 2) << "a gap of seven hours splits";
    for (const QByteArray &doc : w.bytes)
        EXPECT_TRUE(doc.startsWith("\"Lat \"\"deg\"\"\",\"N/S\"")) << doc.toStdString();
}

TEST(Csv, PythonReadsSixteenFieldsInBothNumberForms)
{
    if (!haveTool("python3"))
        GTEST_SKIP() << "python3 missing";
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), commaLocale()}) {
        LocaleScope scope(locale);
        GPSRecordList list = points();
        // In a comma locale the decoder writes decimal commas, so the points are rewritten to
        // match what the writer would be given there.
        if (locale.decimalPoint() == ",")
            list = withCommas(list);
        QTemporaryDir dir;
        CsvWriter writer(titles);
        const ExportResult r = runExport(list, false, false, dir.path(), writer, {}, {});
        ASSERT_TRUE(r.ok());
        // The script prints the row count, the distinct field counts, then latitude, height and
        // distance from set rows. "4 16" means a title row plus three points, each with sixteen
        // fields, so decimal commas did not split any field.
        const Tool py = runTool("python3", {"-c",
                                            "import csv,sys\n"
                                            "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                                            "print(len(rows), *sorted({len(r) for r in rows}))\n"
                                            "print(rows[1][0], rows[1][14], rows[3][15])\n",
                                            r.files.value(0)});
        ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
        const QString sep = locale.decimalPoint();
        // X is replaced by the locale's decimal mark, so one expected line serves both runs.
        EXPECT_EQ(QString::fromUtf8(py.out),
                  QStringLiteral("4 16\n52X500000 34X567 0X250\n").replace("X", sep)) << locale.name().toStdString();
    }
}
