#include "core/fixeddigits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace Numbers {

namespace {

constexpr int kMaxPlaces = 30;

constexpr int kMaxScaledPlaces = int(std::size(kPow10)) - 1;

// mantissa * 2^power (power below zero) rounded to places (at most kMaxScaledPlaces) in whole
// numbers: cheap, and exact. 0 when the rounded count needs more than 62 bits.
int scaledDigits(std::uint64_t mantissa, int power, int places, char *buf)
{
    using u128 = unsigned __int128;
    std::uint64_t q = 0;
    const int shift = -power;
    // mantissa * 10^19 stays below 2^117: from a shift of 118 on, the value rounds to 0.
    if (mantissa != 0 && shift <= 117) {
        const u128 scaled = u128(mantissa) * kPow10[places];
        const u128 whole = scaled >> shift;
        if ((whole >> 62) != 0)
            return 0;
        const u128 rest = scaled - (whole << shift);
        q = std::uint64_t(whole) + (rest >= (u128(1) << (shift - 1)) ? 1 : 0);
    }
    // The digits of q, with zeros before them up to a whole digit and the places, and the point.
    char digits[24];
    const int k = int(std::to_chars(digits, digits + sizeof digits, q).ptr - digits);
    const int pad = std::max(0, places + 1 - k);
    const int whole = pad + k - places;
    std::memset(buf, '0', size_t(pad));
    std::memcpy(buf + pad, digits, size_t(k));
    if (places == 0)
        return whole;
    std::memmove(buf + whole + 1, buf + whole, size_t(places));
    buf[whole] = '.';
    return whole + 1 + places;
}

// What the scaled count cannot hold: to_chars writes the exact binary value correctly rounded,
// but rounds an exact tie to even, where we round away from zero.
int printedDigits(double a, int places, char *buf)
{
    // A tie is a value whose lowest set bit is worth exactly half a unit of the last place kept.
    bool tie = false;
    if (a != 0) {
        int e = 0;
        const double f = std::frexp(a, &e);
        const auto m = std::uint64_t(std::ldexp(f, 53));
        tie = e - 53 + std::countr_zero(m) == -(places + 1);
    }
    const auto r = std::to_chars(buf, buf + kFixedDigitsSize, a, std::chars_format::fixed, tie ? places + 1 : places);
    if (r.ec != std::errc())
        return 0;
    int n = int(r.ptr - buf);
    if (!tie)
        return n;
    // The tie is written exactly with one place more ("…5"): drop that place and round up.
    --n;
    if (places == 0)
        --n; // the decimal point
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

int fixedDigits(double a, int places, char *buf)
{
    if (places < 0 || places > kMaxPlaces)
        return 0;
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int exponent = int(bits >> 52) & 0x7ff;
    if (exponent == 0x7ff || (bits >> 63) != 0 || a >= 1e17)
        return 0;
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int power = -1074; // a = mantissa * 2^power
    if (exponent != 0) {
        mantissa |= std::uint64_t(1) << 52;
        power = exponent - 1075;
    }
    if (places <= kMaxScaledPlaces && power < 0) {
        if (const int n = scaledDigits(mantissa, power, places, buf); n > 0)
            return n;
    }
    return printedDigits(a, places, buf);
}

} // namespace Numbers
