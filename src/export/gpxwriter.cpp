#include "export/gpxwriter.h"

#include "core/numbers.h"
#include "export/exportcommon.h"

using namespace ExportText;

namespace Gpx {
namespace {

// One point's lines, appended straight into the block in the order each block wants them:
// a GPX export forms hundreds of thousands of these, so no line is a text of its own.
class Block
{
public:
    explicit Block(const GPSRecord &p) : m_p(p), m_iso(isoTime(p.UTC)) { m_s.reserve(600); }

    void text(QStringView t) { m_s += t; }
    void position()
    {
        m_s += u" lat=\"";
        m_s += dotForm(m_p.Latitude);
        m_s += u"\" lon=\"";
        m_s += dotForm(m_p.Longitude);
        m_s += u"\">\r\n";
    }
    void time() { isoLine(u"<time>", u"Z</time>\r\n"); }
    void name() { isoLine(u"<name>", u"Z</name>\r\n"); }
    void magvar()
    {
        if (!m_p.Heading.isEmpty())
            numberLine(u"<magvar>", Numbers::CDbl(m_p.Heading), u"-###0.0000", u"</magvar>\r\n");
    }
    void dops()
    {
        dop(m_p.hdop, u"<hdop>", u"</hdop>\r\n");
        dop(m_p.vdop, u"<vdop>", u"</vdop>\r\n");
        dop(m_p.pdop, u"<pdop>", u"</pdop>\r\n");
    }
    void nsat()
    {
        m_s += u"<nsat>";
        m_s += QString::number(m_p.NsatUse);
        m_s += u'(';
        m_s += QString::number(m_p.NsatView);
        m_s += u")</nsat>\r\n";
    }
    // speed, distance and height
    void measures()
    {
        // The texts are in the user's number form: "0,5" is half a km/h, not nothing.
        if (Numbers::CDbl(m_p.Speed) > 0) {
            m_s += u"<speed>";
            m_s += dotForm(m_p.Speed);
            m_s += u"</speed>\r\n";
        }
        if (const double distance = Numbers::CDbl(m_p.distance); distance > 0)
            numberLine(u"<distance>", distance, u"-##0.000", u"</distance>\r\n");
        if (!m_p.Height.isEmpty())
            numberLine(u"<geoidheight>", Numbers::CDbl(m_p.Height), u"-####0.000", u"</geoidheight>\r\n");
    }
    QString take() { return std::move(m_s); }

private:
    void isoLine(QStringView open, QStringView close)
    {
        m_s += open;
        m_s += m_iso;
        m_s += close;
    }
    void numberLine(QStringView open, double value, QStringView mask, QStringView close)
    {
        m_s += open;
        m_s += numberC(value, mask);
        m_s += close;
    }
    void dop(int value, QStringView open, QStringView close)
    {
        if (value > 0)
            numberLine(open, value / 100.0, u"###0.00", close);
    }

    const GPSRecord &m_p;
    const QString m_iso;
    QString m_s;
};

} // namespace

QString pointBlock(const GPSRecord &p)
{
    Block b(p);
    b.text(u"<trkpt");
    b.position();
    b.time();
    b.magvar();
    b.name();
    if (const PointClass c = pointClass(p.recordmethod); c != PointClass::None) {
        b.text(u"<type>");
        const QChar letter = classLetter(c);
        b.text(QStringView(&letter, 1));
        b.text(u"</type>\r\n");
    }
    b.text(u"<fix>3d</fix>\r\n");
    b.dops();
    b.nsat();
    b.measures();
    b.text(u"</trkpt>\r\n");
    return b.take();
}

QString waypointBlock(const GPSRecord &p)
{
    Block b(p);
    b.text(u"<wpt");
    b.position();
    b.time();
    b.magvar();
    b.dops();
    b.nsat();
    b.measures();
    b.name();
    b.text(u"<type>B</type>\r\n<fix>3d</fix>\r\n</wpt>\r\n");
    return b.take();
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
    // Appended in place: a joined copy of the track would be as large as the file.
    if (!m_waypoints.isEmpty()) {
        out += m_waypoints;
        out += "\r\n";
    }
    out += m_track;
    out += "\r\n";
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
