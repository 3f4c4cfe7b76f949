#include "export/mappagewriter.h"

#include "core/numbers.h"
#include "export/exportcommon.h"
#include "export/maphelpers.h"

using namespace ExportText;

namespace {
// 26 points of its own and the one that closes it.
constexpr int kSegmentPoints = 26;

QString coord(double v)
{
    return numberC(v, u"-###0.00000000000000");
}
} // namespace

MapPageWriter::MapPageWriter(std::function<QString()> header, QString trackColor, int trackWidth)
    : m_headerSource(std::move(header)), m_color(MainModule::GoogleColor(trackColor)),
      m_width(TrackStyle::clampWidth(trackWidth))
{
}

void MapPageWriter::fileOpened(const GPSRecord &, QByteArray &)
{
    m_header = m_headerSource ? m_headerSource() : QString();
    m_markers.clear();
    m_closed.clear();
    m_points.clear();
    m_count = 0;
    m_closeRequest = false;
    m_haveBox = false;
}

void MapPageWriter::gapKept(const GPSRecord &, QByteArray &)
{
    m_closeRequest = true;
}

QString MapPageWriter::polylineBlock(const QString &points, const QString &levels) const
{
    const QString lines[] = {
        QStringLiteral("map.addOverlay(new GPolyline.fromEncoded({"),
        QStringLiteral("color: \"#") + m_color + QStringLiteral("\","),
        QStringLiteral("weight: ") + QString::number(m_width) + u',',
        QStringLiteral("opacity: 0.8,"),
        QStringLiteral("points: \"") + points + QStringLiteral("\","),
        QStringLiteral("levels: \"") + levels + QStringLiteral("\","),
        QStringLiteral("zoomFactor: 2,"),
        QStringLiteral("numLevels: 18"),
        QStringLiteral("}));"),
    };
    QString block;
    for (const QString &l : lines)
        block += l + kCRLF;
    return block;
}

void MapPageWriter::addToSegment(qint64 latUnits, qint64 lonUnits)
{
    // Differences of the rounded coordinates, so the decoded points never drift.
    if (m_count == 0) {
        m_points += MainModule::EncodeSignedUnits(latUnits);
        m_points += MainModule::EncodeSignedUnits(lonUnits);
    } else {
        m_points += MainModule::EncodeSignedUnits(latUnits - m_prevLat);
        m_points += MainModule::EncodeSignedUnits(lonUnits - m_prevLon);
    }
    ++m_count;
    m_prevLat = latUnits;
    m_prevLon = lonUnits;
}

void MapPageWriter::closeSegment(qint64 latUnits, qint64 lonUnits)
{
    addToSegment(latUnits, lonUnits);
    m_closed += polylineBlock(m_points, QString(m_count, u'P'));
    m_points.clear();
    m_count = 0;
    m_closeRequest = false;
}

void MapPageWriter::point(const GPSRecord &p, QByteArray &)
{
    const QString lat = dotForm(p.Latitude);
    const QString lon = dotForm(p.Longitude);
    const double latV = Numbers::Val(lat);
    const double lonV = Numbers::Val(lon);
    const qint64 latUnits = TrackStyle::toUnits(latV);
    const qint64 lonUnits = TrackStyle::toUnits(lonV);
    if (m_count > 0 && (m_closeRequest || m_count >= kSegmentPoints))
        closeSegment(latUnits, lonUnits);
    addToSegment(latUnits, lonUnits);
    if (!m_haveBox) {
        m_minLat = m_maxLat = latV;
        m_minLon = m_maxLon = lonV;
        m_haveBox = true;
    } else {
        m_minLat = std::min(m_minLat, latV);
        m_maxLat = std::max(m_maxLat, latV);
        m_minLon = std::min(m_minLon, lonV);
        m_maxLon = std::max(m_maxLon, lonV);
    }
    if (isSpecialPlace(p.recordmethod))
        m_markers += QStringLiteral("var point = new GLatLng(") + lat + u',' + lon + QStringLiteral(");") + kCRLF
                     + QStringLiteral("map.addOverlay(new GMarker(point));") + kCRLF;
}

void MapPageWriter::fileEnds(QByteArray &out)
{
    QString page;
    auto line = [&page](const QString &piece) { page += piece + kCRLF; };
    line(m_header);
    if (!m_markers.isEmpty())
        line(m_markers);
    if (!m_closed.isEmpty())
        line(m_closed);
    page += polylineBlock(m_points, QString(m_count, u'P'));
    const double dLat = (m_maxLat - m_minLat) / 10;
    const double dLon = (m_maxLon - m_minLon) / 10;
    page += QStringLiteral("map.setCenter(new GLatLng(") + coord((m_maxLat + m_minLat) / 2) + u',';
    line(coord((m_maxLon + m_minLon) / 2) + QStringLiteral("));"));
    page += QStringLiteral("map.setZoom(map.getBoundsZoomLevel(new GLatLngBounds(new GLatLng(")
            + coord(m_minLat - dLat) + u',' + coord(m_minLon - dLon) + QStringLiteral("),new GLatLng(")
            + coord(m_maxLat + dLat) + u',';
    line(coord(m_maxLon + dLon) + QStringLiteral("))));"));
    line(QStringLiteral("}\r\nelse {"));
    line(QStringLiteral("document.getElementById(\"quicklinks\").innerHTML = \"Your web browser is not compatible "
                        "with this website.\""));
    line(QStringLiteral("}\r\n//]]>\r\n</script>\r\n</body>\r\n</html>"));
    out += page.toUtf8();
}
