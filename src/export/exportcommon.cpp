#include "export/exportcommon.h"

#include "core/numbers.h"

#include <QLocale>
#include <charconv>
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

NumberForm::NumberForm()
{
    // The marks the number functions take from the same locale.
    const QLocale locale;
    const QString point = locale.decimalPoint();
    m_point = point.isEmpty() ? QChar(u'.') : point.at(0);
    m_plain = point.size() == 1 && locale.zeroDigit() == QLatin1String("0")
              && locale.negativeSign() == QLatin1String("-") && m_point != locale.groupSeparator();
}

double NumberForm::read(QStringView text) const
{
    // "-123.45" with the user's point and nothing else, the form of every number text of ours:
    // read without the locale's parser. Anything else goes the general way.
    const QStringView t = text.trimmed();
    const qsizetype n = t.size();
    if (m_plain && n > 0 && n <= 60) {
        char buf[64];
        qsizetype i = 0, k = 0;
        if (t[0] == u'-')
            buf[k++] = '-', ++i;
        qsizetype intDigits = 0, fracDigits = 0;
        for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i, ++intDigits)
            buf[k++] = char(t[i].unicode());
        bool ok = true;
        if (i < n && t[i] == m_point) {
            buf[k++] = '.';
            for (++i; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i, ++fracDigits)
                buf[k++] = char(t[i].unicode());
            ok = fracDigits > 0;
        }
        if (ok && i == n && intDigits > 0) {
            double v = 0;
            const auto [end, error] = std::from_chars(buf, buf + k, v);
            if (error == std::errc() && end == buf + k)
                return v;
        }
    }
    return Numbers::CDbl(text);
}

QString NumberForm::write(double value, QStringView mask) const
{
    // The "." form differs from the user's only in the one decimal point it may hold.
    QString s = Numbers::FormatC(value, mask);
    if (m_point != u'.')
        s.replace(u'.', m_point);
    return s;
}

void appendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype n = text.size();
    const char16_t *c = text.utf16();
    qsizetype i = 0;
    const qsizetype at = out.size();
    out.resize(at + n);
    char *o = out.data() + at;
    for (; i < n && c[i] < 0x80; ++i)
        o[i] = char(c[i]);
    if (i == n)
        return;
    out.resize(at + i);
    out += text.mid(i).toUtf8();
}

void appendDotForm(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    appendUtf8(out, text);
    char *o = out.data() + at;
    for (qsizetype i = at; i < out.size(); ++i, ++o)
        if (*o == ',')
            *o = '.';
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
