#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class Database;
struct ExifToolRun;

// Writing a stored point's GPS tags into a photo through ExifTool.
namespace GeoTagWrite {

// The stored values of one point, as the table holds them (texts in the user's number form).
struct StoredPoint
{
    double seconds = 0;
    QString latitude;
    QString longitude;
    QString height;
    QString speed;
    std::optional<qint64> satellites;
};

// The point stored at exactly these whole seconds; error tells a database failure apart.
std::optional<StoredPoint> pointAt(Database &db, double seconds, QString *error = nullptr);

// A stored decimal text in the "." form ExifTool reads whatever the locale; "" when it is no number.
QString plainNumber(const QString &stored);
// The height as written: "." form, the fraction cut (not rounded) to two places.
QString altitudeText(const QString &stored);

// ExifTool's arguments for writing p into the photo at path (absolute). Signed numbers go
// unchanged, so ExifTool sets the references itself in EXIF and writes signed XMP values; a value
// that is empty or no number is left out rather than written empty, which would delete the tag.
QStringList arguments(const StoredPoint &p, bool keepBackup, const QString &path);

// The arguments of the read that checks a write: the position as signed decimal numbers.
QStringList checkArguments(const QString &path);
// True when the write run updated the file and the checking read gives p's position back.
bool confirmed(const ExifToolRun &write, const ExifToolRun &check, const StoredPoint &p);

// The whole write of the point stored at seconds into the photo at path: look-up, ExifTool run
// and check. errors holds ExifTool's standard error (or the database's message) for the report.
struct Outcome
{
    bool ok = false;
    bool ranExifTool = false;
    QString errors;
};
Outcome write(Database &db, double seconds, bool keepBackup, const QString &path);

// What a write run and its checking read (an empty run when none was made) tell of p's write.
Outcome outcomeOf(const ExifToolRun &write, const ExifToolRun &check, const StoredPoint &p);

} // namespace GeoTagWrite
