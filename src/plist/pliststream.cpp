#include "plist/pliststream.h"

#include "plist/plistdict.h"

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The lines of a text as they stand; lines end in LF, CR LF or a lone CR (older Mac files).
void appendLines(QStringView text, QStringList *out)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text.at(i)))
            continue;
        *out << text.mid(start, i - start).toString();
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        *out << text.mid(start).toString();
}

// The element name of a tag's inside ("name attr=..." or "name/"), without attributes. The
// names of property lists come back as shared texts: a large file has two tags an entry, and
// making a text for each would cost more than the rest of reading the tag.
QString elementOf(QStringView inside)
{
    static const QString known[] = {
        QStringLiteral("key"),  QStringLiteral("dict"), QStringLiteral("array"),   QStringLiteral("string"),
        QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("integer"), QStringLiteral("real"),
        QStringLiteral("date"), QStringLiteral("data"), QStringLiteral("plist"),
    };
    qsizetype end = 0;
    while (end < inside.size() && !isSpace(inside.at(end)) && inside.at(end) != u'/')
        ++end;
    const QStringView name = inside.left(end);
    for (const QString &k : known)
        if (name == k)
            return k;
    return name.toString();
}

} // namespace

plistStream::plistStream(const QString &text, LineEnds lineEnds) : m_text(text), m_lineEnds(lineEnds)
{
}

QString plistStream::textOf(qsizetype from, qsizetype size) const
{
    QString text = m_text.mid(from, size);
    if (m_lineEnds == LineEnds::Xml && text.contains(u'\r')) {
        text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

bool plistStream::skipMarkup()
{
    // Every kind of markup passed over begins with "<!" or "<?"; element tags, nearly all that
    // is met, are told apart by that one character.
    if (m_pos + 1 >= m_text.size() || (m_text.at(m_pos + 1) != u'!' && m_text.at(m_pos + 1) != u'?'))
        return false;
    const QStringView at = QStringView(m_text).mid(m_pos);
    auto skipTo = [&](QLatin1StringView end, qsizetype from) {
        const qsizetype found = m_text.indexOf(end, m_pos + from);
        m_pos = found < 0 ? m_text.size() : found + end.size();
        return true;
    };
    if (at.startsWith(u"<!--"))
        return skipTo(QLatin1StringView("-->"), 4);
    if (at.startsWith(u"<![CDATA["))
        return skipTo(QLatin1StringView("]]>"), 9);
    if (at.startsWith(u"<?"))
        return skipTo(QLatin1StringView("?>"), 2);
    if (!at.startsWith(u"<!"))
        return false;
    // A declaration such as the DOCTYPE, whose internal subset in brackets may hold ">".
    QChar quote;
    int brackets = 0;
    for (qsizetype i = m_pos + 2; i < m_text.size(); ++i) {
        const QChar c = m_text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++brackets;
        } else if (c == u']') {
            --brackets;
        } else if (c == u'>' && brackets <= 0) {
            m_pos = i + 1;
            return true;
        }
    }
    m_pos = m_text.size();
    return true;
}

plistStream::Tag plistStream::nextTag()
{
    for (;;) {
        const qsizetype lt = m_text.indexOf(u'<', m_pos);
        if (lt < 0) {
            m_pos = m_text.size();
            return {};
        }
        m_pos = lt;
        if (skipMarkup())
            continue;
        const qsizetype gt = m_text.indexOf(u'>', lt + 1);
        if (gt < 0) {
            m_pos = m_text.size();
            return {};
        }
        m_tagStart = lt;
        m_pos = gt + 1;
        QStringView inside = QStringView(m_text).mid(lt + 1, gt - lt - 1);
        Tag tag;
        if (inside.startsWith(u'/')) {
            tag.kind = Tag::Close;
            inside = inside.mid(1);
        } else if (inside.endsWith(u'/')) {
            tag.kind = Tag::Empty;
        } else {
            tag.kind = Tag::Open;
        }
        tag.name = elementOf(inside);
        return tag;
    }
}

bool plistStream::findRoot(QStringList *head, bool *emptyRoot)
{
    m_pos = 0;
    for (;;) {
        const Tag tag = nextTag();
        if (tag.kind == Tag::None)
            return false;
        if (tag.kind == Tag::Close || tag.name == QLatin1String("plist"))
            continue;
        if (tag.name != QLatin1String("dict"))
            return false;   // another kind of top level: not a list this program can hold
        const qsizetype open = m_tagStart;
        qsizetype lineStart = open;
        while (lineStart > 0 && !isLineEnd(m_text.at(lineStart - 1)))
            --lineStart;
        head->clear();
        appendLines(QStringView(m_text).left(lineStart), head);
        *emptyRoot = tag.kind == Tag::Empty;
        *head << (*emptyRoot ? m_text.mid(lineStart, open - lineStart) + QStringLiteral("<dict>")
                             : m_text.mid(lineStart, m_pos - lineStart));
        return true;
    }
}

plistStream::ValueEnd plistStream::readValue(const QString &name, const QString &levelName, QString *value)
{
    value->clear();
    // Whether the text at i is the closing tag "</n>" (blanks allowed before the ">"); its end.
    auto closingAt = [&](qsizetype i, const QString &n, qsizetype *end) {
        if (!QStringView(m_text).mid(i).startsWith(u"</") || !QStringView(m_text).mid(i + 2).startsWith(n))
            return false;
        qsizetype j = i + 2 + n.size();
        while (j < m_text.size() && isSpace(m_text.at(j)))
            ++j;
        if (j >= m_text.size() || m_text.at(j) != u'>')
            return false;
        *end = j + 1;
        return true;
    };
    for (;;) {
        const qsizetype lt = m_text.indexOf(u'<', m_pos);
        const qsizetype textEnd = lt < 0 ? m_text.size() : lt;
        *value += plistDict::CodeToBrackets(textOf(m_pos, textEnd - m_pos));
        m_pos = textEnd;
        if (lt < 0)
            return TextEnded;
        qsizetype end = 0;
        if (closingAt(lt, name, &end)) {
            m_pos = end;
            return Closed;
        }
        if (closingAt(lt, levelName, &end)) {
            m_pos = end;
            return LevelClosed;
        }
        if (QStringView(m_text).mid(lt).startsWith(u"<![CDATA[")) {
            const qsizetype close = m_text.indexOf(QLatin1StringView("]]>"), lt + 9);
            const qsizetype stop = close < 0 ? m_text.size() : close;
            *value += plistDict::XmlChars(textOf(lt + 9, stop - lt - 9));
            m_pos = close < 0 ? m_text.size() : close + 3;
            continue;
        }
        if (QStringView(m_text).mid(lt).startsWith(u"<!--") || QStringView(m_text).mid(lt).startsWith(u"<?")) {
            skipMarkup();
            continue;
        }
        // A "<" that opens nothing we know (older files wrote it bare) is part of the text.
        *value += u'<';
        m_pos = lt + 1;
    }
}

void plistStream::skipLevel()
{
    int depth = 1;
    while (depth > 0) {
        const Tag tag = nextTag();
        if (tag.kind == Tag::None)
            return;
        if (tag.name != QLatin1String("dict") && tag.name != QLatin1String("array"))
            continue;
        if (tag.kind == Tag::Open)
            ++depth;
        else if (tag.kind == Tag::Close)
            --depth;
    }
}
