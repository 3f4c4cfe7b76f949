// The map page filled from the shipped template, and the external map address.
#include "core/resources.h"
#include "geotag/mappreview.h"
#include "phototools.h"

namespace {

QString shippedTemplate()
{
    QFile f(QStringLiteral(WAYLOOM_SOURCE_DIR "/resources/PageSource.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(MapPreview, PreviewPageHasNoControlsAndTheNormalMap)
{
    // The preview passes a satellite preference with controls off, yet the page must still use the
    // normal map type and carry no addControl call; the 150 by 150 size comes out as 130 by 130.
    const QString html = MapPreview::fill(shippedTemplate(), {QStringLiteral("-33.865143"), QStringLiteral("151.2099"),
                                                              150, 150, false, QStringLiteral("G_SATELLITE_MAP")});
    ASSERT_FALSE(html.isEmpty());
    // Placeholders in the template start with "[**", so none left over means every placeholder in
    // the shipped page was filled.
    EXPECT_FALSE(html.contains(QStringLiteral("[**")));
    EXPECT_TRUE(html.contains(QStringLiteral("new GLatLng(-33.865143, 151.2099)")));
    EXPECT_TRUE(html.contains(QStringLiteral("width: 130px; height: 130px")));
    EXPECT_TRUE(html.contains(QStringLiteral("map.setMapType(G_NORMAL_MAP);")));
    EXPECT_FALSE(html.contains(QStringLiteral("addControl")));
}

TEST(MapPreview, MapPageHasControlsAndThePreferredType)
{
    const QString html = MapPreview::fill(shippedTemplate(), {QStringLiteral("48.1"), QStringLiteral("-0.5"), 677, 423,
                                                              true, QStringLiteral("G_SATELLITE_MAP")});
    EXPECT_FALSE(html.contains(QStringLiteral("[**")));
    EXPECT_TRUE(html.contains(QStringLiteral("map.addControl(new google.maps.SmallMapControl());")));
    EXPECT_TRUE(html.contains(QStringLiteral("map.addControl(new google.maps.MapTypeControl());")));
    EXPECT_TRUE(html.contains(QStringLiteral("map.setMapType(G_SATELLITE_MAP);")));
    // As in the preview, 20 comes off each side: 677 by 423 becomes 657 by 403.
    EXPECT_TRUE(html.contains(QStringLiteral("width: 657px; height: 403px")));
}

TEST(MapPreview, NothingButNumbersAndNamesReachTheScript)
{
    const QString page = QStringLiteral("[**lat**]|[**lon**]|[**GoogleMapType**]|[**lat**]|[**other**]");
    // The comma decimal "1,5" arrives as 1.5, the longitude with script appended falls back to 0,
    // and the map type keeps only its name. An unknown placeholder is left as it stands, and a
    // repeated one is filled at each place.
    EXPECT_EQ(MapPreview::fill(page, {QStringLiteral("1,5"), QStringLiteral("2);alert(1"), 100, 100, true,
                                      QStringLiteral("G_NORMAL_MAP);alert(1")}),
              QStringLiteral("1.5|0|G_NORMAL_MAP|1.5|[**other**]"));
}

TEST(MapPreview, ExternalAddressCarriesThePositionTwice)
{
    // The same position goes into both the geocode and q parameters, with zoom 16.
    const QString address = MapPreview::externalAddress(QStringLiteral("-33.5"), QStringLiteral("151.25"));
    EXPECT_TRUE(address.contains(QStringLiteral("geocode=0,-33.5,151.25&")));
    EXPECT_TRUE(address.contains(QStringLiteral("&q=-33.5,151.25&")));
    EXPECT_TRUE(address.contains(QStringLiteral("z=16")));
}

} // namespace
