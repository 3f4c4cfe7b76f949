// The shared fixed-point rounding, held byte for byte to the three routines it replaced: the
// number masks' (to_chars with the ties mended, up to 30 places), the decoder's (the same,
// without a limit on places) and the writers' (an exact count in 128 bits, up to 14 places).
// Each is kept here as it was, so that any change to the shared one that moves a digit shows.
#include "core/fixeddigits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace was {

// The number masks' routine.
int masks(double a, int places, char *buf)
{
    constexpr int kFixedBufSize = 96;
    if (!std::isfinite(a) || a >= 1e17 || places > 30)
        return 0;
    bool tie = false;
    if (a != 0) {
        int e = 0;
        const double f = std::frexp(a, &e);
        const auto m = std::uint64_t(std::ldexp(f, 53));
        tie = e - 53 + std::countr_zero(m) == -(places + 1);
    }
    const auto r = std::to_chars(buf, buf + kFixedBufSize, a, std::chars_format::fixed, tie ? places + 1 : places);
    if (r.ec != std::errc())
        return 0;
    int n = int(r.ptr - buf);
    if (!tie)
        return n;
    --n;
    if (places == 0)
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

// The decoder's routine (its buffer was 352 bytes).
int decoder(double a, int places, char *buf)
{
    constexpr int kFloatDigitsSize = 352;
    if (!std::isfinite(a) || a >= 1e17)
        return 0;
    bool tie = false;
    if (a != 0) {
        int e = 0;
        const double f = std::frexp(a, &e);
        const auto m = std::uint64_t(std::ldexp(f, 53));
        tie = e - 53 + std::countr_zero(m) == -(places + 1);
    }
    const auto r = std::to_chars(buf, buf + kFloatDigitsSize, a, std::chars_format::fixed, tie ? places + 1 : places);
    if (r.ec != std::errc())
        return 0;
    int n = int(r.ptr - buf);
    if (!tie)
        return n;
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

// The writers' routine.
int writers(double a, int places, char *buf)
{
    constexpr std::uint64_t kPow10[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
                                        10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
                                        100000000000ULL, 1000000000000ULL, 10000000000000ULL,
                                        100000000000000ULL};
    if (places < 0 || places > 14)
        return 0;
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int exponent = int(bits >> 52) & 0x7ff;
    if (exponent == 0x7ff || (bits >> 63) != 0)
        return 0;
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int power = -1074;
    if (exponent != 0) {
        mantissa |= std::uint64_t(1) << 52;
        power = exponent - 1075;
    }
    std::uint64_t q = 0;
    if (mantissa != 0) {
        if (power >= 0)
            return 0;
        const int shift = -power;
        if (shift <= 100) {
            using u128 = unsigned __int128;
            const u128 scaled = u128(mantissa) * kPow10[places];
            const u128 whole = scaled >> shift;
            if ((whole >> 62) != 0)
                return 0;
            const u128 rest = scaled - (whole << shift);
            q = std::uint64_t(whole) + (rest >= (u128(1) << (shift - 1)) ? 1 : 0);
        }
    }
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

} // namespace was

using Routine = int (*)(double, int, char *);

// The text a routine writes, or "" where it hands the value to its general path.
std::string text(Routine routine, double a, int places)
{
    char buf[400];
    const int n = routine(a, places, buf);
    return std::string(buf, size_t(std::max(n, 0)));
}

std::string shared(double a, int places)
{
    char buf[Numbers::kFixedDigitsSize];
    const int n = Numbers::fixedDigits(a, places, buf);
    EXPECT_LT(n, Numbers::kFixedDigitsSize);
    return std::string(buf, size_t(std::max(n, 0)));
}

std::string describe(double a, int places)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(a)));
    return std::string(hex) + " (" + std::to_string(a) + ") at " + std::to_string(places) + " places";
}

// Counts the checks that failed, so that one bad digit does not print a million lines.
struct Comparison
{
    int failures = 0;
    long long compared = 0;

    void expectSame(const std::string &was, const std::string &now, const char *routine, double a, int places)
    {
        ++compared;
        if (was == now)
            return;
        if (++failures <= 20)
            ADD_FAILURE() << routine << " wrote \"" << was << "\", the shared routine \"" << now << "\" for "
                          << describe(a, places);
    }

    // Every old routine against the shared one at every place count the shared one takes.
    void check(double a)
    {
        for (int places = 0; places <= 31; ++places) {
            const std::string now = shared(a, places);
            // The number masks handed over exactly what the shared routine hands over.
            expectSame(text(was::masks, a, places), now, "the masks' routine", a, places);
            // The decoder asks for 3, 6 and 16 places; its copy wrote a stray point after a tie
            // rounded at 0 places, and took any count of places.
            if (places >= 1 && places <= 30)
                expectSame(text(was::decoder, a, places), now, "the decoder's routine", a, places);
            // The writers' routine gave up sooner (values from 2^52, counts from 2^62, more
            // than 14 places) and then asked the masks' general path, which is the shared one.
            if (const std::string w = text(was::writers, a, places); !w.empty())
                expectSame(w, now, "the writers' routine", a, places);
        }
    }
};

// A double of the given exponent field and a random fraction.
double withExponent(std::mt19937_64 &rng, int exponentField)
{
    const std::uint64_t fraction = rng() & ((std::uint64_t(1) << 52) - 1);
    return std::bit_cast<double>((std::uint64_t(exponentField) << 52) | fraction);
}

} // namespace

TEST(FixedDigits, EdgesWriteWhatTheOldRoutinesWrote)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, 0.5, 1.5, 2.5, 9.5, 99.5, 999999.5, 0.25, 0.75, 0.125, 0.9375, 0.96875,
                                  0.005, 1.005, 2.675, 1.115, 99.9995, 0.0005, 9.9999995, 999999.9999999,
                                  89.123456789, 179.9999995, 47.3000005, 1e-300, 1e-7, 123456.0000005,
                                  20015086.796, 0.0078125, 2.5 / 1024, 0.9999999999999999, 123456789.125,
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                                  std::nextafter(std::numeric_limits<double>::min(), 0.0), 4503599627370495.5,
                                  4503599627370496.0, 9007199254740992.0, 9007199254740993.0, 1e16, 1e17, 1e20,
                                  std::numeric_limits<double>::max(), inf, std::numeric_limits<double>::quiet_NaN()};
    // Around the limits: 1e17, 2^52 and 2^53, and for each place count where the writers' 62-bit
    // count ran out.
    for (const double limit : {1e17, 4503599627370496.0, 9007199254740992.0, 1e16}) {
        double below = limit, above = limit;
        for (int i = 0; i < 4; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, inf);
            values.push_back(below);
            values.push_back(above);
        }
    }
    for (int places = 0; places <= 20; ++places) {
        double v = std::ldexp(1.0, 62) / std::pow(10.0, places);
        for (int i = 0; i < 6; ++i) {
            values.push_back(v);
            values.push_back(std::nextafter(v, 0.0));
            v = std::nextafter(v, inf);
        }
    }
    Comparison c;
    for (const double v : values)
        c.check(v);
    EXPECT_EQ(c.failures, 0);
}

TEST(FixedDigits, RandomValuesOverEveryExponentWriteWhatTheOldRoutinesWrote)
{
    std::mt19937_64 rng(20240611);
    Comparison c;
    // Subnormals up to a little past 1e17 (exponent field 1080 is 2^57), every exponent alike.
    for (int i = 0; i < 30000; ++i)
        c.check(withExponent(rng, int(rng() % 1081)));
    // Where the logger's values live: 1e-7 to 1e8, more of them.
    for (int i = 0; i < 30000; ++i)
        c.check(withExponent(rng, 1023 - 24 + int(rng() % 51)));
    // Texts the logger gives: degrees, metres and speeds with up to nine decimals.
    std::uniform_real_distribution<double> degrees(0, 400000);
    for (int i = 0; i < 10000; ++i) {
        const double decimals = std::pow(10.0, double(rng() % 10));
        c.check(std::round(degrees(rng) * decimals) / decimals);
    }
    EXPECT_EQ(c.failures, 0);
    EXPECT_GT(c.compared, 2000000);
}

TEST(FixedDigits, ExactTiesAtEveryPlaceCountRoundAsTheOldRoutinesRounded)
{
    std::mt19937_64 rng(7);
    Comparison c;
    for (int places = 0; places <= 30; ++places) {
        for (int i = 0; i < 400; ++i) {
            // An odd count of 2^-(places + 1): its last digit is a 5 one place past the places.
            const int width = 1 + int(rng() % 53);
            const std::uint64_t odd = (rng() >> (64 - width)) | 1;
            const double tie = std::ldexp(double(odd), -(places + 1));
            ASSERT_EQ(std::ldexp(tie, places + 1), double(odd));
            c.check(tie);
        }
        // Ties whose rounding carries through nines: 9.5, 99.5, … at 0 places, and the
        // largest tie below a power of ten at each count.
        for (double power = 1; power < 1e17; power *= 10) {
            const double t = power - std::ldexp(1.0, -(places + 1));
            if (t != power)
                c.check(t);
        }
    }
    EXPECT_EQ(c.failures, 0);
}

TEST(FixedDigits, WhatTheSharedRoutineLeavesToTheGeneralPath)
{
    char buf[Numbers::kFixedDigitsSize];
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v : {-0.0, -1.5, -1e-300, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e17, 1e300})
        EXPECT_EQ(Numbers::fixedDigits(v, 3, buf), 0) << describe(v, 3);
    EXPECT_EQ(Numbers::fixedDigits(1.5, -1, buf), 0);
    EXPECT_EQ(Numbers::fixedDigits(1.5, 31, buf), 0);
    // The longest texts it writes fit the room it asks for.
    EXPECT_EQ(shared(std::nextafter(1e17, 0.0), 30), "99999999999999984." + std::string(30, '0'));
    EXPECT_EQ(shared(2.5, 0), "3");
    EXPECT_EQ(shared(0.0, 2), "0.00");
}
