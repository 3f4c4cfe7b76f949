/*
 * Drives the main window's export commands end to end in a temporary data folder opened through
 * ExportWindowParts, whose message sink and folder opener collect into m_messages and m_opener.
 * Each test hands a point list to a Create...Files method or clicks an export button. It then
 * checks the per-format folder's file names, contents and modification times, along with the
 * messages shown and the folders opened. When xmllint, gpsbabel, unzip or python3 are installed
 * they read the output back, and those checks are skipped otherwise. Preferences set through
 * prefs() stay in effect for later calls within the same test.
 */
#include "../support/exportwindow.h"
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "export/kmzpacker.h"

#include "exportfixtures.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <ctime>

#include "core/downloadwindow.h"
#include "ui/bevelbutton.h"
#include "ui/colorline.h"

using namespace fixtures;

namespace {

class ExportWindow : public ::testing::Test, protected ExportWindowParts
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        openExportWindow(m_data.path(), true);
    }
    void TearDown() override { closeExportWindow(); }

    Prefs &prefs() { return *MainModule::Preferences; }
    QString folder(const char *name) const { return QDir(m_data.path()).filePath(QString::fromLatin1(name)); }
    QStringList filesIn(const char *name) const
    {
        return QDir(folder(name)).entryList(QDir::Files, QDir::Name);
    }

    // Two tracks seven hours apart, a special place in the first.
    GPSRecordList points() const
    {
        // The first two points are ten seconds apart and form one track. The third comes about
        // seven hours later, so a run that may split writes two files, named after 20:29:46 and
        // 03:30:00.
        return make({{Date(2010, 12, 7, 20, 29, 46), "52.5", "13.25", "34.5", "12.300", 1, "10", 120, 0, 0, 7, 9, ""},
                     {Date(2010, 12, 7, 20, 29, 56), "52.6", "13.35", "35.5", "11.000", 8, "12", 110, 0, 0, 7, 9, "9"},
                     {Date(2010, 12, 8, 3, 30, 0), "-33.5", "-70.25", "0", "0.000", 2, "", 0, 0, 0, 4, 5, "8"}});
    }

    QTemporaryDir m_data;
};

} // namespace

TEST_F(ExportWindow, EveryWriterFillsItsOwnFolder)
{
    m_window->CreateGPXFiles(points(), true, false);
    // Splitting is allowed, so the gap yields two GPX files.
    EXPECT_EQ(filesIn("GPX"), (QStringList{"2010-12-07 202946.gpx", "2010-12-08 033000.gpx"}));
    EXPECT_EQ(DownloadWindow::existing(), nullptr) << "the progress sheet is closed again";
    // No splitting but fromSelection true: one file, whose name carries " S".
    m_window->CreateCSVFiles(points(), false, true);
    EXPECT_EQ(filesIn("CSV"), QStringList{"2010-12-07 202946 S.CSV"});
    m_window->CreateGoogleMapsFiles(points(), false, false);
    EXPECT_EQ(filesIn("Google Maps"), QStringList{"2010-12-07 202946.html"});
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    // Each of the three runs opened its own folder, GPX first.
    EXPECT_EQ(m_opener.opened.size(), 3);
    EXPECT_EQ(m_opener.opened.value(0).toLocalFile(), folder("GPX"));

    // Each file carries the time of its own first point, in UTC digits.
    const QDateTime m = QFileInfo(folder("GPX") + "/2010-12-08 033000.gpx").lastModified();
    // Read back in local time, the modification time shows the first point's UTC digits, 03:30:00.
    EXPECT_EQ(m.toString("yyyy-MM-dd HH:mm:ss"), "2010-12-08 03:30:00");

    prefs().SpeedyGPX = true;
    prefs().OpenFolder = false;
    // OpenFolder is now off, so the count of opened folders must stay at three.
    m_window->CreateGPXFilesSpeedy(points(), false, true);
    QFile speedy(folder("GPX") + "/2010-12-07 202946 S.gpx");
    ASSERT_TRUE(speedy.open(QIODevice::ReadOnly));
    const QByteArray doc = speedy.readAll();
    EXPECT_FALSE(doc.contains("<wpt"));
    // The streaming writer writes no waypoints, and it names each track after its segment, using
    // the first point's time.
    EXPECT_TRUE(doc.contains("</trkseg><name>#1# 2010-12-07T20:29:46Z</name></trk><trk><trkseg>"));
    EXPECT_EQ(m_opener.opened.size(), 3);
}

TEST_F(ExportWindow, ShippedGpxHeaderMakesAValidDocument)
{
    if (!haveTool("xmllint") || !haveTool("gpsbabel"))
        GTEST_SKIP() << "xmllint or gpsbabel missing";
    prefs().OpenFolder = false;
    // Both GPX writers must give a document xmllint accepts, with the header placeholders filled
    // in.
    for (bool speedy : {false, true}) {
        if (speedy)
            m_window->CreateGPXFilesSpeedy(points(), false, false);
        else
            m_window->CreateGPXFiles(points(), false, false);
        const QString file = folder("GPX") + "/2010-12-07 202946.gpx";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray doc = f.readAll();
        EXPECT_FALSE(doc.contains("[Creator]")) << "placeholders filled";
        EXPECT_EQ(runTool("xmllint", {"--noout", file}).exitCode, 0);
        // gpsbabel's unicsv output is a title line plus one line per track point, so three points
        // give four lines. The last line must be the third point with its UTC date and time.
        const Tool trk = runTool("gpsbabel", {"-t", "-i", "gpx", "-f", file, "-o", "unicsv,utc=0", "-F", "-"});
        const QList<QByteArray> lines = trk.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 4) << trk.out.toStdString();
        EXPECT_TRUE(lines[3].startsWith("3,-33.500000,-70.250000,"));
        EXPECT_TRUE(lines[3].trimmed().endsWith("2010/12/08,03:30:00"));
    }
}

TEST_F(ExportWindow, EmptyListShowsNothing)
{
    // With no points, no writer creates its folder, shows a message or opens anything, so the data
    // folder stays empty.
    m_window->CreateGoogleEarthFiles({}, true, false);
    m_window->CreateGoogleMapsFiles({}, true, false);
    m_window->CreateGPXFiles({}, true, false);
    m_window->CreateGPXFilesSpeedy({}, true, false);
    m_window->CreateCSVFiles({}, true, false);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_TRUE(m_opener.opened.isEmpty());
    EXPECT_TRUE(QDir(m_data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ExportWindow, FolderThatCannotBeMadeIsReportedOnce)
{
    // A plain file named GPX sits where the folder must be created, so creating it fails.
    QFile blocker(folder("GPX"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_window->CreateGPXFiles(points(), true, false);
    // The failure is reported once for the whole run, not once per track, and the message names
    // the folder.
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains("GPX"));
    EXPECT_TRUE(m_opener.opened.isEmpty()) << "a failed export opens no folder";
}

TEST_F(ExportWindow, UserTimeForFileDates)
{
    // With local file dates, the file time is the point's true instant, so in epoch seconds it
    // equals 20:29:46 UTC whatever the zone.
    prefs().SetFileUseLocal = true;
    m_window->CreateCSVFiles(points(), false, false);
    const QDateTime m = QFileInfo(folder("CSV") + "/2010-12-07 202946.CSV").lastModified();
    const QDateTime utc(QDate(2010, 12, 7), QTime(20, 29, 46), Qt::UTC);
    EXPECT_EQ(m.toSecsSinceEpoch(), utc.toSecsSinceEpoch()) << "local digits are the true instant";
}

TEST_F(ExportWindow, GoogleEarthPacksOrKeepsTheKml)
{
    // After packing, the KML is removed and only the KMZ remains.
    m_window->CreateGoogleEarthFiles(points(), false, false);
    const QString kml = folder("Google Earth") + "/2010-12-07 202946.kml";
    const QString kmz = Kmz::kmzPathFor(kml);
    ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(kml));
    ASSERT_TRUE(QFileInfo::exists(kmz));
    // The archive must list the KML first, then each icon from iconNames that exists under
    // ImagePath, in that order.
    QStringList expected{"2010-12-07 202946.kml"};
    for (const QString &icon : Kmz::iconNames())
        if (QFileInfo::exists(MainModule::ImagePath + "/" + icon))
            expected << icon;
    if (haveTool("python3")) {
        const Tool py = runTool("python3", {"-c",
                                            "import zipfile,sys\n"
                                            "z=zipfile.ZipFile(sys.argv[1])\n"
                                            "assert z.testzip() is None\n"
                                            "print('\\n'.join(z.namelist()))\n",
                                            kmz});
        ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(py.out).trimmed().split('\n'), expected);
    }
    if (haveTool("python3")) {
        // The archive carries the zip type and creator where Linux keeps Finder information.
        const Tool info = runTool("python3", {"-c",
                                              "import os,sys\n"
                                              "print(os.getxattr(sys.argv[1], 'user.com.apple.FinderInfo')[:8])\n",
                                              kmz});
        EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
        // The first eight bytes of the attribute hold the type and creator codes, both "ZIP ".
        EXPECT_EQ(info.out.trimmed(), "b'ZIP ZIP '");
    }
    EXPECT_EQ(expected.size(), 7) << "the six shipped icons";
    // The document inside, with the shipped header, read back by the independent tools.
    if (haveTool("unzip") && haveTool("xmllint") && haveTool("gpsbabel")) {
        QTemporaryDir out;
        ASSERT_EQ(runTool("unzip", {"-q", kmz, "-d", out.path()}).exitCode, 0);
        const QString doc = out.filePath("2010-12-07 202946.kml");
        const Tool lint = runTool("xmllint", {"--noout", doc});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
        // -w lists waypoints and -t lists track points. Each unicsv output starts with a title
        // line, so four lines mean three rows.
        const Tool wpt = runTool("gpsbabel", {"-w", "-i", "kml", "-f", doc, "-o", "unicsv", "-F", "-"});
        EXPECT_EQ(wpt.out.trimmed().split('\n').size(), 4) << wpt.out.toStdString();
        const Tool trk = runTool("gpsbabel", {"-t", "-i", "kml", "-f", doc, "-o", "unicsv", "-F", "-"});
        const QList<QByteArray> lines = trk.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 4) << trk.out.toStdString();
        EXPECT_TRUE(lines[3].startsWith("3,-33.500000,-70.250000,"));
    }
    // The KMZ, too, carries its first point's UTC digits as its time.
    EXPECT_EQ(QFileInfo(kmz).lastModified().toString("yyyy-MM-dd HH:mm:ss"), "2010-12-07 20:29:46");
}

TEST_F(ExportWindow, FailedPackingIsShownAndTheRunGoesOn)
{
    // A folder stands where the first track's KMZ belongs, so that packing fails.
    const QString blocked = folder("Google Earth") + "/2010-12-07 202946.kmz";
    // mkpath creates the blocking folder with a child folder inside it, so it is not empty.
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    QList<bool> sheetUp;
    // Besides the text, the sink records whether the progress sheet is up when each message
    // arrives.
    Messages::setSink([&](const QString &text, Messages::Icon, const QString &) {
        m_messages << text;
        sheetUp << (DownloadWindow::existing() != nullptr);
    });
    m_window->CreateGoogleEarthFiles(points(), true, false);

    ASSERT_EQ(m_messages.size(), 1) << m_messages.join('\n').toStdString();
    EXPECT_TRUE(m_messages[0].startsWith("ZipError: ")) << m_messages[0].toStdString();
    EXPECT_EQ(sheetUp, QList<bool>{true}) << "shown while the progress sheet stays up";
    // Only packing failed for the first track, so its KML stays in place and the blocking folder
    // is untouched.
    EXPECT_TRUE(QFileInfo::exists(folder("Google Earth") + "/2010-12-07 202946.kml")) << "the KML stays";
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    const QString next = folder("Google Earth") + "/2010-12-08 033000.kmz";
    // The failure stops neither the run nor the next track, which is packed and has its KML
    // removed.
    EXPECT_TRUE(QFileInfo(next).isFile()) << "the next file is packed";
    EXPECT_FALSE(QFileInfo::exists(folder("Google Earth") + "/2010-12-08 033000.kml"));
    if (haveTool("unzip")) {
        EXPECT_EQ(runTool("unzip", {"-tq", next}).exitCode, 0);
    }
    EXPECT_EQ(QFileInfo(next).lastModified().toString("yyyy-MM-dd HH:mm:ss"), "2010-12-08 03:30:00");
    EXPECT_EQ(DownloadWindow::existing(), nullptr);
    EXPECT_EQ(m_opener.opened.size(), 1) << "the run ends as usual and opens its folder";
}

// The first point's UTC digits fall in the hour Berlin's clocks skip: the file still gets a date,
// the nearest one the clock shows, and nothing is reported.
TEST_F(ExportWindow, DigitsInTheSkippedHourStillDateTheFile)
{
    // TZ is saved for restoring later. A null value means it was unset, and it is then removed
    // again with qunsetenv rather than set.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library reread TZ; the check below skips the test wherever Qt's system
    // zone does not follow it.
    tzset();
    if (QTimeZone::systemTimeZoneId() != "Europe/Berlin") {
        qputenv("TZ", oldZone);
        tzset();
        GTEST_SKIP() << "the zone cannot be switched here";
    }
    prefs().OpenFolder = false;
    const GPSRecordList spring = make({{Date(2021, 3, 28, 2, 40, 0), "52.5", "13.25"},
                                       {Date(2021, 3, 28, 2, 40, 10), "52.6", "13.35"}});
    m_window->CreateCSVFiles(spring, false, false);
    m_window->CreateGoogleEarthFiles(spring, false, false);
    const qint64 csv = QFileInfo(folder("CSV") + "/2021-03-28 024000.CSV").lastModified().toSecsSinceEpoch();
    const qint64 kmz =
        QFileInfo(folder("Google Earth") + "/2021-03-28 024000.kmz").lastModified().toSecsSinceEpoch();
    // The zone is restored before any expectation is checked.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    // 02:40 falls in Berlin's skipped hour. It is 20 minutes before 03:00 and over 40 minutes
    // after 01:59:59, so the file gets 03:00 summer time, UTC+2, which is 01:00 UTC.
    const qint64 threeInBerlin = QDateTime(QDate(2021, 3, 28), QTime(1, 0, 0), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(csv, threeInBerlin);
    EXPECT_EQ(kmz, threeInBerlin);
}

TEST_F(ExportWindow, ButtonsExportAllPointsOrOfferTheTrackMenu)
{
    ASSERT_TRUE(m_window->GPXButton && m_window->CSVButton && m_window->GoogleMapsButton11);
    m_window->GPSRecords = points();
    prefs().OpenFolder = false;

    // With no selection, a left click exports all points with splitting, so the gap gives two CSV
    // files.
    QTest::mouseClick(m_window->CSVButton, Qt::LeftButton);
    EXPECT_EQ(filesIn("CSV").size(), 2) << "a plain click exports everything, split at the gap";

    prefs().SpeedyGPX = true;
    // With SpeedyGPX on, the GPX button uses the streaming writer, which shows in the missing
    // waypoints.
    QTest::mouseClick(m_window->GPXButton, Qt::LeftButton);
    QFile gpx(folder("GPX") + "/2010-12-07 202946.gpx");
    ASSERT_TRUE(gpx.open(QIODevice::ReadOnly));
    EXPECT_FALSE(gpx.readAll().contains("<wpt")) << "the streaming writer was chosen";

    ASSERT_GT(m_window->MyPopup.size(), 1u);
    // The menu is given one row so there is a track to offer; a right click on the Google Maps
    // button must show this menu.
    QMenu *menu = m_window->MyPopup[1];
    menu->clear();
    menu->addAction("2010-12-07 20:29:46");
    QTest::mouseClick(m_window->GoogleMapsButton11, Qt::RightButton);
    EXPECT_TRUE(menu->isVisible()) << "the track menu pops up";
    menu->close();
    EXPECT_TRUE(filesIn("Google Maps").isEmpty()) << "a contextual click writes nothing";
}

TEST_F(ExportWindow, ColourAndWidthReachTheFiles)
{
    prefs().OpenFolder = false;
    m_window->GPSRecords = points();
    // Index 8 of the width box stands for width 9, which is stored in TrackWidth right away.
    m_window->LineWidthBox1->setCurrentIndex(8);
    EXPECT_EQ(prefs().TrackWidth, 9);

    // The timer fires once the event loop runs with the dialog open. It then sets orange on every
    // open colour dialog and accepts it, so the action below can return.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QColorDialog *>(w)) {
                dialog->setCurrentColor(QColor(255, 128, 0));
                dialog->accept();
            }
    });
    m_window->SelectColorButton1_Action();
    // The colour is stored as decimal red|green|blue and also shown on the colour line.
    EXPECT_EQ(prefs().TrackColor, "255|128|0");
    EXPECT_EQ(m_window->ColorRectangle->lineColor(), QColor(255, 128, 0));

    QTest::mouseClick(m_window->GoogleMapsButton11, Qt::LeftButton);
    const QStringList pages = filesIn("Google Maps");
    ASSERT_FALSE(pages.isEmpty());
    QFile page(folder("Google Maps") + "/" + pages.first());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    // The page gets the colour as hex #ff8000 and the width as 9 in its line settings, on CR LF
    // lines.
    EXPECT_TRUE(text.contains("color: \"#ff8000\",\r\nweight: 9,"));
}
