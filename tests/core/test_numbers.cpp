/*
 * Checks Numbers' reading and writing of numbers under a dot locale and a comma locale, swapped in
 * as the default by LocaleScope. Val reads a leading number the same way in both locales. CDbl and
 * IsNumeric follow the user's separator. Format writes with that separator, while FormatC always
 * writes a dot. The last test checks that what Format writes reads back through CDbl.
 */
#include "core/numbers.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Runs the body under a default locale and puts the old one back.
class LocaleScope
{
public:
    // The current default is saved before it is replaced, so the destructor can put it back and
    // the next test starts from the locale it had.
    explicit LocaleScope(const QLocale &l) : m_old(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

// Every case below runs under both separators.
const QLocale kDot(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::German, QLocale::Germany);

} // namespace

TEST(Numbers, ValReadsTheLeadingNumberInEveryLocale)
{
    struct Case { const char *text; double value; };
    // Val stops at the first character that cannot go on: "48,5" gives 48 even in the comma
    // locale, "1.2.3" gives 1.2, and "3e" gives 3 because the exponent has no digits. "&H" in
    // either case starts a hex number.
    const Case cases[] = {
        {"12.3abc", 12.3}, {"48,5", 48}, {"abc", 0}, {"", 0}, {"  -0.5", -0.5}, {"+7", 7},
        {"&H1F", 31}, {"&hff", 255}, {"1e3", 1000}, {"2.5E-1x", 0.25}, {"3e", 3}, {".5", 0.5},
        {"-", 0}, {"1.2.3", 1.2}, {"52.123456789012", 52.123456789012},
        // Hex numbers wider than 63 bits stay at the largest value; only ASCII digits count.
        {"&H7FFFFFFFFFFFFFFF", 9223372036854775807.0}, {"&H8000000000000000", 9223372036854775807.0},
        {"&HFFFFFFFFFFFFFFFFFFFF", 9223372036854775807.0}, {"&H123456789ABCDEF", 81985529216486895.0},
        {"&H\u0663", 0}, {"&H1\u0663", 1},
    };
    // The expectations are the same in both locales, so Val must not depend on the default locale.
    for (const QLocale &l : {kDot, kComma}) {
        LocaleScope scope(l);
        for (const Case &c : cases)
            EXPECT_DOUBLE_EQ(Numbers::Val(QString::fromUtf8(c.text)), c.value) << c.text << " " << l.name().toStdString();
    }
}

TEST(Numbers, CDblReadsTheUsersFormat)
{
    struct Case { const char *text; double dot; double comma; };
    // In the dot locale a comma ends the number, so "48,5" gives 48. In the comma locale a dot
    // still counts as the decimal mark, so "1.234" is never read as a grouped 1234. Text after the
    // number, such as " km", is dropped.
    const Case cases[] = {
        {"48,5", 48, 48.5},
        {"48.5", 48.5, 48.5},       // a "." text still reads under "," (no digit grouping)
        {"1.234", 1.234, 1.234},
        {"1,234", 1, 1.234},
        {" -12,75 ", -12, -12.75},
        {"-12.75", -12.75, -12.75},
        {"abc", 0, 0},
        {"", 0, 0},
        {"7,5 km", 7, 7.5},
        {"0", 0, 0},
    };
    // Each read gets its own scope, so the default locale is put back between the two.
    for (const Case &c : cases) {
        {
            LocaleScope scope(kDot);
            EXPECT_DOUBLE_EQ(Numbers::CDbl(QString::fromLatin1(c.text)), c.dot) << c.text;
        }
        {
            LocaleScope scope(kComma);
            EXPECT_DOUBLE_EQ(Numbers::CDbl(QString::fromLatin1(c.text)), c.comma) << c.text;
        }
    }
}

TEST(Numbers, IsNumericWantsTheWholeText)
{
    struct Case { const char *text; bool dot; bool comma; };
    // Unlike CDbl, the whole text apart from surrounding spaces must be a number: "12a" and "-"
    // fail, and so does the grouped "1,234.5" in both locales.
    const Case cases[] = {
        {"48.5", true, true}, {"48,5", false, true}, {"-0.000001", true, true}, {" 12 ", true, true},
        {"12a", false, false}, {"", false, false}, {"-", false, false}, {"1,234.5", false, false},
    };
    for (const Case &c : cases) {
        {
            LocaleScope scope(kDot);
            EXPECT_EQ(Numbers::IsNumeric(QString::fromLatin1(c.text)), c.dot) << c.text;
        }
        {
            LocaleScope scope(kComma);
            EXPECT_EQ(Numbers::IsNumeric(QString::fromLatin1(c.text)), c.comma) << c.text;
        }
    }
}

// The masks the program writes with, and what each gives; "," stands for the user's separator
// in the expected text and becomes "." under the "." locale.
TEST(Numbers, FormatMasksInBothLocales)
{
    struct Case { double value; const char *mask; const char *text; };
    // Values are rounded at the mask's last place (34.567 becomes 34,57). "0" places pad with
    // zeros and "#" places do not: 5 with "0000" gives "0005". A sign shows only when the mask has
    // "-" or "+". Under "-#" the value -0.0 gives "0", but -1e-20 under the decimal mask gives
    // "-0".
    const Case cases[] = {
        {12.5, "####.000", "12,500"},
        {0.5, "####.00", "0,50"},
        {0, "####.00", "0,00"},
        {-3.2, "####.00", "3,20"},            // no sign place: the hemisphere letter carries it
        {34.567, "####.00", "34,57"},
        {12345.6789, "####.000", "12345,679"}, // the integer part is never cut
        {52.5, "####.000000", "52,500000"},
        {-33.5, "####.000000", "33,500000"},
        {1.23456, "####.0000", "1,2346"},
        {0.8, "###.000", "0,800"},
        {1234.5, "#####.000", "1234,500"},
        {48.123456789012, "-####.00000000000000", "48,12345678901200"},
        {-0.5, "-####.00000000000000", "-0,50000000000000"},
        {-48.5, "-####.00000000000000", "-48,50000000000000"},
        {0, "-####.00000000000000", "0,00000000000000"},
        {2.5, "-####.################", "2,5"},
        {-7, "-####.################", "-7"},
        {0, "-####.################", "0"},
        {-1e-20, "-####.################", "-0"},
        {0.1, "-####.################", "0,1"},
        {7, "00", "07"},
        {59, "00", "59"},
        {2010, "0000", "2010"},
        {5, "0000", "0005"},
        {0, "#", "0"},
        {255, "#", "255"},
        {-12, "-#", "-12"},
        {12, "-#", "12"},
        {-0.0, "-#", "0"},
        {5.6, "0", "6"},
        {3, "+#", "+3"},
        {-3, "+#", "-3"},
        {1234567.5, "#,###.0", "1.234.567,5"},
        {1.5, "#.00 m", "1,50 m"},
    };
    for (const QLocale &l : {kDot, kComma}) {
        LocaleScope scope(l);
        // Which swap applies is read from the locale's own decimal point.
        const bool dot = l.decimalPoint() == QLatin1String(".");
        for (const Case &c : cases) {
            QString expected = QString::fromLatin1(c.text);
            if (dot) {
                // The dots are parked on \x01 first, so the commas turned into dots are not turned
                // back. For example, "1.234.567,5" becomes "1,234,567.5".
                expected.replace(QLatin1Char('.'), QLatin1Char('\x01'));
                expected.replace(QLatin1Char(','), QLatin1Char('.'));
                expected.replace(QLatin1Char('\x01'), QLatin1Char(','));
            }
            EXPECT_EQ(Numbers::Format(c.value, QString::fromLatin1(c.mask)), expected)
                << c.value << " " << c.mask << " " << l.name().toStdString();
        }
    }
}

TEST(Numbers, FormatCIsTheSameInEveryLocale)
{
    struct Case { double value; const char *mask; const char *text; };
    // The fixed texts hold in both locales: a dot for the decimals and commas for grouping.
    const Case cases[] = {
        {52.123456, "####.000000", "52.123456"},
        {-13.25, "-####.00000000000000", "-13.25000000000000"},
        {0.25, "####.00", "0.25"},
        {1234567.5, "#,###.0", "1,234,567.5"},
    };
    for (const QLocale &l : {kDot, kComma}) {
        LocaleScope scope(l);
        for (const Case &c : cases)
            EXPECT_EQ(Numbers::FormatC(c.value, QString::fromLatin1(c.mask)), QString::fromLatin1(c.text)) << c.mask;
    }
}

TEST(Numbers, WrittenTextsReadBack)
{
    // What the decoders write with a mask must read back as the same number in the same locale.
    const double values[] = {52.520008, -13.404954, 0.000001, 123.456, -0.5};
    for (const QLocale &l : {kDot, kComma}) {
        LocaleScope scope(l);
        // The mask writes up to sixteen decimals and drops trailing zeros. CDbl must read that
        // text back to v within EXPECT_DOUBLE_EQ's tolerance, and IsNumeric must accept it.
        for (double v : values) {
            const QString text = Numbers::Format(v, u"-####.################");
            EXPECT_DOUBLE_EQ(Numbers::CDbl(text), v) << text.toStdString();
            EXPECT_TRUE(Numbers::IsNumeric(text)) << text.toStdString();
        }
    }
}
