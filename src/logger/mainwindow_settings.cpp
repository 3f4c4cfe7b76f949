#include "core/mainwindow.h"

// Empty until the logger settings pages arrive; every handler is bound already.

void MainWindow::NMEACheck_Action(int index)
{
}

void MainWindow::NMEACheck_Open(int index)
{
}

void MainWindow::NMEAPeriod_LostFocus(int index)
{
}

void MainWindow::NMEAArrows_Down(int index)
{
}

void MainWindow::NMEAArrows_Up(int index)
{
}

void MainWindow::SetButton1_Action(int index)
{
}

void MainWindow::SetButton1_Open(int index)
{
}

void MainWindow::DGPSMode_Open()
{
}

void MainWindow::SBASEnabled_Open()
{
}

void MainWindow::PowerSavingMode_Open()
{
}

void MainWindow::FixInterval_LostFocus()
{
}

void MainWindow::RecordingMethod_Open()
{
}

void MainWindow::LogSecondCheck_Action()
{
}

void MainWindow::LogSecondCheck_Open()
{
}

void MainWindow::LogMetersCheck_Action()
{
}

void MainWindow::LogMetersCheck_Open()
{
}

void MainWindow::LogSpeedCheck_Action()
{
}

void MainWindow::LogSpeedCheck_Open()
{
}

void MainWindow::LogSecondSlider_ValueChanged()
{
}

void MainWindow::LogSecond_LostFocus()
{
}

void MainWindow::LogMeters_LostFocus()
{
}

void MainWindow::LogSpeed_LostFocus()
{
}

void MainWindow::LogMetersSlider_ValueChanged()
{
}

void MainWindow::LogSpeedSlider_ValueChanged()
{
}

void MainWindow::ResetButton1_Action(int index)
{
}

void MainWindow::ResetButton1_Open(int index)
{
}

void MainWindow::LogGroupBox_Open(int index)
{
}

void MainWindow::SelNMEAButton_Action(int index)
{
}

void MainWindow::SelNMEAButton_Open(int index)
{
}

void MainWindow::LFCheckBox_Open(int index)
{
}
