/*
 * A photo cell fills itself lazily: applyExif, or GetExif after running ExifTool, stores the EXIF
 * text, position and capture time. GetPicture builds the preview the first time a click needs it.
 * A click shows that preview in the main window's image well and maps the position, or hides the
 * map when there is none. Painting draws the position icon and the name, grey until EXIF is read.
 */
#include "geotag/picturecell.h"

#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "core/resources.h"
#include "geotag/exifreading.h"
#include "geotag/exiftool.h"
#include "geotag/photoimage.h"
#include "ui/htmlviewer.h"
#include "ui/imagewell.h"
#include "ui/pictures.h"

#include <QFileInfo>
#include <QPainter>

PictureCell::PictureCell(const QString &file, int canvasSize)
    : DisplayName(QFileInfo(file).fileName()), MyFile(file), m_canvasSize(canvasSize)
{
}

void PictureCell::GetExif()
{
    applyExif(ExifTool::run(ExifReading::readArguments(MyFile)));
}

void PictureCell::applyExif(const ExifToolRun &run)
{
    // A failed run keeps whatever an earlier successful read stored.
    if (!run.ok())
        return;
    ExifInfo = run.output;
    GotExif = true;
    const ExifReading::Reading r = ExifReading::read(ExifInfo);
    if (r.hasPosition) {
        GotGPS = true;
        Latitude = r.latitude;
        Longitude = r.longitude;
    }
    if (r.photoSeconds != 0)
        CreationTotalSeconds = r.photoSeconds;
}

void PictureCell::GetPicture()
{
    const PhotoImage::Opened opened = PhotoImage::open(MyFile);
    if (opened.error != 0) {
        // GotPicture stays false, so the next click tries again and shows the error again.
        Messages::show(QStringLiteral("OpenFile error: ") + QString::number(opened.error));
        return;
    }
    // For a canvas of 108 and a 4000 by 3000 photo, side is 100, the fit is 100 by 75, and the
    // photo is decoded at 94 by 69. Each side is at least 1.
    const int side = m_canvasSize - 8;
    if (!opened.natural.isValid()) {
        // No natural size means nothing decodes, so the no-preview picture is stretched to the
        // square.
        MyImage = UiPictures::picture(QStringLiteral("NoPreview.jpg")).scaled(side, side);
    } else {
        const QSize fit = PhotoImage::fitted(opened.natural, side);
        const QImage image = PhotoImage::read(MyFile, opened, QSize(qMax(1, fit.width() - 6), qMax(1, fit.height() - 6)));
        MyImage = image.isNull() ? UiPictures::picture(QStringLiteral("NoPreview.jpg")).scaled(side, side)
                                 : QPixmap::fromImage(image);
    }
    GotPicture = true;
}

bool PictureCell::cellClick(int x, int y)
{
    MainWindow *window = MainWindow::instance();
    if (!window)
        return false;
    if (!GotPicture)
        GetPicture();
    // The no-preview picture counts as a picture too, so a failed decode is not retried on later
    // clicks.
    if (GotPicture && window->PictureWell1)
        window->PictureWell1->setImage(MyImage);
    if (window->HTMLPreview) {
        if (GotGPS) {
            window->HTMLPreview->setVisible(true);
            window->ShowOnGoogleMaps(Latitude, Longitude, true);
        } else {
            window->HTMLPreview->setViewVisible(false);
            window->HTMLPreview->setVisible(false);
        }
    }
    return false;
}

void PictureCell::cellPaint(QPainter &painter, const QRect &cell, int row)
{
    const QPixmap icon = UiPictures::picture(GotGPS ? QStringLiteral("key1.pct") : QStringLiteral("blank.pct"));
    if (!icon.isNull())
        painter.drawPixmap(cell.topLeft(), icon);
    painter.save();
    painter.setPen(GotExif ? QColor(0, 0, 0) : QColor(136, 136, 136));
    painter.drawText(QPoint(cell.left() + 22, cell.top() + cell.height() - 3), DisplayName);
    painter.restore();
}

PictureCellPtr pictureCellOf(const AlternatingList *list, int row)
{
    if (!list || row < 0 || row >= list->ListCount())
        return {};
    return std::dynamic_pointer_cast<PictureCell>(list->CellTag(row, 0).value<PictureListboxCellPtr>());
}
