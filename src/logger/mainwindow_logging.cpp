#include "core/mainwindow.h"

// Empty until the logging buttons arrive; every handler is bound already.

void MainWindow::LoggingButton1_Action(int index)
{
}

void MainWindow::LoggingButton1_Open(int index)
{
}

void MainWindow::LogInfo_Open(int index)
{
}
