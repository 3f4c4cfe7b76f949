#include "decoder/hexfloat.h"

#include "core/fixeddigits.h"

#include <QByteArray>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace MainModule {

namespace {

constexpr int kPlaces = 16;

// The buffers handed to the shared rounding.
static_assert(kFloatDigitsSize >= Numbers::kFixedDigitsSize);

} // namespace

int roundedDigits(double value, int places, char *buf)
{
    return Numbers::fixedDigits(value, places, buf);
}

namespace {

// The sign and the magnitude floatDigits writes out for a pattern; false for an infinity or NaN
// pattern and for a width other than 32 or 64 bits.
bool writtenValue(quint64 pattern, int bits, bool *negative, double *magnitude)
{
    quint64 exponentField, fraction, exponentAllOnes;
    int bias, fractionBits;
    if (bits == 32) {
        *negative = (pattern >> 31) & 1;
        exponentField = (pattern >> 23) & 0xFF;
        exponentAllOnes = 0xFF;
        fraction = pattern & 0x7FFFFF;
        bias = 127;
        fractionBits = 23;
    } else if (bits == 64) {
        *negative = (pattern >> 63) & 1;
        exponentField = (pattern >> 52) & 0x7FF;
        exponentAllOnes = 0x7FF;
        fraction = pattern & 0xFFFFFFFFFFFFFull;
        bias = 1023;
        fractionBits = 52;
    } else {
        return false;
    }
    // Infinities and NaNs are no positions: "exit" keeps them out of distances and exports the
    // way a bad digit does, where the plain formula would give "nan", "inf" or a huge number.
    if (exponentField == exponentAllOnes)
        return false;

    // Every step here is exact in double precision.
    const double f = std::ldexp(double(fraction), -fractionBits);
    double m = exponentField == 0 ? std::ldexp(f, 1 - bias) : std::ldexp(1.0 + f, int(exponentField) - bias);

    if (fractionBits == 23 && m > 0) {
        // ln/ln rather than log10 on purpose: at 1000, 1e6 and 1e9 the quotient falls just below
        // the whole number, which puts the term one digit lower there.
        const double t = std::floor(std::log(m) / std::log(10.0));
        m += 0.5 * std::pow(10.0, t - 7);
    }
    *magnitude = m;
    return true;
}

} // namespace

bool floatValue(quint64 pattern, int bits, double *value)
{
    bool negative = false;
    double m = 0;
    // Sixteen decimals are within a quarter of a unit in the last place from 1 on, so the text
    // reads back as the very value; below 1 they may drop bits, from 1e17 on the text is formed
    // the slow way.
    if (!writtenValue(pattern, bits, &negative, &m) || !(m >= 1 && m < 1e17))
        return false;
    *value = negative ? -m : m;
    return true;
}

int floatDigits(quint64 pattern, int bits, char *buf)
{
    bool negative = false;
    double m = 0;
    if (!writtenValue(pattern, bits, &negative, &m))
        return 0;

    // Up to sixteen decimals, without trailing zeros, and without the separator when none is left.
    char fixed[kFloatDigitsSize];
    QByteArray slow;
    std::string_view digits;
    if (const int n = Numbers::fixedDigits(m, kPlaces, fixed); n > 0) {
        digits = std::string_view(fixed, size_t(n));
    } else {
        slow = QByteArray::number(m, 'f', kPlaces);
        digits = std::string_view(slow.constData(), size_t(slow.size()));
    }
    std::string_view whole = digits, frac;
    if (const size_t p = digits.find('.'); p != std::string_view::npos) {
        whole = digits.substr(0, p);
        frac = digits.substr(p + 1);
    }
    while (!frac.empty() && frac.back() == '0')
        frac.remove_suffix(1);
    if (whole.empty())
        whole = "0";
    if (size_t(negative) + whole.size() + 1 + frac.size() > size_t(kFloatDigitsSize))
        return 0; // cannot happen for 32 or 64 bits
    char *o = buf;
    if (negative)
        *o++ = '-';
    o = std::copy(whole.begin(), whole.end(), o);
    if (!frac.empty()) {
        *o++ = '.';
        o = std::copy(frac.begin(), frac.end(), o);
    }
    return int(o - buf);
}

QString floatText(quint64 pattern, int bits, QChar decimalPoint)
{
    char buf[kFloatDigitsSize];
    const int n = floatDigits(pattern, bits, buf);
    if (n == 0)
        return QStringLiteral("exit");
    QString out(n, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (int i = 0; i < n; ++i)
        o[i] = buf[i] == '.' ? decimalPoint.unicode() : char16_t(buf[i]);
    return out;
}

QString Hex2Bin(const QString &hex, int bits)
{
    const qsizetype digits = std::max<qsizetype>(hex.size(), bits / 4);
    if (digits != 8 && digits != 16)
        return QStringLiteral("exit");
    quint64 pattern = 0;
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return QStringLiteral("exit");
        pattern = (pattern << 4) | quint64(digit);
    }
    const QString point = QLocale().decimalPoint();
    return floatText(pattern, digits == 8 ? 32 : 64, point.isEmpty() ? QChar(u'.') : point.at(0));
}

} // namespace MainModule
