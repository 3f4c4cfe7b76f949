// A logged trip the whole way through: memory image, decoder, every writer, the window's export
// commands, and back through gpsbabel, xmllint and Python, in a "." and a "," locale.
#include "../support/exportwindow.h"
#include "../support/localescope.h"
#include "tripcheck.h"

#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "core/prefs.h"
#include "core/resources.h"
#include "export/csvwriter.h"
#include "export/exportframe.h"
#include "export/gpxwriter.h"
#include "export/kmlwriter.h"
#include "export/kmzpacker.h"
#include "export/maphelpers.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>

using namespace trip;

namespace {

// Matching files are sorted by name; names that begin with the first point's date and time
// therefore come out in trip order, so index 0 is the part before the gap.
QStringList filesIn(const QString &folder, const char *pattern)
{
    QDir dir(folder);
    QStringList out;
    for (const QString &name : dir.entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

QStringList csvTitles()
{
    // Sixteen titles, one for each field the CSV rows are checked to hold.
    return {"Latitude", "N/S", "Longitude", "E/W", "UTC Date", "UTC Time", "Heading", "Record Method",
            "hdop", "vdop", "pdop", "Sat in use", "Sat in view", "Speed", "Height", "distance"};
}

// Each parameter chooses a memory layout and whether the run uses a locale with comma decimals.
class TripExport : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "python3, xmllint or gpsbabel missing";
        ASSERT_TRUE(m_dir.isValid());
        // The locale is set before decoding because the decoder writes its number texts in that
        // locale; TearDown restores it.
        m_locale = std::make_unique<LocaleScope>(GetParam().comma ? commaLocale() : QLocale());
        m_points = decode(GetParam().layout);
        m_expected = expected(GetParam().layout);
        ASSERT_EQ(m_points.size(), m_expected.size()) << "the decoder keeps every logged point";
        // The decoder wrote its texts in the user's number form.
        EXPECT_EQ(m_points[0].Latitude.contains(u','), GetParam().comma);
    }
    void TearDown() override { m_locale.reset(); }

    // Each export gets its own subfolder of the temporary directory, so files from one run are
    // never counted in another.
    QString folder(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    std::unique_ptr<LocaleScope> m_locale;
    GPSRecordList m_points;
    std::vector<Expected> m_expected;
};

// ---- the writers on their own, in the export run ----

TEST_P(TripExport, GoogleEarthSplitAtTheGapIntoPackedDocuments)
{
    KmlWriter writer([] { return BundleResources::GoogleEarthHeader(); }, KmlStyle{});
    ExportHooks hooks;
    // Every finished KML document is packed into a KMZ together with the bundled images, which is
    // why only .kmz files are found afterwards.
    hooks.finishFile = [](const QString &kml, const Date &, QString *error) {
        const auto archive = Kmz::newArchive();
        return Kmz::pack(kml, BundleResources::imageFolder(), *archive, error);
    };
    // With these flags the trip is split at its gap into two files; stretch picks the expected
    // points of part 0 and part 1.
    const ExportResult r = runExport(m_points, true, false, folder("kml"), writer, {}, hooks);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const QStringList kmz = filesIn(folder("kml"), "*.kmz");
    ASSERT_EQ(kmz.size(), 2);
    EXPECT_TRUE(filesIn(folder("kml"), "*.kml").isEmpty());
    checkKmz(kmz[0], stretch(m_expected, 0));
    checkKmz(kmz[1], stretch(m_expected, 1));
}

TEST_P(TripExport, GoogleEarthWholeTripInOneDocument)
{
    KmlWriter writer([] { return BundleResources::GoogleEarthHeader(); }, KmlStyle{});
    ExportHooks hooks;
    hooks.finishFile = [](const QString &kml, const Date &, QString *error) {
        const auto archive = Kmz::newArchive();
        return Kmz::pack(kml, BundleResources::imageFolder(), *archive, error);
    };
    // With the flags reversed the whole trip goes into one file, whose name ends in " S".
    const ExportResult r = runExport(m_points, false, true, folder("kml"), writer, {}, hooks);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const QStringList kmz = filesIn(folder("kml"), "*.kmz");
    ASSERT_EQ(kmz.size(), 1);
    EXPECT_TRUE(kmz[0].endsWith(" S.kmz"));
    checkKmz(kmz[0], m_expected);
}

TEST_P(TripExport, BothGpxWritersGiveTheSamePointsWholeOrSplit)
{
    // The shared header is filled once with a program name, version and date, and both writers
    // reuse it.
    const QString header = Templates::fillGpxHeader(BundleResources::GPXHeader(), "wayloom-test", "1.0.0.0",
                                                    QDate(2024, 1, 2));
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "accumulating");
        for (const bool split : {false, true}) {
            SCOPED_TRACE(split ? "split" : "whole");
            GpxWriter accumulating([&] { return header; });
            GpxStreamWriter speedy([&] { return header; });
            // Both writers run through the common TrackWriter interface, so runExport treats them
            // alike.
            TrackWriter &writer = streaming ? static_cast<TrackWriter &>(speedy) : accumulating;
            // Each of the four combinations writes to its own folder, so the file counts stay
            // separate.
            const QString out = folder(streaming ? (split ? "s1" : "s0") : (split ? "a1" : "a0"));
            const ExportResult r = runExport(m_points, split, false, out, writer, {}, {});
            ASSERT_TRUE(r.ok()) << r.error.toStdString();
            const QStringList files = filesIn(out, "*.gpx");
            if (split) {
                ASSERT_EQ(files.size(), 2);
                checkGpx(files[0], stretch(m_expected, 0), !streaming, GetParam().layout);
                checkGpx(files[1], stretch(m_expected, 1), !streaming, GetParam().layout);
            } else {
                ASSERT_EQ(files.size(), 1);
                checkGpx(files[0], m_expected, !streaming, GetParam().layout);
            }
        }
    }
}

TEST_P(TripExport, CsvRowsHoldSixteenFields)
{
    CsvWriter writer(csvTitles);
    const ExportResult r = runExport(m_points, true, false, folder("csv"), writer, {}, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The CSV writer's files are matched with an upper-case extension.
    const QStringList files = filesIn(folder("csv"), "*.CSV");
    ASSERT_EQ(files.size(), 2);
    checkCsv(files[0], stretch(m_expected, 0), GetParam().comma, GetParam().layout);
    checkCsv(files[1], stretch(m_expected, 1), GetParam().comma, GetParam().layout);
}

// Each instance is named after its case, so failures show the layout and locale.
INSTANTIATE_TEST_SUITE_P(Trips, TripExport, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the window's export commands ----

class TripExportWindow : public TripExport, protected ExportWindowParts
{
protected:
    void SetUp() override
    {
        TripExport::SetUp();
        // When the base fixture skipped or failed, the window is not opened and the test body does
        // not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        openExportWindow(m_dir.path(), false);
    }
    void TearDown() override
    {
        closeExportWindow();
        TripExport::TearDown();
    }
};

TEST_P(TripExportWindow, EveryExportCommandSplitsTheTripAndReadsBack)
{
    // All four commands write the same points, each into a folder named after its format, and any
    // message box text is collected into m_messages.
    m_window->CreateGoogleEarthFiles(m_points, true, false);
    m_window->CreateGPXFiles(m_points, true, false);
    m_window->CreateCSVFiles(m_points, true, false);
    m_window->CreateGoogleMapsFiles(m_points, true, false);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();

    const std::vector<Expected> parts[] = {stretch(m_expected, 0), stretch(m_expected, 1)};
    const QStringList kmz = filesIn(folder("Google Earth"), "*.kmz");
    ASSERT_EQ(kmz.size(), 2);
    const QStringList gpx = filesIn(folder("GPX"), "*.gpx");
    ASSERT_EQ(gpx.size(), 2);
    const QStringList csv = filesIn(folder("CSV"), "*.CSV");
    ASSERT_EQ(csv.size(), 2);
    const QStringList pages = filesIn(folder("Google Maps"), "*.html");
    ASSERT_EQ(pages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        checkKmz(kmz[i], parts[i]);
        checkGpx(gpx[i], parts[i], true, GetParam().layout);
        checkCsv(csv[i], parts[i], GetParam().comma, GetParam().layout);
        checkMapPage(pages[i], parts[i], GetParam().layout);
    }
    // Each file is named after, and dated by, its own first point.
    for (int i = 0; i < 2; ++i) {
        // The expected file name and modification time both come from the UTC time of the part's
        // first point.
        const QDateTime first = QDateTime::fromSecsSinceEpoch(parts[i].front().utc, Qt::UTC);
        EXPECT_EQ(QFileInfo(kmz[i]).fileName(), first.toString("yyyy-MM-dd HHmmss") + ".kmz");
        EXPECT_EQ(QFileInfo(gpx[i]).lastModified().toString("yyyy-MM-dd HH:mm:ss"),
                  first.toString("yyyy-MM-dd HH:mm:ss"));
    }
}

TEST_P(TripExportWindow, StreamingGpxFromTheWindow)
{
    // The preference is switched on before the streaming command runs. The whole trip is exported
    // as one file ending in " S", and it is checked the same way as the streaming writer's output
    // above.
    MainModule::Preferences->SpeedyGPX = true;
    m_window->CreateGPXFilesSpeedy(m_points, false, true);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    const QStringList gpx = filesIn(folder("GPX"), "*.gpx");
    ASSERT_EQ(gpx.size(), 1);
    EXPECT_TRUE(gpx[0].endsWith(" S.gpx"));
    checkGpx(gpx[0], m_expected, false, GetParam().layout);
}

INSTANTIATE_TEST_SUITE_P(Trips, TripExportWindow, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
