/*
 * Handles the pending events once, or runs a nested event loop that a single-shot timer quits
 * after ms.
 */
#include "core/pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void DoEvents(int ms)
{
    if (ms < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
