// The list box: rows, tags, widths text and its painting.
#include "core/alternatinglist.h"
#include "ui/picturecelllistbox.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>

// AddRow returns the index of the new row. A row given fewer strings than columns reads an empty
// string in the rest.
TEST(AlternatingListTest, KeepsRowsCellsAndTags)
{
    AlternatingList list;
    list.setColumnCount(3);
    EXPECT_EQ(list.ColumnCount(), 3);
    EXPECT_EQ(list.AddRow(QStringList{"a", "b"}), 0);
    EXPECT_EQ(list.AddRow(QStringLiteral("c")), 1);
    list.setCell(1, 2, QStringLiteral("z"));
    list.setCellTag(0, 1, 42);
    list.setRowTag(1, QStringLiteral("tag"));
    EXPECT_EQ(list.ListCount(), 2);
    EXPECT_EQ(list.Cell(0, 1), QStringLiteral("b"));
    EXPECT_EQ(list.Cell(1, 2), QStringLiteral("z"));
    EXPECT_EQ(list.Cell(1, 1), QString());
    EXPECT_EQ(list.CellTag(0, 1).toInt(), 42);
    EXPECT_EQ(list.RowTag(1).toString(), QStringLiteral("tag"));
    list.RemoveRow(0);
    EXPECT_EQ(list.Cell(0, 0), QStringLiteral("c"));
    // An index past the end is ignored and the rows stay as they were.
    list.RemoveRow(7); // no such row: nothing happens
    list.DeleteAllRows();
    EXPECT_EQ(list.ListCount(), 0);
}

TEST(AlternatingListTest, ColumnWidthsTextRoundTrips)
{
    AlternatingList list;
    list.setColumnCount(4);
    // "x" is not a number and the space after a comma is dropped. Only the prefix is checked
    // because the fourth width is not fixed by this test. Setting the result again must give back
    // exactly the same text.
    list.setColumnWidths(QStringLiteral("90,45, 120,x"));
    const QString widths = list.ColumnWidths();
    EXPECT_TRUE(widths.startsWith(QStringLiteral("90,45,120,"))) << widths.toStdString();
    list.setColumnWidths(widths);
    EXPECT_EQ(list.ColumnWidths(), widths);
}

TEST(AlternatingListTest, SelectionAcrossRows)
{
    AlternatingList list;
    list.setMultipleSelection(true);
    for (int i = 0; i < 5; ++i)
        list.AddRow(QString::number(i));
    list.setSelected(1, true);
    list.setSelected(3, true);
    // ListIndex reports the first selected row, and setListIndex replaces the whole multiple
    // selection with one row; -1 clears it.
    EXPECT_EQ(list.selectedRows(), (QList<int>{1, 3}));
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(list.SelCount(), 2);
    list.setListIndex(4);
    EXPECT_EQ(list.selectedRows(), (QList<int>{4}));
    list.setListIndex(-1);
    EXPECT_EQ(list.SelCount(), 0);
}

TEST(AlternatingListTest, PaintsEvenRowsTintedAndSelectedRowsDark)
{
    AlternatingList list;
    list.setHasHeading(false);
    list.setDefaultRowHeight(16);
    list.resize(200, 120);
    for (int i = 0; i < 3; ++i)
        list.AddRow(QStringLiteral("x"));
    list.setListIndex(2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QImage image = list.viewport()->grab().toImage();
    // Rows are 16 px tall, so this samples at x 20 in the middle of each row; for example row 2 is
    // at y 40.
    const auto colourAt = [&](int row) { return image.pixelColor(20, row * 16 + 8); };
    EXPECT_EQ(colourAt(0), QColor(237, 243, 255));
    EXPECT_EQ(colourAt(1), list.viewport()->palette().color(QPalette::Base));
    EXPECT_EQ(colourAt(2), QColor(30, 30, 100));
    // With a height of 120 px, rows 4 and 5 lie below the three real rows, and the stripes
    // continue there.
    EXPECT_EQ(colourAt(4), QColor(237, 243, 255)); // below the last row the stripes go on
    EXPECT_EQ(colourAt(5), list.viewport()->palette().color(QPalette::Base));
}

namespace {
// Counts its paint calls, which is how the test checks that painting reached the cell; clicks are
// not handled.
struct CountingCell : PictureListboxCell
{
    int painted = 0;
    bool cellClick(int, int) override { return false; }
    void cellPaint(QPainter &, const QRect &, int) override { ++painted; }
};
} // namespace

TEST(AlternatingListTest, PhotoCellsDrawTheirRowsAndAreSharedBetweenLists)
{
    PictureCellListbox photos;
    AlternatingList matched;
    auto cell = std::make_shared<CountingCell>();
    photos.AddRow(QString());
    photos.setPictureCell(0, 0, cell);
    matched.AddRow(QStringLiteral("a.jpg"));
    // The same shared cell is stored as a cell tag in a second list. owner() must still be the
    // list box where it was set as a picture cell.
    matched.setCellTag(0, 0, QVariant::fromValue<PictureListboxCellPtr>(cell));
    EXPECT_EQ(photos.pictureCell(0, 0).get(), cell.get());
    EXPECT_EQ(cell->owner(), &photos);
    EXPECT_EQ(matched.CellTag(0, 0).value<PictureListboxCellPtr>().get(), cell.get());
    photos.resize(150, 80);
    photos.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&photos));
    // grab() forces a paint, so the counter can be checked without waiting on the event loop.
    photos.viewport()->grab();
    EXPECT_GT(cell->painted, 0);
}
