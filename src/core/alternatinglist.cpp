/*
 * Shows a flat list on a tree view, with tinted even rows and a dark fill behind selected rows.
 * Rows are kept in AlternatingListModel unless setSourceModel installs another model. The list's
 * read calls go through whatever model is set. Its editing calls reach the default model only
 * while that model is the one in use, and otherwise do nothing. Every cell is drawn by paintCell,
 * reached through AlternatingListDelegate. paintEvent carries the stripes on below the last row.
 * m_followLastRow is set by scrollToLastRow, and it is cleared by any scroll-bar action or by
 * setScrollPosition.
 */
#include "core/alternatinglist.h"

#include "ui/uievents.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

// ---- AlternatingListModel ----

AlternatingListModel::AlternatingListModel(QObject *parent) : QAbstractTableModel(parent)
{
    // One heading and one alignment per column, matching the starting m_columns of 1. data and
    // headerData index m_alignments by column with no further check, so its size must stay equal
    // to m_columns.
    m_headings.resize(1);
    m_alignments.resize(1, Qt::AlignLeft | Qt::AlignVCenter);
}

int AlternatingListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows, and no row has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AlternatingListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant AlternatingListModel::data(const QModelIndex &index, int role) const
{
    // A row may hold fewer texts or tags than there are columns, so each role below guards its own
    // column.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= m_columns)
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Missing texts read as empty. For example, a row added with one text in a three-column
        // list shows nothing in columns 1 and 2.
        return index.column() < row.texts.size() ? row.texts.at(index.column()) : QString();
    case Qt::DecorationRole:
        // The picture belongs to column 0 only.
        return index.column() == 0 && !row.picture.isNull() ? QVariant(row.picture) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_alignments[size_t(index.column())]);
    case CellTagRole:
        return index.column() < row.tags.size() ? row.tags.at(index.column()) : QVariant();
    case RowTagRole:
        return row.rowTag;
    default:
        return {};
    }
}

// Texts and tags grow with empty entries up to the written column. For example, a row holding one
// text and written at column 3 grows to four texts, with columns 1 and 2 left empty.
bool AlternatingListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= m_columns)
        return false;
    Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        while (row.texts.size() <= index.column())
            row.texts.append(QString());
        row.texts[index.column()] = value.toString();
        break;
    case CellTagRole:
        while (row.tags.size() <= index.column())
            row.tags.append(QVariant());
        row.tags[index.column()] = value;
        // The two tag roles return before dataChanged, so views are not asked to repaint.
        return true; // a tag changes nothing on screen
    case RowTagRole:
        row.rowTag = value;
        return true;
    default:
        return false;
    }
    // Only the display and edit roles get here.
    emit dataChanged(index, index, {role});
    return true;
}

QVariant AlternatingListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
        return {};
    // headerData answers only the horizontal header and only for existing columns.
    if (role == Qt::DisplayRole)
        return m_headings.value(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_alignments[size_t(section)]);
    return {};
}

bool AlternatingListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only a heading text can be set; any other role is refused with false.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns || role != Qt::DisplayRole)
        return false;
    m_headings[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags AlternatingListModel::flags(const QModelIndex &index) const
{
    // Items can be selected but not edited, because ItemIsEditable is never given.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void AlternatingListModel::setColumns(int count)
{
    // At least one column is kept, so a count of 0 or less becomes 1.
    count = qMax(1, count);
    if (count == m_columns)
        return;
    // The whole model is reset rather than columns inserted or removed. Row texts beyond the new
    // count stay stored, but data hides them.
    beginResetModel();
    m_columns = count;
    m_headings.resize(count);
    m_alignments.resize(size_t(count), Qt::AlignLeft | Qt::AlignVCenter);
    endResetModel();
}

int AlternatingListModel::insertRow(int row, const QStringList &texts)
{
    // The position is clamped and the one used is returned. For example, -5 inserts at 0, and
    // anything past the end appends.
    row = qBound(0, row, int(m_rows.size()));
    beginInsertRows(QModelIndex(), row, row);
    // A new row starts with no tags, no row tag and no picture.
    m_rows.insert(m_rows.begin() + row, Row{texts, {}, {}, {}});
    endInsertRows();
    return row;
}

void AlternatingListModel::removeRowAt(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void AlternatingListModel::clear()
{
    // An empty model sends no reset signals.
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void AlternatingListModel::setRowPicture(int row, const QPixmap &picture)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_rows[size_t(row)].picture = picture;
    // Only column 0 is announced, since the picture shows only there.
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

QPixmap AlternatingListModel::rowPicture(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    return m_rows[size_t(row)].picture;
}

void AlternatingListModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    if (column < 0 || column >= m_columns)
        return;
    // AlignVCenter is always added, so a column can change only its horizontal placement.
    m_alignments[size_t(column)] = alignment | Qt::AlignVCenter;
    emit headerDataChanged(Qt::Horizontal, column, column);
    // Every existing row of that column is announced so the text is redrawn with the new
    // alignment.
    if (!m_rows.empty())
        emit dataChanged(index(0, column), index(int(m_rows.size()) - 1, column), {Qt::TextAlignmentRole});
}

// ---- painting ----

class AlternatingListDelegate : public QStyledItemDelegate
{
public:
    // The delegate is a child of the list, so m_list lives at least as long as the delegate.
    explicit AlternatingListDelegate(AlternatingList *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_list->paintCell(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A fixed height from setDefaultRowHeight replaces the style's height; the width still
        // comes from the base class.
        if (m_list->m_rowHeight > 0)
            size.setHeight(m_list->m_rowHeight);
        return size;
    }

private:
    AlternatingList *m_list;
};

void AlternatingList::paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const int row = index.row();
    // Selection is read from the selection model, not from option.state.
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QRect cell = option.rect;
    painter->save();
    // An even row (0, 2, 4…) is tinted only when unselected, and a selected row of either parity
    // gets the dark fill. With stripes off, no fill is made here, selected or not.
    if (m_alternateRows) {
        if (row % 2 == 0 && !selected)
            painter->fillRect(cell, m_alternateColor);
        else if (selected)
            painter->fillRect(cell, selectedColor());
    }
    // The hook runs inside its own save and restore, so pen or brush changes it makes do not reach
    // the text drawn next.
    cellBackgroundPaint(painter, cell, row, index.column());
    painter->restore();

    painter->save();
    QRect textArea = cell.adjusted(3, 0, -3, 0);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>()) {
        const QPixmap picture = decoration.value<QPixmap>();
        if (!picture.isNull()) {
            // A picture taller than the cell is scaled down to the cell's height, never up. It is
            // then centred vertically one pixel from the left, so a 32-pixel picture in an
            // 18-pixel cell is drawn 18 high.
            const QPixmap shown = picture.height() > cell.height()
                ? picture.scaledToHeight(cell.height(), Qt::SmoothTransformation) : picture;
            painter->drawPixmap(cell.left() + 1, cell.top() + (cell.height() - shown.height()) / 2, shown);
        }
    }
    // The text does not make room for the picture by itself; only the column's offset from
    // setColumnAlignmentOffset moves it right.
    textArea.setLeft(textArea.left() + m_offsets.value(index.column(), 0));
    QFont font = option.font;
    font.setBold(selected);
    painter->setFont(font);
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    // A model that gives no alignment gets left and vertically centred.
    const Qt::Alignment align = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
    // The text is elided to the width left after the margins and the offset.
    const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                          textArea.width());
    // AlignVCenter is added again so the text is centred vertically whatever a foreign model
    // answers.
    painter->drawText(textArea, int(align | Qt::AlignVCenter), text);
    // Grid lines are drawn only on each cell's bottom and right edges, so neighbouring cells share
    // them.
    if (m_grid) {
        painter->setPen(QColor(210, 210, 210));
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        painter->drawLine(cell.topRight(), cell.bottomRight());
    }
    painter->restore();
}

// By default the hook paints nothing.
void AlternatingList::cellBackgroundPaint(QPainter *, const QRect &, int, int)
{
}

// ---- AlternatingList ----

AlternatingList::AlternatingList(QWidget *parent)
    : QTreeView(parent), m_defaultModel(new AlternatingListModel(this))
{
    setModel(m_defaultModel);
    setItemDelegate(new AlternatingListDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Uniform heights let the view measure one row for all; the delegate already gives every row
    // the same fixed height when one is set.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(false); // the rows show selection by their own colours, without a focus frame
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setSortingEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // A list that follows its last row keeps following when its view shrinks or grows (shown for
    // the first time, a horizontal scroll bar coming or going) until the user scrolls it.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_followLastRow)
            verticalScrollBar()->setValue(maximum);
    });
    // Any scroll-bar action ends following, so the next range change leaves the position alone.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_followLastRow = false; });
}

int AlternatingList::ColumnCount() const
{
    return model()->columnCount();
}

void AlternatingList::setColumnCount(int count)
{
    // This is ignored while a foreign model is set, as are the other editing calls guarded by
    // editable().
    if (editable())
        m_defaultModel->setColumns(count);
}

QString AlternatingList::Heading(int column) const
{
    return model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void AlternatingList::setHeading(int column, const QString &text)
{
    model()->setHeaderData(column, Qt::Horizontal, text, Qt::DisplayRole);
}

void AlternatingList::setHasHeading(bool shown)
{
    setHeaderHidden(!shown);
}

// The widths come out as, for example, "120,80,200", with one entry for each column of the current
// model.
QString AlternatingList::ColumnWidths() const
{
    QStringList widths;
    for (int c = 0; c < ColumnCount(); ++c)
        widths.append(QString::number(header()->sectionSize(c)));
    return widths.join(QLatin1Char(','));
}

// Entries that are not numbers or are not above zero are skipped, and entries beyond the column
// count are ignored. For example, "120,,x,90" on four columns resizes only columns 0 and 3.
void AlternatingList::setColumnWidths(const QString &widths)
{
    const QStringList parts = widths.split(QLatin1Char(','));
    for (int c = 0; c < ColumnCount() && c < parts.size(); ++c) {
        bool ok = false;
        const int width = parts.at(c).trimmed().toInt(&ok);
        if (ok && width > 0)
            header()->resizeSection(c, width);
    }
}

void AlternatingList::setColumnAlignment(int column, Qt::Alignment alignment)
{
    if (editable())
        m_defaultModel->setColumnAlignment(column, alignment);
}

void AlternatingList::setColumnAlignmentOffset(int column, int offset)
{
    // Offsets are kept in the view rather than the model, so they stay when the model is swapped,
    // and any column number is accepted.
    m_offsets.insert(column, offset);
    viewport()->update();
}

int AlternatingList::columnAlignmentOffset(int column) const
{
    return m_offsets.value(column, 0);
}

void AlternatingList::setDefaultRowHeight(int height)
{
    m_rowHeight = height;
    // The items are laid out again so the new height takes effect at once through the delegate's
    // sizeHint.
    doItemsLayout();
}

void AlternatingList::setGridLines(bool shown)
{
    m_grid = shown;
    viewport()->update();
}

void AlternatingList::setMultipleSelection(bool multiple)
{
    setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int AlternatingList::ListCount() const
{
    return model()->rowCount();
}

int AlternatingList::AddRow(const QStringList &texts)
{
    // The result is -1 with a foreign model; otherwise it is the new row's index, which equals the
    // old row count.
    if (!editable())
        return -1;
    return m_defaultModel->insertRow(m_defaultModel->rowCount(), texts);
}

void AlternatingList::InsertRow(int row, const QStringList &texts)
{
    if (editable())
        m_defaultModel->insertRow(row, texts);
}

void AlternatingList::RemoveRow(int row)
{
    if (editable())
        m_defaultModel->removeRowAt(row);
}

void AlternatingList::DeleteAllRows()
{
    if (editable())
        m_defaultModel->clear();
}

QString AlternatingList::Cell(int row, int column) const
{
    // An out-of-range cell gives an invalid index, which reads as an empty text.
    return model()->index(row, column).data(Qt::DisplayRole).toString();
}

void AlternatingList::setCell(int row, int column, const QString &text)
{
    // The write goes to whatever model is set. With the default model, writing past a row's texts
    // grows them.
    model()->setData(model()->index(row, column), text, Qt::DisplayRole);
}

QVariant AlternatingList::CellTag(int row, int column) const
{
    return model()->index(row, column).data(AlternatingListModel::CellTagRole);
}

void AlternatingList::setCellTag(int row, int column, const QVariant &tag)
{
    model()->setData(model()->index(row, column), tag, AlternatingListModel::CellTagRole);
}

QVariant AlternatingList::RowTag(int row) const
{
    return model()->index(row, 0).data(AlternatingListModel::RowTagRole);
}

void AlternatingList::setRowTag(int row, const QVariant &tag)
{
    model()->setData(model()->index(row, 0), tag, AlternatingListModel::RowTagRole);
}

QPixmap AlternatingList::RowPicture(int row) const
{
    return model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
}

void AlternatingList::setRowPicture(int row, const QPixmap &picture)
{
    if (editable())
        m_defaultModel->setRowPicture(row, picture);
}

int AlternatingList::ListIndex() const
{
    // The lowest selected row is returned, not the current row.
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

void AlternatingList::setListIndex(int row)
{
    // Any row outside the list, -1 included, clears the selection instead.
    if (row < 0 || row >= ListCount()) {
        clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool AlternatingList::Selected(int row) const
{
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void AlternatingList::setSelected(int row, bool selected)
{
    if (row < 0 || row >= ListCount())
        return;
    selectionModel()->select(model()->index(row, 0), (selected ? QItemSelectionModel::Select
                                                               : QItemSelectionModel::Deselect)
                                                         | QItemSelectionModel::Rows);
}

int AlternatingList::SelCount() const
{
    return int(selectedRows().size());
}

QList<int> AlternatingList::selectedRows() const
{
    QList<int> rows;
    // The selection model's selectedRows lists a row only when all its columns are selected, which
    // the SelectRows behaviour gives.
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int AlternatingList::ScrollPosition() const
{
    // This is the row under the viewport's point (1,1). It is 0 for an empty list or an empty
    // area.
    const QModelIndex top = indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

void AlternatingList::scrollToLastRow()
{
    // The flag is set before scrolling, so the range changes that scrollToBottom causes keep
    // following.
    m_followLastRow = true;
    scrollToBottom();
}

void AlternatingList::setScrollPosition(int row)
{
    m_followLastRow = false;
    if (ListCount() == 0)
        return;
    // The row is clamped, so 500 in a 40-row list scrolls to row 39.
    scrollTo(model()->index(qBound(0, row, ListCount() - 1), 0), QAbstractItemView::PositionAtTop);
}

int AlternatingList::RowFromXY(int x, int y) const
{
    const QModelIndex index = indexAt(QPoint(x, y));
    return index.isValid() ? index.row() : -1;
}

void AlternatingList::setSourceModel(QAbstractItemModel *sourceModel)
{
    // setModel makes a new selection model but leaves the old one alive, so it is deleted here.
    // deleteLater defers the deletion until control returns to the event loop.
    QItemSelectionModel *old = selectionModel();
    setModel(sourceModel ? sourceModel : m_defaultModel);
    if (old && old != selectionModel())
        old->deleteLater();
}

int AlternatingList::rowHeightHint() const
{
    // The height is found in this order: a fixed height, then the first row's measured height (at
    // least 1), then the font height plus 4.
    if (m_rowHeight > 0)
        return m_rowHeight;
    if (ListCount() > 0)
        return qMax(1, rowHeight(model()->index(0, 0)));
    return fontMetrics().height() + 4;
}

void AlternatingList::mousePressEvent(QMouseEvent *event)
{
    UiEvents::ClickScope scope(event);
    const QPoint p = event->position().toPoint();
    // mouseDownHandler is asked first and ends the click by answering true. Otherwise
    // cellClickHandler gets coordinates relative to the cell, so a click at (130,47) in a cell
    // starting at (120,40) arrives as (10,7). Any click left over selects as usual.
    if (mouseDownHandler && mouseDownHandler(p.x(), p.y())) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(p);
    if (cellClickHandler && index.isValid()) {
        const QRect cell = visualRect(index);
        if (cellClickHandler(index.row(), index.column(), p.x() - cell.left(), p.y() - cell.top())) {
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void AlternatingList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class runs first, so its handling of the click is done before listDoubleClicked is
    // sent.
    QTreeView::mouseDoubleClickEvent(event);
    emit listDoubleClicked();
}

void AlternatingList::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    if (!m_alternateRows)
        return;
    // The empty place below the last row keeps the stripes, as if rows went on.
    const int rows = ListCount();
    // With no rows the stripes start at the top, and row 0 is even, so it is tinted.
    int top = 0;
    if (rows > 0) {
        const QRect last = visualRect(model()->index(rows - 1, 0));
        // If the last row has no valid rectangle, no stripes are added.
        if (!last.isValid())
            return;
        top = last.bottom() + 1;
    }
    const int height = rowHeightHint();
    QPainter painter(viewport());
    // Numbering continues from the row count so the parity matches the real rows. With 5 rows, the
    // first empty band is row 5 (untinted), then row 6 (tinted).
    for (int row = rows; top < viewport()->height(); ++row, top += height) {
        if (row % 2 == 0)
            painter.fillRect(QRect(0, top, viewport()->width(), height), m_alternateColor);
    }
}
