#include "plist/plistdict.h"
#include "plist/pliststream.h"

namespace {

// The text of a finished value: its pieces joined by CR, a data value without any blanks
// (line breaks and the indentation of its lines are only layout there).
QString valueText(const QString &type, const QStringList &texts)
{
    if (type != QLatin1String("data"))
        return texts.join(QLatin1Char('\r'));
    QString out = texts.join(QString());
    out.removeIf([](QChar c) { return c.unicode() <= 32; });
    return out;
}

// Whether the name of an opening tag (a trailing "/" aside) can stand as an element name.
bool elementName(QStringView name)
{
    if (name.endsWith(u'/'))
        name.chop(1);
    if (name.isEmpty() || !(name.front().isLetter() || name.front() == u'_'))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c == u':'))
            return false;
    return true;
}

} // namespace

void plistDict::Load(plistStream *stream, const QString &levelName, bool array, plistDict *parentLevel,
                     plist *doc, bool readContent)
{
    values.clear();
    types.clear();
    name = levelName;
    isArray = array;
    parent = parentLevel;
    rootClass = doc;
    indexOf = -1;
    if (!readContent || !stream)
        return;

    const QString closing = isArray ? QStringLiteral("</array>") : QStringLiteral("</dict>");
    QString key;        // where the next value goes
    QString type;       // type of the value being read
    QStringList texts;  // pieces of a value that spans several pieces
    bool inValue = false;

    auto storeScalar = [&](const QString &text) {
        dropChildren(key);
        values.set(key, text);
        types.set(key, type);
    };

    while (!stream->atEnd()) {
        const QString piece = stream->nextPiece(inValue);

        if (inValue) {
            // A value is stored only once its closing tag is met: one cut short leaves no entry.
            const QString end = QStringLiteral("</") + type + QLatin1Char('>');
            const qsizetype at = piece.indexOf(end);
            if (at < 0 && piece != closing) {
                texts << CodeToBrackets(piece);
                continue;
            }
            inValue = false;
            if (at < 0)
                return;   // the level closed with a value still open
            texts << CodeToBrackets(piece.left(at));
            storeScalar(valueText(type, texts));
            texts.clear();
            continue;
        }

        if (piece.isEmpty() || piece.startsWith(QLatin1String("<!")) || piece.startsWith(QLatin1String("<?")))
            continue;   // blank lines, comments and declarations
        if (piece.startsWith(QLatin1String("<key>"))) {
            QString k = piece.mid(5);
            if (k.endsWith(QLatin1String("</key>")))
                k.chop(6);
            key = CodeToBrackets(k);
            continue;
        }
        if (piece == closing)
            return;
        const qsizetype gt = piece.indexOf(QLatin1Char('>'));
        if (gt < 0 || !piece.startsWith(QLatin1Char('<')))
            continue;   // stray text
        QString tag = piece.mid(1, gt - 1);
        if (tag.startsWith(QLatin1Char('/')))
            continue;   // a closing tag with nothing open
        if (!elementName(tag.section(QLatin1Char(' '), 0, 0)))
            continue;   // not an element: writing its name back would make a file no one reads

        // Items are numbered as they begin, so blank lines or several items on one line
        // never shift or merge the numbers.
        if (isArray)
            key = QString::number(++indexOf);

        if (tag == QLatin1String("true/") || tag == QLatin1String("false/")) {
            type = QStringLiteral("boolean");
            storeScalar(tag == QLatin1String("true/") ? QStringLiteral("true") : QStringLiteral("false"));
            continue;
        }
        const bool selfClosing = tag.endsWith(QLatin1Char('/'));
        if (selfClosing)
            tag.chop(1);
        type = tag.section(QLatin1Char(' '), 0, 0);   // attributes, if any, are not ours to keep

        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            values.remove(key);
            dropChildren(key);
            types.set(key, type);
            plistDict *level = addLevel(key, type == QLatin1String("array"));
            if (!level) {
                stream->tooDeep = true;
                return;
            }
            level->Load(stream, key, level->isArray, this, rootClass, !selfClosing);
            if (stream->tooDeep)
                return;
            continue;
        }
        if (selfClosing) {
            storeScalar(QString());
            continue;
        }
        const QString rest = piece.mid(gt + 1);
        const qsizetype at = rest.indexOf(QStringLiteral("</") + type + QLatin1Char('>'));
        if (at >= 0) {
            storeScalar(valueText(type, {CodeToBrackets(rest.left(at))}));
        } else {
            inValue = true;
            texts = {CodeToBrackets(rest)};
        }
    }
    // The text ended before this level's closing tag.
    stream->endedEarly = true;
}
