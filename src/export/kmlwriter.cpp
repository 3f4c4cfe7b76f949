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

QString KmlWriter::FullTime(const Date &d)
{
    return two(d.Hour()) + u':' + two(d.Minute()) + u':' + two(d.Second());
}

QString KmlWriter::FullDate(const Date &d)
{
    return QString::number(d.Year()).rightJustified(4, u'0') + u'/' + two(d.Month()) + u'/' + two(d.Day());
}

QString KmlWriter::kmlColor(const QString &trackColor)
{
    const QString rgb = MainModule::GoogleColor(trackColor);
    return QStringLiteral("ff") + rgb.mid(4, 2) + rgb.mid(2, 2) + rgb.mid(0, 2);
}

void KmlWriter::fileOpened(const GPSRecord &first, QByteArray &)
{
    m_header = Templates::fillKmlHeader(m_template ? m_template() : QString(), first.UTC.SQLDateTime());
    m_speed.clear();
    m_time.clear();
    m_distance.clear();
    m_special.clear();
    m_track = QStringLiteral("<Folder><name>Logged Track</name><open>0</open><Placemark><name>Path255</name>"
                             "<Style><LineStyle><color>")
              + kmlColor(m_style.trackColor) + QStringLiteral("</color><width>")
              + QString::number(TrackStyle::clampWidth(m_style.trackWidth))
              + QStringLiteral(".0</width></LineStyle></Style><LineString><tessellate>") + m_style.tessellate.toHtmlEscaped()
              + QStringLiteral("</tessellate><altitudeMode>") + m_style.altitudeMode.toHtmlEscaped()
              + QStringLiteral("</altitudeMode><coordinates>") + kCRLF;
}

static QString heightText(double height)
{
    return numberC(height, u"-###0.00");
}

QString KmlWriter::placemark(const GPSRecord &p)
{
    return placemark(p, Numbers::CDbl(p.Height));
}

QString KmlWriter::placemark(const GPSRecord &p, double heightValue)
{
    const char *style = nullptr;
    switch (pointClass(p.recordmethod)) {
    case PointClass::T: style = "#StyleT"; break;
    case PointClass::S: style = "#StyleS"; break;
    case PointClass::D: style = "#StyleD"; break;
    case PointClass::M: style = "#StyleM"; break;
    case PointClass::None: return {};
    }
    const QString time = FullTime(p.UTC);
    const QString height = heightText(heightValue);
    QString s;
    s.reserve(512);
    s += QStringLiteral("<Placemark><name>TIME: ") + time + QStringLiteral("</name><styleUrl>")
         + QLatin1String(style) + QStringLiteral("</styleUrl><Point><coordinates>") + dotForm(p.Longitude) + u','
         + dotForm(p.Latitude) + u',' + height
         + QStringLiteral("</coordinates></Point><description><![CDATA[Date: ") + FullDate(p.UTC)
         + QStringLiteral("<br />Time: ") + time + QStringLiteral("<br />Latitude: ")
         + number(Numbers::CDbl(p.Latitude), u"-###0.000000")
         + (p.Latitude.startsWith(u'-') ? QStringLiteral(" S") : QStringLiteral(" N"))
         + QStringLiteral("<br />Longitude: ") + number(Numbers::CDbl(p.Longitude), u"-###0.000000")
         + (p.Longitude.startsWith(u'-') ? QStringLiteral(" W") : QStringLiteral(" E"))
         + QStringLiteral("<br />Speed: ");
    if (Numbers::CDbl(p.Speed) > 0)
        s += dotForm(p.Speed) + QStringLiteral(" km/h");
    s += QStringLiteral("<br />");
    if (heightValue != 0)
        s += QStringLiteral("Height: ") + height + QStringLiteral(" m<br />");
    s += QStringLiteral("Satelites: ") + QString::number(p.NsatUse) + QStringLiteral(" (")
         + QString::number(p.NsatView) + QStringLiteral(")<br />]]></description></Placemark>") + kCRLF;
    return s;
}

void KmlWriter::point(const GPSRecord &p, QByteArray &)
{
    const double height = Numbers::CDbl(p.Height);
    const QString mark = placemark(p, height);
    if (!mark.isEmpty()) {
        QString *folder = nullptr;
        const char *opening = nullptr;
        switch (pointClass(p.recordmethod)) {
        case PointClass::T: folder = &m_time; opening = "Time Points"; break;
        case PointClass::S: folder = &m_speed; opening = "Speed Points"; break;
        case PointClass::D: folder = &m_distance; opening = "Distance Points"; break;
        default: folder = &m_special; opening = "Special Places"; break;
        }
        if (folder->isEmpty())
            *folder = QStringLiteral("<Folder><name>") + QLatin1String(opening) + QStringLiteral("</name><open>0</open>")
                      + kCRLF;
        *folder += mark;
    }
    m_track += dotForm(p.Longitude) + u',' + dotForm(p.Latitude) + u',' + heightText(height) + kCRLF;
}

void KmlWriter::fileEnds(QByteArray &out)
{
    // Straight into the output: a copy of the whole document would double the memory at the end.
    auto line = [&out](const QString &piece) {
        out += piece.toUtf8();
        out += "\r\n";
    };
    line(m_header);
    for (const QString *folder : {&m_speed, &m_time, &m_distance, &m_special}) {
        if (!folder->isEmpty()) {
            line(*folder);
            line(QStringLiteral("</Folder>"));
        }
    }
    line(m_track);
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
