// Under a real X server the progress sheets must be drawn while the long loops behind them run on
// the window's thread. Each test photographs the screen in the middle of a run, from the bar's own
// signal, and compares the sheet on the screen with what the sheet should show. The offscreen
// platform cannot tell: it draws every window whether or not the window system ever exposed it.
#include "../support/exportprefs.h"
#include "../support/logencoder.h"
#include "linkfixture.h"
#include "core/downloadwindow.h"
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "decoder/database.h"
#include "decoder/databasestuff.h"
#include "ui/workerthread.h"
#include "logger/progresswindow.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <vector>

// Catches the request to open the export folder, so no file browser starts.
class QuietOpener : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &) {}
};

namespace {

QString shotPath(const QString &name)
{
    QDir build(QStringLiteral(WAYLOOM_BINARY_DIR));
    build.mkpath(QStringLiteral("screenshots"));
    return build.filePath(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 12 && qAbs(qGreen(a) - qGreen(b)) <= 12 && qAbs(qBlue(a) - qBlue(b)) <= 12;
}

// What one screenshot shows of a sheet.
struct Seen
{
    double textMatch = 0; // share of the label's pixels on screen equal to the label's own rendering
    int ink = 0;          // dark pixels of the label on screen
    double fill = 0;      // share of the bar's width in the highlight colour
    int barValue = 0; // the value the bar was last drawn with
    int barMaximum = 0;
};

// Photographs the whole screen and reads the sheet's label and bar from it; the screen and the
// sheet alone are saved as PNGs in the build folder. Called from the bar's signal, before the bar
// draws its new value: the screen should show drawnValue.
Seen look(QWidget *sheet, QLabel *label, QProgressBar *bar, int drawnValue, const QString &name)
{
    QScreen *screen = sheet->screen();
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = sheet->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    shot.save(shotPath(name));
    shot.copy(QRect(origin, sheet->size())).save(shotPath(name + QStringLiteral("-sheet")));

    Seen seen;
    seen.barValue = drawnValue;
    seen.barMaximum = bar->maximum();
    const QImage own = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = origin + label->mapTo(sheet, QPoint(0, 0));
    int same = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QRgb screenPixel = shot.pixel(at.x() + x, at.y() + y);
            same += near(screenPixel, own.pixel(x, y));
            seen.ink += qGray(screenPixel) < 100;
        }
    seen.textMatch = double(same) / (own.width() * own.height());

    const QColor highlight = bar->palette().color(QPalette::Highlight);
    const QPoint barAt = origin + bar->mapTo(sheet, QPoint(0, 0));
    int filled = 0;
    for (int x = 0; x < bar->width(); ++x) {
        const QColor c = shot.pixelColor(barAt.x() + x, barAt.y() + bar->height() / 2);
        filled += c.hsvSaturationF() > 0.25 && qAbs(c.hsvHue() - highlight.hsvHue()) < 30;
    }
    seen.fill = double(filled) / bar->width();
    return seen;
}

void expectDrawn(const Seen &s, const char *what)
{
    EXPECT_GT(s.textMatch, 0.97) << what << ": the sheet's text is on the screen";
    EXPECT_GT(s.ink, 30) << what;
    const double shown = s.barMaximum > 0 ? double(s.barValue) / s.barMaximum : 0;
    EXPECT_NEAR(s.fill, shown, 0.08) << what << ": the bar on the screen shows the progress";
}

class SheetPaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (ctest runs this under xvfb-run)";
        ASSERT_TRUE(m_data.isValid());
        MainModule::LogdataDir = m_data.path();
        MainModule::Preferences = exportPreferences(false);
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &) { m_messages << text; });
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
        m_window = std::make_unique<MainWindow>();
        m_window->resize(900, 640);
        m_window->move(0, 0);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override
    {
        m_window.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        Messages::setSink(nullptr);
        MainModule::Preferences.reset();
    }

    QTemporaryDir m_data;
    QStringList m_messages;
    QuietOpener m_opener;
    std::unique_ptr<MainWindow> m_window;
};

GPSRecordList longTrack(int count)
{
    GPSRecordList points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        GPSRecord &p = points[size_t(i)];
        p.UTC = Date(2011, 4, 2, 6, 0, 0);
        p.UTC.addSeconds(i);
        p.Latitude = QString::number(47.0 + i * 1e-5, 'f', 6);
        p.Longitude = QString::number(8.0 + i * 1e-5, 'f', 6);
        p.Height = QStringLiteral("420.5");
        p.Speed = QStringLiteral("12.000");
        p.recordmethod = 1;
    }
    return points;
}

} // namespace

TEST_F(SheetPaint, ExportSheetIsDrawnWhileTheFilesAreWritten)
{
    const GPSRecordList points = longTrack(60000);
    const int last = int(points.size()) - 1;
    // The run takes the sheet that exists; the bar's signal comes in the middle of the run.
    DownloadWindow *sheet = DownloadWindow::instance();
    std::vector<Seen> seen;
    int drawn = 0;
    QObject::connect(sheet->ProgressBar1, &QProgressBar::valueChanged, sheet, [&](int value) {
        if (value == last / 3 || value == 2 * last / 3)
            seen.push_back(look(sheet, sheet->StaticText1, sheet->ProgressBar1, drawn,
                                QStringLiteral("export-sheet-%1").arg(seen.size() + 1)));
        drawn = value;
    });
    m_window->CreateCSVFiles(points, false, false);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    ASSERT_EQ(seen.size(), 2u);
    expectDrawn(seen[0], "a third through");
    expectDrawn(seen[1], "two thirds through");
    EXPECT_GT(seen[1].fill, seen[0].fill + 0.2) << "the bar moves on the screen";
}

TEST_F(SheetPaint, DecodingSheetIsDrawnWhileTheMemoryIsRead)
{
    LogEncoder::Image image(LogEncoder::Layout::Normal, 0x3F);
    image.setRecordsPerSector(40);
    for (int i = 0; i < 40 * 12; ++i) {
        LogEncoder::Point p;
        p.utc = 1301724000 + i;
        p.latitude = 47.0 + i * 1e-4;
        p.longitude = 8.0;
        p.height = 420;
        p.speed = 12;
        image.addPoint(p);
    }
    ASSERT_GE(image.sectorCount(), 12);
    DownloadWindow *sheet = DownloadWindow::instance();
    std::vector<Seen> seen;
    int drawn = 0;
    QObject::connect(sheet->ProgressBar1, &QProgressBar::valueChanged, sheet, [&](int value) {
        if ((seen.empty() && drawn >= 33) || (seen.size() == 1 && drawn >= 66))
            seen.push_back(look(sheet, sheet->StaticText1, sheet->ProgressBar1, drawn,
                                QStringLiteral("decoding-sheet-%1").arg(seen.size() + 1)));
        drawn = value;
    });
    m_window->ParseLogNormal(false, image.hex());
    EXPECT_EQ(m_window->GPSRecords.size(), 480u);
    ASSERT_EQ(seen.size(), 2u);
    expectDrawn(seen[0], "a third through");
    expectDrawn(seen[1], "two thirds through");
    EXPECT_GT(seen[1].fill, seen[0].fill + 0.2) << "the bar moves on the screen";
}

TEST_F(SheetPaint, SettingsProgressWindowIsDrawnWhileItCounts)
{
    MainModule::ProgressTime = 6;
    ProgressWindow *window = ProgressWindow::instance();
    std::vector<Seen> seen;
    int drawn = 0;
    QObject::connect(window->ProgressBar1, &QProgressBar::valueChanged, window, [&](int value) {
        if (value == 3 || value == 5)
            seen.push_back(look(window, window->StaticText1, window->ProgressBar1, drawn,
                                QStringLiteral("progress-window-%1").arg(seen.size() + 1)));
        drawn = value;
    });
    m_window->ShowProgress(6);
    // The commands behind the window pump the event loop while it counts.
    EXPECT_TRUE(QTest::qWaitFor([] { return ProgressWindow::current() == nullptr; }, 20000));
    ASSERT_EQ(seen.size(), 2u);
    expectDrawn(seen[0], "two ticks");
    expectDrawn(seen[1], "four ticks");
}

TEST_F(SheetPaint, CloseWaitSheetIsDrawnWhileTheStoreFinishes)
{
    GTEST_SKIP() << "The store walk now has its own database connection, so holding the main connection no longer keeps it running; needs another way to hold the walk";
    DataBaseStuff::setErrorReporter([this](const QString &text) { m_messages << text; });
    ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
    LogEncoder::Image image(LogEncoder::Layout::Normal, 0x1F);
    for (int i = 0; i < 2000; ++i) {
        LogEncoder::Point p;
        p.utc = 1301724000 + i;
        p.latitude = 47.0 + i * 1e-4;
        p.longitude = 8.0;
        image.addPoint(p);
    }
    // The store walk waits for the database while we hold it, so the window's close must wait.
    auto hold = MainModule::RealDB->lock();
    m_window->ParseLogNormal(true, image.hex());
    ASSERT_TRUE(m_window->DatabaseThread->IsRunning());
    std::vector<Seen> seen;
    // A real timer: it fires in the wait's own event loop turns, once the sheet is up.
    QTimer::singleShot(1, m_window.get(), [&] {
        if (DownloadWindow *sheet = DownloadWindow::existing())
            seen.push_back(look(sheet, sheet->StaticText1, sheet->ProgressBar1, sheet->ProgressBar1->value(),
                                QStringLiteral("close-wait-sheet")));
        hold.unlock();
    });
    m_window->close();
    EXPECT_FALSE(m_window->DatabaseThread->IsRunning());
    ASSERT_EQ(seen.size(), 1u);
    expectDrawn(seen[0], "while the store waits");
    m_window.reset();
    DataBaseStuff::CloseDataBase();
    DataBaseStuff::setErrorReporter(nullptr);
}

namespace {

class DownloadSheetPaint : public LinkWindowTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (ctest runs this under xvfb-run)";
        LinkWindowTest::SetUp();
        window->resize(900, 640);
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

} // namespace

TEST_F(DownloadSheetPaint, DownloadSheetIsDrawnWhileTheMemoryIsRead)
{
    fake.setMemory(QByteArray(150 * 2048, '\x5A'));
    connectLogger();
    DownloadWindow *sheet = DownloadWindow::instance();
    std::vector<Seen> seen;
    int drawn = 0;
    QObject::connect(sheet->ProgressBar1, &QProgressBar::valueChanged, sheet, [&](int value) {
        if ((seen.empty() && drawn >= 33) || (seen.size() == 1 && drawn >= 66))
            seen.push_back(look(sheet, sheet->StaticText1, sheet->ProgressBar1, drawn,
                                QStringLiteral("download-sheet-%1").arg(seen.size() + 1)));
        drawn = value;
    });
    ASSERT_TRUE(window->Downloadlog());
    ASSERT_EQ(seen.size(), 2u);
    expectDrawn(seen[0], "a third through");
    expectDrawn(seen[1], "two thirds through");
    EXPECT_GT(seen[1].fill, seen[0].fill + 0.2) << "the bar moves on the screen";
}

#include "test_sheet_paint.moc"
