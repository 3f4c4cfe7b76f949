#include "plist/pliststream.h"

namespace {

bool isBlank(QChar c) { return c.unicode() <= 32; }

// "<name>" directly followed by "</name>": one empty element, not two pieces.
bool emptyElement(QStringView left, QStringView right)
{
    if (left.size() < 3 || right.size() < 4 || !left.startsWith(u'<') || !left.endsWith(u'>'))
        return false;
    const QStringView name = left.mid(1, left.size() - 2);
    if (name.isEmpty() || name.startsWith(u'/') || name.endsWith(u'/') || name == u"dict" || name == u"array")
        return false;
    return right.size() == name.size() + 3 && right.startsWith(u"</") && right.endsWith(u'>')
           && right.mid(2, name.size()) == name;
}

} // namespace

plistStream::plistStream(const QString &text)
{
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    // Lines end in LF, CR LF or a lone CR (older Mac files).
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        m_lines << body.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < body.size() && body.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A text that ends with a line end has no further line after it.
    if (start < body.size())
        m_lines << body.mid(start);
}

QString plistStream::readLine()
{
    m_pending.clear();
    if (m_line >= m_lines.size())
        return QString();
    return m_lines.at(m_line++);
}

QString plistStream::nextPiece(bool insideValue)
{
    if (m_pending.isEmpty()) {
        if (m_line >= m_lines.size())
            return QString();
        m_pending = splitPieces(m_lines.at(m_line++));
    }
    QString piece = m_pending.takeFirst();
    if (insideValue)
        return piece;
    // Outside a value, indentation of any kind (tabs or spaces) is layout, not content.
    qsizetype from = 0;
    while (from < piece.size() && isBlank(piece.at(from)))
        ++from;
    qsizetype to = piece.size();
    while (to > from && isBlank(piece.at(to - 1)))
        --to;
    if (to == from)
        return QString();
    // Trailing blanks go only behind a tag; behind text they may belong to a value.
    if (piece.at(to - 1) != QLatin1Char('>'))
        to = piece.size();
    return piece.mid(from, to - from);
}

QStringList plistStream::splitPieces(const QString &line)
{
    QStringList out;
    const QStringList segments = line.split(QLatin1Char('\r'));
    for (const QString &seg : segments) {
        qsizetype start = 0;
        for (qsizetype p = seg.indexOf(QLatin1String("><")); p >= 0; p = seg.indexOf(QLatin1String("><"), p + 1)) {
            const qsizetype lt = seg.lastIndexOf(QLatin1Char('<'), p);
            const qsizetype gt = seg.indexOf(QLatin1Char('>'), p + 1);
            if (lt >= start && gt > p
                && emptyElement(QStringView(seg).mid(lt, p + 1 - lt), QStringView(seg).mid(p + 1, gt - p)))
                continue;
            out << seg.mid(start, p + 1 - start);
            start = p + 1;
        }
        out << seg.mid(start);
    }
    return out;
}
