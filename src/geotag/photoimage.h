#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decoding a photo for the previews. Qt's readers first (turned as the camera says); for a RAW
// file Qt cannot read, the preview the camera embedded, taken out with ExifTool.
namespace PhotoImage {

struct Opened
{
    int error = 0;        // 0, or the reason the file could not be opened ("OpenFile error: " shows it)
    QSize natural;        // the photo's own size, upright; invalid when the file gives none
    QByteArray embedded;  // a RAW file's embedded preview, when that is what is shown
};

// True when the file's content (not its name) says it is a picture.
bool isPictureFile(const QString &path);
// Opens the photo at path: a natural size only when its pixels (or its embedded preview)
// decode; no size and no error for a picture with nothing to show.
Opened open(const QString &path);
// The photo decoded at size (natural size when size is invalid); a null image when it fails.
QImage read(const QString &path, const Opened &opened, const QSize &size = QSize());

// The picture size a photo of natural size gets in a square of side: the longer side fitted
// (smaller photos are enlarged), each side cut to whole pixels.
QSize fitted(const QSize &natural, double side);

} // namespace PhotoImage
