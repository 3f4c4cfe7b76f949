#include "export/mappagewriter.h"

#include "core/numbers.h"
#include "export/exportcommon.h"
#include "export/maphelpers.h"

using namespace ExportText;

namespace {
// 26 points of its own and the one that closes it.
constexpr int kSegmentPoints = 26;
// How many points ahead the coordinate texts are asked for.
constexpr size_t kAhead = 8;

void coord(Bytes &out, double v)
{
    out.fixed(v, 14, true);
}

// MainModule::EncodeNumber into o, which has room for kMaxEncoded bytes; the bytes written.
constexpr int kMaxEncoded = 16;
int putEncoded(char *o, quint64 value)
{
    int n = 0;
    while (value >= 32) {
        o[n++] = char(((value & 31) | 32) + 63);
        value >>= 5;
    }
    o[n] = char(value + 63);
    if (o[n++] == '\\')
        o[n++] = '\\';
    return n;
}

// MainModule::EncodeSignedUnits into o.
int putSigned(char *o, qint64 units)
{
    const quint64 shifted = quint64(units) << 1;
    return putEncoded(o, units < 0 ? ~shifted : shifted);
}

// Numbers::Val(dotForm(text)), read straight when the text is a plain number.
double coordinateValue(const PointText &point)
{
    double v = 0;
    if (point.readsAs(QChar(), &v))
        return v;
    PointText::Scratch scratch;
    const QStringView text = point.look(scratch);
    return readPlainNumber(text, &v) ? v : Numbers::Val(dotForm(text.toString()));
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
    m_count = 0;
    m_gaps.clear();
    m_markers.clear();
}

void MapPageWriter::gapKept(const GPSRecord &, QByteArray &)
{
    m_gaps.push_back(m_count);
}

void MapPageWriter::point(const GPSRecord &p, QByteArray &)
{
    // The page is formed at the end: the markers come before the track. Noted now, they need no
    // second look through all the points.
    if (isSpecialPlace(p.recordmethod))
        m_markers.push_back(m_count);
    ++m_count;
}

void MapPageWriter::polylineBlock(QByteArray &out, QByteArrayView points, int count) const
{
    Bytes b(out);
    b.lit("map.addOverlay(new GPolyline.fromEncoded({\r\ncolor: \"#");
    b.utf8(m_color);
    b.lit("\",\r\nweight: ");
    b.integer(m_width);
    b.lit(",\r\nopacity: 0.8,\r\npoints: \"");
    b.put(points);
    b.lit("\",\r\nlevels: \"");
    b.need(count);
    for (int i = 0; i < count; ++i)
        b.put('P');
    b.lit("\",\r\nzoomFactor: 2,\r\nnumLevels: 18\r\n}));\r\n");
}

void MapPageWriter::fileEndsInParts(std::span<const GPSRecord> points, QByteArray &out, const WriteNow &write)
{
    out += m_header.toUtf8();
    out += "\r\n";
    bool ok = true;
    for (size_t i = 0; i < m_markers.size() && ok; ++i) {
        const GPSRecord &p = points[m_markers[i]];
        {
            Bytes b(out);
            b.lit("var point = new GLatLng(");
            b.dotted(p.Latitude);
            b.put(',');
            b.dotted(p.Longitude);
            b.lit(");\r\nmap.addOverlay(new GMarker(point));\r\n");
        }
        ok = passOnWhenFull(out, write);
    }
    if (!m_markers.empty())
        out += "\r\n";

    // The open segment: its encoded points and how many. 26 points of its own and the one that
    // closes it; a kept gap closes it early.
    char segment[(kSegmentPoints + 1) * 2 * kMaxEncoded];
    int used = 0;
    int count = 0;
    qint64 prevLat = 0, prevLon = 0;
    auto add = [&](qint64 latUnits, qint64 lonUnits) {
        // Differences of the rounded coordinates, so the decoded points never drift.
        used += putSigned(segment + used, count == 0 ? latUnits : latUnits - prevLat);
        used += putSigned(segment + used, count == 0 ? lonUnits : lonUnits - prevLon);
        ++count;
        prevLat = latUnits;
        prevLon = lonUnits;
    };
    bool closedAny = false;
    double minLat = 0, minLon = 0, maxLat = 0, maxLon = 0;
    size_t gap = 0;
    for (size_t i = 0; i < points.size() && ok; ++i) {
        const GPSRecord &p = points[i];
        // Texts read from elsewhere lie apart from their points: asked for ahead, they are at hand
        // when read.
        if (i + 2 * kAhead < points.size()) {
            points[i + 2 * kAhead].Latitude.prefetchHolder();
            points[i + 2 * kAhead].Longitude.prefetchHolder();
        }
        if (i + kAhead < points.size()) {
            points[i + kAhead].Latitude.prefetch();
            points[i + kAhead].Longitude.prefetch();
        }
        bool closeRequest = false;
        if (gap < m_gaps.size() && m_gaps[gap] == i) {
            ++gap;
            closeRequest = true;
        }
        const double latV = coordinateValue(p.Latitude);
        const double lonV = coordinateValue(p.Longitude);
        const qint64 latUnits = TrackStyle::toUnits(latV);
        const qint64 lonUnits = TrackStyle::toUnits(lonV);
        if (count > 0 && (closeRequest || count >= kSegmentPoints)) {
            add(latUnits, lonUnits);
            polylineBlock(out, QByteArrayView(segment, used), count);
            used = 0;
            count = 0;
            closedAny = true;
            ok = passOnWhenFull(out, write);
        }
        add(latUnits, lonUnits);
        if (i == 0) {
            minLat = maxLat = latV;
            minLon = maxLon = lonV;
        } else {
            minLat = std::min(minLat, latV);
            maxLat = std::max(maxLat, latV);
            minLon = std::min(minLon, lonV);
            maxLon = std::max(maxLon, lonV);
        }
    }
    if (!ok)
        return;
    if (closedAny)
        out += "\r\n";
    polylineBlock(out, QByteArrayView(segment, used), count);
    const double dLat = (maxLat - minLat) / 10;
    const double dLon = (maxLon - minLon) / 10;
    Bytes b(out);
    b.lit("map.setCenter(new GLatLng(");
    coord(b, (maxLat + minLat) / 2);
    b.put(',');
    coord(b, (maxLon + minLon) / 2);
    b.lit("));\r\nmap.setZoom(map.getBoundsZoomLevel(new GLatLngBounds(new GLatLng(");
    coord(b, minLat - dLat);
    b.put(',');
    coord(b, minLon - dLon);
    b.lit("),new GLatLng(");
    coord(b, maxLat + dLat);
    b.put(',');
    coord(b, maxLon + dLon);
    b.lit("))));\r\n}\r\nelse {\r\ndocument.getElementById(\"quicklinks\").innerHTML = \"Your web browser is not "
          "compatible with this website.\"\r\n}\r\n//]]>\r\n</script>\r\n</body>\r\n</html>\r\n");
}
