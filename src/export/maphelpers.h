#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

// The track style the KML and map-page writers share, and the encoded-polyline numbers.
namespace MainModule {

// "r|g|b" -> six lower-case hex digits; each field clamped to 0-255, a missing or
// non-numeric field is 0.
QString GoogleColor(QStringView trackColor);

// One signed polyline value in degrees: rounded to 1e-5, then encoded. Backslashes come doubled
// so the text can stand inside a double-quoted script string.
QString EncodeSignedNumber(double degrees);

// The same for a value already in units of 1e-5 degrees.
QString EncodeSignedUnits(qint64 units);

// A value that is not negative, in five-bit groups, lowest first.
QString EncodeNumber(quint64 value);

} // namespace MainModule

namespace TrackStyle {

struct Rgb { int red = 0, green = 0, blue = 0; };

// The first three "|" fields, each clamped to 0-255.
Rgb readColor(QStringView trackColor);
QString colorText(const Rgb &c); // "255|128|0"

// The popup offers 1 to 9; a hand-edited value outside is brought back into that range.
int clampWidth(int width);

// A coordinate in units of 1e-5 degrees, rounded half away from zero.
qint64 toUnits(double degrees);

} // namespace TrackStyle

namespace Templates {

// First "[Date]" -> yyyyMMdd of today, first "[**GoogleMapType**]" -> mapType (a map type that
// is not a plain script name becomes "G_NORMAL_MAP", so a hand-edited preference cannot inject
// script into the page).
QString fillMapsHeader(QString text, const QDate &today, const QString &mapType);

// First "[Creator]", "[Version]" and "[Date]", in that order.
QString fillGpxHeader(QString text, const QString &creator, const QString &version, const QDate &today);

// The first "Logged Trip" (any letter case) becomes "Trip " and the trip's start.
QString fillKmlHeader(QString text, const QString &tripStart);

} // namespace Templates
