#include "core/mainwindow.h"

// Empty until the decoder and data log list arrive; every handler is bound already.

void MainWindow::DataLogList_Close()
{
}

void MainWindow::DataLogList_DoubleClick()
{
}

bool MainWindow::DataLogList_MouseDown(int x, int y)
{
    return false;
}

void MainWindow::DataLogList_Open()
{
}

void MainWindow::ColumnSizer1_Open()
{
}

void MainWindow::MyPopup_Action(int index, const QString &item)
{
}

void MainWindow::ListboxPopup_Action(const QString &item)
{
}

void MainWindow::DatabaseThread_Run()
{
}

void MainWindow::ReadPopup_Open()
{
}

void MainWindow::ReadPopup_Action(const QString &item)
{
}

QString MainWindow::LSB(const QString &hex)
{
    return {};
}

void MainWindow::ParseLog(bool freshDownload)
{
}

void MainWindow::ParseLogNormal(bool freshDownload, const QString &logText)
{
}

void MainWindow::ParseLogHolux(bool freshDownload, const QString &logText)
{
}

double MainWindow::GetDistance(const GPSRecord &a, const GPSRecord &b)
{
    return 0;
}
