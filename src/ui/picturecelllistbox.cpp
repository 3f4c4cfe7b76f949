/*
 * Lets list cells carry picture-cell objects stored in each cell's tag. A cell paints itself over
 * the row's background and gets first claim on clicks. A click no cell takes goes to
 * photoCellClickHandler when one is set. Selected rows get a vertical blue gradient, or grey when
 * the list is disabled or its window inactive.
 */
#include "ui/picturecelllistbox.h"

#include <QPainter>

PictureCellListbox::PictureCellListbox(QWidget *parent) : AlternatingList(parent)
{
    // Installed in the constructor, so assigning cellClickHandler later would bypass the picture
    // cells. A click a cell accepts is reported and repainted here, and it never reaches
    // photoCellClickHandler.
    cellClickHandler = [this](int row, int column, int x, int y) {
        const PictureListboxCellPtr cell = pictureCell(row, column);
        if (cell && cell->cellClick(x, y)) {
            emit pictureCellClicked(row, column);
            viewport()->update();
            return true;
        }
        return photoCellClickHandler ? photoCellClickHandler(cell, row, column, x, y) : false;
    };
}

void PictureCellListbox::setPictureCell(int row, int column, const PictureListboxCellPtr &cell)
{
    // The cell is told its owning list before being stored. A null cell is stored as is and reads
    // back as null.
    if (cell)
        cell->setOwner(this);
    setCellTag(row, column, QVariant::fromValue(cell));
}

PictureListboxCellPtr PictureCellListbox::pictureCell(int row, int column) const
{
    return CellTag(row, column).value<PictureListboxCellPtr>();
}

void PictureCellListbox::cellBackgroundPaint(QPainter *painter, const QRect &cell, int row, int column)
{
    // Rows at or past ListCount() get neither selection nor picture.
    if (row > ListCount() - 1)
        return;
    if (Selected(row))
        gradient(painter, cell);
    if (const PictureListboxCellPtr photo = pictureCell(row, column))
        photo->cellPaint(*painter, cell, row);
}

void PictureCellListbox::gradient(QPainter *painter, const QRect &cell)
{
    // Blue while the list can take input, greys otherwise; a brighter edge along the top.
    const bool active = isEnabled() && isActiveWindow();
    const QColor top = active ? QColor(80, 171, 233) : QColor(168, 168, 168);
    const QColor bottom = active ? QColor(0, 117, 215) : QColor(121, 121, 121);
    const QColor edge = active ? QColor(15, 145, 224) : QColor(145, 145, 145);
    const int h = cell.height();
    painter->save();
    for (int i = 0; i <= h; ++i) {
        const double a = h > 0 ? double(h - i) / h : 1;
        const double b = h > 0 ? double(i) / h : 0;
        painter->setPen(QColor(int(top.red() * a + bottom.red() * b), int(top.green() * a + bottom.green() * b),
                               int(top.blue() * a + bottom.blue() * b)));
        painter->drawLine(cell.left(), cell.top() + i, cell.right(), cell.top() + i);
    }
    // Drawn after the gradient so the edge colour replaces its first line.
    painter->setPen(edge);
    painter->drawLine(cell.left(), cell.top(), cell.right(), cell.top());
    painter->restore();
}
