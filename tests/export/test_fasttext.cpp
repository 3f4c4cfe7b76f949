// The writers form their numbers and times without the general number and locale functions; these
// tests hold the quick forms to what the general ones give, value for value.
#include "core/numbers.h"
#include "export/csvwriter.h"
#include "export/exportcommon.h"
#include "export/gpxwriter.h"
#include "export/kmlwriter.h"
#include "export/mappagewriter.h"

#include "exportfixtures.h"

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <random>

using namespace ExportText;
using namespace fixtures;

namespace {

// Builds the pattern handed to Numbers::FormatC. For example, places 3 with minus set gives
// "-###0.000", and places 0 without minus gives "###0" with no point.
QString mask(int places, bool minus)
{
    QString m = minus ? QStringLiteral("-###0") : QStringLiteral("###0");
    if (places > 0)
        m += u'.' + QString(places, u'0');
    return m;
}

// The buffer starts with "x", so Bytes::fixed must append to existing bytes rather than overwrite
// them; mid(1) then drops that byte. out is read only after b's scope has closed.
QByteArray quick(double v, int places, bool minus, QChar point = u'.')
{
    QByteArray out("x"); // appends after what is there
    {
        Bytes b(out);
        b.fixed(v, places, minus, point);
    }
    return out.mid(1);
}

// The reference text. Every '.' is replaced by the chosen point, so with ',' the text "-33.500000"
// becomes "-33,500000". The UTF-8 conversion lets a non-ASCII point compare byte for byte with
// what quick writes.
QByteArray general(double v, int places, bool minus, QChar point = u'.')
{
    QString s = Numbers::FormatC(v, mask(places, minus));
    if (point != u'.')
        s.replace(u'.', point);
    return s.toUtf8();
}

} // namespace

TEST(FastText, FixedNumbersAsTheNumberFunctionsWriteThem)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The set includes exact ties such as 0.125 at two places and decimal ties that a double
    // cannot hold, such as 2.675. It also covers negative zero, values around 2^52 and 2^53 where
    // doubles lose their fractional bits, subnormals, infinities and NaN. In all, 38 values × 8
    // place counts × 2 sign settings give 608 comparisons.
    const double edges[] = {0.0, -0.0, 0.125, -0.125, 0.375, 2.5, -2.5, 0.5, 1.5, 0.005, 1.005, 2.675, 1.115,
                            0.0000005, -0.0000005, 0.00000049999999, 99.9999995, 999999.9999999, 89.123456789,
                            -179.9999995, 47.3000005, 1e-300, -1e-300, 4.9e-324, 1e15, 4503599627370495.5,
                            4503599627370496.0, 9007199254740993.0, 1e17, 1e20, -1e300, inf, -inf,
                            std::numeric_limits<double>::quiet_NaN(), 0.9999999999999999, 123456789.125,
                            1844674407.3709551, 184467440737.09551};
    for (const double v : edges)
        for (int places : {0, 1, 2, 3, 4, 6, 8, 14})
            for (bool minus : {true, false})
                EXPECT_EQ(quick(v, places, minus), general(v, places, minus)) << v << " " << places;

    // Values as the logger's texts give them, ties of every place, and raw bit patterns.
    std::mt19937_64 g(7);
    // The fixed seed makes any failure repeat. ASSERT stops at the first mismatch instead of
    // reporting up to 200000 of them.
    for (int i = 0; i < 200000; ++i) {
        double v = 0;
        switch (i % 4) {
        // Six-decimal values within ±200, like coordinates. For example, a draw of 123456789 gives
        // -76543211 / 1e6 = -76.543211.
        case 0: v = double(std::int64_t(g() % 400000000) - 200000000) / 1e6; break;
        // Division by 2^0 to 2^11 gives exact binary fractions, so ties appear at many place
        // counts.
        case 1: v = double(std::int64_t(g() % 2000001) - 1000000) / double(1 << (g() % 12)); break;
        // A random 53-bit mantissa scaled by 2^-90 to 2^-11, which yields arbitrary bit patterns.
        case 2: v = std::ldexp(double(g() % (1ULL << 53)), int(g() % 80) - 90); break;
        // Three-decimal values within ±50 plus 0 to 0.0045 in steps of 0.0005, so many values
        // carry a 5 in the fourth place.
        default: v = double(std::int64_t(g() % 100000) - 50000) / 1000.0 + double(g() % 10) * 5e-4; break;
        }
        if (g() % 2)
            v = -v;
        const int places = int(g() % 15);
        // minus is true for three draws in four.
        const bool minus = g() % 4 != 0;
        ASSERT_EQ(quick(v, places, minus), general(v, places, minus)) << v << " " << places;
    }
    // The user's own decimal point, also beyond ASCII.
    for (const QChar point : {QChar(u','), QChar(u'\u066b')})
        for (const double v : {-33.5, 0.125, 1e20, -0.0})
            EXPECT_EQ(quick(v, 6, true, point), general(v, 6, true, point)) << v;
}

TEST(FastText, NumberTextsReadAsTheGeneralReaders)
{
    const char *texts[] = {"0", "-0", "-0.0", "12.5", "12,5", "-33.500000", "007.50", "+5", ".5", "5.", " 3.25 ",
                           "1e3", "12.5abc", "abc", "", "1.234,5", "9007199254740993", "9007199254740992.5",
                           "123456789012345678901234", "0.00000000000000000000001", "-179.999999",
                           "18446744073709551616", "1.7976931348623157"};
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), commaLocale()}) {
        LocaleScope scope(locale);
        const NumberForm form;
        for (const char *t : texts) {
            const QString text = QString::fromLatin1(t);
            const double cdbl = Numbers::CDbl(text);
            const double mine = form.read(text);
            // The signbit check is needed because -0.0 == 0.0 holds, so "-0" must keep its sign
            // through both readers.
            EXPECT_TRUE(mine == cdbl && std::signbit(mine) == std::signbit(cdbl)) << t;
            double plain = 0;
            // Numbers::Val is compared only for the texts that readPlainNumber accepts.
            if (readPlainNumber(text, &plain)) {
                const double val = Numbers::Val(dotForm(text));
                EXPECT_TRUE(plain == val && std::signbit(plain) == std::signbit(val)) << t;
            }
        }
    }
    std::mt19937_64 g(11);
    const NumberForm form;
    for (int i = 0; i < 50000; ++i) {
        // A random 64-bit integer shifted right by 0 to 59 bits and divided by 10^0 to 10^17, then
        // printed with 0 to 16 decimals using a dot. This part runs outside any LocaleScope.
        const QString text = QString::number(double(std::int64_t(g()) >> (g() % 60)) / std::pow(10.0, double(g() % 18)),
                                             'f', int(g() % 17));
        double plain = 0;
        ASSERT_EQ(form.read(text), Numbers::CDbl(text)) << text.toStdString();
        if (readPlainNumber(text, &plain)) {
            ASSERT_EQ(plain, Numbers::Val(text)) << text.toStdString();
        }
    }
}

TEST(FastText, CsvLinesAsTheFieldsGiveThem)
{
    // Times of every hour (12- and 24-hour forms), a day change, and locales whose times the quick
    // form leaves to the locale (other digits).
    GPSRecordList points = make({
        {Date(2010, 12, 7, 0, 0, 0), "52.5", "13.25", "34.567", "12.300", 1, "123.4", 125, 0, 80, 7, 9, "15.5"},
        {Date(2010, 12, 7, 12, 0, 1), "-0.0", "0.125", "", "1,5", 2, "", 0, 0, 0, 3, 4, ""},
        {Date(2010, 12, 8, 3, 4, 5), "-33.5", "-70.25", "-3.2", "a\"b", 1 << 11, "0.5", 0, 0, 0, 3, 4, "0.25"},
        {Date(2010, 12, 8, 3, 4, 6), "", "", "", "", 0, "", -5, 0, 0, -1, 0, ""},
    });
    // These add one point for each hour of the day. For example, h = 13 gives 13:26:46, since the
    // minute is h*2%60 and the second is 59-h.
    for (int h = 0; h < 24; ++h)
        points.push_back(make({Date(2010, 12, 9, h, h * 2 % 60, 59 - h), "1", "2", "3", "4", 4}));
    for (const char *name : {"en_US", "en_GB", "de_DE", "fr_CA", "ja_JP", "ko_KR", "ar_EG", "hi_IN", "C"}) {
        const QLocale locale(QString::fromLatin1(name));
        LocaleScope scope(locale);
        CsvWriter writer([] { return QStringList{"t"}; }, locale);
        QByteArray out;
        writer.fileOpened(points.front(), out);
        for (const GPSRecord &p : points) {
            // Cleared before each point, so only that point's line is compared with the fields the
            // writer reports for it.
            out.clear();
            writer.point(p, out);
            EXPECT_EQ(out, (CsvWriter::line(writer.fields(p)) + "\r\n").toUtf8()) << name;
        }
    }
}

// Points as the decoder makes them keep their numbers as values, eight bytes a text. The writers
// go over every point once: they must read those values without leaving a written-out text on
// each point, or a whole memory's points would grow back to strings with every export. Their
// files are the ones the same points given as texts make.
TEST(FastText, WritersReadDecodedPointsWithoutGrowingThem)
{
    auto decoded = [](QChar point) {
        GPSRecordList list;
        Date t(2011, 3, 4, 23, 59, 30);
        for (int i = 0; i < 80; ++i) {
            GPSRecord r;
            // A three-hour gap halfway, so the writers split and close their tracks too.
            r.UTC = Date(t.TotalSeconds() + i * 7 + (i >= 40 ? 3 * 3600 : 0));
            // The double's raw bits are handed in via bit_cast, together with the locale's decimal
            // point.
            r.Latitude = PointText::fromDouble(std::bit_cast<quint64>(48.1234567 + i * 0.00037), point);
            r.Longitude = PointText::fromDouble(std::bit_cast<quint64>(-(11.5 + i * 0.00051)), point);
            // Points 0, 9, 18 and so on get a null height, and every seventh point gets a null
            // heading.
            r.Height = i % 9 == 0 ? PointText() : PointText::fromSingle(std::bit_cast<quint32>(float(512.25f - i * 1.5f)), point);
            // Speed is zero for every fifth point; otherwise it is 1234 + 777·i thousandths, so i
            // = 1 gives 2011.
            r.Speed = PointText::fromThousandths(quint64(i % 5 == 0 ? 0 : 1234 + i * 777), point);
            r.Heading = i % 7 == 0 ? PointText() : PointText::fromSingle(std::bit_cast<quint32>(float(i * 4.5f)), point);
            r.distance = i % 3 == 0 ? PointText::fromMillionths(quint64(i * 1250000 + 5), point)
                                    : PointText::fromDouble(std::bit_cast<quint64>(i * 0.75), point);
            r.recordmethod = 1 << (i % 4);
            r.hdop = 90 + i;
            r.vdop = 120;
            r.pdop = 150;
            r.NsatUse = i % 12;
            r.NsatView = 12;
            list.push_back(std::move(r));
        }
        return list;
    };
    // The list is taken by value, and each non-null field is replaced by its own text. This yields
    // the same points as texts while the decoded list stays untouched.
    auto asGivenTexts = [](GPSRecordList list) {
        for (GPSRecord &r : list)
            for (PointText *s : {&r.Latitude, &r.Longitude, &r.Height, &r.Speed, &r.Heading, &r.distance})
                if (!s->isNull())
                    *s = PointText(s->toString());
        return list;
    };
    const std::vector<std::pair<const char *, std::function<std::unique_ptr<TrackWriter>()>>> writers = {
        {"kml", [] { return std::make_unique<KmlWriter>([] { return QStringLiteral("<kml>"); }, KmlStyle{}); }},
        {"gpx", [] { return std::make_unique<GpxWriter>([] { return QStringLiteral("<gpx>"); }); }},
        {"gpx stream", [] { return std::make_unique<GpxStreamWriter>([] { return QStringLiteral("<gpx>"); }); }},
        {"csv", [] { return std::make_unique<CsvWriter>([] { return QStringList{"a", "b"}; }); }},
        {"map page", [] { return std::make_unique<MapPageWriter>([] { return QStringLiteral("<html>"); }, "0|0|255", 4); }},
    };
    for (const QLocale &locale : {QLocale::c(), commaLocale()}) {
        LocaleScope scope(locale);
        const GPSRecordList points = decoded(locale.decimalPoint().front());
        const GPSRecordList given = asGivenTexts(points);
        // A fresh writer from make for each run, so no state carries over between the two runs.
        for (const auto &[name, make] : writers) {
            SCOPED_TRACE(std::string(name) + " in " + locale.name().toStdString());
            QTemporaryDir compactDir, givenDir;
            const auto compactWriter = make();
            const auto givenWriter = make();
            const Written fromValues = run(compactDir.path(), *compactWriter, points, true);
            const Written fromTexts = run(givenDir.path(), *givenWriter, given, true);
            // Two files are expected because of the three-hour gap at point 40.
            ASSERT_EQ(fromValues.names.size(), 2);
            EXPECT_EQ(fromValues.names, fromTexts.names);
            EXPECT_EQ(fromValues.bytes, fromTexts.bytes);
            // Counts the decoded points' fields that hold a text after both runs; zero means the
            // writers read the stored values without writing text back into the points.
            int grown = 0;
            for (const GPSRecord &r : points)
                for (const PointText *s : {&r.Latitude, &r.Longitude, &r.Height, &r.Speed, &r.Heading, &r.distance})
                    grown += s->holdsText();
            EXPECT_EQ(grown, 0);
        }
    }
}
