/*
 * Widget painting a horizontal band of one colour, at least one pixel thick, centred vertically
 * and never thicker than the widget.
 */
#include "ui/colorline.h"

#include <QPainter>

ColorLine::ColorLine(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ColorLine::setLineColor(const QColor &color)
{
    m_color = color;
    update();
}

void ColorLine::setLineWidth(int width)
{
    m_width = qMax(1, width);
    update();
}

void ColorLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int thickness = qMin(m_width, height());
    painter.fillRect(QRect(0, (height() - thickness) / 2, width(), thickness), m_color);
}
