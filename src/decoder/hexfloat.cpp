#include "decoder/hexfloat.h"

#include <QByteArray>
#include <QLocale>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace MainModule {

namespace {

constexpr int kPlaces = 16;
constexpr int kBufSize = 96;

// a (not negative) with places fraction digits, an exact tie rounded away from zero as the
// program's number masks round; the length written, or 0 when the value needs the general path.
int fixedDigits(double a, int places, char *buf)
{
    if (!std::isfinite(a) || a >= 1e17)
        return 0;
    bool tie = false;
    if (a != 0) {
        int e = 0;
        const double f = std::frexp(a, &e);
        const auto m = std::uint64_t(std::ldexp(f, 53));
        tie = e - 53 + std::countr_zero(m) == -(places + 1);
    }
    const auto r = std::to_chars(buf, buf + kBufSize, a, std::chars_format::fixed, tie ? places + 1 : places);
    if (r.ec != std::errc())
        return 0;
    int n = int(r.ptr - buf);
    if (!tie)
        return n;
    // The tie is written exactly with one place more ("…5"): drop that place and round up.
    --n;
    int i = n - 1;
    for (; i >= 0; --i) {
        if (buf[i] == '.')
            continue;
        if (buf[i] != '9') {
            ++buf[i];
            break;
        }
        buf[i] = '0';
    }
    if (i < 0) {
        std::memmove(buf + 1, buf, size_t(n));
        buf[0] = '1';
        ++n;
    }
    return n;
}

} // namespace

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

    // Up to sixteen decimals, without trailing zeros, and without the separator when none is left.
    char buf[kBufSize];
    QByteArray slow;
    std::string_view digits;
    if (const int n = fixedDigits(m, kPlaces, buf); n > 0) {
        digits = std::string_view(buf, size_t(n));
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

    QString out(qsizetype(negative) + qsizetype(whole.size()) + (frac.empty() ? 0 : 1 + qsizetype(frac.size())),
                Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    if (negative)
        *o++ = u'-';
    for (const char c : whole)
        *o++ = char16_t(c);
    if (!frac.empty()) {
        *o++ = decimalPoint.unicode();
        for (const char c : frac)
            *o++ = char16_t(c);
    }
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
