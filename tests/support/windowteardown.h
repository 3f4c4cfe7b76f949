#pragma once

#include "core/downloadwindow.h"
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "decoder/databasestuff.h"

#include <memory>

// Ends a test that drove the window over a database of its own: the window and any sheet it left
// up go first, then the database, the sinks the test set, the preferences and the data folder.
inline void closeWindowAndDatabase(std::unique_ptr<MainWindow> &window)
{
    window.reset();
    if (DownloadWindow *sheet = DownloadWindow::existing())
        delete sheet;
    DataBaseStuff::CloseDataBase();
    DataBaseStuff::setErrorReporter(nullptr);
    Messages::setSink(nullptr);
    MainModule::Preferences.reset();
    MainModule::LogdataDir.clear();
}
