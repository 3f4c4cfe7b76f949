#include "export/gpxwriter.h"

#include "core/numbers.h"
#include "export/exportcommon.h"

using namespace ExportText;

namespace Gpx {
namespace {

// The optional lines both blocks share, already in their final form.
struct Lines
{
    QString position; // lat="…" lon="…"
    QString time, name, magvar, hdop, vdop, pdop, nsat, speed, distance, height;
};

QString dop(int value, const char *tag)
{
    if (value <= 0)
        return {};
    return QStringLiteral("<%1>").arg(QLatin1String(tag)) + numberC(value / 100.0, u"###0.00")
           + QStringLiteral("</%1>").arg(QLatin1String(tag)) + kCRLF;
}

Lines linesOf(const GPSRecord &p)
{
    Lines l;
    const QString iso = isoTime(p.UTC);
    l.position = QStringLiteral(" lat=\"") + dotForm(p.Latitude) + QStringLiteral("\" lon=\"") + dotForm(p.Longitude)
                 + QStringLiteral("\">") + kCRLF;
    l.time = QStringLiteral("<time>") + iso + QStringLiteral("Z</time>") + kCRLF;
    l.name = QStringLiteral("<name>") + iso + QStringLiteral("Z</name>") + kCRLF;
    if (!p.Heading.isEmpty())
        l.magvar = QStringLiteral("<magvar>") + numberC(Numbers::CDbl(p.Heading), u"-###0.0000")
                   + QStringLiteral("</magvar>") + kCRLF;
    l.hdop = dop(p.hdop, "hdop");
    l.vdop = dop(p.vdop, "vdop");
    l.pdop = dop(p.pdop, "pdop");
    l.nsat = QStringLiteral("<nsat>") + QString::number(p.NsatUse) + u'(' + QString::number(p.NsatView)
             + QStringLiteral(")</nsat>") + kCRLF;
    // The texts are in the user's number form: "0,5" is half a km/h, not nothing.
    if (Numbers::CDbl(p.Speed) > 0)
        l.speed = QStringLiteral("<speed>") + dotForm(p.Speed) + QStringLiteral("</speed>") + kCRLF;
    if (const double distance = Numbers::CDbl(p.distance); distance > 0)
        l.distance = QStringLiteral("<distance>") + numberC(distance, u"-##0.000")
                     + QStringLiteral("</distance>") + kCRLF;
    if (!p.Height.isEmpty())
        l.height = QStringLiteral("<geoidheight>") + numberC(Numbers::CDbl(p.Height), u"-####0.000")
                   + QStringLiteral("</geoidheight>") + kCRLF;
    return l;
}

} // namespace

QString pointBlock(const GPSRecord &p)
{
    const Lines l = linesOf(p);
    QString s;
    s.reserve(400);
    s += QStringLiteral("<trkpt") + l.position + l.time + l.magvar + l.name;
    if (const PointClass c = pointClass(p.recordmethod); c != PointClass::None)
        s += QStringLiteral("<type>") + classLetter(c) + QStringLiteral("</type>") + kCRLF;
    s += QStringLiteral("<fix>3d</fix>") + kCRLF + l.hdop + l.vdop + l.pdop + l.nsat + l.speed + l.distance + l.height
         + QStringLiteral("</trkpt>") + kCRLF;
    return s;
}

QString waypointBlock(const GPSRecord &p)
{
    const Lines l = linesOf(p);
    return QStringLiteral("<wpt") + l.position + l.time + l.magvar + l.hdop + l.vdop + l.pdop + l.nsat + l.speed
           + l.distance + l.height + l.name + QStringLiteral("<type>B</type>") + kCRLF + QStringLiteral("<fix>3d</fix>")
           + kCRLF + QStringLiteral("</wpt>") + kCRLF;
}

QString trackName(int number, const GPSRecord &first)
{
    return QStringLiteral("<name>#") + QString::number(number) + QStringLiteral("# ") + isoTime(first.UTC)
           + QStringLiteral("Z</name>");
}

} // namespace Gpx

// ---- accumulating ----

GpxWriter::GpxWriter(std::function<QString()> header) : m_headerSource(std::move(header)) {}

void GpxWriter::fileOpened(const GPSRecord &, QByteArray &)
{
    m_header = m_headerSource ? m_headerSource() : QString();
    m_track = "<trk><trkseg>\r\n";
    m_waypoints.clear();
    m_pendingName.clear();
    m_trackNumber = 1;
}

void GpxWriter::gapKept(const GPSRecord &, QByteArray &)
{
    m_track += (QStringLiteral("</trkseg>") + m_pendingName + QStringLiteral("</trk><trk><trkseg>") + kCRLF).toUtf8();
    m_pendingName.clear();
}

void GpxWriter::point(const GPSRecord &p, QByteArray &)
{
    if (m_pendingName.isEmpty())
        m_pendingName = Gpx::trackName(m_trackNumber++, p) + kCRLF;
    m_track += Gpx::pointBlock(p).toUtf8();
    if (pointClass(p.recordmethod) == PointClass::M)
        m_waypoints += Gpx::waypointBlock(p).toUtf8();
}

void GpxWriter::fileEnds(QByteArray &out)
{
    auto line = [&out](const QString &piece) {
        out += piece.toUtf8();
        out += "\r\n";
    };
    line(m_header);
    if (!m_waypoints.isEmpty())
        out += m_waypoints + "\r\n";
    out += m_track + "\r\n";
    line(QStringLiteral("</trkseg>"));
    line(m_pendingName);
    line(QStringLiteral("</trk></gpx>"));
    m_track.clear();
    m_waypoints.clear();
}

// ---- streaming ----

GpxStreamWriter::GpxStreamWriter(std::function<QString()> header) : m_headerSource(std::move(header)) {}

void GpxStreamWriter::fileOpened(const GPSRecord &, QByteArray &out)
{
    const QString header = m_headerSource ? m_headerSource() : QString();
    out += (header + kCRLF + QStringLiteral("<trk><trkseg>") + kCRLF).toUtf8();
    m_pendingName.clear();
    m_trackNumber = 1;
}

void GpxStreamWriter::gapKept(const GPSRecord &, QByteArray &out)
{
    out += (QStringLiteral("</trkseg>") + m_pendingName + QStringLiteral("</trk><trk><trkseg>") + kCRLF).toUtf8();
    m_pendingName.clear();
}

void GpxStreamWriter::point(const GPSRecord &p, QByteArray &out)
{
    if (m_pendingName.isEmpty())
        m_pendingName = Gpx::trackName(m_trackNumber++, p);
    out += Gpx::pointBlock(p).toUtf8();
}

void GpxStreamWriter::fileEnds(QByteArray &out)
{
    out += (QStringLiteral("</trkseg>") + kCRLF + m_pendingName + kCRLF + QStringLiteral("</trk></gpx>") + kCRLF)
               .toUtf8();
}
