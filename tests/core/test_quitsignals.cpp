// SIGTERM, SIGHUP and SIGINT become a request on the event loop instead of ending the program.
#include "core/quitsignals.h"

#include "core/messagebox.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

void (*currentHandler(int number))(int)
{
    struct sigaction action = {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

// Hides a modal box still showing after ms and notes that it had to.
struct ModalRescue
{
    explicit ModalRescue(int ms)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                rescued = true;
                modal->hide();
            }
        });
        timer.start(ms);
    }
    QTimer timer;
    bool rescued = false;
};

} // namespace

TEST(QuitSignalsTest, EachSignalArrivesOnTheEventLoopAndTheDefaultComesBack)
{
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        // Whatever the test's own starter left (a background job ignores SIGINT).
        std::signal(number, SIG_DFL);
        {
            QuitSignals handlers;
            ASSERT_TRUE(handlers.installed());
            QList<int> requests;
            QEventLoop loop;
            QObject::connect(&handlers, &QuitSignals::quitRequested, &loop, [&](int n) {
                requests.append(n);
                loop.quit();
            });
            // Two at once, as a logout may send them: the handler only notes them.
            ASSERT_EQ(::raise(number), 0);
            ASSERT_EQ(::raise(number), 0);
            EXPECT_TRUE(requests.isEmpty());
            QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a safety net, not a measure
            loop.exec();
            EXPECT_EQ(requests, QList<int>{number});
        }
        EXPECT_EQ(currentHandler(number), SIG_DFL);
    }
}

// A shell starts a background job with SIGINT ignored, so that Ctrl+C for the foreground job spares
// it: that stays so while the handlers are in place and after. The other two are taken all the same.
TEST(QuitSignalsTest, AnInterruptIgnoredAtTheStartStaysIgnored)
{
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    {
        QuitSignals handlers;
        ASSERT_TRUE(handlers.installed());
        EXPECT_EQ(currentHandler(SIGINT), SIG_IGN);
        EXPECT_NE(currentHandler(SIGTERM), SIG_DFL);
        EXPECT_NE(currentHandler(SIGTERM), SIG_IGN);
    }
    EXPECT_EQ(currentHandler(SIGINT), SIG_IGN);
    EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

TEST(QuitSignalsTest, OnlyOneInstanceHoldsTheHandlers)
{
    QuitSignals first;
    QuitSignals second;
    EXPECT_TRUE(first.installed());
    EXPECT_FALSE(second.installed());
}

TEST(QuitSignalsTest, ARequestDismissesAWaitingMessageAndClosesTheWindow)
{
    QWidget window;
    window.show();
    QuitSignals handlers;
    QObject::connect(&handlers, &QuitSignals::quitRequested, &window, [&window] { QuitSignals::closeWindow(&window); });
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // Should the box stay, the test fails instead of hanging.
    ModalRescue rescue(60000);
    Messages::show(QStringLiteral("Serial Error"));   // returns once the box is gone
    EXPECT_FALSE(rescue.rescued);
    EXPECT_FALSE(window.isVisible());
}

TEST(QuitSignalsTest, OnceQuittingHasBegunNoMessageWaitsForAClick)
{
    QStringList seen;
    Messages::setSink([&seen](const QString &text, Messages::Icon, const QString &) { seen << text; });
    Messages::setQuitting(true);
    Messages::show(QStringLiteral("The logger did not send the memory block"));
    Messages::setSink(nullptr);
    // Without a sink the box itself would wait; should it show, the test fails instead of hanging.
    ModalRescue rescue(10000);
    Messages::show(QStringLiteral("Serial Error"));
    Messages::setQuitting(false);
    EXPECT_FALSE(rescue.rescued);
    EXPECT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();

    Messages::setSink([&seen](const QString &text, Messages::Icon, const QString &) { seen << text; });
    Messages::show(QStringLiteral("Serial Error"));
    Messages::setSink(nullptr);
    EXPECT_EQ(seen, QStringList{QStringLiteral("Serial Error")});
}
