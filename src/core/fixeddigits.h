#pragma once

#include <cstdint>

// The one rounding of a value to a fixed count of decimals that the number masks, the decoder's
// float texts and the writers' quick numbers all go through.
namespace Numbers {

// 10^0 to 10^19, every power of ten a 64-bit count holds.
inline constexpr std::uint64_t kPow10[] = {1ULL,
                                           10ULL,
                                           100ULL,
                                           1000ULL,
                                           10000ULL,
                                           100000ULL,
                                           1000000ULL,
                                           10000000ULL,
                                           100000000ULL,
                                           1000000000ULL,
                                           10000000000ULL,
                                           100000000000ULL,
                                           1000000000000ULL,
                                           10000000000000ULL,
                                           100000000000000ULL,
                                           1000000000000000ULL,
                                           10000000000000000ULL,
                                           100000000000000000ULL,
                                           1000000000000000000ULL,
                                           10000000000000000000ULL};

// Room fixedDigits needs in its buffer.
constexpr int kFixedDigitsSize = 64;

// The digits of a rounded to places fraction digits, an exact tie rounded away from zero as the
// number masks round, with "." as the point and no point for 0 places ("12.35" for 12.345 and 2,
// "3" for 2.5 and 0), into buf (kFixedDigitsSize long); answers the length. Worked out from the
// exact binary value. 0 when the caller's general path must answer: a set sign bit (-0 as well),
// not finite, 1e17 or more, or places outside 0 to 30.
int fixedDigits(double a, int places, char *buf);

} // namespace Numbers
