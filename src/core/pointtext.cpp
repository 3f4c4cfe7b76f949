#include "core/pointtext.h"

#include "decoder/hexfloat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The eight bytes, by the 11 bits above the lowest 52 (a double's exponent field):
//  - 1 to 2046: a double, its exponent moved so that both separators fit. A point's positions
//    are far from the ends of the exponent range, so exponents 9 to 1031 (magnitudes from
//    2^-1014 to below 512) are kept: as 1 to 1023 with a ".", as 1024 to 2046 with a ",".
//  - 2047: a Box pointer in the low 52 bits (user-space addresses are below 2^48).
//  - 0: a small kind in bits 48-51 with its value below; all zero is the null text.
// Anything outside these forms (another separator, a huge value) is kept as a Box with its text.

namespace {

constexpr int kFieldShift = 52;
constexpr quint64 kFieldMask = 0x7FF;
constexpr quint64 kLow52 = (quint64(1) << kFieldShift) - 1;
constexpr quint64 kBoxField = 0x7FF;
constexpr quint64 kSignBit = quint64(1) << 63;
constexpr int kFirstExponent = 9;
constexpr int kLastExponent = 1031;
constexpr int kCommaFields = 1023; // how far the "," doubles sit above the "." ones

enum Kind : quint64 { Null = 0, Empty = 1, Single = 2, Thousandths = 3, Millionths = 4, Zero = 5 };
constexpr int kKindShift = 48;
constexpr quint64 kUnitsLimit = quint64(1) << 47;
constexpr quint64 kUnitsComma = quint64(1) << 47;
constexpr quint64 kSingleComma = quint64(1) << 32;

quint64 fieldOf(quint64 w) { return (w >> kFieldShift) & kFieldMask; }
quint64 kindOf(quint64 w) { return (w >> kKindShift) & 0xF; }
quint64 tagged(Kind kind, quint64 value) { return quint64(kind) << kKindShift | value; }

// 0 for ".", 1 for ",", -1 for any other separator.
int commaOf(QChar decimalPoint)
{
    return decimalPoint == u'.' ? 0 : decimalPoint == u',' ? 1 : -1;
}

quint64 doublePattern(quint64 w)
{
    const quint64 field = fieldOf(w);
    const quint64 exponent = field <= quint64(kCommaFields) ? field + (kFirstExponent - 1)
                                                           : field - kCommaFields + (kFirstExponent - 1);
    return (w & (kSignBit | kLow52)) | exponent << kFieldShift;
}

// Whether a kept value is written with "," rather than "."; -1 for a word that holds no number
// (null, empty, a box).
int commaOfWord(quint64 w)
{
    const quint64 field = fieldOf(w);
    if (field == kBoxField)
        return -1;
    if (field != 0)
        return field > quint64(kCommaFields);
    switch (kindOf(w)) {
    case Single: return (w & kSingleComma) != 0;
    case Thousandths:
    case Millionths: return (w & kUnitsComma) != 0;
    case Zero: return int(w & 1);
    default: return -1;
    }
}

// The text of a kept value as bytes with "." (comma tells the separator to write instead);
// answers the length, 0 for "exit".
int digitsOf(quint64 w, char *buf, bool *comma)
{
    *comma = commaOfWord(w) == 1;
    if (fieldOf(w) != 0)
        return MainModule::floatDigits(doublePattern(w), 64, buf);
    switch (kindOf(w)) {
    case Single:
        return MainModule::floatDigits(w & 0xFFFFFFFFu, 32, buf);
    case Thousandths:
    case Millionths: {
        const bool millionths = kindOf(w) == Millionths;
        const quint64 scale = millionths ? 1000000 : 1000;
        const quint64 units = w & (kUnitsLimit - 1);
        int n = std::snprintf(buf, MainModule::kFloatDigitsSize, "%llu.%0*llu",
                              static_cast<unsigned long long>(units / scale), millionths ? 6 : 3,
                              static_cast<unsigned long long>(units % scale));
        if (millionths) {
            while (buf[n - 1] == '0')
                --n;
            if (buf[n - 1] == '.')
                --n;
        }
        return n;
    }
    case Zero:
        if (w & kSignBit) {
            std::memcpy(buf, "-0", 2);
            return 2;
        }
        buf[0] = '0';
        return 1;
    default:
        return 0;
    }
}

} // namespace

struct PointText::Box
{
    QString text;
    quint64 compact = 0; // the kept value the text was written from, or 0 for a given text
};

namespace {

bool isBox(quint64 w) { return fieldOf(w) == kBoxField; }

} // namespace

PointText PointText::boxed(const QString &text, quint64 compact)
{
    auto *box = new Box{text, compact};
    const auto address = quint64(reinterpret_cast<quintptr>(box));
    Q_ASSERT((address & ~kLow52) == 0);
    return PointText(kBoxField << kFieldShift | address);
}

PointText::PointText(const QString &text)
{
    if (text.isNull())
        return;
    if (text.isEmpty())
        m_word.store(tagged(Empty, 0), std::memory_order_relaxed);
    else
        m_word.store(boxed(text).take(), std::memory_order_relaxed);
}

quint64 PointText::copyBox(quint64 word)
{
    const Box *box = reinterpret_cast<const Box *>(quintptr(word & kLow52));
    // A copy of a written-out value is the value again: the text is written when that copy asks.
    if (box->compact)
        return box->compact;
    return boxed(box->text).take();
}

void PointText::prefetchBox(quint64 word)
{
    __builtin_prefetch(reinterpret_cast<const Box *>(quintptr(word & kLow52))->text.constData());
}

void PointText::release(quint64 word)
{
    if (isBox(word))
        delete reinterpret_cast<Box *>(quintptr(word & kLow52));
}

PointText &PointText::operator=(const PointText &other)
{
    replace(copyOf(other.m_word.load(std::memory_order_acquire)));
    return *this;
}

PointText PointText::fromDouble(quint64 pattern, QChar decimalPoint)
{
    const int comma = commaOf(decimalPoint);
    const quint64 exponent = (pattern >> kFieldShift) & kFieldMask;
    if (comma >= 0) {
        if (exponent == 0 && (pattern & kLow52) == 0)
            return PointText((pattern & kSignBit) | tagged(Zero, quint64(comma)));
        if (exponent >= quint64(kFirstExponent) && exponent <= quint64(kLastExponent)) {
            const quint64 field = exponent - (kFirstExponent - 1) + (comma ? kCommaFields : 0);
            return PointText((pattern & (kSignBit | kLow52)) | field << kFieldShift);
        }
    }
    return boxed(MainModule::floatText(pattern, 64, decimalPoint));
}

PointText PointText::fromSingle(quint32 pattern, QChar decimalPoint)
{
    const int comma = commaOf(decimalPoint);
    if (comma < 0)
        return boxed(MainModule::floatText(pattern, 32, decimalPoint));
    return PointText(tagged(Single, (comma ? kSingleComma : 0) | pattern));
}

PointText PointText::fromThousandths(quint64 units, QChar decimalPoint)
{
    const int comma = commaOf(decimalPoint);
    if (comma < 0 || units >= kUnitsLimit)
        return boxed(QString::number(units / 1000) + decimalPoint + QStringLiteral("%1").arg(units % 1000, 3, 10, QChar(u'0')));
    return PointText(tagged(Thousandths, (comma ? kUnitsComma : 0) | units));
}

PointText PointText::fromMillionths(quint64 units, QChar decimalPoint)
{
    const int comma = commaOf(decimalPoint);
    if (comma < 0 || units >= kUnitsLimit) {
        QString text = QString::number(units / 1000000);
        if (const quint64 frac = units % 1000000) {
            QString digits = QStringLiteral("%1").arg(frac, 6, 10, QChar(u'0'));
            while (digits.endsWith(u'0'))
                digits.chop(1);
            text += decimalPoint + digits;
        }
        return boxed(text);
    }
    return PointText(tagged(Millionths, (comma ? kUnitsComma : 0) | units));
}

QString PointText::textOf(quint64 word)
{
    if (isBox(word))
        return reinterpret_cast<const Box *>(quintptr(word & kLow52))->text;
    if (word == 0)
        return QString();
    if (fieldOf(word) == 0 && kindOf(word) == Empty)
        return QStringLiteral("");
    Scratch scratch;
    return lookAt(word, scratch).toString();
}

QString PointText::toString() const
{
    return textOf(m_word.load(std::memory_order_acquire));
}

QStringView PointText::look(Scratch &scratch) const
{
    return lookAt(m_word.load(std::memory_order_acquire), scratch);
}

QStringView PointText::lookAt(quint64 w, Scratch &scratch)
{
    static_assert(std::tuple_size_v<Scratch> >= MainModule::kFloatDigitsSize);
    if (w == 0)
        return {};
    if (isBox(w))
        return reinterpret_cast<const Box *>(quintptr(w & kLow52))->text;
    if (fieldOf(w) == 0 && kindOf(w) == Empty)
        return QStringView(u"", 0);
    char buf[MainModule::kFloatDigitsSize];
    bool comma = false;
    const int n = digitsOf(w, buf, &comma);
    if (n == 0)
        return QStringView(u"exit");
    const char16_t point = comma ? u',' : u'.';
    for (int i = 0; i < n; ++i)
        scratch[size_t(i)] = buf[i] == '.' ? point : char16_t(buf[i]);
    return QStringView(scratch.data(), n);
}

bool PointText::readsAs(QChar decimalPoint, double *value) const
{
    const quint64 w = m_word.load(std::memory_order_acquire);
    const int comma = commaOfWord(w);
    if (comma < 0 || (!decimalPoint.isNull() && commaOf(decimalPoint) != comma))
        return false;
    if (fieldOf(w) != 0)
        return MainModule::floatValue(doublePattern(w), 64, value);
    switch (kindOf(w)) {
    case Single:
        return MainModule::floatValue(w & 0xFFFFFFFFu, 32, value);
    case Thousandths:
    case Millionths:
        // "12.340" and "3.75" read as their digits over a power of ten, one rounding of the same
        // quotient as this.
        *value = double(w & (kUnitsLimit - 1)) / (kindOf(w) == Millionths ? 1e6 : 1e3);
        return true;
    default: // Zero
        *value = w & kSignBit ? -0.0 : 0.0;
        return true;
    }
}

PointText::operator QStringView() const
{
    quint64 w = m_word.load(std::memory_order_acquire);
    if (w == 0)
        return {};
    if (!isBox(w)) {
        if (fieldOf(w) == 0 && kindOf(w) == Empty)
            return QStringView(u"", 0);
        PointText written = boxed(textOf(w), w);
        quint64 box = written.m_word.load(std::memory_order_relaxed);
        // Another thread may write the same text out at the same time: the first one stays.
        if (m_word.compare_exchange_strong(w, box, std::memory_order_acq_rel, std::memory_order_acquire)) {
            written.m_word.store(0, std::memory_order_relaxed);
            w = box;
        }
    }
    return reinterpret_cast<const Box *>(quintptr(w & kLow52))->text;
}

bool PointText::isNull() const
{
    const quint64 w = m_word.load(std::memory_order_acquire);
    if (isBox(w))
        return reinterpret_cast<const Box *>(quintptr(w & kLow52))->text.isNull();
    return w == 0;
}

bool PointText::isEmpty() const
{
    const quint64 w = m_word.load(std::memory_order_acquire);
    if (isBox(w))
        return reinterpret_cast<const Box *>(quintptr(w & kLow52))->text.isEmpty();
    return w == 0 || (fieldOf(w) == 0 && kindOf(w) == Empty);
}

bool PointText::startsWith(QChar c) const
{
    const quint64 w = m_word.load(std::memory_order_acquire);
    if (c == u'-' && !isBox(w)) {
        if (fieldOf(w) != 0)
            return w & kSignBit;
        switch (kindOf(w)) {
        case Zero: return w & kSignBit;
        case Single: return (w >> 31 & 1) && ((w >> 23) & 0xFF) != 0xFF;
        default: return false;
        }
    }
    return textOf(w).startsWith(c);
}

void PointText::appendUtf8(QByteArray &out) const
{
    const quint64 w = m_word.load(std::memory_order_acquire);
    if (isBox(w) || w == 0 || (fieldOf(w) == 0 && kindOf(w) == Empty)) {
        out += textOf(w).toUtf8();
        return;
    }
    char buf[MainModule::kFloatDigitsSize];
    bool comma = false;
    const int n = digitsOf(w, buf, &comma);
    if (n == 0) {
        out += "exit";
        return;
    }
    const qsizetype at = out.size();
    out.append(buf, n);
    if (comma)
        std::replace(out.begin() + at, out.end(), '.', ',');
}

bool operator==(const PointText &a, const PointText &b)
{
    const quint64 x = a.m_word.load(std::memory_order_acquire);
    if (x == b.m_word.load(std::memory_order_acquire) && !isBox(x))
        return true;
    return a.toString() == b.toString();
}
