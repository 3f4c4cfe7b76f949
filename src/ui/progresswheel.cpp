/*
 * Draws a ring of twelve spokes whose opacity fades around the circle; a timer that runs only
 * while the widget is shown moves the fade on by one spoke every 80 ms and repaints.
 */
#include "ui/progresswheel.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
}

ProgressWheel::ProgressWheel(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = qMin(width(), height()) / 2.0;
    for (int i = 0; i < kSpokes; ++i) {
        QColor color = palette().color(QPalette::WindowText);
        // Spoke i gets 0.15 + 0.85 * k / 12 with k = (i - m_step) mod 12: with m_step 3, spoke 3
        // is the faintest at 0.15 and spoke 2 the strongest at about 0.93.
        color.setAlphaF(0.15 + 0.85 * ((i + kSpokes - m_step) % kSpokes) / qreal(kSpokes));
        // The pen is a fifth of the radius wide, but never thinner than 1.5 pixels.
        painter.setPen(QPen(color, qMax<qreal>(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(360.0 / kSpokes);
    }
}

void ProgressWheel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressWheel::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
