#include "core/numbers.h"

#include "core/fixeddigits.h"

#include <QLocale>
#include <QVarLengthArray>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <algorithm>
#include <optional>
#include <string>

namespace Numbers {

double Val(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i + 1 < n && text[i] == u'&' && (text[i + 1] == u'H' || text[i + 1] == u'h')) {
        // Only ASCII hex digits count (a preferences file is outside input); a number beyond
        // 64 bits stays at the largest one instead of wrapping.
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        qint64 v = 0;
        for (i += 2; i < n; ++i) {
            const char16_t c = text[i].unicode();
            const int d = (c >= u'0' && c <= u'9') ? c - u'0'
                          : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                          : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                     : -1;
            if (d < 0)
                break;
            v = v > (kMax - d) / 16 ? kMax : v * 16 + d;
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
    // strtod would follow the C library's numeric locale, which the application takes from the
    // environment: under de_DE it stops at the ".".
    const char *begin = s.data();
    if (*begin == '+')
        ++begin;
    double v = 0;
    const auto [end, error] = std::from_chars(begin, s.data() + s.size(), v);
    if (error == std::errc::result_out_of_range) {
        // Beyond a double either way: the C locale's strtod gives the infinity or the zero.
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        return strtod_l(s.c_str(), nullptr, cLocale);
    }
    return end == begin ? 0 : v;
}

namespace {

// The user's number marks, looked up once per default locale: asking a locale (above all the
// system one) for its marks costs more than the whole number text that follows.
struct Marks
{
    QLocale locale = QLocale::c();
    QChar point = u'.';
    QString group = QStringLiteral(",");
    bool plainDigits = true; // ASCII digits, "-" for minus, a one-character decimal point
    bool filled = false;
};

const Marks &marks()
{
    thread_local Marks cache;
    const QLocale now;
    if (!cache.filled || now != cache.locale) {
        cache.locale = now;
        const QString point = now.decimalPoint();
        cache.point = point.isEmpty() ? QChar(u'.') : point.at(0);
        cache.group = now.groupSeparator();
        cache.plainDigits = point.size() == 1 && now.zeroDigit() == QLatin1String("0")
                            && now.negativeSign() == QLatin1String("-") && cache.point != cache.group;
        cache.filled = true;
    }
    return cache;
}

// "-123.45" with the given decimal point and nothing else: the form every decimal text of ours
// has, read without a locale's full parser. Anything else is left to the locale.
std::optional<double> plainDecimal(QStringView text, QChar point)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 60)
        return std::nullopt;
    char buf[64];
    qsizetype i = 0, k = 0;
    if (text[0] == u'-')
        buf[k++] = '-', ++i;
    qsizetype intDigits = 0, fracDigits = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++intDigits)
        buf[k++] = char(text[i].unicode());
    if (i < n && text[i] == point) {
        buf[k++] = '.';
        for (++i; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++fracDigits)
            buf[k++] = char(text[i].unicode());
        if (fracDigits == 0)
            return std::nullopt;
    }
    if (i != n || intDigits == 0)
        return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(buf, buf + k, v);
    if (error != std::errc() || end != buf + k)
        return std::nullopt;
    return v;
}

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
    if (const Marks &m = marks(); m.plainDigits) {
        if (const auto v = plainDecimal(text.trimmed(), m.point))
            return *v;
    }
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

QString formatWith(double value, QStringView mask, QChar decimalPoint, QStringView groupSep)
{
    // Split the mask into the text before the first placeholder, the placeholders, and the rest.
    qsizetype first = -1, last = -1;
    bool minusSign = false, plusSign = false;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const char16_t c = mask[i].unicode();
        if (c == u'#' || c == u'0' || c == u'.' || c == u',') {
            if (first < 0)
                first = i;
            last = i;
        } else {
            minusSign = minusSign || c == u'-';
            plusSign = plusSign || c == u'+';
        }
    }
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
    // The placeholders: "0"s before the first "." are the digits always written, "," there
    // asks for grouping; after it "0" is a place always written and "#" one written when needed.
    bool grouping = false, inFraction = false;
    int minInt = 0, minFrac = 0, maxFrac = 0;
    for (qsizetype i = first; i <= last; ++i) {
        const char16_t c = mask[i].unicode();
        if (!inFraction) {
            inFraction = c == u'.';
            grouping = grouping || c == u',';
            minInt += c == u'0';
        } else if (c == u'0') {
            ++minFrac;
            ++maxFrac;
        } else if (c == u'#') {
            ++maxFrac;
        }
    }
    // Below zero means below zero: -0.0 gets no sign, -0.0001 under "-#.00" does ("-0.00").
    const bool negative = value < 0;
    char fixedBuf[kFixedDigitsSize];
    QByteArray slow;
    std::string_view digits;
    if (const int n = fixedDigits(std::fabs(value), maxFrac, fixedBuf); n > 0) {
        digits = std::string_view(fixedBuf, size_t(n));
    } else {
        slow = QByteArray::number(std::fabs(value), 'f', maxFrac);
        digits = std::string_view(slow.constData(), size_t(slow.size()));
    }
    std::string_view whole = digits, frac;
    if (const size_t p = digits.find('.'); p != std::string_view::npos) {
        whole = digits.substr(0, p);
        frac = digits.substr(p + 1);
    }
    while (frac.size() > size_t(minFrac) && frac.back() == '0')
        frac.remove_suffix(1);
    QStringView sign;
    if (plusSign)
        sign = negative ? u"-" : u"+";
    else if (minusSign && negative)
        sign = u"-";

    // Built in one buffer: a QString grown a character at a time costs more than the digits.
    QVarLengthArray<char16_t, 128> out;
    auto put = [&out](QStringView text) { out.append(text.utf16(), text.size()); };
    bool signDone = false;
    for (qsizetype i = 0; i < first; ++i) {
        if (mask[i] == u'-' || mask[i] == u'+') {
            put(sign);
            signDone = true;
        } else {
            out.append(mask[i].unicode());
        }
    }
    // The integer part is never cut and always has a digit: 0.5 under "#.00" reads "0.50".
    const qsizetype pad = std::max<qsizetype>(0, minInt - qsizetype(whole.size()));
    const qsizetype wholeSize = pad + qsizetype(whole.size());
    for (qsizetype i = 0; i < wholeSize; ++i) {
        if (grouping && wholeSize > 3 && i > 0 && (wholeSize - i) % 3 == 0)
            put(groupSep);
        out.append(i < pad ? u'0' : char16_t(whole[size_t(i - pad)]));
    }
    if (!frac.empty()) {
        out.append(decimalPoint.unicode());
        for (char c : frac)
            out.append(char16_t(c));
    }
    for (qsizetype i = last + 1; i < mask.size(); ++i) {
        if (mask[i] == u'-' || mask[i] == u'+') {
            put(sign);
            signDone = true;
        } else {
            out.append(mask[i].unicode());
        }
    }
    const qsizetype signFirst = !signDone ? sign.size() : 0;
    QString text(signFirst + out.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(text.data());
    std::copy_n(sign.utf16(), signFirst, o);
    std::copy_n(out.constData(), out.size(), o + signFirst);
    return text;
}

} // namespace

QString Format(double value, QStringView mask)
{
    const Marks &m = marks();
    return formatWith(value, mask, m.point, m.group);
}

QString FormatC(double value, QStringView mask)
{
    return formatWith(value, mask, QLatin1Char('.'), u",");
}

} // namespace Numbers
