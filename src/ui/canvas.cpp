/*
 * Widget that paints an optional backdrop and hands mouse presses to the mouseDown callback in
 * widget coordinates; QWidget gets the press only when there is no callback or it declines.
 */
#include "ui/canvas.h"

#include "ui/uievents.h"

#include <QMouseEvent>
#include <QPainter>

Canvas::Canvas(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const QPixmap &picture)
{
    m_backdrop = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent *)
{
    if (m_backdrop.isNull())
        return;
    QPainter painter(this);
    // A picture larger than the canvas is scaled down to cover it rather than showing one corner.
    if (m_backdrop.width() > width() || m_backdrop.height() > height()) {
        const QPixmap scaled = m_backdrop.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // The scaled picture overflows in one dimension, and the source offset centres the crop: a
        // 400x300 picture on a 200x200 canvas scales to about 266x200 and is drawn from x 33.
        painter.drawPixmap(0, 0, scaled, (scaled.width() - width()) / 2, (scaled.height() - height()) / 2,
                           width(), height());
    } else {
        painter.drawPixmap(0, 0, m_backdrop);
    }
}

void Canvas::mousePressEvent(QMouseEvent *event)
{
    bool handled = false;
    if (mouseDown) {
        UiEvents::ClickScope scope(event);
        const QPoint p = event->position().toPoint();
        handled = mouseDown(p.x(), p.y());
    }
    if (!handled)
        QWidget::mousePressEvent(event);
}
