#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <atomic>

// One number text of a track point (a latitude, a height, a speed ...), kept in eight bytes.
// The decoder's texts are kept as the values they are written from and written out when asked
// for, so a full logger memory costs no string per field; any other text is kept as given.
// Reads like a const QString: converts to QString and QStringView, compares with texts.
class PointText
{
public:
    PointText() noexcept = default; // a null text
    PointText(const QString &text);
    PointText(const char *utf8) : PointText(QString::fromUtf8(utf8)) {}
    PointText(const PointText &other) : m_word(copyOf(other.m_word.load(std::memory_order_acquire))) {}
    // Writing to a text while another thread reads it is a race, as with a QString, so only the
    // first view's write-out (const) needs an atomic read-modify-write.
    PointText(PointText &&other) noexcept : m_word(other.take()) {}
    PointText &operator=(const PointText &other);
    PointText &operator=(PointText &&other) noexcept
    {
        if (this != &other)
            replace(other.take());
        return *this;
    }
    ~PointText() { drop(m_word.load(std::memory_order_relaxed)); }

    // MainModule::floatText(pattern, 64, decimalPoint).
    static PointText fromDouble(quint64 pattern, QChar decimalPoint);
    // MainModule::floatText(pattern, 32, decimalPoint).
    static PointText fromSingle(quint32 pattern, QChar decimalPoint);
    // units / 1000 with three decimals ("12.340"), as Numbers::Format writes "###0.000".
    static PointText fromThousandths(quint64 units, QChar decimalPoint);
    // units / 1000000 with up to six decimals, without trailing zeros or a bare separator
    // ("3.75", "12").
    static PointText fromMillionths(quint64 units, QChar decimalPoint);

    QString toString() const;
    operator QString() const { return toString(); }
    // The first view of a kept value writes its text out once and keeps it with the value, so the
    // view lives as long as this text does, as a QString's would.
    operator QStringView() const;

    void clear() noexcept { replace(0); }

    // Room for the characters of any kept value.
    using Scratch = std::array<char16_t, 352>;
    // The text, kept nowhere: a kept value's characters are written into scratch, which the view
    // then looks at; a text kept as given is looked at where it lies. For readers that go over a
    // whole track once (the writers), so that the points stay as small as the decoder made them.
    QStringView look(Scratch &scratch) const;
    // The number the text reads as with decimalPoint as the mark ("." or ","; a null QChar takes
    // either), when that is known without writing the text out: a kept value written with that
    // mark, for the values whose text reads back as the value itself. False otherwise: read the
    // text.
    bool readsAs(QChar decimalPoint, double *value) const;
    // For a reader going over many points: asks for the characters of a text kept on the heap
    // ahead of reading them (nothing for a kept value, which lies in the point itself).
    void prefetch() const
    {
        const quint64 w = m_word.load(std::memory_order_acquire);
        if (isBoxWord(w))
            prefetchBox(w);
    }
    // The step before prefetch(), farther ahead: asks for the holder of a text kept on the heap.
    void prefetchHolder() const
    {
        const quint64 w = m_word.load(std::memory_order_relaxed);
        if (isBoxWord(w))
            __builtin_prefetch(reinterpret_cast<const void *>(quintptr(w & ((quint64(1) << 52) - 1))));
    }
    // Whether the text lies on the heap: one given as a text, or a kept value once viewed.
    bool holdsText() const { return isBoxWord(m_word.load(std::memory_order_acquire)); }

    // The characters, written out as for a view (a null text gives an empty one, as QString does).
    const QChar *constData() const
    {
        const QStringView view = *this;
        return view.isNull() ? reinterpret_cast<const QChar *>(u"") : view.data();
    }

    bool isNull() const;
    bool isEmpty() const;
    bool startsWith(QChar c) const;
    bool contains(QChar c) const { return toString().contains(c); }
    double toDouble(bool *ok = nullptr) const { return toString().toDouble(ok); }
    QByteArray toUtf8() const { return toString().toUtf8(); }
    // Appends the text as UTF-8 without building a QString.
    void appendUtf8(QByteArray &out) const;

    friend bool operator==(const PointText &a, const PointText &b);
    friend bool operator!=(const PointText &a, const PointText &b) { return !(a == b); }
    friend bool operator==(const PointText &a, const QString &b) { return a.toString() == b; }
    friend bool operator!=(const PointText &a, const QString &b) { return !(a == b); }
    friend bool operator==(const QString &a, const PointText &b) { return b == a; }
    friend bool operator!=(const QString &a, const PointText &b) { return !(b == a); }
    friend bool operator==(const PointText &a, const char *b) { return a.toString() == QString::fromUtf8(b); }
    friend bool operator!=(const PointText &a, const char *b) { return !(a == b); }

private:
    struct Box;
    explicit PointText(quint64 word) noexcept : m_word(word) {}
    quint64 take() noexcept
    {
        const quint64 w = m_word.load(std::memory_order_relaxed);
        m_word.store(0, std::memory_order_relaxed);
        return w;
    }
    void replace(quint64 word) noexcept
    {
        const quint64 old = m_word.load(std::memory_order_relaxed);
        m_word.store(word, std::memory_order_release);
        drop(old);
    }
    static bool isBoxWord(quint64 word) { return (word >> 52 & 0x7FF) == 0x7FF; }
    // Frees what a word holds: only a text kept as given, or written out, has a heap part.
    static void drop(quint64 word)
    {
        if (isBoxWord(word))
            release(word);
    }
    static quint64 copyOf(quint64 word) { return isBoxWord(word) ? copyBox(word) : word; }
    static quint64 copyBox(quint64 word);
    static void prefetchBox(quint64 word);
    static void release(quint64 word);
    static QString textOf(quint64 word);
    static QStringView lookAt(quint64 word, Scratch &scratch);
    static PointText boxed(const QString &text, quint64 compact = 0);

    mutable std::atomic<quint64> m_word{0};
};
