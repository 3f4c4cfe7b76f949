#pragma once

#include <QString>
#include <QStringView>

// Number texts, the way the whole program reads and writes them.
namespace Numbers {

// Locale-independent reader of the leading number of a text: "12.3abc" is 12.3, "48,5" is 48,
// "abc" is 0, "&H1F" is 31, "-0.5" is -0.5, "1e3" is 1000. Leading blanks are skipped.
double Val(QStringView text);

// Reader in the user's number format ("48,5" is 48.5 under a "," locale). A text it cannot read
// whole gives its leading number, with the user's separator taken as the decimal point; digit
// grouping is never read.
double CDbl(QStringView text);

// True when the whole text (blanks around it aside) is one number in the user's format or in
// the "." form.
bool IsNumeric(QStringView text);

// Writes value by a mask of the framework's kind: "#" an optional digit, "0" a digit always,
// "." the decimal separator (the user's), "," the thousands separator (the user's), "-" a minus
// sign for a value below zero, "+" a sign always. Without "-" or "+" the sign is not written.
// The fraction is rounded to the mask's places and loses the trailing zeros of "#" places (and
// the separator with them); the integer part is never cut and has at least one digit.
// Examples: Format(12.5, "####.000") = "12.500", Format(-3.25, "-#.0") = "-3.3",
// Format(0.5, "####.00") = "0.50", Format(2.5, "-#.####") = "2.5", Format(0, "#") = "0".
QString Format(double value, QStringView mask);

// Like Format, but with "." as the decimal separator and no thousands separator whatever the
// locale: for files and command lines.
QString FormatC(double value, QStringView mask);

} // namespace Numbers
