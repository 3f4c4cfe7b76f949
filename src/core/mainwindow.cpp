#include "core/mainwindow.h"

#include "core/builddate.h"

#include "core/downloadwindow.h"
#include "core/mainmodule.h"
#include "core/pump.h"
#include "core/translate.h"
#include "ui/bevelbutton.h"
#include "ui/tabpanel.h"
#include "ui/workerthread.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QThread>
#include <atomic>
#include <climits>

namespace {

MainWindow *theWindow = nullptr;

// The build moment, as a calendar date.
QDate buildDate()
{
    const Date d = BuildDate();
    return QDate(d.Year(), d.Month(), d.Day());
}

} // namespace

MainWindow *MainWindow::instance()
{
    return theWindow;
}

MainWindow::MainWindow()
{
    theWindow = this;
    CreateControls();
    installHiddenSettingsKey();
}

MainWindow::~MainWindow()
{
    if (DownloadWindow *sheet = DownloadWindow::existing())
        delete sheet;
    // The threads' bodies are window members: stop them before the window goes.
    if (GetExifThread)
        GetExifThread->Kill();
    if (DatabaseThread)
        DatabaseThread->wait();
    destroyUi();
    if (theWindow == this)
        theWindow = nullptr;
}

QString MainWindow::versionLine()
{
    const QString number = QStringLiteral("%1.%2.%3.%4")
                               .arg(WAYLOOM_VERSION_MAJOR)
                               .arg(WAYLOOM_VERSION_MINOR)
                               .arg(WAYLOOM_VERSION_PATCH)
                               .arg(WAYLOOM_VERSION_TWEAK);
    return translate::xVersion() + QLatin1Char(' ') + number + QStringLiteral("  -  ") + translate::xBuilddate()
        + QStringLiteral(": ") + buildDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString MainWindow::aboutText()
{
    // Three lines; a Linux label breaks lines at LF where the Mac one broke them at CR.
    const QChar lf(10);
    return translate::Xtitle1() + lf + translate::XTitle2() + QStringLiteral(" the Mac Wayloom developers") + lf
        + QStringLiteral("Copyright %1 Mac Wayloom").arg(buildDate().year());
}

void MainWindow::Event_Open()
{
    VersionText->setText(versionLine());
    setWindowTitle(translate::Xtitle1());
    StaticText1[3]->setText(aboutText());
    MainModule::ExifTool = QStringLiteral("/usr/bin/exiftool");
    setTabEnabledByNumber(TabPanel1, 5, false);
    SetExifTab();
    EnableButtons();
    // Megabits to bytes; sizes beyond what a 32-bit count holds are capped rather than wrapped.
    const int megabits = MainModule::Preferences ? MainModule::Preferences->MemSize : 16;
    const double bytes = double(megabits) / 8 * 1048576;
    MainModule::MemoryTotal = bytes <= 0 ? 0 : bytes >= double(INT_MAX) ? INT_MAX : int(bytes);
    // Downloads an earlier run did not finish storing are stored now, in the background.
    resumeStoreWalk();
}

bool MainWindow::Event_CancelClose(bool appQuitting)
{
    Q_UNUSED(appQuitting);
    if (GetExifThread && GetExifThread->IsRunning())
        GetExifThread->Kill();
    if (DatabaseThread && DatabaseThread->IsRunning()) {
        DownloadWindow *sheet = DownloadWindow::instance();
        sheet->StaticText1->setText(translate::XWaitingForProcess() + QLatin1Char('\n') + translate::xPleaseWait());
        // The storing thread moves TimeCounter while we read it.
        const auto counter = [this] { return std::atomic_ref<int>(TimeCounter).load(std::memory_order_relaxed); };
        sheet->ProgressBar1->setMaximum(qMax(0, int(GPSRecords.size()) - 1));
        sheet->ProgressBar1->setValue(counter());
        sheet->BevelButton1->setVisible(false);
        sheet->Sofar->setVisible(false);
        sheet->setHeight(sheet->Height() / 2);
        sheet->ShowWithin(this);
        while (DatabaseThread->IsRunning()) {
            DoEvents(-1);
            sheet->ProgressBar1->setValue(qMin(counter(), sheet->ProgressBar1->maximum()));
            QThread::msleep(5);
        }
        sheet->Close();
    }
    // Downloads the walk had to leave unstored are told before the window goes.
    showStoreNotices();
    return false;
}

void MainWindow::Event_Activate()
{
    update();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close wait pumps events, and a second request (the close button again, a second
    // SIGTERM) would start a second wait inside the first: the first one finishes the job.
    if (m_closing) {
        event->ignore();
        return;
    }
    m_closing = true;
    const bool refused = Event_CancelClose(false);
    m_closing = false;
    if (refused) {
        event->ignore();
        return;
    }
    // A close that lands inside a download's wait ends it as an abort, as an unplugged logger
    // does: the stored log stays as it was and nothing is asked or said about the cut-short read.
    MainModule::AbortDownload = true;
    if (m_waitLoop)
        m_waitLoop->quit();
    if (!m_closeDone) {
        m_closeDone = true;
        runCloseEvents();
    }
    QMainWindow::closeEvent(event);
    emit closed();
}

void MainWindow::cutStoreWalkShort()
{
    m_cutWalkShort = true;
    // The close's wait then lasts until the walk's next commit.
    if (DatabaseThread && DatabaseThread->IsRunning())
        DatabaseThread->requestInterruption();
}

void MainWindow::endWorkers()
{
    if (GetExifThread)
        GetExifThread->Kill();
    if (!DatabaseThread)
        return;
    if (m_cutWalkShort)
        DatabaseThread->Kill();
    else
        DatabaseThread->wait();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activate();
}
