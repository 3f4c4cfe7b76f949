#include "export/exportcommon.h"

#include "core/fixeddigits.h"
#include "core/numbers.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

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

namespace {

// "-123.45" (the point being either of two marks): its digits as a whole number and the count of
// digits after the point. False for any other form, or more digits than a 64-bit number holds.
bool plainDigits(QStringView t, char16_t pointA, char16_t pointB, bool *negative, std::uint64_t *digits,
                 int *fraction)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    *negative = n > 0 && t[0] == u'-';
    if (*negative)
        ++i;
    std::uint64_t v = 0;
    int count = 0, intDigits = 0, fracDigits = 0;
    for (; i < n; ++i, ++intDigits, ++count) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        v = v * 10 + (c - u'0');
    }
    if (i < n && (t[i] == pointA || t[i] == pointB)) {
        for (++i; i < n; ++i, ++fracDigits, ++count) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                break;
            v = v * 10 + (c - u'0');
        }
        if (fracDigits == 0)
            return false;
    }
    if (i != n || intDigits == 0 || count > 19)
        return false;
    *digits = v;
    *fraction = fracDigits;
    return true;
}

// The double nearest to a decimal of up to 19 digits when that takes one exact division: the
// digits and the power of ten both exact, so the quotient is rounded once, as a reader rounds.
bool exactDecimal(bool negative, std::uint64_t digits, int fraction, double *v)
{
    if (digits > (std::uint64_t(1) << 53) || fraction > 19)
        return false;
    const double r = fraction == 0 ? double(digits) : double(digits) / double(Numbers::kPow10[fraction]);
    *v = negative ? -r : r;
    return true;
}

} // namespace

bool readPlainNumber(QStringView text, double *v)
{
    bool negative = false;
    std::uint64_t digits = 0;
    int fraction = 0;
    return plainDigits(text, u'.', u',', &negative, &digits, &fraction) && exactDecimal(negative, digits, fraction, v);
}

double NumberForm::read(QStringView text) const
{
    // "-123.45" with the user's point and nothing else, the form of every number text of ours:
    // read without the locale's parser. Anything else goes the general way.
    // Blanks around the number are rare: an ASCII mark other than a blank at either end says
    // there are none, without the general look for Unicode blanks.
    auto notBlank = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x80; };
    const QStringView t = !text.isEmpty() && notBlank(text.front()) && notBlank(text.back()) ? text : text.trimmed();
    const qsizetype n = t.size();
    if (m_plain) {
        bool negative = false;
        std::uint64_t digits = 0;
        int fraction = 0;
        double v = 0;
        if (plainDigits(t, m_point.unicode(), m_point.unicode(), &negative, &digits, &fraction)
            && exactDecimal(negative, digits, fraction, &v))
            return v;
    }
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

// ---- Bytes ----

Bytes::Bytes(QByteArray &out) : m_out(out) {}

void Bytes::finish()
{
    if (m_p) {
        m_out.resize(m_p - m_out.constData());
        m_p = m_end = nullptr;
    }
}

void Bytes::grow(qsizetype n)
{
    const qsizetype used = m_p ? m_p - m_out.constData() : m_out.size();
    const qsizetype want = used + n;
    if (want > m_out.capacity())
        m_out.reserve(std::max({want, 2 * m_out.capacity(), qsizetype(256)}));
    // The whole reserve is the window; the size goes back to what was written at the end.
    m_out.resize(std::max(want, m_out.capacity()));
    m_p = m_out.data() + used;
    m_end = m_out.data() + m_out.size();
}

void Bytes::utf8(QStringView text) { translated(text, 0, 0); }

void Bytes::dotted(QStringView text) { translated(text, ',', '.'); }

void Bytes::translated(QStringView text, char from, char to)
{
    const qsizetype n = text.size();
    if (n == 0)
        return;
    const char16_t *c = text.utf16();
    need(n);
    qsizetype i = 0;
    for (; i < n && c[i] < 0x80; ++i)
        m_p[i] = c[i] == char16_t(from) ? to : char(c[i]);
    m_p += i;
    if (i < n) {
        // Only an ASCII character is a byte of its own among UTF-8's bytes below 0x80.
        QByteArray rest = text.mid(i).toUtf8();
        if (from != to)
            rest.replace(from, to);
        put(rest);
    }
}

void Bytes::integer(qint64 v)
{
    need(21);
    m_p = std::to_chars(m_p, m_end, v).ptr;
}

void Bytes::fixed(double v, int places, bool minus, QChar point)
{
    char digits[Numbers::kFixedDigitsSize];
    const int n = Numbers::fixedDigits(std::fabs(v), places, digits);
    if (n == 0) {
        QString mask = minus ? QStringLiteral("-#0") : QStringLiteral("#0");
        if (places > 0)
            mask += u'.' + QString(places, u'0');
        QString text = Numbers::FormatC(v, mask);
        if (point != u'.')
            text.replace(u'.', point);
        utf8(text);
        return;
    }
    need(n + 4);
    if (minus && v < 0)
        *m_p++ = '-';
    if (point == u'.') {
        std::memcpy(m_p, digits, size_t(n));
        m_p += n;
        return;
    }
    const int whole = places > 0 ? n - places - 1 : n;
    std::memcpy(m_p, digits, size_t(whole));
    m_p += whole;
    if (places > 0) {
        utf8(QStringView(&point, 1));
        put(digits + whole + 1, places);
    }
}

// ---- time fields ----

TimeFields::Fields TimeFields::of(const Date &d)
{
    const qint64 unix = d.wholeSeconds() - Date::kUnixEpoch;
    qint64 days = unix / 86400;
    qint64 rem = unix % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    if (days != m_day) {
        m_day = days;
        m_year = d.Year();
        m_month = d.Month();
        m_day0 = d.Day();
    }
    return {m_year, m_month, m_day0, int(rem / 3600), int(rem / 60 % 60), int(rem % 60)};
}

bool isoTime(char *o, const TimeFields::Fields &f)
{
    if (f.year < 0 || f.year > 9999)
        return false;
    o[0] = char('0' + f.year / 1000);
    o[1] = char('0' + f.year / 100 % 10);
    o[2] = char('0' + f.year / 10 % 10);
    o[3] = char('0' + f.year % 10);
    const int fields[] = {f.month, f.day, f.hour, f.minute, f.second};
    const char marks[] = {'-', '-', 'T', ':', ':'};
    for (int i = 0; i < 5; ++i) {
        o[4 + 3 * i] = marks[i];
        o[5 + 3 * i] = char('0' + fields[i] / 10 % 10);
        o[6 + 3 * i] = char('0' + fields[i] % 10);
    }
    return true;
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
