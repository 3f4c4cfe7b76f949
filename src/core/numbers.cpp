#include "core/numbers.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Numbers {

double Val(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i + 1 < n && text[i] == u'&' && (text[i + 1] == u'H' || text[i + 1] == u'h')) {
        qint64 v = 0;
        for (i += 2; i < n; ++i) {
            const int d = QChar(text[i]).isDigit() ? text[i].unicode() - '0'
                          : (text[i] >= u'a' && text[i] <= u'f') ? text[i].unicode() - 'a' + 10
                          : (text[i] >= u'A' && text[i] <= u'F') ? text[i].unicode() - 'A' + 10
                                                                   : -1;
            if (d < 0)
                break;
            v = v * 16 + d;
        }
        return double(v);
    }
    std::string s;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        s += char(text[i++].unicode());
    bool digits = false, dot = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            s += char(c.unicode());
            digits = true;
        } else if (c == u'.' && !dot) {
            s += '.';
            dot = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        std::string e = "e";
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'-' || text[j] == u'+'))
            e += char(text[j++].unicode());
        bool expDigits = false;
        for (; j < n && text[j] >= u'0' && text[j] <= u'9'; ++j) {
            e += char(text[j].unicode());
            expDigits = true;
        }
        if (expDigits)
            s += e;
    }
    return std::strtod(s.c_str(), nullptr);
}

namespace {
QLocale userLocale()
{
    // Our texts never carry digit grouping; refusing it keeps "1.234" from reading as 1234
    // under a "," locale.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    return locale;
}
} // namespace

double CDbl(QStringView text)
{
    const QLocale locale = userLocale();
    bool ok = false;
    const QString trimmed = text.trimmed().toString();
    double v = locale.toDouble(trimmed, &ok);
    if (ok)
        return v;
    // The user's format failed (a "." text under a "," locale, or trailing text): read what leads.
    QString t = trimmed;
    if (locale.decimalPoint() != QLatin1String("."))
        t.replace(locale.decimalPoint(), QLatin1String("."));
    return Val(t);
}

bool IsNumeric(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    userLocale().toDouble(trimmed, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        c.toDouble(trimmed, &ok);
    }
    return ok;
}

namespace {

QString formatWith(double value, QStringView mask, QChar decimalPoint, QString groupSep)
{
    // Split the mask into the text before the first placeholder, the placeholders, and the rest.
    auto isPlaceholder = [](QChar c) { return c == u'#' || c == u'0' || c == u'.' || c == u','; };
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (isPlaceholder(mask[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    const bool minusSign = mask.contains(u'-');
    const bool plusSign = mask.contains(u'+');
    if (first < 0) {
        QString out;
        for (QChar c : mask) {
            if (c == u'-')
                out += value < 0 ? QStringLiteral("-") : QString();
            else if (c == u'+')
                out += value < 0 ? QStringLiteral("-") : QStringLiteral("+");
            else
                out += c;
        }
        return out;
    }
    const QStringView body = mask.mid(first, last - first + 1);
    const qsizetype dotAt = body.indexOf(u'.');
    const QStringView intPart = dotAt < 0 ? body : body.left(dotAt);
    const QStringView fracPart = dotAt < 0 ? QStringView() : body.mid(dotAt + 1);
    const bool grouping = intPart.contains(u',');
    int minInt = 0;
    for (QChar c : intPart)
        if (c == u'0')
            ++minInt;
    int minFrac = 0, maxFrac = 0;
    for (QChar c : fracPart) {
        if (c == u'0') {
            ++minFrac;
            ++maxFrac;
        } else if (c == u'#') {
            ++maxFrac;
        }
    }
    // Below zero means below zero: -0.0 gets no sign, -0.0001 under "-#.00" does ("-0.00").
    const bool negative = value < 0;
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString whole = digits, frac;
    if (const qsizetype p = digits.indexOf(u'.'); p >= 0) {
        whole = digits.left(p);
        frac = digits.mid(p + 1);
    }
    while (frac.size() > minFrac && frac.endsWith(u'0'))
        frac.chop(1);
    // The integer part is never cut and always has a digit: 0.5 under "#.00" reads "0.50".
    while (whole.size() < minInt)
        whole.prepend(u'0');
    if (grouping && whole.size() > 3) {
        QString grouped;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            if (i > 0 && (whole.size() - i) % 3 == 0)
                grouped += groupSep;
            grouped += whole[i];
        }
        whole = grouped;
    }
    QString number = whole;
    if (!frac.isEmpty())
        number += decimalPoint + frac;
    QString sign;
    if (plusSign)
        sign = negative ? QStringLiteral("-") : QStringLiteral("+");
    else if (minusSign && negative)
        sign = QStringLiteral("-");
    QString out;
    bool signDone = false;
    for (qsizetype i = 0; i < first; ++i) {
        if (mask[i] == u'-' || mask[i] == u'+') {
            out += sign;
            signDone = true;
        } else {
            out += mask[i];
        }
    }
    out += number;
    for (qsizetype i = last + 1; i < mask.size(); ++i) {
        if (mask[i] == u'-' || mask[i] == u'+') {
            out += sign;
            signDone = true;
        } else {
            out += mask[i];
        }
    }
    if (!signDone && !sign.isEmpty())
        out.prepend(sign);
    return out;
}

} // namespace

QString Format(double value, QStringView mask)
{
    const QLocale locale;
    return formatWith(value, mask, locale.decimalPoint().at(0), locale.groupSeparator());
}

QString FormatC(double value, QStringView mask)
{
    return formatWith(value, mask, QLatin1Char('.'), QStringLiteral(","));
}

} // namespace Numbers
