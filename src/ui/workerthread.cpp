#include "ui/workerthread.h"

namespace {

QThread::Priority qtPriority(int priority)
{
    if (priority <= 1)
        return QThread::LowestPriority;
    if (priority <= 3)
        return QThread::LowPriority;
    if (priority <= 6)
        return QThread::NormalPriority;
    if (priority <= 8)
        return QThread::HighPriority;
    return QThread::HighestPriority;
}

// The stack sizes the program asks for were sized for a cooperative runtime; a real thread running
// SQLite or a sanitizer build needs more, so a small request gets this much.
constexpr uint kMinimumStack = 1024 * 1024;

} // namespace

WorkerThread::WorkerThread(QObject *parent) : QThread(parent)
{
}

WorkerThread::~WorkerThread()
{
    requestInterruption();
    wait();
}

void WorkerThread::Run()
{
    if (isRunning())
        return;
    QThread::setStackSize(m_stackSize > 0 ? qMax<uint>(uint(m_stackSize), kMinimumStack) : 0);
    start(qtPriority(m_priority));
}

void WorkerThread::Kill()
{
    if (!isRunning())
        return;
    requestInterruption();
    wait();
}

bool WorkerThread::stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void WorkerThread::run()
{
    if (m_body)
        m_body();
}
