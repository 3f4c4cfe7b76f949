// Under a real X server the progress sheets must be drawn while the long loops behind them run on
// the window's thread. Each test photographs the screen in the middle of a run, from the bar's own
// signal, and compares the sheet on the screen with what the sheet should show. The offscreen
// platform cannot tell: it draws every window whether or not the window system ever exposed it.
#include "../support/exportwindow.h"
#include "../support/logencoder.h"
#include "linkfixture.h"
#include "lockholder.h"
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
#include <QElapsedTimer>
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

#include <functional>
#include <memory>
#include <vector>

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

// Photographs window (its label and bar) whenever the bar is about to move on from a value at
// which shoot(drawn, next value, shots so far) says so: the screen then shows the drawn value.
void watchBar(QWidget *window, QLabel *label, QProgressBar *bar, const QString &name, std::vector<Seen> &seen,
              std::function<bool(int drawn, int value, size_t shots)> shoot)
{
    auto drawn = std::make_shared<int>(0);
    QObject::connect(bar, &QProgressBar::valueChanged, window, [=, &seen](int value) {
        if (shoot(*drawn, value, seen.size()))
            seen.push_back(look(window, label, bar, *drawn, QStringLiteral("%1-%2").arg(name).arg(seen.size() + 1)));
        *drawn = value;
    });
}

// The two shots a third and two thirds through a run, showing the sheet and a bar that moved.
void expectThirds(const std::vector<Seen> &seen)
{
    ASSERT_EQ(seen.size(), 2u);
    expectDrawn(seen[0], "a third through");
    expectDrawn(seen[1], "two thirds through");
    EXPECT_GT(seen[1].fill, seen[0].fill + 0.2) << "the bar moves on the screen";
}

// Shots once the drawn value has passed a third, and again two thirds, of a bar of 100.
bool pastThirds(int drawn, int, size_t shots)
{
    return (shots == 0 && drawn >= 33) || (shots == 1 && drawn >= 66);
}

class SheetPaint : public ::testing::Test, protected ExportWindowParts
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (ctest runs this under xvfb-run)";
        ASSERT_TRUE(m_data.isValid());
        openExportWindow(m_data.path(), false);
        m_window->resize(900, 640);
        m_window->move(0, 0);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override
    {
        closeExportWindow();
        MainModule::Preferences.reset();
    }

    QTemporaryDir m_data;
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
    watchBar(sheet, sheet->StaticText1, sheet->ProgressBar1, QStringLiteral("export-sheet"), seen,
             [last](int, int value, size_t) { return value == last / 3 || value == 2 * last / 3; });
    m_window->CreateCSVFiles(points, false, false);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    expectThirds(seen);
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
    watchBar(sheet, sheet->StaticText1, sheet->ProgressBar1, QStringLiteral("decoding-sheet"), seen, pastThirds);
    m_window->ParseLogNormal(false, image.hex());
    EXPECT_EQ(m_window->GPSRecords.size(), 480u);
    expectThirds(seen);
}

TEST_F(SheetPaint, SettingsProgressWindowIsDrawnWhileItCounts)
{
    MainModule::ProgressTime = 6;
    ProgressWindow *window = ProgressWindow::instance();
    std::vector<Seen> seen;
    watchBar(window, window->StaticText1, window->ProgressBar1, QStringLiteral("progress-window"), seen,
             [](int, int value, size_t) { return value == 3 || value == 5; });
    m_window->ShowProgress(6);
    // The commands behind the window pump the event loop while it counts.
    EXPECT_TRUE(QTest::qWaitFor([] { return ProgressWindow::current() == nullptr; }, 20000));
    ASSERT_EQ(seen.size(), 2u);
    expectDrawn(seen[0], "two ticks");
    expectDrawn(seen[1], "four ticks");
}

TEST_F(SheetPaint, CloseWaitSheetIsDrawnWhileTheStoreFinishes)
{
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
    // Another program holds the database's write lock: the store walk waits for it, so the
    // window's close must wait too, until the screenshot is taken and the lock let go.
    LockHolder other;
    ASSERT_TRUE(other.take(DataBaseStuff::DatabasePath())) << other.error().toStdString();
    m_window->ParseLogNormal(true, image.hex());
    ASSERT_TRUE(m_window->DatabaseThread->IsRunning());
    std::vector<Seen> seen;
    bool walkWaiting = false;
    // Runs in the wait's own event loop turns; it looks once the sheet is exposed on the screen
    // and has been painted, and gives up (letting go all the same) when it never is.
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, m_window.get(), [&] {
        DownloadWindow *sheet = DownloadWindow::existing();
        const bool up = sheet && sheet->isVisible() && sheet->windowHandle() && sheet->windowHandle()->isExposed();
        if (!up && waited.elapsed() < 20000)
            return;
        poll.stop();
        if (up) {
            seen.push_back(look(sheet, sheet->StaticText1, sheet->ProgressBar1, sheet->ProgressBar1->value(),
                                QStringLiteral("close-wait-sheet")));
            walkWaiting = m_window->DatabaseThread->IsRunning() && m_window->storeWalkBusy();
        }
        other.release();
    });
    poll.start();
    m_window->close();
    poll.stop();
    other.release();
    EXPECT_FALSE(m_window->DatabaseThread->IsRunning());
    EXPECT_FALSE(m_window->storeWalkBusy());
    EXPECT_FALSE(m_window->isVisible()) << "the window closes once the store is done";
    EXPECT_EQ(DownloadWindow::existing(), nullptr);
    ASSERT_EQ(seen.size(), 1u) << "the close-wait sheet came up";
    EXPECT_TRUE(walkWaiting) << "the walk was still waiting when the screenshot was taken";
    expectDrawn(seen[0], "while the store waits");
    {
        Statement rows = MainModule::RealDB->prepare(QStringLiteral("SELECT count(*) FROM GPSLocations"));
        EXPECT_TRUE(rows.next());
        EXPECT_EQ(rows.int64Value(0), 2000) << "every point was stored once the lock was let go";
    }
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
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
    watchBar(sheet, sheet->StaticText1, sheet->ProgressBar1, QStringLiteral("download-sheet"), seen, pastThirds);
    ASSERT_TRUE(window->Downloadlog());
    expectThirds(seen);
}
