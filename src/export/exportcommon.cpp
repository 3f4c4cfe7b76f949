#include "export/exportcommon.h"

#include "core/numbers.h"

#include <cmath>

namespace ExportText {

PointClass pointClass(int recordmethod)
{
    for (int bit = 0; bit <= 16; ++bit) {
        if ((recordmethod & (1 << bit)) == 0)
            continue;
        switch (bit) {
        case 0: case 8: return PointClass::T;
        case 1: case 9: return PointClass::S;
        case 2: case 10: return PointClass::D;
        case 3: case 11: return PointClass::M;
        default: break;
        }
    }
    return PointClass::None;
}

QChar classLetter(PointClass c)
{
    switch (c) {
    case PointClass::T: return u'T';
    case PointClass::S: return u'S';
    case PointClass::D: return u'D';
    case PointClass::M: return u'M';
    case PointClass::None: break;
    }
    return u'?';
}

bool isSpecialPlace(int recordmethod)
{
    return (recordmethod & ((1 << 3) | (1 << 11))) != 0;
}

QString dotForm(QString text)
{
    text.replace(u',', u'.');
    return text;
}

QString number(double value, QStringView mask)
{
    return Numbers::Format(value, mask);
}

QString numberC(double value, QStringView mask)
{
    return Numbers::FormatC(value, mask);
}

static QString two(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

QString fileName(const Date &first, bool fromSelection, const QString &extension)
{
    return first.SQLDate() + u' ' + two(first.Hour()) + two(first.Minute()) + two(first.Second())
           + (fromSelection ? QStringLiteral(" S") : QString()) + extension;
}

bool isTimeGap(const Date &previous, const Date &current, int hours)
{
    const double limit = double(qint64(hours) * 3600);
    return std::fabs(current.TotalSeconds() - previous.TotalSeconds()) > limit;
}

QString isoTime(const Date &d)
{
    // Twice per GPX point: written by hand, a formatted print costs more than the whole point.
    const int year = d.Year();
    if (year < 0 || year > 9999) {
        QString t = d.SQLDateTime();
        t[10] = u'T';
        return t;
    }
    const int fields[] = {d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second()};
    char16_t text[19] = {char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10), char16_t(u'0' + year / 10 % 10),
                         char16_t(u'0' + year % 10)};
    const char16_t marks[] = {u'-', u'-', u'T', u':', u':'};
    for (int i = 0; i < 5; ++i) {
        text[4 + 3 * i] = marks[i];
        text[5 + 3 * i] = char16_t(u'0' + fields[i] / 10 % 10);
        text[6 + 3 * i] = char16_t(u'0' + fields[i] % 10);
    }
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

QString RunNames::claim(const QString &name)
{
    if (!m_taken.contains(name)) {
        m_taken.insert(name);
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + ext;
        if (!m_taken.contains(candidate)) {
            m_taken.insert(candidate);
            return candidate;
        }
    }
}

} // namespace ExportText
