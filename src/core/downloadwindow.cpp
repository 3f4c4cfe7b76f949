/*
 * Provides the single progress sheet: instance() makes it on demand under the main window, runs
 * its three open steps and disables the main window's tab panel. While a loop runs on the GUI
 * thread, each change of the progress bar calls letPaint, which lets through only expose and paint
 * work, at most every 40 ms. Close() re-enables the panel, clears the shared pointer and deletes
 * the sheet later. Escape and window-system close requests are ignored until Close has begun.
 */
#include "core/downloadwindow.h"

#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/translate.h"
#include "ui/bevelbutton.h"
#include "ui/controltable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QThread>
#include <QWindow>

namespace {
// Cleared by Close and by the destructor, so existing() does not hand out a sheet that is closing
// or destroyed.
DownloadWindow *theSheet = nullptr;
constexpr int kWidth = 340;
constexpr int kHeight = 116;
constexpr int kPaintEveryMs = 40;
constexpr int kExposeWaitMs = 500;
// Flags for processEvents that hold back user input, socket notifiers and X11 timers, leaving
// mainly the window system's expose and paint events.
constexpr QEventLoop::ProcessEventsFlags kPaintOnly =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;

// The sheet's 10-point text, sized like the main window's.
QFont sheetFont(QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(Layout::kTextPixels);
    return font;
}
} // namespace

DownloadWindow *DownloadWindow::existing()
{
    return theSheet;
}

DownloadWindow *DownloadWindow::instance()
{
    if (!theSheet) {
        // The order of the open steps: message text, then button caption, then disabling the tab
        // panel.
        theSheet = new DownloadWindow(MainWindow::instance());
        theSheet->StaticText1_Open();
        theSheet->BevelButton1_Open();
        theSheet->Event_Open();
    }
    return theSheet;
}

DownloadWindow::DownloadWindow(QWidget *parent)
    : QDialog(parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QString());
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);

    StaticText1 = new QLabel(this);
    StaticText1->setGeometry(1, 3, 338, 30);
    StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticText1->setWordWrap(true);
    StaticText1->setFont(sheetFont(StaticText1));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(0, 37, 339, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Sofar = new QLabel(QStringLiteral("0 % ") + translate::xdone(), this);
    Sofar->setGeometry(3, 60, 336, 20);
    Sofar->setAlignment(Qt::AlignCenter);
    Sofar->setFont(sheetFont(Sofar));

    BevelButton1 = new BevelButton(this);
    BevelButton1->setGeometry(97, 87, 146, 22);
    BevelButton1->setFont(sheetFont(BevelButton1));
    connect(BevelButton1, &BevelButton::action, this, &DownloadWindow::BevelButton1_Action);
    // Every move of the bar asks for a repaint; letPaint throttles these calls.
    connect(ProgressBar1, &QProgressBar::valueChanged, this, [this] { letPaint(); });
}

DownloadWindow::~DownloadWindow()
{
    if (theSheet == this)
        theSheet = nullptr;
}

void DownloadWindow::StaticText1_Open()
{
    StaticText1->setText(translate::xDownloadinProgress() + QLatin1Char('\n') + translate::xPleaseWait());
}

void DownloadWindow::BevelButton1_Open()
{
    BevelButton1->setText(translate::xAbort());
}

void DownloadWindow::BevelButton1_Action()
{
    // Only raises the shared flag and hides the sheet; the tab panel stays disabled until Close
    // runs Event_Close.
    MainModule::AbortDownload = true;
    hide();
}

void DownloadWindow::Event_Open()
{
    if (MainWindow *window = MainWindow::instance(); window && window->TabPanel1)
        window->TabPanel1->setEnabled(false);
}

void DownloadWindow::Event_Close()
{
    if (MainWindow *window = MainWindow::instance(); window && window->TabPanel1)
        window->TabPanel1->setEnabled(true);
}

void DownloadWindow::setHeight(int height)
{
    // Keeps the height at least one pixel: setHeight(0) gives 340 by 1.
    setFixedSize(kWidth, qMax(1, height));
}

void DownloadWindow::ShowWithin(QWidget *window)
{
    // Passing the current flags keeps the sheet a window of its own; without them setParent would
    // drop its window type.
    if (window && parentWidget() != window)
        setParent(window, windowFlags());
    if (window) {
        // A sheet hangs from the top of its window, centred.
        const QPoint top = window->mapToGlobal(QPoint((window->width() - width()) / 2, 0));
        move(top);
    }
    show();
    raise();
    // The window system exposes a new window a moment later; until then nothing can be drawn.
    const QDeadlineTimer deadline(kExposeWaitMs);
    // Waits at most 500 ms, polling about every 2 ms; after that the paint is forced anyway.
    while (!(windowHandle() && windowHandle()->isExposed()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(kPaintOnly);
        QThread::msleep(2);
    }
    letPaint(true);
}

void DownloadWindow::letPaint(bool now)
{
    // The first call always paints, because the timer is invalid until its first start.
    if (!isVisible() || (!now && m_painted.isValid() && m_painted.elapsed() < kPaintEveryMs))
        return;
    QCoreApplication::processEvents(kPaintOnly);
    m_painted.start();
}

void DownloadWindow::Close()
{
    if (m_closing)
        return;
    // Set before anything else, so a second Close returns at once and closeEvent now accepts the
    // close.
    m_closing = true;
    if (theSheet == this)
        theSheet = nullptr;
    Event_Close();
    hide();
    deleteLater();
}

void DownloadWindow::reject()
{
    // Escape does not dismiss the sheet: only its user ends it.
}

void DownloadWindow::closeEvent(QCloseEvent *event)
{
    // A close that Close did not start is ignored, so only Close or Abort ends the sheet.
    if (!m_closing)
        event->ignore();
}
