#include "ui/picturecelllistbox.h"

#include <QLinearGradient>
#include <QPainter>

PictureCellListbox::PictureCellListbox(QWidget *parent) : AlternatingList(parent)
{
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
    if (Selected(row)) {
        QLinearGradient gradient(cell.topLeft(), cell.bottomLeft());
        gradient.setColorAt(0, QColor(90, 110, 170));
        gradient.setColorAt(1, AlternatingList::selectedColor());
        painter->fillRect(cell, gradient);
    }
    if (const PictureListboxCellPtr photo = pictureCell(row, column))
        photo->cellPaint(*painter, cell, row);
}
