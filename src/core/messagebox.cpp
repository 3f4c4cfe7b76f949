/*
 * Sends each message to one of three places, checked in order on every call: the error output once
 * quitting is set, else the installed sink, else a modal dialog over the active window.
 */
#include "core/messagebox.h"

#include <QApplication>
#include <QMessageBox>

#include <atomic>
#include <cstdio>

namespace Messages {
namespace {
Sink &currentSink()
{
    // A function-local static is built on first use, so a sink set before this file's statics run
    // still lands here.
    static Sink sink;
    return sink;
}

// Atomic, so setting it on one thread while another calls show is no data race.
std::atomic<bool> quittingNow{false};
} // namespace

void show(const QString &text, Icon icon, const QString &explanation)
{
    if (quittingNow.load()) {
        // The explanation, when present, follows the text on its own line.
        std::fprintf(stderr, "%s\n", qPrintable(explanation.isEmpty() ? text : text + QLatin1Char('\n') + explanation));
        return;
    }
    if (currentSink()) {
        currentSink()(text, icon, explanation);
        return;
    }
    // Stop maps to Critical, Caution to Warning, and Note to Information.
    QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical
                    : icon == Icon::Caution ? QMessageBox::Warning
                                            : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    if (!explanation.isEmpty())
        box.setInformativeText(explanation);
    box.exec();
}

void setSink(Sink sink)
{
    currentSink() = std::move(sink);
}

void setQuitting(bool quitting)
{
    quittingNow.store(quitting);
}

} // namespace Messages
