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
    // Appended piece by piece: one growing text instead of a temporary per "+".
    QString s;
    s.reserve(512);
    s += u"<Placemark><name>TIME: ";
    s += time;
    s += u"</name><styleUrl>";
    s += QLatin1String(style);
    s += u"</styleUrl><Point><coordinates>";
    s += dotForm(p.Longitude);
    s += u',';
    s += dotForm(p.Latitude);
    s += u',';
    s += height;
    s += u"</coordinates></Point><description><![CDATA[Date: ";
    s += FullDate(p.UTC);
    s += u"<br />Time: ";
    s += time;
    s += u"<br />Latitude: ";
    s += number(Numbers::CDbl(p.Latitude), u"-###0.000000");
    s += p.Latitude.startsWith(u'-') ? u" S" : u" N";
    s += u"<br />Longitude: ";
    s += number(Numbers::CDbl(p.Longitude), u"-###0.000000");
    s += p.Longitude.startsWith(u'-') ? u" W" : u" E";
    s += u"<br />Speed: ";
    if (Numbers::CDbl(p.Speed) > 0) {
        s += dotForm(p.Speed);
        s += u" km/h";
    }
    s += u"<br />";
    if (heightValue != 0) {
        s += u"Height: ";
        s += height;
        s += u" m<br />";
    }
    s += u"Satelites: ";
    s += QString::number(p.NsatUse);
    s += u" (";
    s += QString::number(p.NsatView);
    s += u")<br />]]></description></Placemark>\r\n";
    return s;
}

void KmlWriter::point(const GPSRecord &p, QByteArray &)
{
    const double height = Numbers::CDbl(p.Height);
    const QString mark = placemark(p, height);
    if (!mark.isEmpty()) {
        QByteArray *folder = nullptr;
        const char *opening = nullptr;
        switch (pointClass(p.recordmethod)) {
        case PointClass::T: folder = &m_time; opening = "Time Points"; break;
        case PointClass::S: folder = &m_speed; opening = "Speed Points"; break;
        case PointClass::D: folder = &m_distance; opening = "Distance Points"; break;
        default: folder = &m_special; opening = "Special Places"; break;
        }
        if (folder->isEmpty())
            *folder = QByteArray("<Folder><name>") + opening + "</name><open>0</open>\r\n";
        *folder += mark.toUtf8();
    }
    QString line;
    line.reserve(64);
    line += dotForm(p.Longitude);
    line += u',';
    line += dotForm(p.Latitude);
    line += u',';
    line += heightText(height);
    line += u"\r\n";
    m_track += line.toUtf8();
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
