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
    // The same road as the window's close button: the storing walk is waited for, the close
    // events run, and the preferences are written once the event loop has ended.
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &window, [&window] {
        Messages::setQuitting(true);
        QuitSignals::closeWindow(&window);
    });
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
    app.Event_Close();
    return status;
}
