#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QTreeView>
#include <QVariant>
#include <functional>
#include <vector>

// The rows of an AlternatingList when no model of its own was given: texts, a tag per cell,
// a tag and a picture per row.
class AlternatingListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int CellTagRole = Qt::UserRole + 1;
    static constexpr int RowTagRole = Qt::UserRole + 2;

    explicit AlternatingListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setColumns(int count);
    int insertRow(int row, const QStringList &texts);
    void removeRowAt(int row);
    void clear();
    void setRowPicture(int row, const QPixmap &picture);
    QPixmap rowPicture(int row) const;
    void setColumnAlignment(int column, Qt::Alignment alignment);

private:
    struct Row
    {
        QStringList texts;
        QVariantList tags;
        QVariant rowTag;
        QPixmap picture;
    };
    std::vector<Row> m_rows;
    int m_columns = 1;
    QStringList m_headings;
    std::vector<Qt::Alignment> m_alignments;
};

// The program's list box: even rows tinted, selected rows dark blue with bold white text.
// Rows live in AlternatingListModel unless a model of one's own is set (setSourceModel), for
// lists too long to hold as texts; the row editing calls then do nothing.
class AlternatingList : public QTreeView
{
    Q_OBJECT

public:
    explicit AlternatingList(QWidget *parent = nullptr);

    // Columns and heading.
    int ColumnCount() const;
    void setColumnCount(int count);
    QString Heading(int column) const;
    void setHeading(int column, const QString &text);
    void setHasHeading(bool shown);
    // Widths in pixels joined by ",", as the preferences keep them.
    QString ColumnWidths() const;
    void setColumnWidths(const QString &widths);
    void setColumnAlignment(int column, Qt::Alignment alignment);
    // Moves the text of a column right by offset pixels (room for a row picture).
    void setColumnAlignmentOffset(int column, int offset);
    int columnAlignmentOffset(int column) const;
    void setDefaultRowHeight(int height);
    void setGridLines(bool shown);
    void setMultipleSelection(bool multiple);

    // Rows.
    int ListCount() const;
    int AddRow(const QStringList &texts);
    int AddRow(const QString &text) { return AddRow(QStringList{text}); }
    void InsertRow(int row, const QStringList &texts);
    void RemoveRow(int row);
    void DeleteAllRows();
    QString Cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    QVariant CellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant &tag);
    QVariant RowTag(int row) const;
    void setRowTag(int row, const QVariant &tag);
    QPixmap RowPicture(int row) const;
    void setRowPicture(int row, const QPixmap &picture);

    // Selection and scrolling.
    int ListIndex() const;                  // first selected row, -1 for none
    void setListIndex(int row);             // selects that row alone (-1 clears)
    bool Selected(int row) const;
    void setSelected(int row, bool selected);
    int SelCount() const;
    QList<int> selectedRows() const;        // ascending
    int ScrollPosition() const;             // the top row in view
    void setScrollPosition(int row);
    // Brings the last row wholly into view and keeps it there while the view changes size,
    // until the user scrolls or setScrollPosition moves the list.
    void scrollToLastRow();
    int RowFromXY(int x, int y) const;      // -1 below the rows

    // Model.
    AlternatingListModel *defaultModel() const { return m_defaultModel; }
    void setSourceModel(QAbstractItemModel *model); // nullptr goes back to the default model

    // Handlers: MouseDown and CellClick answer true when they dealt with the click (the list then
    // does nothing more with it); coordinates are in the list's own pixels.
    std::function<bool(int x, int y)> mouseDownHandler;
    std::function<bool(int row, int column, int x, int y)> cellClickHandler;

    QColor alternateColor() const { return m_alternateColor; }
    static QColor selectedColor() { return QColor(30, 30, 100); }

signals:
    void listDoubleClicked();

protected:
    // Raised for every painted cell after the row's own fill; subclasses may paint over it.
    virtual void cellBackgroundPaint(QPainter *painter, const QRect &cell, int row, int column);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    bool m_alternateRows = true;
    QColor m_alternateColor = QColor(237, 243, 255);

private:
    friend class AlternatingListDelegate;
    bool editable() const { return model() == m_defaultModel; }
    int rowHeightHint() const;
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index);

    AlternatingListModel *m_defaultModel;
    QHash<int, int> m_offsets;
    int m_rowHeight = 0;
    bool m_grid = false;
    bool m_followLastRow = false;
};
