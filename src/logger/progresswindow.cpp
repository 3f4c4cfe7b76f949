#include "logger/progresswindow.h"

#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/pump.h"
#include "core/translate.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

namespace {
QPointer<ProgressWindow> theSheet;
}

ProgressWindow *ProgressWindow::current()
{
    return theSheet.data();
}

ProgressWindow *ProgressWindow::instance()
{
    if (!theSheet)
        theSheet = new ProgressWindow(MainWindow::instance());
    return theSheet.data();
}

ProgressWindow::ProgressWindow(QWidget *parent)
    : QDialog(parent, Qt::Sheet | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFixedSize(340, 64);

    StaticText1 = new QLabel(this);
    StaticText1->setGeometry(1, 1, 338, 34);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setWordWrap(true);
    QFont font = StaticText1->font();
    font.setPointSize(10);
    StaticText1->setFont(font);
    StaticText1->setStyleSheet(QStringLiteral("color: black"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &ProgressWindow::Timer1_Action);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(0, 37, 339, 20);
    ProgressBar1->setTextVisible(false);

    StaticText1_Open();
    ProgressBar1_Open();
    Timer1->start();
    // The commands behind the sheet run on their own; the pages stay out of reach until it closes.
    if (auto *w = MainWindow::instance(); w && w->TabPanel1)
        w->TabPanel1->setEnabled(false);
}

void ProgressWindow::StaticText1_Open()
{
    StaticText1->setText(translate::xWritinginProgress() + QLatin1Char('\n') + translate::xPleaseWait());
}

void ProgressWindow::ProgressBar1_Open()
{
    m_ticks = 0;
    // A bar whose maximum is 0 would spin as "busy"; a zero-length sheet closes at its first tick anyway.
    ProgressBar1->setRange(0, qMax(1, MainModule::ProgressTime));
    ProgressBar1->setValue(0);
}

void ProgressWindow::Timer1_Action()
{
    ++m_ticks;
    ProgressBar1->setValue(qMin(m_ticks, ProgressBar1->maximum()));
    if (m_ticks > MainModule::ProgressTime) {
        Timer1->stop();
        close();
    }
    DoEvents(-1);
}

void ProgressWindow::closeEvent(QCloseEvent *event)
{
    if (auto *w = MainWindow::instance(); w && w->TabPanel1)
        w->TabPanel1->setEnabled(true);
    QDialog::closeEvent(event);
    // The instance ends with its closing: the next use builds a fresh sheet counting from 0.
    if (event->isAccepted() && theSheet == this)
        theSheet = nullptr;
}

void ProgressWindow::keyPressEvent(QKeyEvent *event)
{
    // No way out for the user: Escape would reject (close) a dialog.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
