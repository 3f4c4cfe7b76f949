#pragma once

#include <QString>
#include <QStringList>

// What the program takes from ExifTool's text output for one photo. The text is kept whole in the
// photo's cell (lines ended by CR) and read here by one set of rules.
namespace ExifReading {

// The arguments that make ExifTool print a photo's tags as the readers below expect them
// (coordinates as "52.123456 degrees N"). path is absolute.
QStringList readArguments(const QString &path);

// The lines of an EXIF text: the pieces between CRs, the piece after the last CR left out.
QStringList lines(const QString &exifInfo);

// A line as a tag name (the text before the first ":", blanks at both ends removed) and a value
// (everything after that ":", unchanged). A line without ":" is its own name and value.
struct Tag
{
    QString name;
    QString value;
};
Tag splitLine(const QString &line);

// What one read found. A field the text does not give stays empty (or 0).
struct Reading
{
    bool hasPosition = false;   // a "GPS Position" tag
    QString latitude;           // signed decimal degrees, "." form; only with hasPosition
    QString longitude;
    double photoSeconds = 0;    // capture time, seconds since 1904 of the EXIF digits; 0: none
};

// Tags are matched by their whole name, so a description that quotes "Create Date: ..." or a file
// named "GPS Position.jpg" is not mistaken for a tag. "Date/Time Original" is preferred over
// "Create Date"; of each the first line counts.
Reading read(const QString &exifInfo);

// An EXIF date text ("2008:05:12 14:33:10", also with "-" separators, a fraction of a second or a
// zone suffix) as seconds since 1904-01-01 00:00:00 of its digits, the zone not applied.
// 0 when the text holds no valid date (a camera's "0000:00:00 00:00:00", damaged digits).
double creationDate(const QString &text);

} // namespace ExifReading
