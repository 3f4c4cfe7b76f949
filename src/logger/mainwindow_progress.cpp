#include "core/mainwindow.h"

#include "core/mainmodule.h"
#include "logger/progresswindow.h"

void MainWindow::ShowProgress(int ticks)
{
    MainModule::ProgressTime = ticks;
    // Returns at once: the caller's commands run while the sheet counts down.
    ProgressWindow::instance()->show();
}
