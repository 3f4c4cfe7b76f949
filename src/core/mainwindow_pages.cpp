#include "core/mainwindow.h"

// Empty until the pages arrive; every handler is bound already.

void MainWindow::TabPanel1_Change()
{
}

void MainWindow::TabPanel1_Open()
{
}

void MainWindow::GroupBox1_Open(int index)
{
}

void MainWindow::StaticText1_Open(int index)
{
}

void MainWindow::SetTabs(bool connected)
{
}

void MainWindow::ReFreshButtons()
{
}
