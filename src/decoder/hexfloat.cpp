#include "decoder/hexfloat.h"

#include "core/numbers.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace MainModule {

QString floatText(quint64 pattern, int bits, QChar decimalPoint)
{
    bool negative;
    quint64 exponentField, fraction, exponentAllOnes;
    int bias, fractionBits;
    if (bits == 32) {
        negative = (pattern >> 31) & 1;
        exponentField = (pattern >> 23) & 0xFF;
        exponentAllOnes = 0xFF;
        fraction = pattern & 0x7FFFFF;
        bias = 127;
        fractionBits = 23;
    } else if (bits == 64) {
        negative = (pattern >> 63) & 1;
        exponentField = (pattern >> 52) & 0x7FF;
        exponentAllOnes = 0x7FF;
        fraction = pattern & 0xFFFFFFFFFFFFFull;
        bias = 1023;
        fractionBits = 52;
    } else {
        return QStringLiteral("exit");
    }
    // Infinities and NaNs are no positions: "exit" keeps them out of distances and exports the
    // way a bad digit does, where the plain formula would give "nan", "inf" or a huge number.
    if (exponentField == exponentAllOnes)
        return QStringLiteral("exit");

    // Every step here is exact in double precision.
    const double f = std::ldexp(double(fraction), -fractionBits);
    double m = exponentField == 0 ? std::ldexp(f, 1 - bias) : std::ldexp(1.0 + f, int(exponentField) - bias);

    if (fractionBits == 23 && m > 0) {
        // ln/ln rather than log10 on purpose: at 1000, 1e6 and 1e9 the quotient falls just below
        // the whole number, which puts the term one digit lower there.
        const double t = std::floor(std::log(m) / std::log(10.0));
        m += 0.5 * std::pow(10.0, t - 7);
    }

    // The sign is the pattern's own, so a negative zero keeps its "-" too.
    if (negative && m == 0)
        return QStringLiteral("-0");
    // Up to sixteen decimals, without trailing zeros, and without the separator when none is left.
    return Numbers::Format(negative ? -m : m, u"-#.################", decimalPoint);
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
