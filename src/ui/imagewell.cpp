/*
 * Paints the stored picture centred in the frame's contents, after the frame itself. A picture
 * larger than the area is scaled down with its aspect ratio kept, and a smaller one keeps its
 * size.
 */
#include "ui/imagewell.h"

#include <QPainter>

ImageWell::ImageWell(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
}

void ImageWell::setImage(const QPixmap &picture)
{
    m_image = picture;
    update();
}

void ImageWell::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const QRect area = contentsRect();
    QPixmap shown = m_image;
    if (shown.width() > area.width() || shown.height() > area.height())
        shown = shown.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Centres by splitting the spare space evenly; e.g. an area 100 wide starting at x 2 with a
    // picture 60 wide draws it at 2 + 40 / 2 = 22.
    painter.drawPixmap(area.x() + (area.width() - shown.width()) / 2, area.y() + (area.height() - shown.height()) / 2,
                       shown);
}
