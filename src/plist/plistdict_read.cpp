#include "plist/plistdict.h"
#include "plist/pliststream.h"

namespace {

// The text of a finished value as it stood, line breaks included; a data value without any
// blanks, a number or date without blanks around it (there they are only layout).
QString valueText(const QString &type, QString text)
{
    if (type == QLatin1String("data"))
        text.removeIf([](QChar c) { return c.unicode() <= 32; });
    else if (type == QLatin1String("integer") || type == QLatin1String("real") || type == QLatin1String("date"))
        text = text.trimmed();
    return text;
}

// Whether the name of an element can stand as an element name in a file we write.
bool elementName(QStringView name)
{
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

    const QString closing = isArray ? QStringLiteral("array") : QStringLiteral("dict");
    QString key;   // where the next value goes

    auto storeScalar = [&](const QString &type, const QString &text) {
        dropChildren(key);
        values.set(key, text);
        types.set(key, type);
    };

    for (;;) {
        const plistStream::Tag tag = stream->nextTag();
        if (tag.kind == plistStream::Tag::None)
            break;
        if (tag.kind == plistStream::Tag::Close) {
            if (tag.name == closing)
                return;
            continue;   // a closing tag with nothing open
        }
        if (tag.name == QLatin1String("key")) {
            // A key may hold line breaks: it runs up to its own closing tag, wherever that is.
            QString text;
            if (tag.kind == plistStream::Tag::Open) {
                const plistStream::ValueEnd end = stream->readValue(tag.name, closing, &text);
                if (end == plistStream::LevelClosed)
                    return;
                if (end == plistStream::TextEnded)
                    break;
            }
            key = text;
            continue;
        }
        if (!elementName(tag.name))
            continue;   // not an element: writing its name back would make a file no one reads

        // Items are numbered as they begin, so blank lines or several items on one line
        // never shift or merge the numbers.
        if (isArray)
            key = QString::number(++indexOf);

        const QString &type = tag.name;
        if (type == QLatin1String("true") || type == QLatin1String("false")) {
            storeScalar(QStringLiteral("boolean"), type);
            continue;
        }
        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            if (m_depth >= kMaxDepth) {
                // Only this level goes; the entries around it are read on.
                if (tag.kind == plistStream::Tag::Open)
                    stream->skipLevel();
                stream->tooDeep = true;
                if (isArray)
                    --indexOf;
                continue;
            }
            values.remove(key);
            types.set(key, type);
            plistDict *level = addLevel(key, type == QLatin1String("array"));
            level->Load(stream, key, level->isArray, this, rootClass, tag.kind == plistStream::Tag::Open);
            continue;
        }
        if (tag.kind == plistStream::Tag::Empty) {
            storeScalar(type, QString());
            continue;
        }
        QString text;
        const plistStream::ValueEnd end = stream->readValue(type, closing, &text);
        if (end == plistStream::LevelClosed)
            return;   // the level closed with a value still open: that value is not kept
        if (end == plistStream::TextEnded)
            break;
        storeScalar(type, valueText(type, text));
    }
    // The text ended before this level's closing tag.
    stream->endedEarly = true;
}
