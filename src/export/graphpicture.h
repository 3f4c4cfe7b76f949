#pragma once

#include "export/graphdata.h"

#include <QColor>
#include <QImage>
#include <QSize>

// Draws the speed and height graph into a picture of the canvas's size: speed on the left axis,
// height on the right, both over the points' times.
namespace GraphPicture {

inline const QColor kBackground{0xEE, 0xEE, 0xEE};
inline const QColor kGrid{0xCC, 0xCC, 0xCC};
inline const QColor kSpeedColor{0x00, 0x00, 0xCC};
inline const QColor kHeightColor{0x00, 0x80, 0x00};

// The plot area inside a picture of this size: 60 from the left, 50 from the top, 70 free on the
// right and 50 below.
QRect plotArea(QSize size);

// A null image when nothing could be drawn (no room, no memory). The edge, the axes and the grid
// are always crisp; antialias smooths the value lines, off gives them in their exact colours.
QImage render(const GraphData &data, QSize size, bool antialias = true);

} // namespace GraphPicture
