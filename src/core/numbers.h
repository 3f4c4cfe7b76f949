#pragma once

#include <QString>
#include <QStringView>

// Number texts, the way the whole program reads and writes them.
namespace Numbers {

// Locale-independent reader of the leading number of a text: "12.3abc" is 12.3, "48,5" is 48,
// "abc" is 0, "&H1F" is 31, "-0.5" is -0.5, "1e3" is 1000. Leading blanks are skipped.
double Val(QStringView text);

// Reader in the user's number format ("48,5" is 48.5 under a "," locale); what it cannot
// read gives 0.
double CDbl(QStringView text);

// Writes value by a mask of the framework's kind: "#" an optional digit, "0" a digit always,
// "." the decimal separator (the user's), "," the thousands separator (the user's), "-" a minus
// sign for a negative value, "+" a sign always. Without "-" or "+" the sign is not written.
// Examples: Format(12.5, "####.000") = "12.500", Format(-3.25, "-#.0") = "-3.3".
QString Format(double value, QStringView mask);

// Like Format, but with "." as the decimal separator and no thousands separator whatever the
// locale: for files and command lines.
QString FormatC(double value, QStringView mask);

} // namespace Numbers
