#pragma once

#include "core/alternatinglist.h"

#include <QMetaType>
#include <memory>

class PictureCellListbox;

// What a row of the photo list holds in the tag of its cell: an object that draws the row and
// answers clicks on it. The photo cell of the geotagging derives from it.
class PictureListboxCell
{
public:
    virtual ~PictureListboxCell() = default;
    // A click at (x, y) in the cell; true when the cell dealt with it.
    virtual bool cellClick(int x, int y) { return false; }
    virtual void cellPaint(QPainter &painter, const QRect &cell, int row) {}
    virtual int compareValue() const { return 0; }

    PictureCellListbox *owner() const { return m_owner; }
    void setOwner(PictureCellListbox *owner) { m_owner = owner; }

private:
    PictureCellListbox *m_owner = nullptr;
};

using PictureListboxCellPtr = std::shared_ptr<PictureListboxCell>;
Q_DECLARE_METATYPE(PictureListboxCellPtr)

// The photo list: an alternating list whose rows are drawn by the cells they hold.
class PictureCellListbox : public AlternatingList
{
    Q_OBJECT

public:
    explicit PictureCellListbox(QWidget *parent = nullptr);

    void setPictureCell(int row, int column, const PictureListboxCellPtr &cell);
    PictureListboxCellPtr pictureCell(int row, int column) const;

    // CellClick of the list: raised when the cell did not deal with the click itself.
    std::function<bool(const PictureListboxCellPtr &cell, int row, int column, int x, int y)> photoCellClickHandler;

signals:
    void pictureCellClicked(int row, int column);

protected:
    void cellBackgroundPaint(QPainter *painter, const QRect &cell, int row, int column) override;
    // The background of a selected cell: a vertical gradient, line by line.
    void gradient(QPainter *painter, const QRect &cell);
};
