#include "core/mainwindow.h"

#include <QCloseEvent>

namespace {
MainWindow *theWindow = nullptr;
}

MainWindow *MainWindow::instance()
{
    return theWindow;
}

MainWindow::MainWindow()
{
    theWindow = this;
    CreateControls();
}

MainWindow::~MainWindow()
{
    if (theWindow == this)
        theWindow = nullptr;
}

void MainWindow::Event_Open()
{
}

bool MainWindow::Event_CancelClose(bool appQuitting)
{
    return false;
}

void MainWindow::Event_Activate()
{
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (Event_CancelClose(false)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
}
