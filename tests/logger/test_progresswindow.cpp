/*
 * Checks the progress sheet that MainWindow::ShowProgress opens. While the sheet is shown
 * TabPanel1 is disabled; the sheet counts ticks on its own, hides itself on the tick after its
 * length, and then the panel is enabled again. A HideWatch event filter records the tick count at
 * the moment the sheet hides, and a second ShowProgress call on an open sheet must reuse that
 * sheet instead of making a new one.
 */
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "logger/progresswindow.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
struct Case { int length; int closingTick; };

// Runs its callback on each Hide event and returns false, so the event still reaches the sheet.
class HideWatch : public QObject
{
public:
    explicit HideWatch(std::function<void()> onHide) : m_onHide(std::move(onHide)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Hide)
            m_onHide();
        return false;
    }

private:
    std::function<void()> m_onHide;
};
} // namespace

TEST(ProgressWindow, ClosesOnTheTickAfterItsLength)
{
    MainWindow window;
    // Length 2 closes on tick 3, while a length of 0 or below closes on the first tick.
    for (const Case c : {Case{2, 3}, Case{0, 1}, Case{-3, 1}}) {
        window.ShowProgress(c.length);
        QPointer<ProgressWindow> sheet = ProgressWindow::current();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_FALSE(window.TabPanel1->isEnabled());
        EXPECT_EQ(sheet->ProgressBar1->value(), 0);
        // The tick on which the sheet hides itself.
        int lastTick = -1;
        HideWatch watch([&] { lastTick = sheet->ticks(); });
        sheet->installEventFilter(&watch);
        // A QPointer becomes null if the sheet deletes itself, so the wait ends on deletion as
        // well as on hiding.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 20000));
        EXPECT_EQ(lastTick, c.closingTick) << c.length;
        EXPECT_EQ(ProgressWindow::current(), nullptr);
        EXPECT_TRUE(window.TabPanel1->isEnabled());
        (void)QTest::qWaitFor([&] { return !sheet; }, 2000);
    }
}

TEST(ProgressWindow, ASecondCallReusesTheOpenSheet)
{
    MainWindow window;
    window.ShowProgress(20);
    QPointer<ProgressWindow> sheet = ProgressWindow::current();
    // Waits for two ticks so that the new length of 1 already lies behind the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->ticks() >= 2; }, 5000));
    // A shorter length on the open sheet: it closes at the very next tick past the new length.
    window.ShowProgress(1);
    EXPECT_EQ(ProgressWindow::current(), sheet.data());
    EXPECT_EQ(sheet->ProgressBar1->maximum(), 20);   // set up once, not again
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 5000));
    EXPECT_TRUE(window.TabPanel1->isEnabled());
}
