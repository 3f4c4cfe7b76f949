// The GeoTag page driven through its own controls: folder scan, EXIF walk, analyse, geotag,
// menus, windows, map preview, settings, and what a rescan or a close does to a running walk.
#include "../support/windowteardown.h"
#include "../ui/windowfixture.h"
#define PHOTOTOOLS_NO_PRINTTO
#include "phototools.h"

#include "core/alternatinglist.h"
#include "core/downloadwindow.h"
#include "core/messagebox.h"
#include "core/resources.h"
#include "geotag/camerasettings.h"
#include "geotag/photowindows.h"
#include "geotag/picturecell.h"
#include "ui/bevelbutton.h"
#include "ui/htmlviewer.h"
#include "ui/imagewell.h"
#include "ui/picturecelllistbox.h"
#include "ui/pictures.h"
#include "ui/progresswheel.h"
#include "ui/updownarrows.h"
#include "ui/workerthread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QMap>
#include <QJsonValue>

#include <cmath>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Camera clock two hours east of UTC, as the preferences below say.
const Date kFirstShot(2009, 5, 12, 14, 33, 10);

class GeoTagPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        ASSERT_TRUE(m_photos.isValid());
        MainModule::LogdataDir = m_data.path();
        useDefaultPreferences();
        MainModule::Preferences->CameraZone = QStringLiteral("UTC+2;2");
        MainModule::Preferences->CameraDrift = 2;
        MainModule::Preferences->GeoBackup = false;
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &more) { m_messages << text + more; });
        DataBaseStuff::setErrorReporter([this](const QString &text) { m_messages << text; });
        ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
        // A point every 10 s around the shots, south and west, below and above sea level.
        for (int i = -30; i < 200; ++i)
            DataBaseStuff::AddGPSLocation(PhotoTools::point(
                Date(kFirstShot.TotalSeconds() - 7200 + i * 10), QString::number(-33.8 - i * 0.0001, 'f', 6),
                QString::number(-0.12 + i * 0.0002, 'f', 6), QString::number(-5 + i * 0.5, 'f', 2), QStringLiteral("8.5"), 6));
    }

    void TearDown() override { closeWindowAndDatabase(m_window); }

    MainWindow &openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->resize(703, 520);
        m_window->runOpenEvents();
        m_window->photoFolderChooser = [this] { return m_chosen; };
        m_window->mapPageLoader = [this](HtmlViewer *viewer, const QString &html) { m_pages << html; };
        return *m_window;
    }

    QString photo(const QString &relative, int shot)
    {
        const QString path = QDir(m_photos.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        const Date when(kFirstShot.TotalSeconds() + shot * 60);
        EXPECT_TRUE(PhotoTools::makePhoto(path, QString(when.SQLDateTime()).replace('-', ':'))) << relative.toStdString();
        return path;
    }

    // The fixture folder: photos of every kind, and the things a scan must pass over.
    void makeFolder()
    {
        photo(QStringLiteral("a 10.jpg"), 1);
        photo(QStringLiteral("a 2.jpg"), 0);
        photo(QStringLiteral("B.JPG"), 2);
        photo(QStringLiteral("c scan.tif"), 3);
        photo(QStringLiteral("d raw.dng"), 4);
        photo(QStringLiteral("e Zürich ☀.png"), 5);
        photo(QStringLiteral("sub/f.jpg"), 6);
        photo(QStringLiteral(".hidden/h.jpg"), 7);
        photo(QStringLiteral("../outside/x.jpg"), 8);
        QFile letter(QDir(m_photos.path()).filePath(QStringLiteral("letter.jpg")));
        ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
        letter.write("no photo here\n");
        letter.close();
        ASSERT_EQ(symlink(".", QFile::encodeName(QDir(m_photos.path()).filePath(QStringLiteral("loop"))).constData()), 0);
        ASSERT_EQ(symlink("..", QFile::encodeName(QDir(m_photos.path()).filePath(QStringLiteral("sub/up"))).constData()), 0);
        ASSERT_EQ(symlink("../outside", QFile::encodeName(QDir(m_photos.path()).filePath(QStringLiteral("out"))).constData()), 0);
        m_chosen = m_photos.path();
    }

    QStringList listed(const AlternatingList *list) const
    {
        QStringList names;
        for (int row = 0; row < list->ListCount(); ++row)
            if (const PictureCellPtr cell = pictureCellOf(list, row))
                names << QDir(m_photos.path()).relativeFilePath(cell->MyFile);
        return names;
    }

    // The walk is over once the window says so: its last results and its end reach the window
    // in the order they were sent, so nothing is left in flight then.
    void waitForTheWalk(MainWindow &w)
    {
        ASSERT_TRUE(runUntil([&w] { return !w.geotagBusy(); })) << "the walk never ended";
        EXPECT_FALSE(w.GetExifThread->IsRunning() && !w.GetExifThread->wait(QDeadlineTimer::Forever));
    }

    // Lets the window work until done() holds; false only when it never does (a hang).
    static bool runUntil(const std::function<bool()> &done)
    {
        QElapsedTimer guard;
        guard.start();
        while (!done()) {
            if (guard.elapsed() > 300000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // A folder of count copies of one photo, all taken at the first shot, chosen for the scan.
    QStringList manyPhotos(int count)
    {
        QStringList paths{photo(QStringLiteral("many/p00.jpg"), 0)};
        for (int i = 1; i < count; ++i) {
            paths << QDir(m_photos.path()).filePath(QStringLiteral("many/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            EXPECT_TRUE(QFile::copy(paths.first(), paths.last()));
        }
        m_chosen = m_photos.path();
        return paths;
    }

    // Scanned, read and analysed: every photo in the matched list.
    void matchAll(MainWindow &w, int count)
    {
        click(w.PhotoButton1);
        waitForTheWalk(w);
        click(w.CommandButton[3]); // Analyze All
        ASSERT_EQ(w.PictureListbox2->ListCount(), count);
    }

    // The position ExifTool reads from each photo of the folder, in one run ("lat lon", or "").
    QMap<QString, QString> positionsOnDisk()
    {
        const PhotoTools::Run run = PhotoTools::exiftool(
            {QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("-Composite:GPSPosition"), QStringLiteral("-r"),
             m_photos.path()});
        QMap<QString, QString> positions;
        for (const QJsonValue &file : QJsonDocument::fromJson(run.out.toUtf8()).array())
            positions.insert(file.toObject().value("SourceFile").toString(),
                             file.toObject().value("GPSPosition").toString());
        return positions;
    }

    // True when ExifTool's "lat lon" is the cell's matched position.
    static bool samePosition(const QString &onDisk, const PictureCellPtr &cell)
    {
        const QStringList position = onDisk.split(QLatin1Char(' '));
        return position.size() == 2 && std::abs(position[0].toDouble() - cell->Latitude.toDouble()) < 1e-6
            && std::abs(position[1].toDouble() - cell->Longitude.toDouble()) < 1e-6;
    }

    // How long this thread has waited, ready to run, for a processor: the kernel's count.
    static qint64 runQueueWaitMs()
    {
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stat.readAll().trimmed().split(' ');
        return fields.size() >= 2 ? fields[1].toLongLong() / 1000000 : 0;
    }

    static int gpsCells(const AlternatingList *list)
    {
        int n = 0;
        for (int row = 0; row < list->ListCount(); ++row)
            if (const PictureCellPtr cell = pictureCellOf(list, row); cell && cell->GotGPS)
                ++n;
        return n;
    }

    static int readCells(const AlternatingList *list)
    {
        int n = 0;
        for (int row = 0; row < list->ListCount(); ++row)
            if (const PictureCellPtr cell = pictureCellOf(list, row); cell && cell->GotExif)
                ++n;
        return n;
    }

    // The row as the list paints it.
    static QImage paintRow(const PictureCellPtr &cell)
    {
        QImage image(150, 16, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell->cellPaint(painter, QRect(0, 0, 150, 16), 0);
        return image;
    }
    // The darkest grey level painted right of the icon: 0 for black text, 136 for grey.
    static int textLevel(const QImage &row)
    {
        int darkest = 255;
        for (int y = 0; y < row.height(); ++y)
            for (int x = 22; x < row.width(); ++x)
                darkest = std::min(darkest, qGray(row.pixel(x, y)));
        return darkest;
    }
    static bool iconPainted(const QImage &row)
    {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (row.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    }

    void click(QWidget *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    QPoint rowCentre(AlternatingList *list, int row)
    {
        return list->visualRect(list->model()->index(row, 0)).center();
    }

    // The file a name reaches: device and inode.
    static std::pair<quint64, quint64> fileOf(const QString &path)
    {
        struct stat st {};
        if (stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        return {quint64(st.st_dev), quint64(st.st_ino)};
    }

    // Our exiftool children still alive.
    static int exiftoolChildren()
    {
        int n = 0;
        QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            QFile stat(it.next() + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const qsizetype close = text.lastIndexOf(')');
            const QList<QByteArray> fields = text.mid(close + 2).split(' ');
            if (text.contains("(exiftool)") && fields.size() > 1 && fields[1].toLongLong() == getpid()
                && fields[0] != "Z")
                ++n;
        }
        return n;
    }

    QTemporaryDir m_data;
    QTemporaryDir m_photos;
    QString m_chosen;
    QStringList m_messages;
    QStringList m_pages;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(GeoTagPageTest, CaptionsAndTheEnabledPage)
{
    MainWindow &w = openWindow();
    EXPECT_EQ(w.GroupBox2->title(), QStringLiteral("Photos"));
    EXPECT_EQ(w.GroupBox5->title(), QStringLiteral("Photos"));
    EXPECT_EQ(w.GroupBox3->title(), QStringLiteral("Preview Photo"));
    EXPECT_EQ(w.GroupBox4->title(), QStringLiteral("Preview Map"));
    EXPECT_EQ(w.GroupBox11->title(), QStringLiteral("Commands"));
    EXPECT_EQ(w.GroupBox6->title(), QStringLiteral("Settings"));
    EXPECT_EQ(w.PhotoButton1->Caption(), QStringLiteral("Select Photo Directory"));
    EXPECT_EQ(w.CommandButton[1]->Caption(), QStringLiteral("Analyze Untagged"));
    EXPECT_EQ(w.CommandButton[5]->Caption(), QStringLiteral("GeoTag All"));
    EXPECT_TRUE(w.ScanText->text().isEmpty());
    // ExifTool is there and the database holds points.
    EXPECT_TRUE(w.TabPanel1->isTabEnabled(4));
    for (BevelButton *b : w.CommandButton)
        EXPECT_FALSE(b->isEnabled());
}

TEST_F(GeoTagPageTest, ScanListsThePhotosInNameOrderAndReadsThem)
{
    makeFolder();
    MainWindow &w = openWindow();
    // The click runs the scan and starts the walk; the walk's results wait for the event loop,
    // so every row is still unread here.
    QTest::mouseClick(w.PhotoButton1, Qt::LeftButton);
    EXPECT_EQ(w.photoFolder(), m_photos.path());
    EXPECT_EQ(listed(w.PictureListbox1),
              (QStringList{"a 2.jpg", "a 10.jpg", "B.JPG", "c scan.tif", "d raw.dng", "e Zürich ☀.png", "sub/f.jpg"}));
    EXPECT_TRUE(w.ScanText->text().isEmpty());
    EXPECT_TRUE(w.geotagBusy());
    for (BevelButton *b : w.CommandButton)
        EXPECT_FALSE(b->isEnabled());
    // Grey rows first; the walk blackens them.
    for (int row = 0; row < w.PictureListbox1->ListCount(); ++row) {
        const PictureCellPtr cell = pictureCellOf(w.PictureListbox1, row);
        EXPECT_FALSE(cell->GotExif);
        EXPECT_GE(textLevel(paintRow(cell)), 100);
        EXPECT_FALSE(iconPainted(paintRow(cell)));
    }
    waitForTheWalk(w);
    for (int row = 0; row < w.PictureListbox1->ListCount(); ++row) {
        const PictureCellPtr cell = pictureCellOf(w.PictureListbox1, row);
        EXPECT_TRUE(cell->GotExif) << cell->DisplayName.toStdString();
        EXPECT_LE(textLevel(paintRow(cell)), 40);
        EXPECT_EQ(cell->CreationTotalSeconds, kFirstShot.TotalSeconds() + 60 * QStringList({"a 2.jpg", "a 10.jpg", "B.JPG", "c scan.tif", "d raw.dng", "e Zürich ☀.png", "f.jpg"}).indexOf(cell->DisplayName));
    }
    // The buttons follow the lists once the walk is done.
    EXPECT_TRUE(w.CommandButton[0]->isEnabled());
    EXPECT_TRUE(w.CommandButton[3]->isEnabled());
    EXPECT_FALSE(w.CommandButton[2]->isEnabled());
    EXPECT_FALSE(w.CommandButton[5]->isEnabled());
}

TEST_F(GeoTagPageTest, AnalyzeAndGeoTagThroughTheButtons)
{
    makeFolder();
    MainWindow &w = openWindow();
    click(w.PhotoButton1);
    waitForTheWalk(w);
    click(w.CommandButton[3]); // Analyze All
    ASSERT_EQ(w.PictureListbox2->ListCount(), 7);
    std::vector<double> matched;
    for (int row = 0; row < 7; ++row)
        matched.push_back(pictureCellOf(w.PictureListbox2, row)->MatchedTotalSeconds);
    // Analysing again starts from each photo's own time: the same points.
    click(w.CommandButton[1]); // Analyze Untagged: all of them so far
    ASSERT_EQ(w.PictureListbox2->ListCount(), 7);
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(pictureCellOf(w.PictureListbox2, row)->MatchedTotalSeconds, matched[size_t(row)]);
    EXPECT_EQ(matched[0], kFirstShot.TotalSeconds() - 7200);
    EXPECT_TRUE(w.CommandButton[5]->isEnabled());

    click(w.CommandButton[5]); // GeoTag All
    waitForTheWalk(w);
    EXPECT_EQ(w.PictureListbox2->ListCount(), 0);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    for (int row = 0; row < w.PictureListbox1->ListCount(); ++row) {
        const PictureCellPtr cell = pictureCellOf(w.PictureListbox1, row);
        SCOPED_TRACE(cell->DisplayName.toStdString());
        EXPECT_TRUE(cell->GotGPS);
        EXPECT_TRUE(iconPainted(paintRow(cell)));
        const QJsonObject tags = PhotoTools::tagsOf(cell->MyFile, {"Composite:GPSPosition", "Composite:GPSAltitude"});
        const QStringList position = tags.value("GPSPosition").toString().split(' ');
        ASSERT_EQ(position.size(), 2);
        EXPECT_EQ(cell->Latitude.toDouble(), position[0].toDouble());
        EXPECT_LT(position[0].toDouble(), -33.7);
        EXPECT_LT(position[1].toDouble(), 0);
        EXPECT_FALSE(QFileInfo::exists(cell->MyFile + QStringLiteral("_original")));
    }
    // Analyze Tagged now takes them all, and finds the same points again.
    click(w.CommandButton[0]);
    ASSERT_EQ(w.PictureListbox2->ListCount(), 7);
    EXPECT_EQ(pictureCellOf(w.PictureListbox2, 0)->MatchedTotalSeconds, matched[0]);
}

TEST_F(GeoTagPageTest, ARawPhotoShowsItsEmbeddedPreview)
{
    makeFolder();
    const QString raw = QDir(m_photos.path()).filePath(QStringLiteral("d raw.dng"));
    // A real RAW file as far as ExifTool is concerned, and one Qt cannot decode.
    EXPECT_EQ(PhotoTools::tagsOf(raw, {"File:FileType"}).value("FileType").toString(), QStringLiteral("DNG"));
    EXPECT_TRUE(QImageReader(raw).read().isNull());
    MainWindow &w = openWindow();
    w.TabPanel1->setCurrentIndex(4);
    w.show();
    click(w.PhotoButton1);
    waitForTheWalk(w);
    const int row = int(listed(w.PictureListbox1).indexOf(QStringLiteral("d raw.dng")));
    ASSERT_GE(row, 0);
    QTest::mouseClick(w.PictureListbox1->viewport(), Qt::LeftButton, {}, rowCentre(w.PictureListbox1, row));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    // The embedded 64 x 48 preview fitted into 142 pixels, drawn 6 smaller: not the no-preview square.
    EXPECT_EQ(w.PictureWell1->image().size(), QSize(136, 100));
    const QImage shown = w.PictureWell1->image().toImage();
    EXPECT_EQ(QColor(shown.pixel(100, 10)).blue() > 120, true);
    QTest::mouseClick(w.PictureListbox1->viewport(), Qt::RightButton, {}, rowCentre(w.PictureListbox1, row));
    ASSERT_FALSE(w.PicturePopup1->actions().isEmpty());
    EXPECT_EQ(w.PicturePopup1->actions().at(0)->text(), QStringLiteral("Display Image"));
    w.PicturePopup1->close();
    w.hide();
}

TEST_F(GeoTagPageTest, MenusWindowsAndTheMapPreview)
{
    makeFolder();
    MainWindow &w = openWindow();
    w.TabPanel1->setCurrentIndex(4);
    w.show();
    click(w.PhotoButton1);
    waitForTheWalk(w);

    // A plain click previews the photo; no position yet, so no map.
    QTest::mouseClick(w.PictureListbox1->viewport(), Qt::LeftButton, {}, rowCentre(w.PictureListbox1, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.PictureWell1->image().isNull());
    EXPECT_EQ(w.PictureListbox1->ListIndex(), 0);
    EXPECT_TRUE(w.CommandButton[2]->isEnabled());
    EXPECT_TRUE(m_pages.isEmpty());

    // The photo list's menu: image and EXIF, no GPS rows yet.
    QTest::mouseClick(w.PictureListbox1->viewport(), Qt::RightButton, {}, rowCentre(w.PictureListbox1, 1));
    QStringList rows;
    for (QAction *a : w.PicturePopup1->actions())
        rows << a->text();
    EXPECT_EQ(rows, (QStringList{"Display Image", "Display Exif Information"}));
    w.PicturePopup1->close();
    w.PicturePopup1->actions().at(1)->trigger();
    ExifWindow *exif = ExifWindow::existing();
    ASSERT_NE(exif, nullptr);
    EXPECT_TRUE(exif->isVisible());
    EXPECT_EQ(exif->windowTitle(), QStringLiteral("Exif Information"));
    bool sawDate = false;
    for (int row = 0; row < exif->ListBox1->ListCount(); ++row)
        if (exif->ListBox1->Cell(row, 0) == QStringLiteral("Date/Time Original"))
            sawDate = exif->ListBox1->Cell(row, 1) == QStringLiteral(" 2009:05:12 14:34:10");
    EXPECT_TRUE(sawDate);
    QTest::mouseClick(exif->ListBox1->viewport(), Qt::LeftButton, {}, exif->ListBox1->visualRect(exif->ListBox1->model()->index(0, 1)).center());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ExifWindow::existing(), nullptr);

    w.PicturePopup1->actions().at(0)->trigger();
    PictureWindow *picture = PictureWindow::existing();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    // 64 x 48 enlarged to fit 648 x 488: 648 x 486, drawn 6 pixels smaller.
    EXPECT_EQ(picture->PictureWell1->image().size(), QSize(642, 480));
    QTest::mouseClick(picture->PictureWell1, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PictureWindow::existing(), nullptr);

    // Matched photos: every command on their menu; a click loads the map preview.
    click(w.CommandButton[3]);
    ASSERT_GT(w.PictureListbox2->ListCount(), 0);
    QTest::mouseClick(w.PictureListbox2->viewport(), Qt::LeftButton, {}, rowCentre(w.PictureListbox2, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_pages.size(), 1);
    const PictureCellPtr matched = pictureCellOf(w.PictureListbox2, 0);
    EXPECT_FALSE(m_pages.last().contains(QStringLiteral("[**")));
    EXPECT_TRUE(m_pages.last().contains(QStringLiteral("new GLatLng(") + matched->Latitude + QStringLiteral(", ") + matched->Longitude + QStringLiteral(")")));
    EXPECT_TRUE(m_pages.last().contains(QStringLiteral("width: 130px; height: 130px")));
    EXPECT_TRUE(w.CommandButton[4]->isEnabled());
    QTest::mouseClick(w.PictureListbox2->viewport(), Qt::RightButton, {}, rowCentre(w.PictureListbox2, 0));
    rows.clear();
    for (QAction *a : w.PicturePopup2->actions())
        rows << a->text();
    EXPECT_EQ(rows, (QStringList{"Display Image", "Display Exif Information", "Display GPS Information", "Show on Google Maps"}));
    w.PicturePopup2->close();
    w.PicturePopup2->actions().at(2)->trigger();
    ASSERT_NE(ExifWindow::existing(), nullptr);
    ExifWindow::existing()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Show on Google Maps: the Map page with its controls and the preferred map type.
    MainModule::Preferences->GoogleMapType = QStringLiteral("G_SATELLITE_MAP");
    w.PicturePopup2->actions().at(3)->trigger();
    ASSERT_EQ(m_pages.size(), 2);
    EXPECT_FALSE(m_pages.last().contains(QStringLiteral("[**")));
    EXPECT_TRUE(m_pages.last().contains(QStringLiteral("map.setMapType(G_SATELLITE_MAP);")));
    EXPECT_TRUE(m_pages.last().contains(QStringLiteral("SmallMapControl")));
    EXPECT_EQ(w.TabPanel1->currentIndex(), 5);
    EXPECT_TRUE(w.HTMLPreview->isHidden());
    w.hide();
}

TEST_F(GeoTagPageTest, RescanAndCloseDuringTheWalk)
{
    // Enough photos that the walk is still reading when the first result shows.
    const int count = 120;
    const QString first = photo(QStringLiteral("many/p0.jpg"), 0);
    for (int i = 1; i < count; ++i)
        ASSERT_TRUE(QFile::copy(first, QDir(m_photos.path()).filePath(QStringLiteral("many/p%1.jpg").arg(i))));
    m_chosen = m_photos.path();
    MainWindow &w = openWindow();
    click(w.PhotoButton1);
    ASSERT_TRUE(w.geotagBusy());
    ASSERT_TRUE(runUntil([&w] { return readCells(w.PictureListbox1) > 0; }));
    ASSERT_LT(readCells(w.PictureListbox1), count) << "the walk ended before the rescan";

    // Rescan in the middle: the old cells go, the old walk and its ExifTool end, the new cells are
    // all read by the new walk.
    const PictureCellPtr old = pictureCellOf(w.PictureListbox1, count - 1);
    click(w.PhotoButton1);
    EXPECT_LE(exiftoolChildren(), 1);
    EXPECT_EQ(w.PictureListbox1->ListCount(), count);
    EXPECT_NE(pictureCellOf(w.PictureListbox1, count - 1), old);
    EXPECT_FALSE(old->GotExif);
    waitForTheWalk(w);
    EXPECT_EQ(readCells(w.PictureListbox1), count);
    EXPECT_EQ(exiftoolChildren(), 0);
    EXPECT_TRUE(w.CommandButton[3]->isEnabled());

    // Closing during a walk stops it and leaves no ExifTool behind.
    click(w.PhotoButton1);
    ASSERT_TRUE(runUntil([&w] { return readCells(w.PictureListbox1) > 0; }));
    ASSERT_LT(readCells(w.PictureListbox1), count);
    ASSERT_EQ(exiftoolChildren(), 1);
    w.close();
    EXPECT_FALSE(w.GetExifThread->IsRunning());
    EXPECT_EQ(exiftoolChildren(), 0);
    m_window.reset();
    QCoreApplication::processEvents();
}

TEST_F(GeoTagPageTest, CameraMenusShowTheSettingsInEffect)
{
    // Stored values no row stands for still show what matching uses, and showing them stores
    // nothing: the first run's empty zone (UTC) and one-minute drift among them.
    const struct
    {
        const char *zone;
        int drift;
        const char *zoneShown, *driftShown;
        int driftRows;
    } cases[] = {
        {"", 1, "UTC", "1 Minutes", 11},
        {"Gone;3", 7, "UTC+3", "7 Minutes", 11},
        {"Moscow (MSK);3", 15, "Moscow (MSK)", "15 Minutes", 10},
        {"Mars;7.25", 90, "Mars", "90 Minutes", 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        MainModule::Preferences->CameraZone = QString::fromUtf8(c.zone);
        MainModule::Preferences->CameraDrift = c.drift;
        MainWindow &w = openWindow();
        EXPECT_EQ(w.TimeZoneMenu->currentText(), QString::fromUtf8(c.zoneShown));
        EXPECT_EQ(w.TimeDiffPopup->currentText(), QString::fromUtf8(c.driftShown));
        EXPECT_EQ(w.TimeDiffPopup->count(), c.driftRows);
        EXPECT_EQ(w.TimeDiffPopup->itemData(w.TimeDiffPopup->currentIndex()).toInt(), c.drift);
        EXPECT_EQ(MainModule::Preferences->CameraZone, QString::fromUtf8(c.zone));
        EXPECT_EQ(MainModule::Preferences->CameraDrift, c.drift);
        m_window.reset();
    }
}

TEST_F(GeoTagPageTest, GeoTagAllLeavesTheWindowLive)
{
    const int count = 60;
    const QStringList paths = manyPhotos(count);
    MainWindow &w = openWindow();
    w.TabPanel1->setCurrentIndex(4);
    w.show();
    matchAll(w, count);
    const PictureCellPtr matched = pictureCellOf(w.PictureListbox2, 0);
    const QCursor *cursorBefore = QGuiApplication::overrideCursor();

    // A timer of the window's thread: its longest gap is the longest time the window did not
    // answer. Time the thread only waited for a processor (other test programs and the ExifTools
    // share the machine) is left out: that is not the window's doing.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    qint64 longestWallGap = 0;
    qint64 waitedBefore = runQueueWaitMs();
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 wall = sinceTick.restart();
        const qint64 waited = runQueueWaitMs();
        longestWallGap = std::max(longestWallGap, wall);
        longestGap = std::max(longestGap, wall - (waited - waitedBefore));
        waitedBefore = waited;
    });
    sinceTick.start();
    ticker.start();
    click(w.CommandButton[5]); // GeoTag All

    ASSERT_TRUE(w.geotagBusy());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    for (BevelButton *b : w.CommandButton)
        EXPECT_FALSE(b->isEnabled());

    // The rows change as the photos are written: each leaves the matched list as its photo gains
    // the key icon, from the last row up.
    std::set<int> states;
    bool consistent = true;
    bool looked = false;
    ASSERT_TRUE(runUntil([&] {
        const int tagged = gpsCells(w.PictureListbox1);
        consistent = consistent && tagged + w.PictureListbox2->ListCount() == count;
        states.insert(tagged);
        if (!looked && tagged >= 2 && tagged < count - 2 && w.geotagBusy()) {
            looked = true;
            for (int row = 0; row < count; ++row) {
                const PictureCellPtr cell = pictureCellOf(w.PictureListbox1, row);
                EXPECT_EQ(iconPainted(paintRow(cell)), row >= count - tagged) << row;
            }
            // What the window's timer does every second: the wheels show while the worker runs.
            w.SetProgressWheels();
            EXPECT_FALSE(w.ProgressWheel1[0]->isHidden());
            EXPECT_FALSE(w.ProgressWheel1[1]->isHidden());
            // The painting above is the test's, not the window's: it does not count as a gap.
            sinceTick.restart();
            waitedBefore = runQueueWaitMs();
        }
        return !w.geotagBusy();
    }));
    ticker.stop();
    EXPECT_TRUE(looked);
    EXPECT_TRUE(consistent);
    EXPECT_GE(states.size(), size_t(10)) << "the rows changed only a few times";
    EXPECT_LE(longestGap, 200) << "the window did not answer for " << longestGap << " ms ("
                               << longestWallGap << " ms with the waits for a processor)";

    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_EQ(w.PictureListbox2->ListCount(), 0);
    EXPECT_EQ(gpsCells(w.PictureListbox1), count);
    EXPECT_EQ(QGuiApplication::overrideCursor(), cursorBefore);
    EXPECT_TRUE(w.CommandButton[3]->isEnabled());
    EXPECT_FALSE(w.CommandButton[5]->isEnabled());
    EXPECT_EQ(exiftoolChildren(), 0);
    const QMap<QString, QString> onDisk = positionsOnDisk();
    EXPECT_EQ(onDisk.size(), count);
    for (const QString &path : paths)
        EXPECT_TRUE(samePosition(onDisk.value(path), matched)) << path.toStdString() << " " << onDisk.value(path).toStdString();
    w.SetProgressWheels();
    EXPECT_TRUE(w.ProgressWheel1[0]->isHidden());
    w.hide();
}

TEST_F(GeoTagPageTest, ACloseStopsGeoTagAllAndTheProgramQuits)
{
    const int count = 60;
    const QStringList paths = manyPhotos(count);
    const QByteArray untagged = PhotoTools::bytesOf(paths.first());
    MainWindow &w = openWindow();
    w.TabPanel1->setCurrentIndex(4);
    w.show();
    matchAll(w, count);
    const PictureCellPtr matched = pictureCellOf(w.PictureListbox2, 0);

    click(w.CommandButton[5]); // GeoTag All
    ASSERT_TRUE(runUntil([&w] { return gpsCells(w.PictureListbox1) >= 3 || !w.geotagBusy(); }));
    ASSERT_TRUE(w.geotagBusy()) << "the walk ended before the close";
    ASSERT_GT(exiftoolChildren(), 0);

    // The close inside the application's own loop, which ends once its last window is gone, as
    // the program's does.
    QElapsedTimer sinceClose;
    QTimer::singleShot(0, &w, [&w, &sinceClose] {
        sinceClose.start();
        w.close();
    });
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, qApp, &QCoreApplication::quit);
    hang.start(30000);
    QApplication::exec();
    const qint64 quitTook = sinceClose.elapsed();
    hang.stop();
    EXPECT_LT(quitTook, 2000);
    EXPECT_FALSE(w.GetExifThread->IsRunning());
    EXPECT_EQ(exiftoolChildren(), 0);

    // Every photo written whole and read back as its point, or not touched at; ExifTool's
    // temporary files all gone.
    const QMap<QString, QString> onDisk = positionsOnDisk();
    int tagged = 0;
    int untouched = 0;
    for (const QString &path : paths) {
        if (PhotoTools::bytesOf(path) == untagged) {
            ++untouched;
            continue;
        }
        EXPECT_TRUE(samePosition(onDisk.value(path), matched)) << path.toStdString() << " " << onDisk.value(path).toStdString();
        ++tagged;
    }
    EXPECT_GE(tagged, 3);
    EXPECT_GT(untouched, 0) << "the walk went on after the close";
    EXPECT_EQ(QDir(m_photos.filePath(QStringLiteral("many"))).entryList(QDir::Files).size(), count);
    m_window.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(GeoTagPageTest, APhotoUnderSeveralNamesIsWrittenOnceAndWhole)
{
    // Each photo under three names side by side, as photo managers and backup tools leave them:
    // the file, a hard link to it and a symbolic link to it; neighbouring rows, so they reach the
    // worker together. Large enough that two ExifTools writing one of them would overlap.
    const int groups = 6;
    const QString master = m_data.filePath(QStringLiteral("master.jpg"));
    ASSERT_TRUE(PhotoTools::makeNoisyPhoto(master, 1600, 1200, QString(kFirstShot.SQLDateTime()).replace('-', ':')));
    ASSERT_GT(QFileInfo(master).size(), 2000000);
    const PhotoTools::Decoded original = PhotoTools::djpeg(master);
    ASSERT_EQ(original.code, 0) << original.warnings.toStdString();
    const QString folder = m_photos.filePath(QStringLiteral("linked"));
    m_chosen = m_photos.path();
    MainWindow &w = openWindow();
    w.tagLanes = 4;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList names;
        for (int g = 0; g < groups; ++g) {
            const QString file = QStringLiteral("p%1 a.jpg").arg(g);
            const QString hard = QStringLiteral("p%1 b.jpg").arg(g);
            const QString soft = QStringLiteral("p%1 c.jpg").arg(g);
            ASSERT_TRUE(QFile::copy(master, QDir(folder).filePath(file)));
            ASSERT_EQ(link(QFile::encodeName(QDir(folder).filePath(file)).constData(),
                           QFile::encodeName(QDir(folder).filePath(hard)).constData()), 0);
            ASSERT_EQ(symlink(QFile::encodeName(file).constData(), QFile::encodeName(QDir(folder).filePath(soft)).constData()), 0);
            names << file << hard << soft;
        }
        PhotoTools::WriteCounter writes(folder);
        matchAll(w, 3 * groups);
        const PictureCellPtr matched = pictureCellOf(w.PictureListbox2, 0);
        click(w.CommandButton[5]); // GeoTag All
        waitForTheWalk(w);
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
        EXPECT_EQ(w.PictureListbox2->ListCount(), 0);
        EXPECT_EQ(gpsCells(w.PictureListbox1), 3 * groups);

        // Every name reads back the position, and still names what it named.
        QStringList args{QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("-Composite:GPSPosition"), QStringLiteral("--")};
        for (const QString &name : names)
            args << QDir(folder).filePath(name);
        const QJsonArray read = QJsonDocument::fromJson(PhotoTools::exiftool(args).out.toUtf8()).array();
        ASSERT_EQ(read.size(), names.size());
        for (const QJsonValue &file : read)
            EXPECT_TRUE(samePosition(file.toObject().value("GPSPosition").toString(), matched))
                << file.toObject().value("SourceFile").toString().toStdString();
        const QMap<QString, int> written = writes.take();
        for (int g = 0; g < groups; ++g) {
            const QString file = QDir(folder).filePath(names[3 * g]);
            EXPECT_EQ(fileOf(QDir(folder).filePath(names[3 * g + 1])), fileOf(file));
            EXPECT_TRUE(QFileInfo(QDir(folder).filePath(names[3 * g + 2])).isSymLink());
            // Written once, by whichever name (a symbolic link's write shows under its target's).
            EXPECT_EQ(written.value(names[3 * g]) + written.value(names[3 * g + 1]), 1) << file.toStdString();
            // Whole: the independent decoder finds nothing wrong and the same pixels.
            const PhotoTools::Decoded decoded = PhotoTools::djpeg(file);
            EXPECT_EQ(decoded.code, 0) << file.toStdString() << ": " << decoded.warnings.toStdString();
            EXPECT_TRUE(decoded.pixels == original.pixels) << file.toStdString();
        }
    }
    EXPECT_EQ(exiftoolChildren(), 0);
}

TEST_F(GeoTagPageTest, GeoTagSelectedKeepsWhatWasChosenWhenItStarted)
{
    const int count = 20;
    const QStringList paths = manyPhotos(count);
    const QByteArray untagged = PhotoTools::bytesOf(paths.first());
    MainWindow &w = openWindow();
    w.tagLanes = 4;
    w.TabPanel1->setCurrentIndex(4);
    w.show();
    matchAll(w, count);
    click(w.GeoBackup);
    ASSERT_TRUE(MainModule::Preferences->GeoBackup);
    // Rows 10 to 19 chosen as a user does: a click and a shift-click.
    QTest::mouseClick(w.PictureListbox2->viewport(), Qt::LeftButton, {}, rowCentre(w.PictureListbox2, 10));
    w.PictureListbox2->scrollToBottom();
    QTest::mouseClick(w.PictureListbox2->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(w.PictureListbox2, 19));
    QCoreApplication::processEvents();
    for (int row = 0; row < count; ++row)
        ASSERT_EQ(w.PictureListbox2->Selected(row), row >= 10) << row;
    ASSERT_TRUE(w.CommandButton[4]->isEnabled());

    click(w.CommandButton[4]); // GeoTag Selected
    ASSERT_TRUE(w.geotagBusy());
    // Right away the user looks at row 3, which selects it alone, and tries to untick the box.
    w.PictureListbox2->scrollToTop();
    QTest::mouseClick(w.PictureListbox2->viewport(), Qt::LeftButton, {}, rowCentre(w.PictureListbox2, 3));
    ASSERT_TRUE(w.PictureListbox2->Selected(3));
    EXPECT_FALSE(w.GeoBackup->isEnabled());
    click(w.GeoBackup);
    EXPECT_TRUE(w.GeoBackup->isChecked());
    EXPECT_TRUE(MainModule::Preferences->GeoBackup);
    // Whatever else may change the setting meanwhile, the command keeps the one it started with.
    MainModule::Preferences->GeoBackup = false;
    waitForTheWalk(w);

    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_TRUE(w.GeoBackup->isEnabled());
    EXPECT_EQ(w.PictureListbox2->ListCount(), 10);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        const bool chosen = i >= 10;
        EXPECT_EQ(PhotoTools::bytesOf(paths[i]) != untagged, chosen);
        EXPECT_EQ(QFileInfo::exists(paths[i] + QStringLiteral("_original")), chosen);
        if (chosen) {
            EXPECT_TRUE(PhotoTools::bytesOf(paths[i] + QStringLiteral("_original")) == untagged);
        }
    }
    w.hide();
}

TEST_F(GeoTagPageTest, CameraSettingsKeepWhatTheyDoNotShow)
{
    // A zone that is not in the list and the default drift: neither may be overwritten.
    MainModule::Preferences->CameraZone = QStringLiteral("Gone;3");
    MainModule::Preferences->CameraDrift = 1;
    MainWindow &w = openWindow();
    EXPECT_EQ(w.TimeDiffPopup->itemText(0), QStringLiteral("1 Minutes"));
    EXPECT_EQ(w.TimeDiffPopup->itemText(5), QStringLiteral("10 Minutes"));
    EXPECT_EQ(MainModule::Preferences->CameraZone, QStringLiteral("Gone;3"));
    EXPECT_EQ(MainModule::Preferences->CameraDrift, 1);

    w.TimeDiffPopup->setCurrentIndex(w.TimeDiffPopup->findText(QStringLiteral("15 Minutes")));
    EXPECT_EQ(MainModule::Preferences->CameraDrift, 15);
    const int india = w.TimeZoneMenu->findText(QStringLiteral("UTC+5:30"));
    ASSERT_GE(india, 0);
    w.TimeZoneMenu->setCurrentIndex(india);
    EXPECT_EQ(MainModule::Preferences->CameraZone, QStringLiteral("UTC+5:30;5.5"));

    w.CameraCorrection->setText(QStringLiteral("1e12"));
    EXPECT_EQ(MainModule::Preferences->CameraCorrection, CameraSettings::kMaxCorrectionMinutes);
    w.CameraCorrection->setText(QStringLiteral("2.5"));
    emit w.CameraUpDown->up();
    EXPECT_EQ(w.CameraCorrection->text(), QStringLiteral("3.5"));
    EXPECT_EQ(MainModule::Preferences->CameraCorrection, 3);
    w.CameraCorrection->setText(QString());
    emit w.CameraUpDown->down();
    EXPECT_EQ(w.CameraCorrection->text(), QStringLiteral("-1"));
    EXPECT_EQ(MainModule::Preferences->CameraCorrection, -1);

    EXPECT_EQ(w.GeoBackup->text(), QStringLiteral("Backup Photos"));
    EXPECT_FALSE(w.GeoBackup->isChecked());
    click(w.GeoBackup);
    EXPECT_TRUE(MainModule::Preferences->GeoBackup);

    // The same settings come back selected at the next start.
    m_window.reset();
    MainWindow &again = openWindow();
    EXPECT_EQ(again.TimeDiffPopup->currentText(), QStringLiteral("15 Minutes"));
    EXPECT_EQ(again.TimeDiffPopup->count(), 10);
    EXPECT_EQ(again.TimeZoneMenu->currentText(), QStringLiteral("UTC+5:30"));
}

TEST_F(GeoTagPageTest, AnalyzeKeepsTheSettingsAndSelectionOfItsClick)
{
    // Camera zone +2, drift 2, correction 0 (SetUp). The far photo finds no point, so the command
    // runs the event loop there; "p3" lies 170 s past the last point: found with a drift of 3
    // only. Typing "5" would move every search 5 minutes, the next zone an hour.
    photo(QStringLiteral("run/p0.jpg"), 0);
    photo(QStringLiteral("run/p1 far.jpg"), 1000);
    photo(QStringLiteral("run/p2.jpg"), 2);
    photo(QStringLiteral("run/p3.jpg"), 36);
    photo(QStringLiteral("run/p4.jpg"), 3);
    photo(QStringLiteral("run/p5.jpg"), 5);
    m_chosen = m_photos.path();
    MainWindow &w = openWindow();
    w.TabPanel1->setCurrentIndex(4);
    w.show();
    click(w.PhotoButton1);
    waitForTheWalk(w);
    ASSERT_EQ(listed(w.PictureListbox1),
              (QStringList{"run/p0.jpg", "run/p1 far.jpg", "run/p2.jpg", "run/p3.jpg", "run/p4.jpg", "run/p5.jpg"}));
    const int far = 1;

    const auto results = [&w] {
        QStringList matched;
        for (int row = 0; row < w.PictureListbox2->ListCount(); ++row) {
            const PictureCellPtr cell = pictureCellOf(w.PictureListbox2, row);
            matched << cell->DisplayName + QLatin1Char(' ') + QString::number(cell->MatchedTotalSeconds, 'f', 0)
                           + QLatin1Char(' ') + cell->Latitude;
        }
        return matched;
    };
    const struct
    {
        const char *name;
        int command;
        std::function<void()> input;   // what the user does while the command runs
        std::function<bool()> took;    // the input was taken
    } cases[] = {
        {"typing into Time Correction", 3, [&w] { QTest::keyClicks(w.CameraCorrection, QStringLiteral("5")); },
         [] { return MainModule::Preferences->CameraCorrection == 5; }},
        {"the arrow beside it", 3, [&w] { emit w.CameraUpDown->down(); },
         [] { return MainModule::Preferences->CameraCorrection == -1; }},
        {"the next zone", 3, [&w] { QTest::keyClick(w.TimeZoneMenu, Qt::Key_Down); },
         [] { return MainModule::Preferences->CameraZone == QStringLiteral("UTC+3;3"); }},
        {"a wider drift", 3, [&w] { QTest::keyClick(w.TimeDiffPopup, Qt::Key_Down); },
         [] { return MainModule::Preferences->CameraDrift == 3; }},
        {"another photo selected", 2,
         [&, this] {
             QTest::mouseClick(w.PictureListbox1->viewport(), Qt::LeftButton, {}, rowCentre(w.PictureListbox1, far + 1));
         },
         [&w] { return w.PictureListbox1->ListIndex() == far + 1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings and selection of the click, set through the controls.
        w.CameraCorrection->setText(QStringLiteral("0"));
        w.TimeZoneMenu->setCurrentIndex(w.TimeZoneMenu->findText(QStringLiteral("UTC+2")));
        w.TimeDiffPopup->setCurrentIndex(w.TimeDiffPopup->findText(QStringLiteral("2 Minutes")));
        // Analyze Selected takes the far photo, which pumps; the photo selected meanwhile matches.
        w.PictureListbox1->setListIndex(far);
        ASSERT_EQ(MainModule::Preferences->CameraZone, QStringLiteral("UTC+2;2"));
        ASSERT_EQ(MainModule::Preferences->CameraDrift, 2);
        ASSERT_EQ(MainModule::Preferences->CameraCorrection, 0);
        click(w.CommandButton[c.command]);
        const QStringList undisturbed = results();

        // The input comes in at the command's first pump: at the far photo, after "p0" for
        // Analyze All and before any match for Analyze Selected. It comes as a posted call, which
        // every pump delivers (a handler nested in the run's pump takes input the same way).
        bool cameMidRun = false;
        QTimer::singleShot(0, &w, [&] {
            cameMidRun = w.geotagBusy();
            c.input();
        });
        QTest::mouseClick(w.CommandButton[c.command], Qt::LeftButton);
        EXPECT_TRUE(cameMidRun);
        EXPECT_FALSE(w.geotagBusy());
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.took());
        EXPECT_EQ(results(), undisturbed);

        // The input would have changed what the command found.
        click(w.CommandButton[c.command]);
        EXPECT_NE(results(), undisturbed);
    }
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    w.hide();
}

TEST_F(GeoTagPageTest, ScreenshotsBeforeAndAfterARun)
{
    makeFolder();
    MainWindow &w = openWindow();
    w.TabPanel1->setCurrentIndex(4);
    w.show();
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(WAYLOOM_BINARY_DIR);
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/geotag-page-before.png")));
    click(w.PhotoButton1);
    waitForTheWalk(w);
    click(w.CommandButton[3]);
    click(w.CommandButton[5]);
    waitForTheWalk(w);
    click(w.CommandButton[3]);
    QTest::mouseClick(w.PictureListbox1->viewport(), Qt::LeftButton, {}, rowCentre(w.PictureListbox1, 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/geotag-page-after.png")));
    w.hide();
}

} // namespace

