#include "core/mainwindow.h"

// Empty until the photo geotagging arrive; every handler is bound already.

void MainWindow::GroupBox2_Open()
{
}

void MainWindow::PictureListbox1_Open()
{
}

bool MainWindow::PictureListbox1_CellClick(int row, int column, int x, int y)
{
    return false;
}

void MainWindow::GroupBox3_Open()
{
}

void MainWindow::GroupBox4_Open()
{
}

void MainWindow::GroupBox5_Open()
{
}

bool MainWindow::PictureListbox2_CellClick(int row, int column, int x, int y)
{
    return false;
}

void MainWindow::ScanText_Open()
{
}

void MainWindow::GroupBox11_Open()
{
}

void MainWindow::CommandButton_Action(int index)
{
}

void MainWindow::CommandButton_Open(int index)
{
}

void MainWindow::GroupBox6_Open()
{
}

void MainWindow::StaticText2_Open()
{
}

void MainWindow::TimeZoneMenu_Open()
{
}

void MainWindow::TimeZoneMenu_Change()
{
}

void MainWindow::StaticText3_Open()
{
}

void MainWindow::TimeDiffPopup_Open()
{
}

void MainWindow::TimeDiffPopup_Change()
{
}

void MainWindow::StaticText4_Open()
{
}

void MainWindow::CameraCorrection_Open()
{
}

void MainWindow::CameraCorrection_TextChange()
{
}

void MainWindow::CameraUpDown_Down()
{
}

void MainWindow::CameraUpDown_Up()
{
}

void MainWindow::StaticText5_Open()
{
}

void MainWindow::GeoBackup_Action()
{
}

void MainWindow::GeoBackup_Open()
{
}

void MainWindow::PhotoButton1_Action()
{
}

void MainWindow::PhotoButton1_Open()
{
}

void MainWindow::GetExifThread_Run()
{
}

void MainWindow::PicturePopup1_Action(const QString &item)
{
}

void MainWindow::PicturePopup2_Action(const QString &item)
{
}

void MainWindow::SetExifTab()
{
}

void MainWindow::AddPicture(const QString &file)
{
}

void MainWindow::AddPictures(const QString &folder)
{
}

void MainWindow::SelectPhotoFolder(bool ask)
{
}

void MainWindow::EnableButtons()
{
}

bool MainWindow::GetGeoTag(PictureCell *cell)
{
    return false;
}

void MainWindow::ShowOnGoogleMaps(const QString &latitude, const QString &longitude, bool preview)
{
}

void MainWindow::WriteGeoTag(PictureCell *cell)
{
}

void MainWindow::RefreshPixtureCell(const QString &file, const QString &exif)
{
}
