/*
 * On each timer tick, shows the progress wheels while the database or EXIF thread runs, and hides
 * them otherwise.
 */
#include "core/mainwindow.h"

#include "ui/progresswheel.h"
#include "ui/workerthread.h"

void MainWindow::ThreadTimer_Action()
{
    SetProgressWheels();
}

void MainWindow::SetProgressWheels()
{
    const bool busy = (DatabaseThread && DatabaseThread->IsRunning()) || (GetExifThread && GetExifThread->IsRunning());
    for (ProgressWheel *wheel : ProgressWheel1)
        if (wheel)
            wheel->setVisible(busy);
}
