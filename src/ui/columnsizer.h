#pragma once

#include <QWidget>

class AlternatingList;

// The strip over the data log list's heading row. The heading itself lets the user drag column
// borders; the strip only carries the served list and the narrowest width a drag may give.
class ColumnSizer : public QWidget
{
    Q_OBJECT

public:
    explicit ColumnSizer(QWidget *parent = nullptr);

    void SetList(AlternatingList *list);
    void SetMinsize(int size);
    void SetClickPassThrough(bool pass);

    AlternatingList *list() const { return m_list; }
    int minSize() const { return m_minSize; }
    bool clickPassThrough() const { return m_passThrough; }

private:
    AlternatingList *m_list = nullptr;
    int m_minSize = 50;
    bool m_passThrough = true;
};
