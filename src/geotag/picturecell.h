#pragma once

#include "ui/picturecelllistbox.h"

#include <QPixmap>
#include <QString>
#include <memory>

struct ExifToolRun;

// One listed photo: its file, ExifTool's text for it, what was read from that text, the matched
// point, and its preview. Shared by the rows of both photo lists; touched on the GUI thread only
// (the EXIF thread hands its results back there).
class PictureCell : public PictureListboxCell
{
public:
    PictureCell(const QString &file, int canvasSize);

    QString DisplayName;
    QString MyFile;                   // absolute path
    QString ExifInfo;                 // ExifTool's output, lines ended by CR
    bool GotExif = false;
    bool GotPicture = false;
    QPixmap MyImage;
    bool GotGPS = false;
    QString Latitude;                 // decimal degrees, "." form, "-" for south
    QString Longitude;
    // The photo's own capture time from its EXIF (camera clock, seconds since 1904); 0: none.
    // Matching always starts from it, so matching again never applies the camera settings twice.
    double CreationTotalSeconds = 0;
    // The matched point's time (UTCTotalSeconds); 0 until a match. The writer selects by it.
    double MatchedTotalSeconds = 0;

    bool cellClick(int x, int y) override;
    void cellPaint(QPainter &painter, const QRect &cell, int row) override;
    int compareValue() const override { return 0; }

    // Runs ExifTool on the photo now and applies the result.
    void GetExif();
    // Takes a read made elsewhere (the EXIF thread): a failed run changes nothing.
    void applyExif(const ExifToolRun &run);
    // Makes the preview for the page's image well; reports a file that cannot be opened.
    void GetPicture();

    int canvasSize() const { return m_canvasSize; }

private:
    int m_canvasSize = 0;
};

using PictureCellPtr = std::shared_ptr<PictureCell>;

// The photo cell a list row holds in column 0, or nothing.
PictureCellPtr pictureCellOf(const class AlternatingList *list, int row);
