/*
 * Paints two stacked bevelled buttons with style arrows. A left press in the top or bottom half
 * emits up or down once and shows that half sunken until any release; holding the button does not
 * repeat.
 */
#include "ui/updownarrows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

UpDownArrows::UpDownArrows(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void UpDownArrows::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int half = height() / 2;
    // An odd height gives the extra pixel to the lower half: height 21 splits into 10 and 11.
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    for (int i = 0; i < 2; ++i) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = halves[i];
        // m_pressed 1 sinks the top half, -1 the bottom, 0 neither.
        if (m_pressed == (i == 0 ? 1 : -1))
            button.state |= QStyle::State_Sunken;
        else
            button.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = halves[i].adjusted(2, 2, -2, -2);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow,
                               &painter, this);
    }
}

void UpDownArrows::mousePressEvent(QMouseEvent *event)
{
    // Other buttons and presses on a disabled widget leave the state and signals untouched.
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // The exact middle belongs to the lower arrow: with height 20, y 10 emits down.
    m_pressed = event->position().y() < height() / 2 ? 1 : -1;
    update();
    if (m_pressed > 0)
        emit up();
    else
        emit down();
}

void UpDownArrows::mouseReleaseEvent(QMouseEvent *)
{
    // Any release clears the pressed look, whichever half or button was pressed.
    m_pressed = 0;
    update();
}
