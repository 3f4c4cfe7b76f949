#pragma once

#include <QString>

// The map page that shows one position: the template "PageSource.txt" filled in, and the web
// address of the map service for the same position.
namespace MapPreview {

struct Page
{
    QString latitude;     // decimal degrees, "." form
    QString longitude;
    int width = 0;        // the viewer's size; the map is 20 pixels smaller each way
    int height = 0;
    bool controls = false; // the full map: zoom and type controls
    QString mapType;      // only with controls; the preview always shows the normal map
};

// The template with every placeholder replaced at every place it occurs. A map type that is not a
// plain script name is replaced by the normal map, since it goes into the page's script.
QString fill(const QString &pageTemplate, const Page &page);

// The address the page is loaded as if it came from.
QString baseAddress();

// The map service's own page for a position.
QString externalAddress(const QString &latitude, const QString &longitude);

} // namespace MapPreview
