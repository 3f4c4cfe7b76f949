/*
 * Drives the four track exports and the export tab's controls. Each Create...Files method builds
 * its writer and wraps it in an ExportJob with its folder name, dialog title and remembered-path
 * preference. It then hands the job to runTrackExport, which picks the folder, shows the progress
 * sheet and runs runExport with hooks. After each written file, the finishFile hook either packs
 * the KML into a KMZ or sets the file's date. Files whose date could not be set are gathered and
 * reported in one message after the run, and the remaining handlers keep the colour and width
 * preferences, open the hidden settings and draw the graph.
 */
#include "core/mainwindow.h"

#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/prefs.h"
#include "core/resources.h"
#include "core/translate.h"
#include "export/csvwriter.h"
#include "export/filedates.h"
#include "export/gpxwriter.h"
#include "export/graphdata.h"
#include "export/graphpicture.h"
#include "export/hiddenwindow.h"
#include "export/kmlwriter.h"
#include "export/kmzpacker.h"
#include "export/maphelpers.h"
#include "export/mappagewriter.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QShortcut>
#include <QTabWidget>
#include <QUrl>

#include "core/downloadwindow.h"
#include "ui/bevelbutton.h"
#include "ui/canvas.h"
#include "ui/htmlviewer.h"
#include "ui/colorline.h"
#include "ui/uievents.h"

namespace {

// Dereferences the global preferences pointer, so it must be set before any export or control
// handler runs.
Prefs &prefs()
{
    return *MainModule::Preferences;
}

// Built afresh at each call, so the column titles follow whatever translation is current; the CSV
// writer holds this function and asks it itself.
QStringList csvTitles()
{
    return {translate::xLatitude(),  translate::xNS(),        translate::xLongitude(),    translate::xEW(),
            translate::xUTCDate(),   translate::xUTCTime(),   translate::xHeading(),      translate::xRecordMethod(),
            translate::xhdop(),      translate::xvdop(),      translate::xpdop(),         translate::xSatInUse(),
            translate::xSatInView(), translate::xSpeed(),     translate::xHeight(),       translate::xdistance()};
}

} // namespace

// What one writer brings to the export frame.
struct ExportJob
{
    TrackWriter *writer = nullptr;
    QString folderName;
    QString dialogTitle;
    // Pointer to the Prefs member that remembers the last folder chosen for this kind of export;
    // it is read and written only when the file selector is in use.
    QString Prefs::*lastPath = nullptr;
    // True only for Google Earth, whose finished KML files are packed into KMZ files.
    bool packIntoKmz = false;
};

// ---- the export frame ----

void MainWindow::runTrackExport(const ExportJob &job, const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
    // An empty list writes nothing and opens no dialog or sheet.
    if (points.empty())
        return;
    // Without the file selector the files go to a subfolder of the log data folder named after the
    // job.
    QString folder = QDir(MainModule::LogdataDir).filePath(job.folderName);
    if (prefs().UseFileSelector) {
        QFileDialog dialog(this, job.dialogTitle, prefs().*job.lastPath);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, translate::xSelect());
        // A cancelled dialog ends the export before anything is written, and the remembered path
        // stays as it was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        folder = dialog.selectedFiles().constFirst();
        prefs().*job.lastPath = folder;
    }

    DownloadWindow *sheet = DownloadWindow::instance();
    sheet->StaticText1->setText(translate::xWritinginProgress() + QLatin1Char('\n') + translate::xPleaseWait());
    // The progress hook receives point indices, so the range runs from 0 to the last index: 100
    // points give 0 to 99.
    sheet->ProgressBar1->setRange(0, int(points.size()) - 1);
    sheet->ProgressBar1->setValue(0);
    sheet->Sofar->hide();
    sheet->BevelButton1->hide();
    sheet->setHeight(sheet->Height() / 2);
    sheet->ShowWithin(this);
    QProgressBar *bar = sheet->ProgressBar1;

    ExportSettings settings;
    settings.checkTimeGap = prefs().CheckTimeGap;
    settings.timeGapHours = prefs().TimeGap;
    ExportHooks hooks;
    // The bar redraws itself when its fill changes; the sheet lets the paint through.
    hooks.progress = [bar](int index) { bar->setValue(index); };
    // Shared by every file of the run, so all files whose date could not be set are reported
    // together after the sheet closes.
    UndatedFiles undated;
    // The hook always returns true, so a file that fails here never stops the run; the third
    // argument is not used.
    hooks.finishFile = [this, &job, &undated](const QString &file, const Date &start, QString *) {
        if (job.packIntoKmz) {
            // A file that could not be packed keeps its KML; the run goes on with the next one.
            QString error;
            if (!packKmz(file, start, &error, &undated))
                Messages::show(error, Messages::Icon::Caution);
            return true;
        }
        // A false result means only that the file's date could not be set; the file itself is
        // written.
        if (!finishExportFile(file, start))
            undated.add(file);
        return true;
    };
    const ExportResult result = runExport(points, allowSplit, fromSelection, folder, *job.writer, settings, hooks);

    // The sheet is closed whether the run succeeded or not, before any message is shown over it.
    if (DownloadWindow *open = DownloadWindow::existing())
        open->Close();
    // Shown even when the run then reports an error, since the files already written may lack
    // their dates.
    if (!undated.isEmpty())
        Messages::show(undated.message(), Messages::Icon::Caution);
    if (!result.ok()) {
        Messages::show(result.error, Messages::Icon::Caution);
        return;
    }
    if (prefs().OpenFolder)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Returns false only when date setting is switched on and FileDates::setModified fails.
bool MainWindow::finishExportFile(const QString &file, const Date &fileDate)
{
    SetFileIcon(file);
    // Linux keeps no settable creation date; the modification date carries the track's time.
    if (prefs().SetFileDate)
        return FileDates::setModified(file, Filedate2Use(fileDate));
    return true;
}

Date MainWindow::Filedate2Use(const Date &d)
{
    // FileDates::dateToUse receives the SetFileUseLocal preference together with the date.
    return FileDates::dateToUse(d, prefs().SetFileUseLocal);
}

void MainWindow::SetFileIcon(const QString &file)
{
    // Custom file icons have no counterpart on Linux file systems; the file keeps its usual icon.
    Q_UNUSED(file)
}

// Scales to a square that ignores the aspect ratio: a 200×100 picture at size 64 becomes 64×64. A
// null picture gives a null pixmap.
QPixmap MainWindow::ScalePicture(const QPixmap &picture, int size)
{
    if (picture.isNull())
        return {};
    return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- Google Earth ----

QString MainWindow::GetGoogleEarthHeader()
{
    // Has a side effect: packKmz reads ImagePath to find the icons, and KmlWriter asks for the
    // header at each file opening, so the path is set before any file is packed.
    MainModule::ImagePath = BundleResources::imageFolder();
    return BundleResources::GoogleEarthHeader();
}

QString MainWindow::FullTime(const Date &d)
{
    return KmlWriter::FullTime(d);
}

QString MainWindow::FullDate(const Date &d)
{
    return KmlWriter::FullDate(d);
}

bool MainWindow::packKmz(const QString &kmlFile, const Date &fileDate, QString *error, UndatedFiles *undated)
{
    // A fresh archive for each KML, freed when this call returns.
    const std::unique_ptr<KmzArchive> archive = Kmz::newArchive();
    // On failure Kmz::pack has filled error, and the KML may remain or be gone depending on how
    // far packing got.
    if (!Kmz::pack(kmlFile, MainModule::ImagePath, *archive, error))
        return false;
    const QString kmz = Kmz::kmzPathFor(kmlFile);
    // The date goes on the KMZ, since a successful pack has removed the KML.
    if (!finishExportFile(kmz, fileDate))
        undated->add(kmz);
    return true;
}

// A standalone pack of one KML that reports its own failure and undated file, each in a message.
void MainWindow::CreateKMZ(const QString &kmlFile, const Date &fileDate)
{
    QString error;
    UndatedFiles undated;
    if (!packKmz(kmlFile, fileDate, &error, &undated))
        Messages::show(error, Messages::Icon::Caution);
    if (!undated.isEmpty())
        Messages::show(undated.message(), Messages::Icon::Caution);
}

void MainWindow::CreateGoogleEarthFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
    KmlStyle style;
    style.trackColor = prefs().TrackColor;
    style.trackWidth = prefs().TrackWidth;
    style.tessellate = prefs().Tessellate;
    style.altitudeMode = prefs().altitudeMode;
    // The writer and its header lambda live only for this call; runTrackExport finishes with them
    // before the method returns.
    KmlWriter writer([this] { return GetGoogleEarthHeader(); }, style);
    ExportJob job{&writer, translate::xGoogleEarth(), translate::xGoogleEarthDirectorySelection(),
                  &Prefs::LastGoogleEarthPath, true};
    runTrackExport(job, points, allowSplit, fromSelection);
}

// ---- Google Maps ----

QString MainWindow::GetGoogleMapsHeader()
{
    // fillMapsHeader puts today's date into the page and replaces a map type that is not a plain
    // script name with G_NORMAL_MAP.
    return Templates::fillMapsHeader(BundleResources::GoogleMapsHeader(), QDate::currentDate(),
                                     prefs().GoogleMapType);
}

void MainWindow::CreateGoogleMapsFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
    MapPageWriter writer([this] { return GetGoogleMapsHeader(); }, prefs().TrackColor, prefs().TrackWidth);
    ExportJob job{&writer, translate::xGoogleMaps(), translate::xGoogleMapsDirectorySelection(),
                  &Prefs::LastGoogleMapsPath, false};
    runTrackExport(job, points, allowSplit, fromSelection);
}

// ---- GPX ----

QString MainWindow::GetGPXHeader()
{
    // The program's file name is HTML-escaped so that characters such as & or < cannot break the
    // GPX header's XML.
    const QString creator = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toHtmlEscaped();
    const QString version = QStringLiteral("%1.%2.%3.%4")
                                .arg(WAYLOOM_VERSION_MAJOR)
                                .arg(WAYLOOM_VERSION_MINOR)
                                .arg(WAYLOOM_VERSION_PATCH)
                                .arg(WAYLOOM_VERSION_TWEAK);
    return Templates::fillGpxHeader(BundleResources::GPXHeader(), creator, version,
                                    QDate::currentDate());
}

void MainWindow::CreateGPXFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
    GpxWriter writer([this] { return GetGPXHeader(); });
    ExportJob job{&writer, translate::xGPX(), translate::xGPXDirectorySelection(), &Prefs::LastGPXPath, false};
    runTrackExport(job, points, allowSplit, fromSelection);
}

void MainWindow::CreateGPXFilesSpeedy(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
    // GpxStreamWriter takes the same header as GpxWriter; GPXButton_Action chooses between the two
    // by the SpeedyGPX preference.
    GpxStreamWriter writer([this] { return GetGPXHeader(); });
    ExportJob job{&writer, translate::xGPX(), translate::xGPXDirectorySelection(), &Prefs::LastGPXPath, false};
    runTrackExport(job, points, allowSplit, fromSelection);
}

// ---- CSV ----

QString MainWindow::GetCSVHeader()
{
    return CsvWriter::line(csvTitles());
}

void MainWindow::CreateCSVFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
    // Given the csvTitles function itself, not a list of titles.
    CsvWriter writer(csvTitles);
    // The folder start-up made under the translated name, so a translation cannot lose the files.
    ExportJob job{&writer, translate::xCSV(), translate::xCSVDirectorySelection(), &Prefs::LastCSVPath, false};
    runTrackExport(job, points, allowSplit, fromSelection);
}

// ---- export controls ----

void MainWindow::exportButtonAction(int menu, void (MainWindow::*writer)(const GPSRecordList &, bool, bool))
{
    // A contextual click opens the export's popup menu and exports nothing; an index past the
    // menus or an empty slot does nothing at all.
    if (UiEvents::isContextualClick()) {
        if (menu < int(MyPopup.size()) && MyPopup[menu])
            MyPopup[menu]->popup(QCursor::pos());
        return;
    }
    (this->*writer)(GPSRecords, true, false);
}

void MainWindow::GoogleEarthButton1_Action()
{
    exportButtonAction(0, &MainWindow::CreateGoogleEarthFiles);
}

void MainWindow::GoogleMapsButton11_Action()
{
    exportButtonAction(1, &MainWindow::CreateGoogleMapsFiles);
}

void MainWindow::GPXButton_Action()
{
    // The preference is read at each click, so a change takes effect on the next export.
    exportButtonAction(2, prefs().SpeedyGPX ? &MainWindow::CreateGPXFilesSpeedy : &MainWindow::CreateGPXFiles);
}

void MainWindow::CSVButton_Action()
{
    exportButtonAction(3, &MainWindow::CreateCSVFiles);
}

void MainWindow::GoogleEarthButton1_Open()
{
    GoogleEarthButton1->setCaption(translate::xGoogleEarth());
}

void MainWindow::GoogleMapsButton11_Open()
{
    GoogleMapsButton11->setCaption(translate::xGoogleMaps());
}

void MainWindow::GPXButton_Open()
{
    GPXButton->setCaption(translate::xGPX());
}

void MainWindow::CSVButton_Open()
{
    CSVButton->setCaption(translate::xCSV());
}

void MainWindow::SelectColorButton1_Open()
{
    SelectColorButton1->setCaption(translate::xSelectColor());
}

void MainWindow::ColorRectangle_Open()
{
    // readColor clamps each field to 0–255 and reads a missing or non-numeric field as 0.
    const TrackStyle::Rgb c = TrackStyle::readColor(prefs().TrackColor);
    ColorRectangle->setLineColor(QColor(c.red, c.green, c.blue));
}

void MainWindow::SelectColorButton1_Action()
{
    const TrackStyle::Rgb c = TrackStyle::readColor(prefs().TrackColor);
    const QColor chosen = QColorDialog::getColor(QColor(c.red, c.green, c.blue), this, QStringLiteral("Select a Color"));
    // A cancelled dialog returns an invalid colour, and the preference is left unchanged.
    if (!chosen.isValid())
        return;
    // Stored in the same "r|g|b" form that readColor parses.
    prefs().TrackColor = TrackStyle::colorText({chosen.red(), chosen.green(), chosen.blue()});
    ColorRectangle->setLineColor(chosen);
    ColorRectangle->repaint();
}

bool MainWindow::Canvas1_MouseDown(int x, int y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    if (UiEvents::isHiddenSettingsChord())
        showHiddenSettings();
    return false;
}


void MainWindow::LineWidthBox1_Open()
{
    // A hand-edited width outside the popup's rows is brought back to the nearest one.
    prefs().TrackWidth = TrackStyle::clampWidth(prefs().TrackWidth);
    if (LineWidthBox1)
        LineWidthBox1->setCurrentIndex(prefs().TrackWidth - 1);
}

void MainWindow::LineWidthBox1_Change()
{
    // An index of −1 (no row selected) leaves the width as it was.
    if (LineWidthBox1 && LineWidthBox1->currentIndex() >= 0)
        prefs().TrackWidth = LineWidthBox1->currentIndex() + 1;
}

void MainWindow::showHiddenSettings()
{
    // Window-modal: the call returns at once and the main window waits for Save or Cancel.
    HiddenWindow::instance(this)->open();
}

void MainWindow::installHiddenSettingsKey()
{
    // Some window managers keep Ctrl+Alt+Shift+click for themselves; this key reaches the
    // window wherever the click cannot.
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_H), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] {
        // Opens only from the first tab, and only when no hidden settings window is already
        // showing.
        if (TabPanel1 && TabPanel1->currentIndex() == 0 && !HiddenWindow::current())
            showHiddenSettings();
    });
}

void MainWindow::CreateGraph(const GPSRecordList &points)
{
    const GraphData data = GraphData::collect(points);
    // Both speeds and heights must reach GraphData::kMinimumValues, and the speeds are checked
    // first.
    if (GraphData::valueCount(data.speeds) < GraphData::kMinimumValues) {
        Messages::show(QStringLiteral("Not Enough Speed Information"));
        return;
    }
    if (GraphData::valueCount(data.heights) < GraphData::kMinimumValues) {
        Messages::show(QStringLiteral("Not Enough Height Information"));
        return;
    }
    Canvas2->setVisible(true);
    if (HTMLViewer1)
        HTMLViewer1->setVisible(false);
    const QImage picture = GraphPicture::render(data, Canvas2->size(), graphAntialiasing);
    // An old graph left on show would pass for the new one.
    Canvas2->setBackdrop(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
    // The tab that was showing is remembered before the switch to tab 5.
    LastTab = TabPanel1->currentIndex();
    TabPanel1->setCurrentIndex(5);
    if (picture.isNull())
        Messages::show(QStringLiteral("The graph could not be drawn."));
}
