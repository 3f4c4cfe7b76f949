/*
 * Fills the map page template for one position and builds the map service's address for the same
 * position. Both put coordinates through coordinate, which passes only plain decimal numbers and
 * gives "0" for anything else, so neither the page script nor the address receives arbitrary text.
 */
#include "geotag/mappreview.h"

#include <QRegularExpression>

namespace MapPreview {

namespace {

// Coordinates reach the page's script and address as numbers only.
QString coordinate(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    QString t = text.trimmed();
    // A comma decimal mark becomes a dot, so " 47,25 " gives "47.25". Text such as "1e5" or
    // "47.2.1" fails the pattern and gives "0".
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return number.match(t).hasMatch() ? t : QStringLiteral("0");
}

} // namespace

QString fill(const QString &pageTemplate, const Page &page)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    const QString normal = QStringLiteral("G_NORMAL_MAP");
    // Without controls the type is always the normal map. With controls, a type that is not a
    // dotted name also falls back to it.
    const QString type = page.controls && plainName.match(page.mapType).hasMatch() ? page.mapType : normal;
    QString html = pageTemplate;
    html.replace(QStringLiteral("[**lon**]"), coordinate(page.longitude));
    html.replace(QStringLiteral("[**lat**]"), coordinate(page.latitude));
    // A 300 by 200 viewer gives a 280 by 180 map.
    html.replace(QStringLiteral("[**width**]"), QString::number(page.width - 20));
    html.replace(QStringLiteral("[**hight**]"), QString::number(page.height - 20));
    html.replace(QStringLiteral("[**MapControl**]"),
                 page.controls ? QStringLiteral("map.addControl(new google.maps.SmallMapControl());") : QString());
    html.replace(QStringLiteral("[**GoogleMapType**]"), type);
    html.replace(QStringLiteral("[**TypeControl**]"),
                 page.controls ? QStringLiteral("map.addControl(new google.maps.MapTypeControl());") : QString());
    return html;
}

QString baseAddress()
{
    return QStringLiteral("http://localhost/googlemaps.html");
}

QString externalAddress(const QString &latitude, const QString &longitude)
{
    QString address = QStringLiteral(
        "https://maps.google.com/maps?f=q&geocode=0,[lat],[long]&time=&date=&ttype=&q=[lat],[long]&ie=UTF8&z=16&iwloc=addr&om=1");
    address.replace(QStringLiteral("[lat]"), coordinate(latitude));
    address.replace(QStringLiteral("[long]"), coordinate(longitude));
    return address;
}

} // namespace MapPreview
