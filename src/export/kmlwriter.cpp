/*
 * Writes a track as a KML document. fileOpened resets the per-file state and prepares the header
 * and the opening of the track line. point records only each point's class, and fileEndsInParts
 * then writes everything: a folder of placemarks for each class in the order speed, time, distance
 * and special, followed by one line through every point, handing bytes on as the buffer fills. The
 * two placemark overloads build a single placemark as text, outside that flow.
 */
#include "export/kmlwriter.h"

#include "core/mainmodule.h"
#include "core/numbers.h"
#include "export/exportcommon.h"
#include "export/maphelpers.h"

using namespace ExportText;

KmlWriter::KmlWriter(std::function<QString()> headerTemplate, KmlStyle style)
    : m_template(std::move(headerTemplate)), m_style(std::move(style))
{
}

static QString two(int v)
{
    // The value is padded to two digits, and longer values are kept whole: 7 gives "07", and 123
    // gives "123".
    return QString::number(v).rightJustified(2, u'0');
}

// Three numbers below 100 as "aa<mark>bb<mark>cc": twice per placemark, so without the general
// number formatting.
static QString threeTwos(int a, int b, int c, char16_t mark)
{
    // Each value must lie in 0..99. For example, 9, 5 and 7 with ':' give "09:05:07".
    const char16_t text[8] = {char16_t(u'0' + a / 10), char16_t(u'0' + a % 10), mark,
                              char16_t(u'0' + b / 10), char16_t(u'0' + b % 10), mark,
                              char16_t(u'0' + c / 10), char16_t(u'0' + c % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 8);
}

QString KmlWriter::FullTime(const Date &d)
{
    return threeTwos(d.Hour(), d.Minute(), d.Second(), u':');
}

QString KmlWriter::FullDate(const Date &d)
{
    const int year = d.Year();
    // A year outside four digits is padded with leading zeros to at least four characters.
    if (year < 1000 || year > 9999)
        return QString::number(year).rightJustified(4, u'0') + u'/' + two(d.Month()) + u'/' + two(d.Day());
    // A month of 3 and a day of 7 give "03/07/00", which is cut to "03/07".
    return QString::number(year) + u'/' + threeTwos(d.Month(), d.Day(), 0, u'/').left(5);
}

QString KmlWriter::kmlColor(const QString &trackColor)
{
    const QString rgb = MainModule::GoogleColor(trackColor);
    // KML colours are ordered alpha, blue, green, red, so the three pairs are reversed and full
    // alpha is put in front: "112233" becomes "ff332211".
    return QStringLiteral("ff") + rgb.mid(4, 2) + rgb.mid(2, 2) + rgb.mid(0, 2);
}

void KmlWriter::fileOpened(const GPSRecord &first, QByteArray &)
{
    // State is reset for each file so that nothing from a previous file carries over.
    m_form = NumberForm();
    m_header = Templates::fillKmlHeader(m_template ? m_template() : QString(), first.UTC.SQLDateTime());
    m_classes.clear();
    // The track opening is formed once as UTF-8 and appended unchanged at the end. Tessellate and
    // altitude mode are escaped because they are free text from the preferences, so a '<' or '&'
    // in them cannot break the XML.
    m_trackStart = (QStringLiteral("<Folder><name>Logged Track</name><open>0</open><Placemark><name>Path255</name>"
                             "<Style><LineStyle><color>")
              + kmlColor(m_style.trackColor) + QStringLiteral("</color><width>")
              + QString::number(TrackStyle::clampWidth(m_style.trackWidth))
              + QStringLiteral(".0</width></LineStyle></Style><LineString><tessellate>") + m_style.tessellate.toHtmlEscaped()
              + QStringLiteral("</tessellate><altitudeMode>") + m_style.altitudeMode.toHtmlEscaped()
              + QStringLiteral("</altitudeMode><coordinates>") + kCRLF).toUtf8();
}

// The height as the files carry it: two places, "." form.
static void heightDigits(QByteArray &out, double height)
{
    out.resize(0);
    Bytes b(out);
    b.fixed(height, 2, true);
}

// "lon,lat,height" as the placemarks and the track line carry a position.
static void appendCoordinates(Bytes &out, const GPSRecord &p, QByteArrayView height)
{
    out.dotted(p.Longitude);
    out.put(',');
    out.dotted(p.Latitude);
    out.put(',');
    out.put(height);
}

// The placemark of a point with a class, straight into out as UTF-8.
static void appendPlacemark(Bytes &out, const GPSRecord &p, PointClass c, double heightValue, QByteArrayView height,
                            const NumberForm &form, const TimeFields::Fields &f)
{
    const char *style = "#StyleM";
    switch (c) {
    case PointClass::T: style = "#StyleT"; break;
    case PointClass::S: style = "#StyleS"; break;
    case PointClass::D: style = "#StyleD"; break;
    default: break;
    }
    // The time is built byte by byte in the same way as threeTwos, so each field must lie in
    // 0..99.
    const char time[8] = {char('0' + f.hour / 10),   char('0' + f.hour % 10),   ':', char('0' + f.minute / 10),
                          char('0' + f.minute % 10), ':',                       char('0' + f.second / 10),
                          char('0' + f.second % 10)};
    out.lit("<Placemark><name>TIME: ");
    out.put(time, 8);
    out.lit("</name><styleUrl>");
    // Each of the four style names is exactly seven bytes long.
    out.put(style, 7);
    out.lit("</styleUrl><Point><coordinates>");
    appendCoordinates(out, p, height);
    out.lit("</coordinates></Point><description><![CDATA[Date: ");
    // Four-digit years are written directly from the fields; any other year goes through
    // FullDate's padding.
    if (f.year >= 1000 && f.year <= 9999) {
        out.integer(f.year);
        out.put('/');
        out.two(f.month);
        out.put('/');
        out.two(f.day);
    } else {
        out.utf8(KmlWriter::FullDate(p.UTC));
    }
    out.lit("<br />Time: ");
    out.put(time, 8);
    out.lit("<br />Latitude: ");
    form.put(out, form.read(p.Latitude), 6);
    // The hemisphere letter comes from the sign in the text, while the number is written with six
    // places.
    if (p.Latitude.startsWith(u'-'))
        out.lit(" S<br />Longitude: ");
    else
        out.lit(" N<br />Longitude: ");
    form.put(out, form.read(p.Longitude), 6);
    if (p.Longitude.startsWith(u'-'))
        out.lit(" W<br />Speed: ");
    else
        out.lit(" E<br />Speed: ");
    // A speed of zero or less leaves "Speed:" empty, and a height of exactly 0 leaves out the
    // height line.
    if (form.read(p.Speed) > 0) {
        out.dotted(p.Speed);
        out.lit(" km/h");
    }
    out.lit("<br />");
    if (heightValue != 0) {
        out.lit("Height: ");
        out.put(height);
        out.lit(" m<br />");
    }
    out.lit("Satelites: ");
    out.integer(p.NsatUse);
    out.lit(" (");
    out.integer(p.NsatView);
    out.lit(")<br />]]></description></Placemark>\r\n");
}

QString KmlWriter::placemark(const GPSRecord &p)
{
    // Here the height is parsed with Numbers::CDbl, whereas the file path reads it through m_form.
    return placemark(p, Numbers::CDbl(p.Height));
}

QString KmlWriter::placemark(const GPSRecord &p, double heightValue)
{
    const PointClass c = pointClass(p.recordmethod);
    // A point without a class gets no placemark, and an empty string is returned.
    if (c == PointClass::None)
        return {};
    QByteArray height, out;
    heightDigits(height, heightValue);
    TimeFields clock;
    {
        Bytes b(out);
        // Each call uses a fresh NumberForm and TimeFields, unlike the file path, which reuses the
        // members.
        appendPlacemark(b, p, c, heightValue, height, NumberForm(), clock.of(p.UTC));
    }
    return QString::fromUtf8(out);
}

void KmlWriter::point(const GPSRecord &p, QByteArray &)
{
    // The document is formed at the end, folder by folder. Each point's class noted now spares a
    // look through all the points for every folder.
    m_classes.push_back(quint8(pointClass(p.recordmethod)));
}

// m_classes[i] must describe points[i], so point must have been called once for each record, in
// the same order as points.
void KmlWriter::fileEndsInParts(std::span<const GPSRecord> points, QByteArray &out, const WriteNow &write)
{
    out += m_header.toUtf8();
    out += "\r\n";
    bool ok = true;
    const std::pair<PointClass, const char *> folders[] = {{PointClass::S, "Speed Points"},
                                                           {PointClass::T, "Time Points"},
                                                           {PointClass::D, "Distance Points"},
                                                           {PointClass::M, "Special Places"}};
    for (const auto &[c, opening] : folders) {
        bool opened = false;
        // Every folder scans all the points, so the points are walked four times here and once
        // more for the line. Once ok is false, all later loops stop.
        for (size_t i = 0; i < points.size() && ok; ++i) {
            if (m_classes[i] != quint8(c))
                continue;
            const GPSRecord &p = points[i];
            // A folder is opened only at its first member, so a class with no points produces no
            // folder.
            if (!opened) {
                out += "<Folder><name>";
                out += opening;
                out += "</name><open>0</open>\r\n";
                opened = true;
            }
            const double height = m_form.read(p.Height);
            heightDigits(m_height, height);
            {
                Bytes b(out);
                appendPlacemark(b, p, c, height, m_height, m_form, m_clock.of(p.UTC));
            }
            // After a false result, no more points are written, but the closing tags below are
            // still appended.
            ok = passOnWhenFull(out, write);
        }
        if (opened)
            out += "\r\n</Folder>\r\n";
    }
    // The track line runs through every point, whether it has a class or not.
    out += m_trackStart;
    for (size_t i = 0; i < points.size() && ok; ++i) {
        const GPSRecord &p = points[i];
        heightDigits(m_height, m_form.read(p.Height));
        {
            Bytes b(out);
            appendCoordinates(b, p, m_height);
            b.lit("\r\n");
        }
        ok = passOnWhenFull(out, write);
    }
    out += "\r\n</coordinates></LineString></Placemark>\r\n</Folder>\r\n</Document>\r\n</kml>\r\n";
    // The classes are cleared so that the next file starts with an empty list.
    m_classes.clear();
}
