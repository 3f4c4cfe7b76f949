#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

namespace MainModule {

// Decimal text of an IEEE-754 value given as hex digits, most significant first: 8 digits a
// single, 16 a double. A shorter text is zero-filled on the left up to bits / 4 digits. Singles
// get half a unit of their eighth significant digit added so their text reads back as the value
// the logger meant. A set sign bit always gives a leading "-" ("-0" for a negative zero).
// "exit" for a character that is not an upper-case hex digit, for an infinity or NaN pattern
// (an erased memory cell) and for a length that is neither 8 nor 16 digits.
QString Hex2Bin(const QString &hex, int bits);

// The same text for a bit pattern already read (bits 32 or 64), with decimalPoint as the user's
// separator: what the decoder calls for every point, without building hex text or asking the
// locale.
QString floatText(quint64 pattern, int bits, QChar decimalPoint);

// Room for the longest text floatDigits writes (a double near its largest value, in full).
constexpr int kFloatDigitsSize = 352;

// The text floatText gives, with "." as the separator, written as bytes into buf
// (kFloatDigitsSize long); answers its length, or 0 where floatText answers "exit". For readers
// that want the digits without building a string.
int floatDigits(quint64 pattern, int bits, char *buf);

// The number floatDigits' text reads back as (by a reader that rounds to nearest), when that is
// known without forming the text: the value the text is written from, for magnitudes from 1 to
// below 1e17. False for any other pattern: read the text.
bool floatValue(quint64 pattern, int bits, double *value);

// value (not negative) with places fraction digits into buf (kFloatDigitsSize long), an exact tie
// rounded away from zero as the framework's fixed notation rounds; answers the length, or 0 when
// the value is not finite or not below 1e17, or places is beyond 30 (Numbers::fixedDigits).
int roundedDigits(double value, int places, char *buf);

} // namespace MainModule
