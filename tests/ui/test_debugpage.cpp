// The Debug page's list keeps its newest line in view.
#include "windowfixture.h"

#include "core/alternatinglist.h"

#include <QScrollBar>
#include <QTest>

namespace {

// The last row lies wholly inside the part of the list one can see.
::testing::AssertionResult lastRowInView(AlternatingList *list)
{
    const QModelIndex last = list->model()->index(list->ListCount() - 1, 0);
    const QRect row = list->visualRect(last);
    const QRect view = list->viewport()->rect();
    if (row.isValid() && view.contains(row))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << last.row() << " at y " << row.y() << " height " << row.height()
                                         << ", view height " << view.height();
}

} // namespace

TEST_F(WindowTest, TheDebugListKeepsItsLastRowInView)
{
    struct Case
    {
        const char *what;
        int rowHeight;      // 0: the list's own
        bool pageShown;     // the Debug page is on show while the lines come
        int lines;
        int width;          // characters a line holds
    };
    const Case cases[] = {
        {"own rows, page on show", 0, true, 60, 20},
        {"own rows, page hidden until afterwards", 0, false, 60, 20},
        {"tall rows", 31, true, 40, 20},
        {"short rows", 13, true, 80, 20},
        {"lines wider than the list", 0, true, 60, 400},
        {"past the 1000-row cap", 0, true, 1010, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto window = openWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        AlternatingList *list = window->DebugList;
        if (c.rowHeight > 0)
            list->setDefaultRowHeight(c.rowHeight);
        window->TabPanel1->setCurrentIndex(c.pageShown ? 6 : 0);
        QTest::qWait(1);
        for (int i = 0; i < c.lines; ++i) {
            const QString text = QStringLiteral("$PMTK%1,").arg(i, 4, 10, QLatin1Char('0')).leftJustified(c.width, QLatin1Char('x'));
            window->DebugLog(text, i % 2 == 0);
            if (c.pageShown && i % 7 == 0)
                QCoreApplication::processEvents(); // painted now and then, as a live link would
        }
        window->TabPanel1->setCurrentIndex(6);
        QCoreApplication::processEvents();
        ASSERT_GT(list->ListCount() * list->visualRect(list->model()->index(0, 0)).height() + 1, list->viewport()->height())
            << "the list must run past its height";
        EXPECT_TRUE(lastRowInView(list));
        EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
        EXPECT_EQ(list->Cell(list->ListCount() - 1, 0).left(10), QStringLiteral("$PMTK%1,").arg(c.lines - 1, 4, 10, QLatin1Char('0')));
    }
}

TEST_F(WindowTest, TheDebugListStaysWhereTheUserScrolledUntilTheNextLine)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->TabPanel1->setCurrentIndex(6);
    AlternatingList *list = window->DebugList;
    for (int i = 0; i < 100; ++i)
        window->DebugLog(QStringLiteral("$PMTK%1").arg(i), true);
    QCoreApplication::processEvents();
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(list->ScrollPosition(), 0);
    // A change of the view's size no longer pulls it down...
    list->resize(list->width(), list->height() - 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->ScrollPosition(), 0);
    // ...but the next line does.
    window->DebugLog(QStringLiteral("$PMTK100"), false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lastRowInView(list));
}
