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
    return QString::number(v).rightJustified(2, u'0');
}

// Three numbers below 100 as "aa<mark>bb<mark>cc": twice per placemark, so without the general
// number formatting.
static QString threeTwos(int a, int b, int c, char16_t mark)
{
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
    if (year < 1000 || year > 9999)
        return QString::number(year).rightJustified(4, u'0') + u'/' + two(d.Month()) + u'/' + two(d.Day());
    return QString::number(year) + u'/' + threeTwos(d.Month(), d.Day(), 0, u'/').left(5);
}

QString KmlWriter::kmlColor(const QString &trackColor)
{
    const QString rgb = MainModule::GoogleColor(trackColor);
    return QStringLiteral("ff") + rgb.mid(4, 2) + rgb.mid(2, 2) + rgb.mid(0, 2);
}

void KmlWriter::fileOpened(const GPSRecord &first, QByteArray &)
{
    m_form = NumberForm();
    m_header = Templates::fillKmlHeader(m_template ? m_template() : QString(), first.UTC.SQLDateTime());
    m_speed.clear();
    m_time.clear();
    m_distance.clear();
    m_special.clear();
    m_track = (QStringLiteral("<Folder><name>Logged Track</name><open>0</open><Placemark><name>Path255</name>"
                             "<Style><LineStyle><color>")
              + kmlColor(m_style.trackColor) + QStringLiteral("</color><width>")
              + QString::number(TrackStyle::clampWidth(m_style.trackWidth))
              + QStringLiteral(".0</width></LineStyle></Style><LineString><tessellate>") + m_style.tessellate.toHtmlEscaped()
              + QStringLiteral("</tessellate><altitudeMode>") + m_style.altitudeMode.toHtmlEscaped()
              + QStringLiteral("</altitudeMode><coordinates>") + kCRLF).toUtf8();
}

static QString heightText(double height)
{
    return numberC(height, u"-###0.00");
}

// The placemark of a point with a class, straight into out as UTF-8.
static void appendPlacemark(QByteArray &out, const GPSRecord &p, PointClass c, double heightValue,
                            const QString &height, const NumberForm &form)
{
    const char *style = "#StyleM";
    switch (c) {
    case PointClass::T: style = "#StyleT"; break;
    case PointClass::S: style = "#StyleS"; break;
    case PointClass::D: style = "#StyleD"; break;
    default: break;
    }
    const QString time = KmlWriter::FullTime(p.UTC);
    out += "<Placemark><name>TIME: ";
    appendUtf8(out, time);
    out += "</name><styleUrl>";
    out += style;
    out += "</styleUrl><Point><coordinates>";
    appendDotForm(out, p.Longitude);
    out += ',';
    appendDotForm(out, p.Latitude);
    out += ',';
    appendUtf8(out, height);
    out += "</coordinates></Point><description><![CDATA[Date: ";
    appendUtf8(out, KmlWriter::FullDate(p.UTC));
    out += "<br />Time: ";
    appendUtf8(out, time);
    out += "<br />Latitude: ";
    appendUtf8(out, form.write(form.read(p.Latitude), u"-###0.000000"));
    out += p.Latitude.startsWith(u'-') ? " S" : " N";
    out += "<br />Longitude: ";
    appendUtf8(out, form.write(form.read(p.Longitude), u"-###0.000000"));
    out += p.Longitude.startsWith(u'-') ? " W" : " E";
    out += "<br />Speed: ";
    if (form.read(p.Speed) > 0) {
        appendDotForm(out, p.Speed);
        out += " km/h";
    }
    out += "<br />";
    if (heightValue != 0) {
        out += "Height: ";
        appendUtf8(out, height);
        out += " m<br />";
    }
    out += "Satelites: ";
    out += QByteArray::number(p.NsatUse);
    out += " (";
    out += QByteArray::number(p.NsatView);
    out += ")<br />]]></description></Placemark>\r\n";
}

QString KmlWriter::placemark(const GPSRecord &p)
{
    return placemark(p, Numbers::CDbl(p.Height));
}

QString KmlWriter::placemark(const GPSRecord &p, double heightValue)
{
    const PointClass c = pointClass(p.recordmethod);
    if (c == PointClass::None)
        return {};
    QByteArray out;
    appendPlacemark(out, p, c, heightValue, heightText(heightValue), NumberForm());
    return QString::fromUtf8(out);
}

void KmlWriter::point(const GPSRecord &p, QByteArray &)
{
    const double height = m_form.read(p.Height);
    const QString heightDigits = heightText(height);
    if (const PointClass c = pointClass(p.recordmethod); c != PointClass::None) {
        QByteArray *folder = nullptr;
        const char *opening = nullptr;
        switch (c) {
        case PointClass::T: folder = &m_time; opening = "Time Points"; break;
        case PointClass::S: folder = &m_speed; opening = "Speed Points"; break;
        case PointClass::D: folder = &m_distance; opening = "Distance Points"; break;
        default: folder = &m_special; opening = "Special Places"; break;
        }
        if (folder->isEmpty())
            *folder = QByteArray("<Folder><name>") + opening + "</name><open>0</open>\r\n";
        appendPlacemark(*folder, p, c, height, heightDigits, m_form);
    }
    appendDotForm(m_track, p.Longitude);
    m_track += ',';
    appendDotForm(m_track, p.Latitude);
    m_track += ',';
    appendUtf8(m_track, heightDigits);
    m_track += "\r\n";
}

void KmlWriter::fileEnds(QByteArray &out)
{
    // Straight into the output: a copy of the whole document would double the memory at the end.
    auto line = [&out](const QString &piece) {
        out += piece.toUtf8();
        out += "\r\n";
    };
    line(m_header);
    auto bytesLine = [&out](const QByteArray &piece) {
        out += piece;
        out += "\r\n";
    };
    for (const QByteArray *folder : {&m_speed, &m_time, &m_distance, &m_special}) {
        if (!folder->isEmpty()) {
            bytesLine(*folder);
            line(QStringLiteral("</Folder>"));
        }
    }
    bytesLine(m_track);
    line(QStringLiteral("</coordinates></LineString></Placemark>"));
    line(QStringLiteral("</Folder>"));
    line(QStringLiteral("</Document>"));
    line(QStringLiteral("</kml>"));
    m_track.clear();
    m_speed.clear();
    m_time.clear();
    m_distance.clear();
    m_special.clear();
}
