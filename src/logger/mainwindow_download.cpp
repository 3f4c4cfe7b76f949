#include "core/mainwindow.h"

// Empty until the download and erase arrive; every handler is bound already.

void MainWindow::EraseLog()
{
}

bool MainWindow::AskErase()
{
    return false;
}

bool MainWindow::Downloadlog()
{
    return false;
}

bool MainWindow::DownloadPartialLog()
{
    return false;
}
