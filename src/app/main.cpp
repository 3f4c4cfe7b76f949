#include "core/app.h"
#include "core/mainwindow.h"

int main(int argc, char **argv)
{
    App app(argc, argv);
    MainWindow window;           // builds every control; nothing opens yet
    if (!app.Event_Open())       // folders, database, preferences
        return 1;
    window.runOpenEvents();      // controls' open events, then the window's
    window.show();
    const int status = app.exec();
    app.Event_Close();
    return status;
}
