#include "decoder/hexfloat.h"

#include "core/numbers.h"

#include <QLocale>
#include <cmath>

namespace MainModule {

QString Hex2Bin(const QString &hex, int bits)
{
    static const QString kDigits = QStringLiteral("0123456789ABCDEF");
    const QString exitText = QStringLiteral("exit");

    QString text = hex;
    if (text.size() < bits / 4)
        text.prepend(QString(bits / 4 - text.size(), QLatin1Char('0')));

    quint64 pattern = 0;
    for (const QChar c : text) {
        const qsizetype digit = kDigits.indexOf(c);
        if (digit < 0)
            return exitText;
        pattern = (pattern << 4) | quint64(digit);
    }

    bool negative;
    quint64 exponentField, fraction, exponentAllOnes;
    int bias, fractionBits;
    if (text.size() == 8) {
        negative = (pattern >> 31) & 1;
        exponentField = (pattern >> 23) & 0xFF;
        exponentAllOnes = 0xFF;
        fraction = pattern & 0x7FFFFF;
        bias = 127;
        fractionBits = 23;
    } else if (text.size() == 16) {
        negative = (pattern >> 63) & 1;
        exponentField = (pattern >> 52) & 0x7FF;
        exponentAllOnes = 0x7FF;
        fraction = pattern & 0xFFFFFFFFFFFFFull;
        bias = 1023;
        fractionBits = 52;
    } else {
        return exitText;
    }
    // Infinities and NaNs are no positions: "exit" keeps them out of distances and exports the
    // way a bad digit does, where the plain formula would give "nan", "inf" or a huge number.
    if (exponentField == exponentAllOnes)
        return exitText;

    // Every step here is exact in double precision.
    const double f = std::ldexp(double(fraction), -fractionBits);
    double m = exponentField == 0 ? std::ldexp(f, 1 - bias) : std::ldexp(1.0 + f, int(exponentField) - bias);

    if (fractionBits == 23 && m > 0) {
        // ln/ln rather than log10 on purpose: at 1000, 1e6 and 1e9 the quotient falls just below
        // the whole number, which puts the term one digit lower there.
        const double t = std::floor(std::log(m) / std::log(10.0));
        m += 0.5 * std::pow(10.0, t - 7);
    }

    QString out = Numbers::Format(m, u"####.################");
    // A value without fraction digits is written without the separator, and zero as "0".
    const QString separator = QLocale().decimalPoint().left(1);
    if (out.endsWith(separator))
        out.chop(separator.size());
    if (out.isEmpty())
        out = QStringLiteral("0");
    if (negative)
        out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace MainModule
