#include "export/csvwriter.h"

#include "core/numbers.h"
#include "export/exportcommon.h"

#include <QDate>
#include <QTime>

using namespace ExportText;

CsvWriter::CsvWriter(std::function<QStringList()> titles, QLocale locale)
    : m_titles(std::move(titles)), m_locale(std::move(locale))
{
    // The points carry UTC digits without a zone, so a zone name in the long time form would lie.
    m_timeFormat = m_locale.timeFormat(QLocale::LongFormat);
    m_timeFormat.remove(QLatin1Char('t'));
    m_timeFormat = m_timeFormat.trimmed();
}

QString CsvWriter::line(const QStringList &fields)
{
    qsizetype size = 0;
    for (const QString &f : fields)
        size += f.size() + 3;
    QString s;
    s.reserve(size + 8);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            s += u',';
        s += u'"';
        if (fields[i].contains(u'"')) {
            QString f = fields[i];
            f.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            s += f;
        } else {
            s += fields[i];
        }
        s += u'"';
    }
    return s;
}

QStringList CsvWriter::fields(const GPSRecord &p) const
{
    auto optional = [](const QString &text, QStringView mask) {
        return text.isEmpty() ? QString() : number(Numbers::CDbl(text), mask);
    };
    const Date &t = p.UTC;
    const QDate date(t.Year(), t.Month(), t.Day());
    const QTime time(t.Hour(), t.Minute(), t.Second());
    return {
        number(Numbers::CDbl(p.Latitude), u"-###0.000000"),
        p.Latitude.startsWith(u'-') ? QStringLiteral("S") : QStringLiteral("N"),
        number(Numbers::CDbl(p.Longitude), u"-###0.000000"),
        p.Longitude.startsWith(u'-') ? QStringLiteral("W") : QStringLiteral("E"),
        m_locale.toString(date, QLocale::ShortFormat),
        m_locale.toString(time, m_timeFormat),
        optional(p.Heading, u"-###0.0000"),
        QString(classLetter(pointClass(p.recordmethod))),
        number(p.hdop / 100.0, u"###0.00"),
        number(p.vdop / 100.0, u"###0.00"),
        number(p.pdop / 100.0, u"###0.00"),
        QString::number(p.NsatUse),
        QString::number(p.NsatView),
        p.Speed,
        optional(p.Height, u"-####0.000"),
        optional(p.distance, u"-####0.000"),
    };
}

void CsvWriter::fileOpened(const GPSRecord &, QByteArray &out)
{
    out += (line(m_titles ? m_titles() : QStringList()) + kCRLF).toUtf8();
}

void CsvWriter::point(const GPSRecord &p, QByteArray &out)
{
    out += (line(fields(p)) + kCRLF).toUtf8();
}
