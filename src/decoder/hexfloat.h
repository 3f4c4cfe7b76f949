#pragma once

#include <QString>

namespace MainModule {

// Decimal text of an IEEE-754 value given as hex digits, most significant first: 8 digits a
// single, 16 a double. A shorter text is zero-filled on the left up to bits / 4 digits. Singles
// get half a unit of their eighth significant digit added so their text reads back as the value
// the logger meant. A set sign bit always gives a leading "-" ("-0" for a negative zero).
// "exit" for a character that is not an upper-case hex digit, for an infinity or NaN pattern
// (an erased memory cell) and for a length that is neither 8 nor 16 digits.
QString Hex2Bin(const QString &hex, int bits);

} // namespace MainModule
