/*
 * Writes one stored GPS point into a photo's tags through ExifTool, then reads the file back to
 * confirm the write. write looks up the point with pointAt, builds the command line with
 * arguments, and runs ExifTool. arguments passes the stored texts through plainNumber and
 * altitudeText first. Only when that run succeeds is a second read, built by checkArguments, run.
 * outcomeOf and confirmed judge both runs together: the write must report one updated file, and
 * the read must return the stored latitude and longitude.
 */
#include "geotag/geotagwrite.h"

#include "decoder/database.h"
#include "geotag/exiftool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

namespace GeoTagWrite {

std::optional<StoredPoint> pointAt(Database &db, double seconds, QString *error)
{
    Statement query = db.prepare(QStringLiteral(
                                     "SELECT UTCTotalSeconds, Latitude, Longitude, Height, Speed, NsatUse "
                                     "FROM GPSLocations WHERE UTCTotalSeconds = ?1 LIMIT 1"),
                                 error);
    if (!query.isValid())
        return std::nullopt;
    // Only whole seconds are looked up, so 3600.7 finds the row stored at 3600.
    query.bind(1, std::floor(seconds));
    // When no row matches, error is set only if the query failed, so an empty error with nullopt
    // means no point rather than a database fault.
    if (!query.next()) {
        if (error && query.failed())
            *error = query.errorMessage();
        return std::nullopt;
    }
    StoredPoint p;
    p.seconds = query.doubleValue(0);
    p.latitude = query.textValue(1);
    p.longitude = query.textValue(2);
    p.height = query.textValue(3);
    p.speed = query.textValue(4);
    if (!query.isNull(5))
        p.satellites = query.int64Value(5);
    return p;
}

QString plainNumber(const QString &stored)
{
    QString text = stored.trimmed();
    // Stored texts may use a decimal comma, so " 47,5 " becomes "47.5".
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    // The cleaned text is returned, not the parsed double, so the stored digits reach ExifTool
    // unchanged.
    return ok && std::isfinite(v) ? text : QString();
}

QString altitudeText(const QString &stored)
{
    const QString text = plainNumber(stored);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0 || text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return text;
    const QString fraction = text.mid(dot + 1, 2);
    // "123.456" gives "123.45"; "12." has no fraction and gives "12". Exponent forms are left
    // whole, since cutting them would change the value.
    return fraction.isEmpty() ? text.left(dot) : text.left(dot + 1) + fraction;
}

QStringList arguments(const StoredPoint &p, bool keepBackup, const QString &path)
{
    // "-c %.6f" sets the print format for coordinates; the check read's 1e-6 tolerance relies on
    // it.
    QStringList args{QStringLiteral("-P"), QStringLiteral("-c"), QStringLiteral("%.6f")};
    const auto add = [&args](const char *tag, const QString &value) {
        if (!value.isEmpty())
            args << QLatin1String(tag) + value;
    };
    add("-GPSLatitude*=", plainNumber(p.latitude));
    add("-GPSLongitude*=", plainNumber(p.longitude));
    args << QStringLiteral("-GPSMapDatum=WGS-84");
    if (const QString speed = plainNumber(p.speed); !speed.isEmpty())
        args << QStringLiteral("-GPSSpeedRef=km/h") << QStringLiteral("-GPSSpeed=") + speed;
    if (p.satellites)
        args << QStringLiteral("-GPSSatellites=") + QString::number(*p.satellites);
    add("-GPSAltitude*=", altitudeText(p.height));
    if (!keepBackup)
        args << QStringLiteral("-overwrite_original_in_place");
    // "--" ends the options, so a path starting with '-' is still read as a file.
    args << QStringLiteral("--") << path;
    return args;
}

QStringList checkArguments(const QString &path)
{
    return {QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("-Composite:GPSPosition"), QStringLiteral("--"),
            path};
}

bool confirmed(const ExifToolRun &write, const ExifToolRun &check, const StoredPoint &p)
{
    if (!write.ok() || !check.ok())
        return false;
    bool updated = false;
    // ExifTool's summary is searched line by line; any other count, or a message with no update,
    // counts as a failed write.
    for (const QString &line : write.output.split(QLatin1Char('\r')))
        updated = updated || line.trimmed() == QLatin1String("1 image files updated");
    if (!updated)
        return false;
    QString json = check.output;
    // Carriage returns are turned into newlines so the JSON still parses.
    json.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QJsonArray files = QJsonDocument::fromJson(json.toUtf8()).array();
    if (files.isEmpty())
        return false;
    const QStringList position =
        files.first().toObject().value(QLatin1String("GPSPosition")).toVariant().toString().split(QLatin1Char(' '));
    const QString wantLat = plainNumber(p.latitude);
    const QString wantLon = plainNumber(p.longitude);
    if (position.size() != 2 || wantLat.isEmpty() || wantLon.isEmpty())
        return false;
    bool ok1 = false, ok2 = false;
    const double lat = QLocale::c().toDouble(position.at(0), &ok1);
    const double lon = QLocale::c().toDouble(position.at(1), &ok2);
    // The stored "47,1234567" is wanted as 47.1234567; a read of 47.123457 differs by 3e-7, which
    // passes.
    return ok1 && ok2 && std::fabs(lat - QLocale::c().toDouble(wantLat)) <= 1e-6
        && std::fabs(lon - QLocale::c().toDouble(wantLon)) <= 1e-6;
}

} // namespace GeoTagWrite

namespace GeoTagWrite {

Outcome outcomeOf(const ExifToolRun &write, const ExifToolRun &check, const StoredPoint &p)
{
    Outcome out;
    out.ranExifTool = true;
    out.ok = confirmed(write, check, p);
    // Only the write run's standard error is reported; the check read's errors are dropped.
    out.errors = write.errors;
    return out;
}

Outcome write(Database &db, double seconds, bool keepBackup, const QString &path)
{
    QString dbError;
    const std::optional<StoredPoint> p = pointAt(db, seconds, &dbError);
    if (!p) {
        Outcome out;
        // On a failed look-up, ranExifTool stays false and errors holds the database message,
        // which is empty when no row matched.
        out.errors = dbError;
        return out;
    }
    const ExifToolRun written = ExifTool::run(arguments(*p, keepBackup, path));
    // When the write fails, an empty run stands in for the check, and no second ExifTool is
    // started.
    const ExifToolRun check = written.ok() ? ExifTool::run(checkArguments(path)) : ExifToolRun{};
    return outcomeOf(written, check, *p);
}

} // namespace GeoTagWrite
