#include "ui/columnsizer.h"

#include "core/alternatinglist.h"

#include <QHeaderView>

ColumnSizer::ColumnSizer(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Clicks and drags fall through to the heading below, which does the sizing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColumnSizer::SetList(AlternatingList *list)
{
    m_list = list;
    if (m_list)
        m_list->header()->setMinimumSectionSize(m_minSize);
}

void ColumnSizer::SetMinsize(int size)
{
    m_minSize = size;
    if (m_list)
        m_list->header()->setMinimumSectionSize(size);
}

void ColumnSizer::SetClickPassThrough(bool pass)
{
    m_passThrough = !pass;
}
