#include "core/app.h"
#include "core/filetypes.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "core/quitsignals.h"

#include <QTimer>
#include <cstdio>

namespace {

// Test hook: WAYLOOM_QUIT_AFTER_START=1 closes the window as soon as it has opened (running the
// normal shut-down), and start-up messages go to stderr instead of waiting for a click.
bool quitAfterStart()
{
    return qEnvironmentVariableIntValue("WAYLOOM_QUIT_AFTER_START") == 1;
}

// Test hook: WAYLOOM_DOWNLOAD_AFTER_START=1 connects to the stored port and presses Download as
// soon as the window has opened, so a test can do to a running download what a session does.
bool downloadAfterStart()
{
    return qEnvironmentVariableIntValue("WAYLOOM_DOWNLOAD_AFTER_START") == 1;
}

} // namespace

int main(int argc, char **argv)
{
    FileTypes::all();            // the six file types, before the application object
    App app(argc, argv);         // with its menu bar
    // Installed first: a logout's SIGTERM at any moment of start-up then waits for the event loop
    // and closes the window there, instead of ending the program on the spot.
    QuitSignals quitSignals;
    const bool quickExit = quitAfterStart();
    if (quickExit) {
        Messages::setSink([](const QString &text, Messages::Icon, const QString &explanation) {
            std::fprintf(stderr, "%s\n%s\n", qPrintable(text), qPrintable(explanation));
        });
    }
    MainWindow window;           // builds every control; nothing opens yet
    // The same road as the window's close button: the close events run, and the preferences are
    // written once the event loop has ended. Only the storing walk is not waited for to its end.
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &window, [&window] {
        Messages::setQuitting(true);
        window.cutStoreWalkShort();
        QuitSignals::closeWindow(&window);
    });
    // Qt's own quit at the last window is an event posted for later: a nested event loop entered
    // before it arrives (the next command's wait) drops it, and a progress sheet still showing
    // refuses it, leaving the program in its event loop with no window. Ending here ends every
    // loop under way, and the loops entered while the close unwinds return at once.
    QObject::connect(&window, &MainWindow::closed, &app, [] { QCoreApplication::exit(0); });
    if (!app.Event_Open())       // folders, database, preferences
        return 1;
    window.runOpenEvents();      // controls' open events, then the window's
    window.show();
    if (quickExit)
        QTimer::singleShot(0, &window, &QWidget::close);
    else if (downloadAfterStart())
        QTimer::singleShot(0, &window, [&window] {
            window.ConnectButton_Action();
            if (window.loggerConnected())
                window.LoggingButton1_Action(6);
        });
    const int status = app.exec();
    window.endWorkers();
    app.Event_Close();
    return status;
}
