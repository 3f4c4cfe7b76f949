#include "core/mainwindow.h"

// Empty until the debug page arrive; every handler is bound already.

void MainWindow::Log2File_Action()
{
}

void MainWindow::Log2File_Open()
{
}

void MainWindow::FullDebug_Action()
{
}

void MainWindow::FullDebug_Open()
{
}

void MainWindow::DebugList_Open()
{
}

void MainWindow::DebugList_DoubleClick()
{
}

void MainWindow::DebugLog(const QString &text, bool out)
{
}
