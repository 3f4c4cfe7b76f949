/*
 * Checks Hex2Bin, which turns the hex image of an IEEE single or double into decimal text, under
 * an English and a German locale. ExactTexts fixes the text for signs, zeros, subnormals, short
 * input and bad characters. It also covers infinities, NaNs, nine-digit and eighteen-digit input,
 * all of which must give exit. The other tests read the text back with Numbers::CDbl and bound
 * both how near it lands and how many fraction digits it carries.
 */
#include "localecases.h"

#include "core/numbers.h"
#include "decoder/hexfloat.h"

#include <cmath>

using MainModule::Hex2Bin;

class Hex2BinTest : public LocaleTest {};

TEST_P(Hex2BinTest, ExactTexts)
{
    struct Case { const char *hex; int bits; const char *text; };
    const Case cases[] = {
        {"4048000000000000", 64, "48"},
        {"C05EC00000000000", 64, "-123"},
        {"3FF8000000000000", 64, "1.5"},
        {"BFF8000000000000", 64, "-1.5"},
        {"0000000000000000", 64, "0"},
        {"8000000000000000", 64, "-0"},
        {"0000000000000001", 64, "0"},     // smallest subnormal
        {"8000000000000001", 64, "-0"},
        {"00000000", 32, "0"},
        {"80000000", 32, "-0"},
        {"", 32, "0"},
        {"3FC", 32, "0"},                  // read as 000003FC, a subnormal
        {"4048000000000000", 32, "48"},    // 16 digits decode as a double whatever the count
        {"3FC0000G", 32, "exit"},
        {"3FC 0000", 32, "exit"},
        {"3fc00000", 32, "exit"},
        // Infinities and NaNs, among them erased memory.
        {"7F800000", 32, "exit"},
        {"FF800000", 32, "exit"},
        {"FFFFFFFF", 32, "exit"},
        {"7FF0000000000000", 64, "exit"},
        {"FFF8000000000000", 64, "exit"},
        {"FFFFFFFFFFFFFFFF", 64, "exit"},
        // Neither a single nor a double.
        {"3FC000000", 32, "exit"},
        {"4048000000000000AB", 64, "exit"},
    };
    // The bit count matters only for input of other lengths: short input is left-padded to the
    // count's width, while sixteen digits are read as a double even when 32 is passed.
    for (const Case &c : cases)
        EXPECT_EQ(Hex2Bin(QString::fromLatin1(c.hex), c.bits), local(c.text)) << c.hex << " " << c.bits;
}

TEST_P(Hex2BinTest, SinglesCarryTheirRoundingTerm)
{
    struct Case { const char *hex; double value; };
    const Case cases[] = {
        {"3FC00000", 1.5 + 0.00000005},
        {"BF800000", -(1 + 0.00000005)},
        {"41200000", 10 + 0.0000005},
        {"447A0000", 1000 + 0.000005},    // not 1000.00005: ln/ln falls just below 3 here
        {"49742400", 1e6 + 0.005},        // 1e6 likewise
        {"42F6E979", double(123.456f) + 0.000005}, // an ordinary single
        {"C2F6E979", -(double(123.456f) + 0.000005)},
    };
    // Each expected value is the single plus half a unit in its eighth significant digit: for 1.5
    // that is 0.00000005, and for 10 it is 0.0000005. The readback must match within a relative
    // 1e-12.
    for (const Case &c : cases) {
        const QString text = Hex2Bin(QString::fromLatin1(c.hex), 32);
        const double back = Numbers::CDbl(text);
        EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-12) << c.hex << " " << text.toStdString();
        EXPECT_EQ(text.startsWith(u'-'), c.value < 0) << c.hex;
        EXPECT_FALSE(text.contains(u'e') || text.contains(u'E')) << text.toStdString();
        // At most 16 digits may follow the locale's decimal separator, and a text without a
        // separator is integral.
        if (text.contains(QLocale().decimalPoint())) {
            EXPECT_LE(text.size() - text.indexOf(QLocale().decimalPoint()) - 1, 16) << text.toStdString();
        }
    }
}

TEST_P(Hex2BinTest, SmallAndLargeValuesAreWrittenInFull)
{
    // 2^-30 has 30 fraction digits: rounded to 16 places.
    const QString small = Hex2Bin(QStringLiteral("3E10000000000000"), 64);
    EXPECT_TRUE(small.endsWith(local(".0000000009313226"))) << small.toStdString();
    EXPECT_NEAR(Numbers::CDbl(small), std::ldexp(1.0, -30), 1e-16);
    // The largest double is written with all its integer digits.
    const QString large = Hex2Bin(QStringLiteral("7FEFFFFFFFFFFFFF"), 64);
    // The largest double is about 1.8e308, so its integer part alone has 309 digits.
    EXPECT_EQ(large.size(), 309);
    EXPECT_TRUE(large.startsWith(QLatin1String("17976931348623157"))) << large.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, Hex2BinTest, ::testing::Values(QLocale::English, QLocale::German), localeName);
