#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Turns SIGTERM, SIGHUP and SIGINT into a request on the event loop. A desktop without a session
// manager ends its programs with SIGTERM at logout, a closed terminal with SIGHUP, Ctrl+C with
// SIGINT; left to the default action, the program would die without its orderly quit and the
// preferences of the whole run would be lost. A SIGINT that was ignored when the handlers came
// (a shell's background job) stays ignored.
//
// One instance at a time: it installs the handlers when made and puts the earlier actions back
// when it goes.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the handlers could not be installed (the earlier actions then stay).
    bool installed() const { return m_notifier != nullptr; }

    // What a request does to the program's window: a message waiting for its click is
    // dismissed, then the window is closed as by its close button.
    static void closeWindow(QWidget *window);

signals:
    // Raised on the event loop once for every batch of signals that arrived since the last one.
    void quitRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
