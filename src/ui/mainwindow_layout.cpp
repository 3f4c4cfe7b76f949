#include "core/mainwindow.h"

void MainWindow::CreateControls()
{
    setWindowTitle(QStringLiteral("GPS Wayloom Mac Utility"));
    setFixedSize(703, 525);
}

void MainWindow::runOpenEvents()
{
    Event_Open();
}
