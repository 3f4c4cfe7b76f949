#pragma once

#include <QThread>
#include <functional>

// A worker thread running one body. Priority uses the scale 1 (lowest) to 10, 5 being normal.
class WorkerThread : public QThread
{
    Q_OBJECT

public:
    explicit WorkerThread(QObject *parent = nullptr);
    ~WorkerThread() override;

    void setBody(std::function<void()> body) { m_body = std::move(body); }

    bool IsRunning() const { return isRunning(); }
    // Starts a pass; a pass already under way carries on and no second one starts.
    void Run();
    // Asks the body to stop (it polls QThread::isInterruptionRequested) and waits for it.
    void Kill();

    int Priority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }
    int StackSize() const { return m_stackSize; }
    void setStackSize(int bytes) { m_stackSize = bytes; }

    // True inside a body whose thread has been asked to stop.
    static bool stopRequested();

protected:
    void run() override;

private:
    std::function<void()> m_body;
    int m_priority = 5;
    int m_stackSize = 0;
};
