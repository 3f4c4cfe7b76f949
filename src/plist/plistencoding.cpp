#include "plist/plistencoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

// What a declaration's encoding name stands for. "UTF-16" leaves the byte order to the mark.
enum class Named { Utf8, Utf16, Utf16LE, Utf16BE, Latin1, Ascii };

struct EncodingName
{
    const char *name;
    Named named;
};

// The names, as the IANA registry lists them, of the encodings read here; other programs write
// several of them.
const EncodingName kNames[] = {
    {"UTF-8", Named::Utf8},
    {"UTF8", Named::Utf8},
    {"UTF-16", Named::Utf16},
    {"UTF-16LE", Named::Utf16LE},
    {"UTF-16BE", Named::Utf16BE},
    {"ISO-8859-1", Named::Latin1},
    {"ISO_8859-1", Named::Latin1},
    {"ISO_8859-1:1987", Named::Latin1},
    {"ISO8859-1", Named::Latin1},
    {"iso-ir-100", Named::Latin1},
    {"latin1", Named::Latin1},
    {"latin-1", Named::Latin1},
    {"l1", Named::Latin1},
    {"IBM819", Named::Latin1},
    {"CP819", Named::Latin1},
    {"csISOLatin1", Named::Latin1},
    {"US-ASCII", Named::Ascii},
    {"ASCII", Named::Ascii},
    {"ANSI_X3.4-1968", Named::Ascii},
    {"ANSI_X3.4-1986", Named::Ascii},
    {"iso-ir-6", Named::Ascii},
    {"ISO_646.irv:1991", Named::Ascii},
    {"ISO646-US", Named::Ascii},
    {"us", Named::Ascii},
    {"IBM367", Named::Ascii},
    {"cp367", Named::Ascii},
    {"csASCII", Named::Ascii},
};

bool namedEncoding(QStringView name, Named *named)
{
    for (const EncodingName &n : kNames) {
        if (name.compare(QLatin1StringView(n.name), Qt::CaseInsensitive) == 0) {
            *named = n.named;
            return true;
        }
    }
    return false;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Where the encoding name stands in the XML declaration at the very start of text (the only
// place a declaration may stand). False when there is no declaration or it names no encoding.
bool declaredName(QStringView text, qsizetype *from, qsizetype *size)
{
    if (text.size() < 6 || !text.startsWith(u"<?xml") || !isBlank(text.at(5)))
        return false;
    const qsizetype end = text.indexOf(u"?>");
    if (end < 0)
        return false;
    const QStringView declaration = text.left(end);
    qsizetype i = 5;
    // Pseudo-attributes: name, "=", and a value in single or double quotes, blanks between.
    for (;;) {
        while (i < declaration.size() && isBlank(declaration.at(i)))
            ++i;
        const qsizetype nameStart = i;
        while (i < declaration.size() && !isBlank(declaration.at(i)) && declaration.at(i) != u'=')
            ++i;
        const QStringView name = declaration.mid(nameStart, i - nameStart);
        while (i < declaration.size() && isBlank(declaration.at(i)))
            ++i;
        if (name.isEmpty() || i >= declaration.size() || declaration.at(i) != u'=')
            return false;
        ++i;
        while (i < declaration.size() && isBlank(declaration.at(i)))
            ++i;
        if (i >= declaration.size() || (declaration.at(i) != u'"' && declaration.at(i) != u'\''))
            return false;
        const QChar quote = declaration.at(i);
        const qsizetype valueStart = i + 1;
        const qsizetype valueEnd = declaration.indexOf(quote, valueStart);
        if (valueEnd < 0)
            return false;
        if (name == u"encoding") {
            *from = valueStart;
            *size = valueEnd - valueStart;
            return true;
        }
        i = valueEnd + 1;
    }
}

// The text with the name its declaration gives the encoding replaced.
QString renamed(QString text, QLatin1StringView name)
{
    qsizetype from = 0;
    qsizetype size = 0;
    if (declaredName(text, &from, &size))
        text.replace(from, size, name);
    return text;
}

// Every character beyond ASCII outside the tags as a character reference. A file so written
// means the same to a reader that takes its bytes for UTF-8 whatever its declaration says, as
// plistutil does.
QString referencesBeyondAscii(const QString &body)
{
    QString out;
    out.reserve(body.size());
    bool inTag = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        if (inTag || c.unicode() < 0x80) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < body.size() && body.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, body.at(++i));
        out += QLatin1StringView("&#x") + QString::number(uint(code), 16).toUpper() + u';';
    }
    return out;
}

const char kUtf8Mark[] = "\xEF\xBB\xBF";

// A mark written twice (a tool that added one to a text that had one): nothing may stand before
// the declaration, so a U+FEFF there is no character of the document either.
void dropRepeatedMarks(QString *text)
{
    qsizetype n = 0;
    while (n < text->size() && text->at(n) == QChar(QChar::ByteOrderMark))
        ++n;
    text->remove(0, n);
}

// Whether bytes are UTF-8 throughout. A sequence cut off at the very end passes: such a file
// was cut short, which the reader finds and says, keeping what it could read before the cut.
bool utf8Throughout(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return true;
    qsizetype lead = bytes.size();
    while (lead > 0 && bytes.size() - lead < 2 && (uchar(bytes.at(lead - 1)) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return false;
    --lead;
    const uchar b = uchar(bytes.at(lead));
    const qsizetype wants = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    return wants > bytes.size() - lead && bytes.first(lead).isValidUtf8();
}

// The mark is taken off before decoding, so a U+FEFF left at the start is a character of the
// text; Stateless makes a sequence cut off at the end a replacement character, as elsewhere.
constexpr auto kDecoding = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

} // namespace

bool plistEncoding::decode(QByteArrayView bytes, QString *text, QString *why)
{
    m_kind = Utf8;
    m_byteOrderMark = false;
    auto startsWith = [&bytes](const char *start, qsizetype size) {
        return bytes.size() >= size && std::memcmp(bytes.data(), start, size_t(size)) == 0;
    };
    // Neither other readers of property lists nor this one read UTF-32; its mark would otherwise
    // pass for UTF-16's.
    if (startsWith("\xFF\xFE\0\0", 4) || startsWith("\0\0\xFE\xFF", 4) || startsWith("<\0\0\0", 4)
        || startsWith("\0\0\0<", 4)) {
        *why = QStringLiteral("Unsupported text encoding: UTF-32");
        return false;
    }

    // A byte-order mark (or UTF-16's "<?" without one) shows the encoding beyond doubt: a
    // declaration naming another one was left behind when the text was converted, and is put right.
    bool utf16 = true;
    if (startsWith("\xFF\xFE", 2)) {
        m_kind = Utf16LE;
        bytes = bytes.sliced(2);
    } else if (startsWith("\xFE\xFF", 2)) {
        m_kind = Utf16BE;
        bytes = bytes.sliced(2);
    } else if (startsWith("<\0?\0", 4)) {
        m_kind = Utf16LE;
    } else if (startsWith("\0<\0?", 4)) {
        m_kind = Utf16BE;
    } else {
        utf16 = false;
    }
    qsizetype from = 0;
    qsizetype size = 0;
    Named named = Named::Utf8;
    if (utf16) {
        QStringDecoder decoder(m_kind == Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               kDecoding);
        *text = decoder.decode(bytes);
        dropRepeatedMarks(text);
        if (declaredName(*text, &from, &size)) {
            const bool agrees = namedEncoding(QStringView(*text).mid(from, size), &named)
                                && (named == Named::Utf16 || named == (m_kind == Utf16LE ? Named::Utf16LE : Named::Utf16BE));
            if (!agrees)
                text->replace(from, size, QLatin1StringView("UTF-16"));
        }
        return true;
    }
    while (startsWith(kUtf8Mark, 3)) {
        m_byteOrderMark = true;
        bytes = bytes.sliced(3);
    }

    // Otherwise the declaration names the encoding (behind a UTF-8 mark it can only agree); its
    // characters are all ASCII.
    const qsizetype end = bytes.startsWith("<?xml") ? bytes.indexOf(QByteArrayView("?>")) : -1;
    const QString declaration = end < 0 ? QString() : QString::fromLatin1(bytes.first(end + 2));
    // The name the bytes are read by: XML takes a text without a declaration (or behind a UTF-8
    // mark) for UTF-8.
    QString readAs = QStringLiteral("UTF-8");
    bool renameToUtf8 = false;
    if (declaredName(declaration, &from, &size)) {
        const QString name = declaration.mid(from, size);
        if (m_byteOrderMark) {
            renameToUtf8 = !namedEncoding(name, &named) || named != Named::Utf8;
            named = Named::Utf8;
        } else if (!namedEncoding(name, &named)) {
            *why = QStringLiteral("Unsupported text encoding: ") + name;
            return false;
        } else if (named == Named::Utf16 || named == Named::Utf16LE || named == Named::Utf16BE) {
            *why = QStringLiteral("Text is not in its declared encoding: ") + name;
            return false;
        } else {
            readAs = name;
        }
    }
    // A byte that is no character of the encoding read by makes the file unreadable, as it is to
    // every XML reader; reading it as U+FFFD would lose the byte at the next save.
    auto notIn = [&] {
        *why = QStringLiteral("Text is not in its declared encoding: ") + readAs;
        return false;
    };
    switch (named) {
    case Named::Latin1:
        m_kind = Latin1;
        *text = QString::fromLatin1(bytes);
        return true;
    case Named::Ascii:
        if (std::any_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) >= 0x80; }))
            return notIn();
        m_kind = Ascii;
        *text = QString::fromLatin1(bytes);
        return true;
    default:
        if (!utf8Throughout(bytes))
            return notIn();
        m_kind = Utf8;
        *text = QStringDecoder(QStringConverter::Utf8, kDecoding).decode(bytes);
        if (renameToUtf8)
            *text = renamed(*text, QLatin1StringView("UTF-8"));
        return true;
    }
}

QByteArray plistEncoding::encode(const QString &head, const QString &body) const
{
    switch (m_kind) {
    case Utf16LE:
    case Utf16BE: {
        // Written with its mark whether or not the file had one: XML wants it, and plistlib
        // reads no UTF-16 file without it.
        QStringEncoder encoder(m_kind == Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        QByteArray bytes = m_kind == Utf16LE ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        bytes += encoder.encode(head + body);
        return bytes;
    }
    case Latin1:
    case Ascii: {
        const QString text = head + referencesBeyondAscii(body);
        const char16_t top = m_kind == Latin1 ? 0xFF : 0x7F;
        bool fits = true;
        for (const QChar c : text)
            fits = fits && c.unicode() <= top;
        if (fits)
            return text.toLatin1();
        // A character the declared encoding cannot carry stands where no reference may (in a
        // comment of the head, in an element name): the file becomes UTF-8 and says so.
        return (renamed(head, QLatin1StringView("UTF-8")) + body).toUtf8();
    }
    case Utf8:
        break;
    }
    QByteArray bytes = (head + body).toUtf8();
    if (m_byteOrderMark)
        bytes.prepend(kUtf8Mark);
    return bytes;
}
