/*
 * Checks, for each of the window's two worker threads in turn, that one tick of the thread timer
 * shows both progress wheels while that thread runs, and hides both once it has finished. A body
 * that spins until released keeps the thread running for exactly as long as the test needs.
 */
#include "../ui/windowfixture.h"

#include "ui/progresswheel.h"
#include "ui/workerthread.h"

#include <QThread>
#include <atomic>

// The two wheels spin exactly while a worker thread runs; the timer's tick applies the rule.
TEST_F(WindowTest, WheelsFollowTheWorkerThreads)
{
    auto window = openWindow();
    ASSERT_EQ(window->ProgressWheel1.size(), 2u);
    auto shown = [&] {
        return !window->ProgressWheel1[0]->isHidden() && !window->ProgressWheel1[1]->isHidden();
    };
    auto hidden = [&] { return window->ProgressWheel1[0]->isHidden() && window->ProgressWheel1[1]->isHidden(); };
    EXPECT_TRUE(hidden());

    for (WorkerThread *thread : {window->DatabaseThread, window->GetExifThread}) {
        std::atomic<bool> release{false}, started{false};
        thread->setBody([&] {
            started = true;
            while (!release)
                QThread::msleep(1);
        });
        thread->Run();
        // Waiting for started makes sure the tick sees a thread that is really running.
        while (!started)
            QThread::msleep(1);
        window->ThreadTimer_Action();
        EXPECT_TRUE(shown());
        release = true;
        thread->wait();
        window->ThreadTimer_Action();
        EXPECT_TRUE(hidden());
    }
}
