#include "core/mainwindow.h"

// Empty until the track export arrive; every handler is bound already.

bool MainWindow::Canvas1_MouseDown(int x, int y)
{
    return false;
}

void MainWindow::GoogleEarthButton1_Action()
{
}

void MainWindow::GoogleEarthButton1_Open()
{
}

void MainWindow::GoogleMapsButton11_Action()
{
}

void MainWindow::GoogleMapsButton11_Open()
{
}

void MainWindow::LineWidthBox1_Change()
{
}

void MainWindow::LineWidthBox1_Open()
{
}

void MainWindow::ColorRectangle_Open()
{
}

void MainWindow::SelectColorButton1_Action()
{
}

void MainWindow::SelectColorButton1_Open()
{
}

void MainWindow::GPXButton_Action()
{
}

void MainWindow::GPXButton_Open()
{
}

void MainWindow::CSVButton_Action()
{
}

void MainWindow::CSVButton_Open()
{
}

QString MainWindow::GetGoogleEarthHeader()
{
    return {};
}

QString MainWindow::FullTime(const Date &d)
{
    return {};
}

QString MainWindow::FullDate(const Date &d)
{
    return {};
}

void MainWindow::CreateKMZ(const QString &kmlFile, const Date &fileDate)
{
}

QString MainWindow::GetGPXHeader()
{
    return {};
}

void MainWindow::CreateGoogleEarthFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
}

void MainWindow::CreateGoogleMapsFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
}

void MainWindow::CreateGPXFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
}

QString MainWindow::GetGoogleMapsHeader()
{
    return {};
}

void MainWindow::CreateCSVFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
}

QString MainWindow::GetCSVHeader()
{
    return {};
}

void MainWindow::SetFileIcon(const QString &file)
{
}

QPixmap MainWindow::ScalePicture(const QPixmap &picture, int size)
{
    return {};
}

void MainWindow::CreateGraph(const GPSRecordList &points)
{
}

Date MainWindow::Filedate2Use(const Date &d)
{
    return {};
}

void MainWindow::CreateGPXFilesSpeedy(const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
}
