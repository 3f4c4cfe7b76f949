#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Turns SIGTERM and SIGHUP into a request on the event loop. A desktop without a session manager
// ends its programs with SIGTERM at logout; left to the default action, the program would die
// without its orderly quit and the preferences of the whole run would be lost.
//
// One instance at a time: it installs the handlers when made and puts the default actions back
// when it goes.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the handlers could not be installed (the default actions then stay).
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
