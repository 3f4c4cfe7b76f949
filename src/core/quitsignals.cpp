#include "core/quitsignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is read by the event loop, [1] written by the signal handler.
int pipeEnds[2] = {-1, -1};
// Ctrl+C in the terminal that started the program quits it as a logout does. A shell starts its
// background jobs with SIGINT ignored, so that Ctrl+C meant for the foreground spares them: the
// program keeps that choice.
struct QuitSignal
{
    int number;
    bool keptIgnored; // left alone when it was ignored as the handlers came
};
constexpr QuitSignal kSignals[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
// What each signal did before the handlers came, put back when they go.
struct sigaction previous[std::size(kSignals)];
bool taken[std::size(kSignals)] = {};

// Runs at any point of the program: only async-signal-safe calls here. The write end does not
// block, so a flood of signals can fill the pipe without stalling the handler; one byte waiting
// is as good as many.
extern "C" void onQuitSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

bool makePipe()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0)
        return false;
    for (int end : pipeEnds)
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    return true;
}

void closePipe()
{
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void takeSignals()
{
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i].number, nullptr, &previous[i]) != 0)
            continue;
        if (kSignals[i].keptIgnored && previous[i].sa_handler == SIG_IGN)
            continue;
        taken[i] = ::sigaction(kSignals[i].number, &action, nullptr) == 0;
    }
}

void giveSignalsBack()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (taken[i])
            ::sigaction(kSignals[i].number, &previous[i], nullptr);
        taken[i] = false;
    }
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (pipeEnds[0] >= 0 || !makePipe())
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);
    takeSignals();
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    giveSignalsBack();
    delete m_notifier;
    closePipe();
}

void QuitSignals::readPending()
{
    char bytes[64];
    int last = 0;
    ssize_t got;
    while ((got = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0)
        last = bytes[got - 1];
    if (last != 0)
        emit quitRequested(last);
}

void QuitSignals::closeWindow(QWidget *window)
{
    // A message box runs its own event loop: left open, it would hold the quit up until the
    // session gives up and kills the program.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
            box->reject();
    if (window)
        window->close();
}
