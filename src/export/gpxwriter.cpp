#include "export/gpxwriter.h"

#include "core/numbers.h"
#include "export/exportcommon.h"

using namespace ExportText;

namespace Gpx {
namespace {

// One point's lines, appended as UTF-8 straight into the file's bytes in the order each block
// wants them: a GPX export forms hundreds of thousands of these, so no line is a text of its own.
class Block
{
public:
    Block(QByteArray &out, const GPSRecord &p, const NumberForm &form)
        : m_s(out), m_p(p), m_form(form), m_iso(isoTime(p.UTC))
    {
    }

    void text(const char *t) { m_s += t; }
    void position()
    {
        m_s += " lat=\"";
        appendDotForm(m_s, m_p.Latitude);
        m_s += "\" lon=\"";
        appendDotForm(m_s, m_p.Longitude);
        m_s += "\">\r\n";
    }
    void time() { isoLine("<time>", "Z</time>\r\n"); }
    void name() { isoLine("<name>", "Z</name>\r\n"); }
    void magvar()
    {
        if (!m_p.Heading.isEmpty())
            numberLine("<magvar>", m_form.read(m_p.Heading), u"-###0.0000", "</magvar>\r\n");
    }
    void dops()
    {
        dop(m_p.hdop, "<hdop>", "</hdop>\r\n");
        dop(m_p.vdop, "<vdop>", "</vdop>\r\n");
        dop(m_p.pdop, "<pdop>", "</pdop>\r\n");
    }
    void nsat()
    {
        m_s += "<nsat>";
        m_s += QByteArray::number(m_p.NsatUse);
        m_s += '(';
        m_s += QByteArray::number(m_p.NsatView);
        m_s += ")</nsat>\r\n";
    }
    // speed, distance and height
    void measures()
    {
        // The texts are in the user's number form: "0,5" is half a km/h, not nothing.
        if (m_form.read(m_p.Speed) > 0) {
            m_s += "<speed>";
            appendDotForm(m_s, m_p.Speed);
            m_s += "</speed>\r\n";
        }
        if (const double distance = m_form.read(m_p.distance); distance > 0)
            numberLine("<distance>", distance, u"-##0.000", "</distance>\r\n");
        if (!m_p.Height.isEmpty())
            numberLine("<geoidheight>", m_form.read(m_p.Height), u"-####0.000", "</geoidheight>\r\n");
    }

private:
    void isoLine(const char *open, const char *close)
    {
        m_s += open;
        appendUtf8(m_s, m_iso);
        m_s += close;
    }
    void numberLine(const char *open, double value, QStringView mask, const char *close)
    {
        m_s += open;
        appendUtf8(m_s, numberC(value, mask));
        m_s += close;
    }
    void dop(int value, const char *open, const char *close)
    {
        if (value > 0)
            numberLine(open, value / 100.0, u"###0.00", close);
    }

    QByteArray &m_s;
    const GPSRecord &m_p;
    const NumberForm &m_form;
    const QString m_iso;
};

} // namespace

void appendPointBlock(QByteArray &out, const GPSRecord &p, const NumberForm &form)
{
    Block b(out, p, form);
    b.text("<trkpt");
    b.position();
    b.time();
    b.magvar();
    b.name();
    if (const PointClass c = pointClass(p.recordmethod); c != PointClass::None) {
        b.text("<type>");
        const char letter[2] = {char(classLetter(c).unicode()), 0};
        b.text(letter);
        b.text("</type>\r\n");
    }
    b.text("<fix>3d</fix>\r\n");
    b.dops();
    b.nsat();
    b.measures();
    b.text("</trkpt>\r\n");
}

void appendWaypointBlock(QByteArray &out, const GPSRecord &p, const NumberForm &form)
{
    Block b(out, p, form);
    b.text("<wpt");
    b.position();
    b.time();
    b.magvar();
    b.dops();
    b.nsat();
    b.measures();
    b.name();
    b.text("<type>B</type>\r\n<fix>3d</fix>\r\n</wpt>\r\n");
}

QString pointBlock(const GPSRecord &p)
{
    QByteArray out;
    appendPointBlock(out, p, NumberForm());
    return QString::fromUtf8(out);
}

QString waypointBlock(const GPSRecord &p)
{
    QByteArray out;
    appendWaypointBlock(out, p, NumberForm());
    return QString::fromUtf8(out);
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
    m_form = NumberForm();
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
    Gpx::appendPointBlock(m_track, p, m_form);
    if (pointClass(p.recordmethod) == PointClass::M)
        Gpx::appendWaypointBlock(m_waypoints, p, m_form);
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
    m_form = NumberForm();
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
    Gpx::appendPointBlock(out, p, m_form);
}

void GpxStreamWriter::fileEnds(QByteArray &out)
{
    out += (QStringLiteral("</trkseg>") + kCRLF + m_pendingName + kCRLF + QStringLiteral("</trk></gpx>") + kCRLF)
               .toUtf8();
}
