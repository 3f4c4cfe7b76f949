/*
 * Checks PointText, a number text built from a double's or single's bits, from a count of
 * thousandths or millionths, or from a given string. Its texts are compared with
 * MainModule::floatText and the framework's rounding. expectReadsAs compares every way of reading
 * a PointText with the QString it must equal: conversion, comparison, UTF-8 append, look, view and
 * copy. expectValueAsRead checks that each value readsAs gives without the text is the one
 * std::from_chars reads from that text. The cases cover special values, random bit patterns, exact
 * rounding ties, given texts, assignments, and threads viewing one text together.
 */
#include "core/numbers.h"
#include "core/pointtext.h"
#include "decoder/hexfloat.h"

#include <QStringList>
#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {

// The bit patterns go to the factories unchanged, so -0.0, infinities and NaN reach them as they
// are.
quint64 bitsOf(double d) { return std::bit_cast<quint64>(d); }
quint32 bitsOf(float f) { return std::bit_cast<quint32>(f); }

// The third mark lies outside Latin-1, so it checks that the mark is kept as a whole QChar.
const QChar kSeparators[] = {u'.', u',', QChar(0x066B)};

// The value a reader that rounds to nearest gets from a number text with either mark, or NaN
// for a text that is no plain number.
double readBack(const QString &text)
{
    // from_chars reads only a dot, so commas become dots first. A text with the third mark stops
    // early and comes out as NaN.
    QByteArray dotted = text.toUtf8();
    dotted.replace(',', '.');
    double v = 0;
    const auto [end, error] = std::from_chars(dotted.cbegin(), dotted.cend(), v);
    // Text left unread, or a range error, gives NaN, so a partly read text never counts as a
    // value.
    return error == std::errc() && end == dotted.cend() ? v : std::nan("");
}

// A value known without the text is the one the text reads as, and only with the text's own mark.
int expectValueAsRead(const PointText &t, const QString &expected)
{
    int known = 0;
    // For each mark that readsAs accepts, the value must match the text's read-back bit for bit. A
    // '.' reading must come from a text without ',', and any other mark's reading from one without
    // '.'.
    for (const QChar mark : {QChar(), QChar(u'.'), QChar(u','), QChar(0x066B)}) {
        double v = 0;
        if (!t.readsAs(mark, &v))
            continue;
        ++known;
        EXPECT_EQ(std::bit_cast<quint64>(v), std::bit_cast<quint64>(readBack(expected))) << v;
        if (!mark.isNull()) {
            EXPECT_FALSE(expected.contains(mark == u'.' ? u',' : u'.')) << int(mark.unicode());
        }
    }
    // The count lets a caller check that values known without the text occur often enough.
    return known;
}

// Every way of reading a text gives what the QString it stands for gives.
void expectReadsAs(const PointText &t, const QString &expected)
{
    expectValueAsRead(t, expected);
    SCOPED_TRACE(expected.toStdString());
    EXPECT_EQ(t.toString(), expected);
    EXPECT_EQ(QString(t), expected);
    EXPECT_TRUE(t == expected);
    EXPECT_EQ(t.isNull(), expected.isNull());
    EXPECT_EQ(t.isEmpty(), expected.isEmpty());
    EXPECT_EQ(t.startsWith(u'-'), expected.startsWith(u'-'));
    EXPECT_EQ(t.startsWith(u'4'), expected.startsWith(u'4'));
    QByteArray utf8("x");
    t.appendUtf8(utf8);
    EXPECT_EQ(utf8, "x" + expected.toUtf8());
    const PointText copy = t;
    EXPECT_EQ(copy.toString(), expected);
    EXPECT_TRUE(copy == t);
    // A look leaves nothing behind on a text that had nothing on the heap.
    const bool held = t.holdsText();
    PointText::Scratch scratch;
    const QStringView look = t.look(scratch);
    EXPECT_EQ(look.toString(), expected);
    EXPECT_EQ(look.isNull(), expected.isNull());
    EXPECT_EQ(t.holdsText(), held);
    // A view writes the text out once and stays valid as long as the text does.
    const QStringView view = t;
    EXPECT_EQ(view.toString(), expected);
    EXPECT_EQ(view.isNull(), expected.isNull());
    EXPECT_EQ(QStringView(t).utf16(), view.utf16());
    EXPECT_EQ(QStringView(t.constData(), expected.size()), expected);
    // A copy taken after the view must still carry the text.
    const PointText afterView = t;
    EXPECT_EQ(afterView.toString(), expected);
}

} // namespace

TEST(PointText, DoublesReadAsTheFloatReaderWritesThem)
{
    // The values include signed zeros, the smallest subnormal, 511.99 and 512.0 on either side of
    // the bound named below, the largest magnitudes, infinity and NaN.
    const double values[] = {48.137154321, -11.575382, 0.0, -0.0, 89.99999999999999, -179.5, 1.0, 0.5, 1e-300,
                             4.9e-324, 511.99, 512.0, -1e6, 12345678.9, 1e300,
                             std::numeric_limits<double>::infinity(), std::nan("")};
    for (const double v : values)
        for (const QChar sep : kSeparators)
            expectReadsAs(PointText::fromDouble(bitsOf(v), sep), MainModule::floatText(bitsOf(v), 64, sep));
}

TEST(PointText, SinglesReadAsTheFloatReaderWritesThem)
{
    const float values[] = {520.5f, -12.25f, 0.0f, -0.0f, 1000.0f, 3.4e38f, 1e-40f, 359.99f,
                            std::numeric_limits<float>::infinity(), std::nanf("")};
    for (const float v : values)
        for (const QChar sep : kSeparators)
            expectReadsAs(PointText::fromSingle(bitsOf(v), sep), MainModule::floatText(bitsOf(v), 32, sep));
}

TEST(PointText, ValuesKnownWithoutTheTextAreTheTextsValues)
{
    // A fixed seed makes every run draw the same patterns, so a failure can be run again.
    std::mt19937_64 random(20261214);
    int known = 0;
    for (int i = 0; i < 200000; ++i) {
        const QChar sep = i % 2 ? u',' : u'.';
        // Doubles from 2^-40 to below 512 (where the compact form ends) and singles over the whole range.
        const quint64 mantissa = random() & ((quint64(1) << 52) - 1);
        // Exponent fields from 983 to 1031 are powers from -40 to 8, so the values run from 2^-40
        // up to just below 512.
        const quint64 exponent = 1023 - 40 + random() % 49;
        // The sign goes in bit 63, the exponent in bits 52 to 62 and the mantissa below them.
        const quint64 pattern = (random() & 1) << 63 | exponent << 52 | mantissa;
        const QString text = MainModule::floatText(pattern, 64, sep);
        known += expectValueAsRead(PointText::fromDouble(pattern, sep), text);
        const auto single = quint32(random());
        known += expectValueAsRead(PointText::fromSingle(single, sep), MainModule::floatText(single, 32, sep));
        // A count below 2,000,000,000 gives under 2,000,000 as thousandths and under 2,000 as
        // millionths.
        const quint64 units = random() % 2000000000;
        known += expectValueAsRead(PointText::fromThousandths(units, sep), PointText::fromThousandths(units, sep).toString());
        known += expectValueAsRead(PointText::fromMillionths(units, sep), PointText::fromMillionths(units, sep).toString());
        // The loop stops at the first failure instead of repeating it in every round.
        if (HasFailure())
            break;
    }
    // Four checks a round over 200,000 rounds must find more than two known values a round on
    // average, so the path without text is really taken.
    EXPECT_GT(known, 400000);
}

TEST(PointText, FixedPointTextsMatchTheFrameworksRounding)
{
    // Through the decoder's path: rounded digits, read as a count of the last place.
    auto units = [](double v, int places) {
        char buf[MainModule::kFloatDigitsSize];
        // roundedDigits writes v rounded to the given places. Removing the point leaves a count of
        // the last place: if it writes 18.544789, the count is 18544789 millionths.
        const int n = MainModule::roundedDigits(v, places, buf);
        QString digits = QString::fromLatin1(buf, n);
        digits.remove(u'.');
        return digits.toULongLong();
    };
    // 0.0078125 and 2.5 / 1024 are exact ties at six and three places: the framework rounds them up.
    const double metres[] = {0, 0.0078125, 18.544789123, 111.19492664, 1.5, 20015086.796, 1e-7, 123456.0000005};
    for (const double m : metres) {
        // The framework's text at six places, with trailing zeros and then a bare point dropped:
        // 1.5 gives "1.500000" and then "1.5", and 1e-7 gives "0.000000" and then "0".
        QString expected = QString::number(m, 'f', 6);
        while (expected.endsWith(u'0'))
            expected.chop(1);
        if (expected.endsWith(u'.'))
            expected.chop(1);
        expectReadsAs(PointText::fromMillionths(units(m, 6), u'.'), expected);
        expectReadsAs(PointText::fromMillionths(units(m, 6), u','), QString(expected).replace(u'.', u','));
    }
    const double speeds[] = {0, 12.345678, 2.5 / 1024, 0.0005, 99.9995, 1234.5};
    for (const double s : speeds) {
        // The mask keeps three places, so fromThousandths must write trailing zeros as well:
        // 1234.5 gives "1234.500".
        const QString expected = Numbers::FormatC(s, u"###0.000");
        expectReadsAs(PointText::fromThousandths(units(s, 3), u'.'), expected);
        expectReadsAs(PointText::fromThousandths(units(s, 3), QChar(0x066B)), QString(expected).replace(u'.', QChar(0x066B)));
    }
    // 2^50 is 1125899906842624. Split at three places here and at six with a comma below, it
    // checks counts beyond 32 bits.
    expectReadsAs(PointText::fromThousandths(quint64(1) << 50, u'.'), QStringLiteral("1125899906842.624"));
    expectReadsAs(PointText::fromMillionths(quint64(1) << 50, u','), QStringLiteral("1125899906,842624"));
}

TEST(PointText, GivenTextsStayAsGiven)
{
    // Given texts, null and empty included, must read back exactly as given.
    for (const QString &s : {QString(), QStringLiteral(""), QStringLiteral("48,1234567890123456"),
                             QStringLiteral("O'Brien \"peak\""), QStringLiteral("-0"), QStringLiteral("exit")})
        expectReadsAs(PointText(s), s);
    expectReadsAs(PointText("51.5"), QStringLiteral("51.5"));
    EXPECT_TRUE(PointText("3.75") == "3.75");
    EXPECT_TRUE(PointText() == PointText(QStringLiteral("")));
    // Equality compares the texts, so one value with two marks differs, and a built 1.5 equals a
    // given "1.5".
    EXPECT_FALSE(PointText::fromDouble(bitsOf(1.5), u'.') == PointText::fromDouble(bitsOf(1.5), u','));
    EXPECT_TRUE(PointText::fromDouble(bitsOf(1.5), u'.') == PointText("1.5"));

    PointText a = PointText::fromDouble(bitsOf(-3.25), u'.');
    PointText b = QStringLiteral("given");
    b = a;
    EXPECT_EQ(b.toString(), QStringLiteral("-3.25"));
    a = std::move(b);
    EXPECT_EQ(a.toString(), QStringLiteral("-3.25"));
    // Self-assignment must keep the text.
    a = a;
    EXPECT_EQ(a.toString(), QStringLiteral("-3.25"));
    QStringList list;
    // The conversion to QString lets a PointText go straight into a QStringList.
    list << a;
    EXPECT_EQ(list, QStringList{QStringLiteral("-3.25")});
}

TEST(PointText, ThreadsViewingOneTextAtOnceShareOneWrittenText)
{
    // Four threads view one const text at once, and all must get the same pointer, so only one
    // written text ends up shared.
    const PointText t = PointText::fromDouble(bitsOf(48.137154321), u'.');
    const char16_t *seen[4] = {};
    std::vector<std::thread> threads;
    for (auto &s : seen)
        threads.emplace_back([&t, &s] { s = QStringView(t).utf16(); });
    for (auto &th : threads)
        th.join();
    for (const char16_t *s : seen)
        EXPECT_EQ(s, seen[0]);
    // The shared text must still be the float reader's text.
    EXPECT_EQ(QStringView(t), MainModule::floatText(bitsOf(48.137154321), 64, u'.'));
}
