/*
 * Reads ExifTool's CR-ended text into a Reading. lines splits the text, splitLine cuts each line
 * at its first colon, and read handles only exact tag names. signedCoordinate gives each
 * coordinate the sign of its hemisphere, and creationDate checks the date digits before Date turns
 * them into seconds. A position is kept only when the position tag and both coordinates were all
 * found.
 */
#include "geotag/exifreading.h"

#include "core/date.h"
#include "core/numbers.h"

#include <QLocale>
#include <cmath>

namespace ExifReading {

namespace {

const QChar kCR(13);

// "52.123456 degrees N" -> "52.123456" with the sign of its hemisphere; "" when no number leads.
QString signedCoordinate(const QString &value, const QLatin1String &negative)
{
    const QString trimmed = value.trimmed();
    const QString number = trimmed.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).trimmed();
    bool ok = false;
    // The C locale accepts only "." as the decimal point, whatever the user's locale is.
    QLocale::c().toDouble(number, &ok);
    // A leading minus is refused, because the sign comes only from the hemisphere word: "52.5
    // degrees S" gives "-52.5".
    if (!ok || number.startsWith(QLatin1Char('-')))
        return {};
    return trimmed.contains(negative) ? QLatin1Char('-') + number : number;
}

bool inRange(double v, double low, double high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

bool leapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

QStringList readArguments(const QString &path)
{
    return {QStringLiteral("-fast"), QStringLiteral("-c"), QStringLiteral("%.6f degrees"), QStringLiteral("--"), path};
}

QStringList lines(const QString &exifInfo)
{
    QStringList pieces = exifInfo.split(kCR);
    // split always gives at least one piece, so text with no CR yields an empty list.
    pieces.removeLast(); // the piece after the last CR is never a line
    return pieces;
}

Tag splitLine(const QString &line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {line.trimmed(), line};
    return {line.left(colon).trimmed(), line.mid(colon + 1)};
}

Reading read(const QString &exifInfo)
{
    Reading r;
    QString original;
    QString created;
    for (const QString &line : lines(exifInfo)) {
        const Tag tag = splitLine(line);
        if (tag.name == QLatin1String("GPS Position")) {
            r.hasPosition = true;
        } else if (tag.name == QLatin1String("GPS Latitude")) {
            if (const QString v = signedCoordinate(tag.value, QLatin1String("degrees S")); !v.isEmpty())
                r.latitude = v;
        } else if (tag.name == QLatin1String("GPS Longitude")) {
            if (const QString v = signedCoordinate(tag.value, QLatin1String("degrees W")); !v.isEmpty())
                r.longitude = v;
        } else if (tag.name == QLatin1String("Date/Time Original")) {
            // The first line found is kept and later lines are ignored, as isNull tells whether
            // one was taken.
            if (original.isNull())
                original = tag.value;
        } else if (tag.name == QLatin1String("Create Date")) {
            if (created.isNull())
                created = tag.value;
        }
    }
    // All three fields are cleared together, so a Reading never holds half a position.
    if (!r.hasPosition || r.latitude.isEmpty() || r.longitude.isEmpty()) {
        r.hasPosition = false;
        r.latitude.clear();
        r.longitude.clear();
    }
    if (!original.isNull())
        r.photoSeconds = creationDate(original);
    // Create Date is used when Date/Time Original is missing or gives no valid date (0).
    if (r.photoSeconds == 0 && !created.isNull())
        r.photoSeconds = creationDate(created);
    return r;
}

double creationDate(const QString &text)
{
    QString t = text.trimmed();
    // "2008:05:12 14:33:10" becomes six ":"-separated pieces, and pieces after the sixth, such as
    // a zone suffix, are ignored.
    t.replace(QLatin1Char(' '), QLatin1Char(':'));
    t.replace(QLatin1Char('-'), QLatin1Char(':'));
    const QStringList pieces = t.split(QLatin1Char(':'));
    double v[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6 && i < pieces.size(); ++i)
        v[i] = std::trunc(Numbers::Val(pieces.at(i)));
    // A seconds value of 60 is let through for a leap second.
    if (!inRange(v[0], 1, 9999) || !inRange(v[1], 1, 12) || !inRange(v[2], 1, 31) || !inRange(v[3], 0, 23)
        || !inRange(v[4], 0, 59) || !inRange(v[5], 0, 60))
        return 0;
    const int year = int(v[0]);
    const int month = int(v[1]);
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February has 29 days in 2000 but 28 in 1900, since 1900 is divisible by 100 but not by 400.
    const int monthDays = kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
    if (v[2] > monthDays)
        return 0;
    return Date(year, month, int(v[2]), int(v[3]), int(v[4]), int(v[5])).TotalSeconds();
}

} // namespace ExifReading
