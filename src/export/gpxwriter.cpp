/*
 * Forms GPX point and waypoint blocks and the two writers that use them. Block appends one point's
 * lines straight into the output bytes through Bytes, reading the texts kept in the user's number
 * form through NumberForm and the calendar fields through a TimeFields shared across points.
 * GpxWriter only counts points and notes gap and waypoint indices during the run. At the file's
 * end it writes the header, the waypoints and then the tracks split at the noted gaps, handing
 * bytes to the file as pieces fill. GpxStreamWriter writes each point at once and closes a track
 * at each kept gap.
 */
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
    Block(QByteArray &out, const GPSRecord &p, const NumberForm &form, TimeFields &clock)
        : m_s(out), m_p(p), m_form(form)
    {
        // The fixed 19 bytes are written only for years 0 to 9999; any other year takes the
        // general text in m_longIso, and isoLine uses whichever is set.
        if (!isoTime(m_iso, clock.of(p.UTC)))
            m_longIso = ExportText::isoTime(p.UTC).toUtf8();
    }

    template <size_t N>
    void lit(const char (&t)[N])
    {
        m_s.lit(t);
    }
    void position()
    {
        m_s.lit(" lat=\"");
        m_s.dotted(m_p.Latitude);
        m_s.lit("\" lon=\"");
        m_s.dotted(m_p.Longitude);
        m_s.lit("\">\r\n");
    }
    void time() { isoLine("<time>", "Z</time>\r\n"); }
    void name() { isoLine("<name>", "Z</name>\r\n"); }
    void magvar()
    {
        // An empty heading text writes no magvar line; a present one is written with four places
        // and a possible minus.
        if (!m_p.Heading.isEmpty())
            numberLine("<magvar>", m_form.read(m_p.Heading), 4, true, "</magvar>\r\n");
    }
    void dops()
    {
        dop(m_p.hdop, "<hdop>", "</hdop>\r\n");
        dop(m_p.vdop, "<vdop>", "</vdop>\r\n");
        dop(m_p.pdop, "<pdop>", "</pdop>\r\n");
    }
    void nsat()
    {
        m_s.lit("<nsat>");
        m_s.integer(m_p.NsatUse);
        m_s.put('(');
        m_s.integer(m_p.NsatView);
        m_s.lit(")</nsat>\r\n");
    }
    // speed, distance and height
    void measures()
    {
        // The texts are in the user's number form: "0,5" is half a km/h, not nothing.
        if (m_form.read(m_p.Speed) > 0) {
            m_s.lit("<speed>");
            m_s.dotted(m_p.Speed);
            m_s.lit("</speed>\r\n");
        }
        // Only a distance above zero is written, so "0" or a negative reading leaves the line out.
        if (const double distance = m_form.read(m_p.distance); distance > 0)
            numberLine("<distance>", distance, 3, true, "</distance>\r\n");
        if (!m_p.Height.isEmpty())
            numberLine("<geoidheight>", m_form.read(m_p.Height), 3, true, "</geoidheight>\r\n");
    }

private:
    template <size_t N, size_t M>
    void isoLine(const char (&open)[N], const char (&close)[M])
    {
        m_s.lit(open);
        if (m_longIso.isEmpty())
            m_s.put(m_iso, sizeof m_iso);
        else
            m_s.put(m_longIso);
        m_s.lit(close);
    }
    template <size_t N, size_t M>
    void numberLine(const char (&open)[N], double value, int places, bool minus, const char (&close)[M])
    {
        m_s.lit(open);
        m_s.fixed(value, places, minus);
        m_s.lit(close);
    }
    template <size_t N, size_t M>
    void dop(int value, const char (&open)[N], const char (&close)[M])
    {
        // DOPs are kept in hundredths: 150 writes "1.50"; zero or less writes nothing.
        if (value > 0)
            numberLine(open, value / 100.0, 2, false, close);
    }

    // Bytes sets out's size when it is destroyed, so out holds the block's bytes only once the
    // Block has gone out of scope.
    Bytes m_s;
    const GPSRecord &m_p;
    const NumberForm &m_form;
    char m_iso[19];
    QByteArray m_longIso; // a year beyond four digits
};

} // namespace

void appendPointBlock(QByteArray &out, const GPSRecord &p, const NumberForm &form, TimeFields &clock)
{
    Block b(out, p, form, clock);
    b.lit("<trkpt");
    b.position();
    b.time();
    b.magvar();
    b.name();
    // A point logged for no listed reason gets no type line.
    switch (pointClass(p.recordmethod)) {
    case PointClass::T: b.lit("<type>T</type>\r\n"); break;
    case PointClass::S: b.lit("<type>S</type>\r\n"); break;
    case PointClass::D: b.lit("<type>D</type>\r\n"); break;
    case PointClass::M: b.lit("<type>M</type>\r\n"); break;
    case PointClass::None: break;
    }
    b.lit("<fix>3d</fix>\r\n");
    b.dops();
    b.nsat();
    b.measures();
    b.lit("</trkpt>\r\n");
}

void appendWaypointBlock(QByteArray &out, const GPSRecord &p, const NumberForm &form, TimeFields &clock)
{
    Block b(out, p, form, clock);
    b.lit("<wpt");
    b.position();
    b.time();
    b.magvar();
    b.dops();
    b.nsat();
    b.measures();
    b.name();
    b.lit("<type>B</type>\r\n<fix>3d</fix>\r\n</wpt>\r\n");
}

QString pointBlock(const GPSRecord &p)
{
    QByteArray out;
    TimeFields clock;
    // A fresh number form and clock are made for each call, suited to a single block.
    appendPointBlock(out, p, NumberForm(), clock);
    return QString::fromUtf8(out);
}

QString waypointBlock(const GPSRecord &p)
{
    QByteArray out;
    TimeFields clock;
    appendWaypointBlock(out, p, NumberForm(), clock);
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
    // Each file starts afresh: the number form is read again, the header taken from its source
    // now, and the previous file's counts and lists dropped.
    m_form = NumberForm();
    m_header = m_headerSource ? m_headerSource() : QString();
    m_count = 0;
    m_gaps.clear();
    m_waypoints.clear();
}

void GpxWriter::gapKept(const GPSRecord &, QByteArray &)
{
    // m_count equals the index of the point that follows the gap, as that point is not yet
    // counted; e.g. after three points the gap is stored as 3.
    m_gaps.push_back(m_count);
}

void GpxWriter::point(const GPSRecord &p, QByteArray &)
{
    // The document is formed at the end, waypoints first: noted now, they need no second look
    // through all the points.
    if (pointClass(p.recordmethod) == PointClass::M)
        m_waypoints.push_back(m_count);
    ++m_count;
}

void GpxWriter::fileEndsInParts(std::span<const GPSRecord> points, QByteArray &out, const WriteNow &write)
{
    out += m_header.toUtf8();
    out += "\r\n";
    bool ok = true;
    // Once a write fails, ok stays false and both loops stop adding blocks.
    for (size_t i = 0; i < m_waypoints.size() && ok; ++i) {
        Gpx::appendWaypointBlock(out, points[m_waypoints[i]], m_form, m_clock);
        ok = passOnWhenFull(out, write);
    }
    if (!m_waypoints.empty())
        out += "\r\n";
    out += "<trk><trkseg>\r\n";
    QString pendingName;
    int trackNumber = 1;
    size_t gap = 0;
    for (size_t i = 0; i < points.size() && ok; ++i) {
        // gapKept noted the indices in rising order, so one cursor through m_gaps is enough.
        if (gap < m_gaps.size() && m_gaps[gap] == i) {
            ++gap;
            // The ended track's name is written after its segment, then the next track opens.
            out += (QStringLiteral("</trkseg>") + pendingName + QStringLiteral("</trk><trk><trkseg>") + kCRLF).toUtf8();
            pendingName.clear();
        }
        // An empty pendingName means a track has just begun, so its name comes from this point.
        if (pendingName.isEmpty())
            pendingName = Gpx::trackName(trackNumber++, points[i]) + kCRLF;
        Gpx::appendPointBlock(out, points[i], m_form, m_clock);
        ok = passOnWhenFull(out, write);
    }
    out += "\r\n</trkseg>\r\n";
    // The last track's name stands before the document's closing tags.
    out += pendingName.toUtf8();
    out += "\r\n</trk></gpx>\r\n";
    m_gaps.clear();
    m_waypoints.clear();
}

// ---- streaming ----

GpxStreamWriter::GpxStreamWriter(std::function<QString()> header) : m_headerSource(std::move(header)) {}

void GpxStreamWriter::fileOpened(const GPSRecord &, QByteArray &out)
{
    m_form = NumberForm();
    const QString header = m_headerSource ? m_headerSource() : QString();
    // The header and the opening of the first track go out at once.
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
    // The name is taken from the track's first point and written only when the track closes.
    if (m_pendingName.isEmpty())
        m_pendingName = Gpx::trackName(m_trackNumber++, p);
    Gpx::appendPointBlock(out, p, m_form, m_clock);
}

void GpxStreamWriter::fileEnds(QByteArray &out)
{
    // The last track closes with its name after its segment, as each earlier track did in gapKept.
    out += (QStringLiteral("</trkseg>") + kCRLF + m_pendingName + kCRLF + QStringLiteral("</trk></gpx>") + kCRLF)
               .toUtf8();
}
