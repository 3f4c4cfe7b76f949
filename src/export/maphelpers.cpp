/*
 * Turns the track's style preferences into forms the writers use. The colour text "r|g|b" is read
 * into clamped integers and written back as hex. Coordinates become 1e-5-degree units encoded as
 * polyline text. Placeholders in header templates are filled, each only at its first occurrence.
 */
#include "export/maphelpers.h"

#include "core/mainmodule.h"
#include "core/numbers.h"

#include <QRegularExpression>
#include <cmath>

namespace TrackStyle {

// A missing field, a value that is not positive, or NaN gives 0; 300 gives 255, and 12.7 is
// truncated to 12.
static int field(QStringView text, int index)
{
    const auto parts = text.split(u'|');
    if (index >= parts.size())
        return 0;
    const double v = Numbers::Val(parts[index]);
    if (!(v > 0))
        return 0; // negative and NaN alike
    return v >= 255 ? 255 : int(v);
}

Rgb readColor(QStringView trackColor)
{
    return {field(trackColor, 0), field(trackColor, 1), field(trackColor, 2)};
}

QString colorText(const Rgb &c)
{
    return QStringLiteral("%1|%2|%3").arg(c.red).arg(c.green).arg(c.blue);
}

int clampWidth(int width)
{
    return std::clamp(width, 1, 9);
}

qint64 toUnits(double degrees)
{
    // llround rounds half away from zero, and 47.12345 degrees becomes 4712345 units.
    return std::llround(degrees * 100000.0);
}

} // namespace TrackStyle

namespace MainModule {

QString GoogleColor(QStringView trackColor)
{
    const TrackStyle::Rgb c = TrackStyle::readColor(trackColor);
    return (HexS(c.red, 2) + HexS(c.green, 2) + HexS(c.blue, 2)).toLower();
}

QString EncodeNumber(quint64 value)
{
    QString text;
    while (value >= 32) {
        // Every five-bit group except the last carries the 32 continuation bit, and 63 is added to
        // each. For 40, the low group 8 becomes 40+63, giving 'g', and the remaining 1 becomes
        // '@', so the result is "g@".
        text += QChar(char16_t(((value & 31) | 32) + 63));
        value >>= 5;
    }
    text += QChar(char16_t(value + 63));
    text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return text;
}

QString EncodeSignedUnits(qint64 units)
{
    // Shifts left and inverts negatives so the sign lands in the lowest bit: 1 gives 2, and −1
    // gives 1.
    const quint64 shifted = quint64(units) << 1;
    return EncodeNumber(units < 0 ? ~shifted : shifted);
}

QString EncodeSignedNumber(double degrees)
{
    return EncodeSignedUnits(TrackStyle::toUnits(degrees));
}

} // namespace MainModule

namespace Templates {

static QString replaceFirst(QString text, const QString &what, const QString &with,
                            Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    // Only the first match is replaced; later copies of the placeholder stay as they are.
    const qsizetype at = text.indexOf(what, 0, cs);
    if (at >= 0)
        text.replace(at, what.size(), with);
    return text;
}

static QString dateDigits(const QDate &d)
{
    return QString::number(d.year()).rightJustified(4, u'0') + QString::number(d.month()).rightJustified(2, u'0')
           + QString::number(d.day()).rightJustified(2, u'0');
}

QString fillMapsHeader(QString text, const QDate &today, const QString &mapType)
{
    // The pattern admits letters, digits, underscores and dots only, so quotes or brackets in the
    // preference fall back to G_NORMAL_MAP.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    const QString type = plainName.match(mapType).hasMatch() ? mapType : QStringLiteral("G_NORMAL_MAP");
    text = replaceFirst(text, QStringLiteral("[Date]"), dateDigits(today));
    return replaceFirst(text, QStringLiteral("[**GoogleMapType**]"), type);
}

QString fillGpxHeader(QString text, const QString &creator, const QString &version, const QDate &today)
{
    text = replaceFirst(text, QStringLiteral("[Creator]"), creator);
    text = replaceFirst(text, QStringLiteral("[Version]"), version);
    return replaceFirst(text, QStringLiteral("[Date]"), dateDigits(today));
}

QString fillKmlHeader(QString text, const QString &tripStart)
{
    // The match ignores letter case, but the replacement always reads "Trip " followed by the
    // start text.
    return replaceFirst(text, QStringLiteral("Logged Trip"), QStringLiteral("Trip ") + tripStart, Qt::CaseInsensitive);
}

} // namespace Templates
