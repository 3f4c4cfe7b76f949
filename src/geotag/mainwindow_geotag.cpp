#include "core/mainwindow.h"

#include "core/alternatinglist.h"
#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/resources.h"
#include "core/translate.h"
#include "decoder/databasestuff.h"
#include "geotag/camerasettings.h"
#include "geotag/exifreading.h"
#include "geotag/exiftool.h"
#include "geotag/geotagwalk.h"
#include "geotag/geotagwrite.h"
#include "geotag/mappreview.h"
#include "geotag/photoimage.h"
#include "geotag/photomatch.h"
#include "geotag/photowindows.h"
#include "geotag/picturecell.h"
#include "ui/bevelbutton.h"
#include "ui/canvas.h"
#include "ui/htmlviewer.h"
#include "ui/imagewell.h"
#include "ui/picturecelllistbox.h"
#include "ui/tabpanel.h"
#include "ui/uievents.h"
#include "ui/updownarrows.h"
#include "ui/workerthread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <set>

namespace {

Prefs &prefs()
{
    static Prefs fallback;
    return MainModule::Preferences ? *MainModule::Preferences : fallback;
}

// The file endings the folder scan looks at.
const char *const kPhotoEndings[] = {".jpg", ".jpeg", ".tif", ".tiff", ".raw", ".cr2", ".dng",
                                     ".png", ".crw", ".cs1", ".gif", ".jng", ".jp2", ".psd"};

bool hasPhotoEnding(const QString &path)
{
    const QString lower = path.toLower();
    return std::any_of(std::begin(kPhotoEndings), std::end(kPhotoEndings),
                       [&lower](const char *ending) { return lower.endsWith(QLatin1String(ending)); });
}

// Name order with numbers read as numbers ("IMG 2" before "IMG 10"), letter case aside.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b;
}

// The wait cursor for the span of one scope.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// One GeoTag command's walk, from the last row of the matched-photo list up. Everything but the
// hand-over is the GUI thread's; the worker sees only the hand-over.
struct MainWindow::TagWalk
{
    struct Photo
    {
        PictureCellPtr cell;
        int row = 0;        // its row when it was handed over
        QString before;     // its path then
    };
    int index = 5;             // 4: only the photos selected when the command started
    std::set<PictureCellPtr> chosen; // those photos (index 4)
    bool keepBackup = true;    // Backup Photos as it stood when the command started
    int lanes = 1;             // the ExifTools writing side by side
    int next = 0;              // the rows below this one are still to be handed over
    bool allHanded = false;
    std::deque<Photo> handed;  // with the worker, oldest first; its results come in this order
    bool applying = false;     // a result is being applied (its message may be up)
    bool workerDone = false;   // the worker has ended; what it put back is still to be applied
    const std::shared_ptr<GeoTagWalk::Handover> handover = std::make_shared<GeoTagWalk::Handover>();
};

// ---- captions (run once as the controls open) ----

void MainWindow::GroupBox2_Open()
{
    GroupBox2->setTitle(translate::XPictures());
}

void MainWindow::PictureListbox1_Open()
{
    PictureListbox1->setDefaultRowHeight(16);
}

void MainWindow::GroupBox3_Open()
{
    GroupBox3->setTitle(translate::XPreviewPicture());
}

void MainWindow::GroupBox4_Open()
{
    GroupBox4->setTitle(translate::XPreviewMap());
}

void MainWindow::GroupBox5_Open()
{
    GroupBox5->setTitle(translate::XPictures());
}

void MainWindow::ScanText_Open()
{
    ScanText->clear();
}

void MainWindow::GroupBox11_Open()
{
    GroupBox11->setTitle(translate::XCommands());
}

void MainWindow::GroupBox6_Open()
{
    GroupBox6->setTitle(translate::Xsettings());
}

void MainWindow::StaticText2_Open()
{
    StaticText2->setText(translate::XCameraTimeZone());
}

void MainWindow::StaticText3_Open()
{
    StaticText3->setText(translate::xTimeDifference());
}

void MainWindow::StaticText4_Open()
{
    StaticText4->setText(translate::XTimeCorrection());
}

void MainWindow::StaticText5_Open()
{
    StaticText5->setText(translate::xMinutes());
}

void MainWindow::PhotoButton1_Open()
{
    PhotoButton1->setCaption(translate::xSelectPhotoDir());
}

void MainWindow::CommandButton_Open(int index)
{
    static QString (*const captions[6])() = {translate::xAnalyzeTagged,  translate::xAnalyzeUnTagged,
                                             translate::xAnalyzeSelected, translate::xAnalyzeAll,
                                             translate::xGeoTagSelected, translate::xGeoTagAll};
    if (index >= 0 && index < 6 && size_t(index) < CommandButton.size() && CommandButton[index])
        CommandButton[index]->setCaption(captions[index]());
}

// ---- camera settings ----

void MainWindow::TimeZoneMenu_Open()
{
    // Filling a combo box selects its first row and signals; nothing may be stored meanwhile.
    const QSignalBlocker quiet(TimeZoneMenu);
    TimeZoneMenu->clear();
    std::vector<CameraSettings::ZoneLine> zones = CameraSettings::zoneLines(BundleResources::TimeZones());
    int selected = CameraSettings::zoneRowInEffect(zones, prefs().CameraZone);
    if (selected < 0) {
        zones.push_back(CameraSettings::zoneOfSetting(prefs().CameraZone));
        selected = int(zones.size()) - 1;
    }
    for (const CameraSettings::ZoneLine &zone : zones) {
        if (zone.separator)
            TimeZoneMenu->insertSeparator(TimeZoneMenu->count());
        else
            TimeZoneMenu->addItem(zone.label, zone.hours);
    }
    TimeZoneMenu->setCurrentIndex(selected);
}

void MainWindow::TimeZoneMenu_Change()
{
    const int row = TimeZoneMenu->currentIndex();
    if (row < 0 || TimeZoneMenu->itemData(row, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
        return;
    prefs().CameraZone = TimeZoneMenu->itemText(row) + QLatin1Char(';') + TimeZoneMenu->itemData(row).toString();
}

void MainWindow::TimeDiffPopup_Open()
{
    const QSignalBlocker quiet(TimeDiffPopup);
    TimeDiffPopup->clear();
    int selected = -1;
    for (int minutes : CameraSettings::driftRows(prefs().CameraDrift)) {
        TimeDiffPopup->addItem(QString::number(minutes) + QLatin1Char(' ') + translate::xMinutes(), minutes);
        if (prefs().CameraDrift == minutes)
            selected = TimeDiffPopup->count() - 1;
    }
    TimeDiffPopup->setCurrentIndex(selected);
}

void MainWindow::TimeDiffPopup_Change()
{
    const int row = TimeDiffPopup->currentIndex();
    if (row >= 0)
        prefs().CameraDrift = TimeDiffPopup->itemData(row).toInt();
}

void MainWindow::CameraCorrection_Open()
{
    // The stored value is shown, not stored again.
    const QSignalBlocker quiet(CameraCorrection);
    CameraCorrection->setText(QString::number(prefs().CameraCorrection));
}

void MainWindow::CameraCorrection_TextChange()
{
    prefs().CameraCorrection = CameraSettings::correctionFromText(CameraCorrection->text());
}

void MainWindow::CameraUpDown_Down()
{
    CameraCorrection->setText(CameraSettings::steppedCorrection(CameraCorrection->text(), -1));
}

void MainWindow::CameraUpDown_Up()
{
    CameraCorrection->setText(CameraSettings::steppedCorrection(CameraCorrection->text(), +1));
}

void MainWindow::GeoBackup_Open()
{
    GeoBackup->setText(translate::xBackupPictures());
    GeoBackup->setChecked(prefs().GeoBackup);
}

void MainWindow::GeoBackup_Action()
{
    prefs().GeoBackup = GeoBackup->isChecked();
}

// ---- the folder scan ----

void MainWindow::PhotoButton1_Action()
{
    SelectPhotoFolder(false);
}

void MainWindow::SelectPhotoFolder(bool reuseStoredFolder)
{
    if (m_geotagCommandRunning)
        return;
    // The walk must not go on over rows that are about to go.
    stopExifWalk();
    PictureListbox1->DeleteAllRows();
    if (!reuseStoredFolder) {
        PictureListbox2->DeleteAllRows();
        m_photoFolder = photoFolderChooser ? photoFolderChooser()
                                           : QFileDialog::getExistingDirectory(this, QString(), m_photoFolder);
    }
    if (m_photoFolder.isEmpty())
        return;
    {
        const WaitCursor wait;
        m_geotagCommandRunning = true;
        EnableButtons();
        m_scanRoot = QFileInfo(m_photoFolder).canonicalFilePath();
        m_scannedFolders.clear();
        if (!m_scanRoot.isEmpty()) {
            m_scannedFolders.insert(m_scanRoot);
            AddPictures(m_scanRoot);
        }
        m_scannedFolders.clear();
        ScanText->clear();
        m_geotagCommandRunning = false;
    }
    startExifWalk();
    EnableButtons();
}

void MainWindow::AddPictures(const QString &folder)
{
    ScanText->setText(translate::xScanning() + QStringLiteral(" ...") + folder);
    ScanText->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // A folder lists in no fixed order on Linux: show it as a file manager does.
    QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return naturalLess(a.fileName(), b.fileName()); });
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            // Links are followed only to folders inside the chosen tree, each folder once.
            const QString canonical = entry.canonicalFilePath();
            if (entry.fileName().startsWith(QLatin1Char('.')) || canonical.isEmpty()
                || !canonical.startsWith(m_scanRoot + QLatin1Char('/')) || m_scannedFolders.contains(canonical))
                continue;
            m_scannedFolders.insert(canonical);
            AddPictures(entry.absoluteFilePath());
        } else if (entry.isFile() && hasPhotoEnding(entry.fileName()) && PhotoImage::isPictureFile(entry.absoluteFilePath())) {
            AddPicture(entry.absoluteFilePath());
        }
    }
}

void MainWindow::AddPicture(const QString &file)
{
    const int row = PictureListbox1->AddRow(QString());
    auto cell = std::make_shared<PictureCell>(file, PictureWell1 ? PictureWell1->height() : 150);
    PictureListbox1->setPictureCell(row, 0, cell);
}

void MainWindow::EnableButtons()
{
    const bool idle = !geotagBusy();
    const bool enabled[6] = {
        idle && PictureListbox1->ListCount() > 0, idle && PictureListbox1->ListCount() > 0,
        idle && PictureListbox1->ListIndex() >= 0, idle && PictureListbox1->ListCount() > 0,
        idle && PictureListbox2->ListIndex() >= 0, idle && PictureListbox2->ListCount() > 0};
    for (size_t i = 0; i < 6 && i < CommandButton.size(); ++i)
        if (CommandButton[i])
            CommandButton[i]->setEnabled(enabled[i]);
}

bool MainWindow::geotagBusy() const
{
    return m_geotagCommandRunning || m_exifWalkActive;
}

void MainWindow::SetExifTab()
{
    if (MainModule::ExifTool.isEmpty())
        return;
    const bool usable = ExifTool::available() && DataBaseStuff::DBHasRecords();
    setTabEnabledByNumber(TabPanel1, 5, usable);
    TabPanel1->update();
}

// ---- the EXIF walk ----

void MainWindow::startExifWalk()
{
    {
        std::lock_guard<std::mutex> guard(m_exifMutex);
        m_exifJobs.clear();
        for (int row = 0; row < PictureListbox1->ListCount(); ++row)
            if (const PictureCellPtr cell = pictureCellOf(PictureListbox1, row); cell && !cell->GotExif)
                m_exifJobs.push_back(ExifJob{cell->MyFile, cell});
        ++m_exifGeneration;
    }
    // Busy until the walk itself says it is through: the thread's own state turns false before
    // its last results have reached this thread.
    m_exifWalkActive = true;
    GetExifThread->setPriority(1);
    GetExifThread->setStackSize(65536);
    GetExifThread->Run();
}

void MainWindow::exifWalkEnded(quint64 generation)
{
    {
        std::lock_guard<std::mutex> guard(m_exifMutex);
        if (generation != m_exifGeneration)
            return;
    }
    m_exifWalkActive = false;
    EnableButtons();
}

void MainWindow::stopExifWalk()
{
    if (GetExifThread && GetExifThread->IsRunning())
        GetExifThread->Kill();
    m_exifWalkActive = false;
    std::lock_guard<std::mutex> guard(m_exifMutex);
    m_exifJobs.clear();
    ++m_exifGeneration;
}

void MainWindow::GetExifThread_Run()
{
    // The page's one worker: it reads the photos after a scan, or writes them for a GeoTag
    // command; the page runs one or the other, never both.
    std::shared_ptr<GeoTagWalk::Handover> handover;
    int lanes = 1;
    {
        std::lock_guard<std::mutex> guard(m_exifMutex);
        if (m_tagWalk) {
            handover = m_tagWalk->handover;
            lanes = m_tagWalk->lanes;
        }
    }
    if (handover) {
        runTagWalk(handover, lanes);
        return;
    }
    // Runs on the worker thread: it sees only its own copy of the work and hands every result back
    // to the GUI thread, which alone touches the cells and the list.
    std::vector<ExifJob> jobs;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> guard(m_exifMutex);
        jobs = m_exifJobs;
        generation = m_exifGeneration;
    }
    {
        // One ExifTool kept open for the walk: the same reads without starting Perl for every photo.
        ExifToolSession exiftool;
        for (const ExifJob &job : jobs) {
            if (WorkerThread::stopRequested())
                break;
            const ExifToolRun run = exiftool.run(ExifReading::readArguments(job.path), &WorkerThread::stopRequested);
            if (!run.finished)
                continue;
            QMetaObject::invokeMethod(
                this, [this, generation, cell = job.cell, run] { applyExifRead(generation, cell, run); },
                Qt::QueuedConnection);
        }
    }
    // Posted after the last result and after the ExifTool process has ended, so whoever sees the
    // walk over sees every photo it read and no ExifTool left.
    QMetaObject::invokeMethod(this, [this, generation] { exifWalkEnded(generation); }, Qt::QueuedConnection);
}

void MainWindow::applyExifRead(quint64 generation, const std::weak_ptr<PictureCell> &cell, const ExifToolRun &run)
{
    {
        std::lock_guard<std::mutex> guard(m_exifMutex);
        if (generation != m_exifGeneration)
            return;
    }
    const PictureCellPtr photo = cell.lock();
    if (!photo || photo->GotExif)
        return;
    photo->applyExif(run);
    redrawPhotoRow(photo.get());
}

void MainWindow::redrawPhotoRow(const PictureCell *cell)
{
    PictureListbox1->viewport()->update();
    PictureListbox2->viewport()->update();
}

// ---- matching and writing ----

bool MainWindow::GetGeoTag(PictureCell *cell, const PhotoMatch::Settings &settings)
{
    if (!cell || !MainModule::RealDB)
        return false;
    const double base =
        PhotoMatch::universalSeconds(cell->CreationTotalSeconds, settings.cameraZone, settings.correctionMinutes);
    const auto point = PhotoMatch::nearestPoint(*MainModule::RealDB, base, settings.driftMinutes);
    if (!point) {
        // The window repaints; typing and clicks wait until the command is over.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return false;
    }
    cell->Latitude = point->latitude;
    cell->Longitude = point->longitude;
    cell->MatchedTotalSeconds = point->seconds;
    return true;
}

void MainWindow::WriteGeoTag(PictureCell *cell)
{
    if (!cell)
        return;
    GeoTagWrite::Outcome outcome;
    if (MainModule::RealDB && cell->MatchedTotalSeconds != 0)
        outcome = GeoTagWrite::write(*MainModule::RealDB, cell->MatchedTotalSeconds, prefs().GeoBackup, cell->MyFile);
    if (!outcome.ok)
        Messages::show(QStringLiteral("Error writing GeoTag to ") + cell->DisplayName, Messages::Icon::Caution,
                       outcome.errors);
}

void MainWindow::RefreshPixtureCell(const QString &newPath, const QString &oldPath)
{
    refreshPhotoCell(newPath, oldPath, nullptr);
}

// reread: the photo read again already, or nothing to read it now.
void MainWindow::refreshPhotoCell(const QString &newPath, const QString &oldPath, const ExifToolRun *reread)
{
    for (int row = 0; row < PictureListbox1->ListCount(); ++row) {
        const PictureCellPtr cell = pictureCellOf(PictureListbox1, row);
        if (cell && cell->MyFile == oldPath) {
            cell->MyFile = newPath;
            if (reread)
                cell->applyExif(*reread);
            else
                cell->GetExif();
            redrawPhotoRow(cell.get());
            return;
        }
    }
}

void MainWindow::CommandButton_Action(int index)
{
    if (index < 0 || index > 5 || geotagBusy())
        return;
    m_geotagCommandRunning = true;
    EnableButtons();
    if (index == 4 || index == 5) {
        // Busy until the walk's end reaches this thread.
        startTagWalk(index);
        return;
    }
    {
        const WaitCursor wait;
        PictureListbox2->DeleteAllRows();
        // Every photo is matched with the settings and the photos of the click: a handler run
        // inside a pump below (a timer's, a serial reply's) may change them, but not halfway.
        const PhotoMatch::Settings settings{prefs().CameraZone, prefs().CameraCorrection, prefs().CameraDrift};
        std::vector<PictureCellPtr> taken;
        for (int row = 0; row < PictureListbox1->ListCount(); ++row) {
            const PictureCellPtr cell = pictureCellOf(PictureListbox1, row);
            if (cell
                && (index == 0   ? cell->GotGPS
                    : index == 1 ? !cell->GotGPS
                    : index == 2 ? PictureListbox1->Selected(row)
                                 : true))
                taken.push_back(cell);
        }
        for (const PictureCellPtr &cell : taken) {
            if (GetGeoTag(cell.get(), settings)) {
                const int added = PictureListbox2->AddRow(cell->DisplayName);
                PictureListbox2->setCellTag(added, 0, QVariant::fromValue(PictureListboxCellPtr(cell)));
            }
        }
    }
    m_geotagCommandRunning = false;
    EnableButtons();
}

// ---- the GeoTag walk ----
//
// ExifTool runs on the worker, through a few kept-open processes side by side; this thread looks
// up each photo's point and hands the photos over a few ahead, and applies what comes back in the
// walk's order (the message, the row taken off the matched list, the photo's row redrawn from its
// fresh read). So the window stays live, and a close stops the worker once the writes under way
// are done.

void MainWindow::startTagWalk(int index)
{
    auto walk = std::make_shared<TagWalk>();
    walk->index = index;
    walk->next = PictureListbox2->ListCount();
    walk->lanes = tagLanes > 0 ? tagLanes : GeoTagWalk::lanes();
    // The command's choices are the ones the user made before pressing it: the selection and
    // the backup setting are taken now, and the walk does not look at them again.
    if (index == 4)
        for (int row = 0; row < PictureListbox2->ListCount(); ++row)
            if (PictureListbox2->Selected(row))
                if (PictureCellPtr cell = pictureCellOf(PictureListbox2, row))
                    walk->chosen.insert(std::move(cell));
    walk->keepBackup = prefs().GeoBackup;
    GeoBackup->setEnabled(false);
    m_tagWaitCursor = std::make_shared<WaitCursor>();
    // An earlier walk's thread may be a moment from its end; Run would not start it again.
    GetExifThread->wait();
    {
        std::lock_guard<std::mutex> guard(m_exifMutex);
        m_tagWalk = walk;
    }
    GetExifThread->Run();
    handOverTagPhotos();
}

// Keeps the worker's lanes fed: a few photos ahead of the one whose result comes next.
void MainWindow::handOverTagPhotos()
{
    TagWalk &walk = *m_tagWalk;
    while (!walk.allHanded && int(walk.handed.size()) < walk.lanes) {
        int row = walk.next - 1;
        PictureCellPtr cell;
        for (; row >= 0; --row) {
            // A handler run inside a message box may have emptied the list.
            if (row >= PictureListbox2->ListCount())
                continue;
            cell = pictureCellOf(PictureListbox2, row);
            if (walk.index == 4) {
                if (cell && walk.chosen.count(cell))
                    break;
                cell.reset();
                continue;
            }
            if (cell)
                break;
            PictureListbox2->RemoveRow(row);
        }
        walk.next = row;
        if (!cell) {
            walk.allHanded = true;
            walk.handover->finish();
            return;
        }
        GeoTagWalk::Job job;
        job.path = cell->MyFile;
        job.keepBackup = walk.keepBackup;
        if (MainModule::RealDB && cell->MatchedTotalSeconds != 0)
            job.point = GeoTagWrite::pointAt(*MainModule::RealDB, cell->MatchedTotalSeconds, &job.lookupError);
        walk.handed.push_back(TagWalk::Photo{cell, row, cell->MyFile});
        walk.handover->give(std::move(job));
    }
}

void MainWindow::tagPhotoDone()
{
    // Kept: a message below runs an event loop, inside which the walk may end.
    const std::shared_ptr<TagWalk> walk = m_tagWalk;
    // Results rung while a message is up wait for it, so every photo is finished in turn.
    if (walk->applying)
        return;
    walk->applying = true;
    while (m_tagWalk == walk && !walk->handed.empty()) {
        std::optional<GeoTagWalk::Result> result = walk->handover->takeResult();
        if (!result)
            break;
        const TagWalk::Photo photo = std::move(walk->handed.front());
        walk->handed.pop_front();
        if (!result->outcome.ok)
            Messages::show(QStringLiteral("Error writing GeoTag to ") + photo.cell->DisplayName,
                           Messages::Icon::Caution, result->outcome.errors);
        if (m_tagWalk != walk)
            break;
        // Rows only go from below the ones still with the worker, so the row is where it was,
        // unless a handler run inside the message changed the list.
        int row = photo.row;
        if (row >= PictureListbox2->ListCount() || pictureCellOf(PictureListbox2, row) != photo.cell)
            row = -1;
        for (int r = std::min(photo.row, PictureListbox2->ListCount() - 1); row < 0 && r >= 0; --r)
            if (pictureCellOf(PictureListbox2, r) == photo.cell)
                row = r;
        if (row >= 0)
            PictureListbox2->RemoveRow(row);
        refreshPhotoCell(photo.cell->MyFile, photo.before, &result->reread);
        handOverTagPhotos();
    }
    walk->applying = false;
    if (m_tagWalk == walk && walk->workerDone)
        endTagWalk();
}

void MainWindow::tagWalkEnded()
{
    m_tagWalk->workerDone = true;
    if (!m_tagWalk->applying)
        endTagWalk();
}

void MainWindow::endTagWalk()
{
    {
        std::lock_guard<std::mutex> guard(m_exifMutex);
        m_tagWalk.reset();
    }
    m_tagWaitCursor.reset();
    GeoBackup->setEnabled(true);
    m_geotagCommandRunning = false;
    EnableButtons();
}

template <typename Handover>
void MainWindow::runTagWalk(const std::shared_ptr<Handover> &handover, int lanes)
{
    // Worker thread: it sees the jobs and nothing else of the window.
    const auto rings = [this, handover](void (MainWindow::*step)()) {
        QMetaObject::invokeMethod(
            this,
            [this, handover, step] {
                if (m_tagWalk && m_tagWalk->handover == handover)
                    (this->*step)();
            },
            Qt::QueuedConnection);
    };
    GeoTagWalk::work(*handover, lanes, &WorkerThread::stopRequested,
                     [&rings] { rings(&MainWindow::tagPhotoDone); });
    // After the ExifTools have ended: whoever sees the walk over sees none left.
    rings(&MainWindow::tagWalkEnded);
}

// ---- clicks and menus ----

bool MainWindow::photoDisplayable(const QString &path, bool reportError)
{
    const PhotoImage::Opened opened = PhotoImage::open(path);
    if (opened.error != 0) {
        if (reportError)
            Messages::show(QStringLiteral("OpenFile error: ") + QString::number(opened.error));
        return false;
    }
    return opened.natural.isValid();
}

void MainWindow::openPhotoMenu(AlternatingList *list, const std::shared_ptr<PictureCell> &cell, int row, QMenu *menu,
                               bool everyCommand)
{
    list->setListIndex(row);
    SelectedPictureCell = cell;
    menu->clear();
    if (photoDisplayable(cell->MyFile, true))
        menu->addAction(translate::xDisplayImage());
    if (everyCommand || cell->GotExif)
        menu->addAction(translate::xDisplayExif());
    if (everyCommand || cell->GotGPS) {
        menu->addAction(translate::xDisplayGPS());
        menu->addAction(translate::xShowonGoogleMaps());
    }
    if (!menu->actions().isEmpty())
        menu->popup(QCursor::pos());
}

bool MainWindow::PictureListbox1_CellClick(int row, int column, int x, int y)
{
    if (UiEvents::isContextualClick())
        if (const PictureCellPtr cell = pictureCellOf(PictureListbox1, row))
            openPhotoMenu(PictureListbox1, cell, row, PicturePopup1, false);
    // The list selects the clicked row after this handler: refresh the buttons once it has.
    QMetaObject::invokeMethod(this, [this] { EnableButtons(); }, Qt::QueuedConnection);
    return false;
}

bool MainWindow::PictureListbox2_CellClick(int row, int column, int x, int y)
{
    const PictureCellPtr cell = pictureCellOf(PictureListbox2, row);
    if (!cell)
        return false;
    if (UiEvents::isContextualClick()) {
        openPhotoMenu(PictureListbox2, cell, row, PicturePopup2, true);
        return true;
    }
    QMetaObject::invokeMethod(this, [this] { EnableButtons(); }, Qt::QueuedConnection);
    if (!cell->GotPicture)
        cell->GetPicture();
    if (cell->GotPicture)
        PictureWell1->setImage(cell->MyImage);
    HTMLPreview->setVisible(true);
    ShowOnGoogleMaps(cell->Latitude, cell->Longitude, true);
    return false;
}

void MainWindow::PicturePopup1_Action(const QString &item)
{
    pictureMenuAction(item);
}

void MainWindow::PicturePopup2_Action(const QString &item)
{
    pictureMenuAction(item);
}

void MainWindow::pictureMenuAction(const QString &item)
{
    if (!SelectedPictureCell)
        return;
    if (item == translate::xDisplayImage()) {
        displayImage();
    } else if (item == translate::xDisplayExif()) {
        if (SelectedPictureCell->GotExif)
            showExifLines(false);
    } else if (item == translate::xDisplayGPS()) {
        if (SelectedPictureCell->GotExif)
            showExifLines(true);
    } else if (item == translate::xShowonGoogleMaps()) {
        if (SelectedPictureCell->GotExif && !SelectedPictureCell->Latitude.isEmpty()
            && !SelectedPictureCell->Longitude.isEmpty())
            ShowOnGoogleMaps(SelectedPictureCell->Latitude, SelectedPictureCell->Longitude, false);
    }
}

void MainWindow::showExifLines(bool gpsOnly)
{
    ExifWindow *window = ExifWindow::instance();
    window->ListBox1->DeleteAllRows();
    for (const QString &line : ExifReading::lines(SelectedPictureCell->ExifInfo)) {
        if (gpsOnly ? !line.startsWith(QLatin1String("GPS")) : line.contains(QLatin1String("use -b option")))
            continue;
        const ExifReading::Tag tag = ExifReading::splitLine(line);
        window->ListBox1->AddRow(QStringList{tag.name, tag.value});
    }
    window->ShowModalWithin(this);
}

void MainWindow::displayImage()
{
    const QString path = SelectedPictureCell->MyFile;
    const PhotoImage::Opened opened = PhotoImage::open(path);
    if (opened.error != 0) {
        Messages::show(QStringLiteral("OpenFile error: ") + QString::number(opened.error));
        return;
    }
    if (!opened.natural.isValid())
        return;
    PictureWindow *window = PictureWindow::instance();
    const double fx = double(window->PictureWell1->width() - 12) / opened.natural.width();
    const double fy = double(window->PictureWell1->height() - 12) / opened.natural.height();
    const float f = float(std::min(fx, fy));
    const QSize rect(int(opened.natural.width() * f), int(opened.natural.height() * f));
    const QImage image = PhotoImage::read(path, opened, QSize(qMax(1, rect.width() - 6), qMax(1, rect.height() - 6)));
    window->PictureWell1->setImage(QPixmap::fromImage(image));
    window->ShowModalWithin(this);
}

// ---- the map ----

void MainWindow::loadMapPage(HtmlViewer *viewer, const QString &html)
{
    if (mapPageLoader)
        mapPageLoader(viewer, html);
    else
        viewer->loadHtml(html, QUrl(MapPreview::baseAddress()));
}

void MainWindow::ShowOnGoogleMaps(const QString &latitude, const QString &longitude, bool preview)
{
    MapPreview::Page page;
    page.latitude = latitude;
    page.longitude = longitude;
    if (preview) {
        page.width = HTMLPreview->width();
        page.height = HTMLPreview->height();
        HTMLPreview->setVisible(true);
        HTMLPreview->setViewVisible(true);
        loadMapPage(HTMLPreview, MapPreview::fill(BundleResources::PageSource(), page));
        HTMLPreview->update();
        HTMLViewer1->setViewVisible(false);
        HTMLViewer1->setVisible(false);
        return;
    }
    if (prefs().ExternalMaps) {
        QDesktopServices::openUrl(QUrl(MapPreview::externalAddress(latitude, longitude)));
        return;
    }
    Canvas2->setVisible(false);
    HTMLViewer1->setVisible(true);
    HTMLViewer1->setViewVisible(true);
    HTMLPreview->setViewVisible(false);
    HTMLPreview->setVisible(false);
    page.width = HTMLViewer1->width();
    page.height = HTMLViewer1->height();
    page.controls = true;
    page.mapType = prefs().GoogleMapType;
    loadMapPage(HTMLViewer1, MapPreview::fill(BundleResources::PageSource(), page));
    TabPanel1->setCurrentIndex(5);
}
