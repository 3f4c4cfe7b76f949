/*
 * Renders a level's entries as property-list XML text, much as Write does but for reading rather
 * than saving. dumpLines walks the keys in order and recurses into each child level one tab
 * deeper. In a dict, each key is followed by a search mark taken from searched. Dump prints one
 * level from the given indent, and plist::Dump wraps the root's entries in the stored header lines
 * and closing tags.
 */
#include "plist/plist.h"

void plistDict::dumpLines(QString &out, int level) const
{
    // A negative level is dumped with no indent.
    const QString indent(qMax(level, 0), QLatin1Char('\t'));
    for (const QString &key : types.keys()) {
        const QString type = types.value(key);
        // Keys and values escaped as the file has them, so the dump reads like the file.
        if (!isArray) {
            out += indent + QStringLiteral("<key>") + BracketsToCode(key) + QStringLiteral("</key>\n");
            // Only the key's presence in searched counts, so a key stored with a false mark still
            // shows as <search/>.
            out += indent + (searched.contains(key) ? QStringLiteral("<search/>\n") : QStringLiteral("<nosearch/>\n"));
        }
        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            const plistDict *below = this->level(key);
            // Unlike Write, a child level that cannot be found gets no element at all, so its key
            // stands alone.
            if (!below)
                continue;
            if (below->count() < 1) {
                out += indent + QLatin1Char('<') + type + QStringLiteral("/>\n");
            } else {
                out += indent + QLatin1Char('<') + type + QStringLiteral(">\n");
                below->dumpLines(out, level + 1);
                out += indent + QStringLiteral("</") + type + QStringLiteral(">\n");
            }
            continue;
        }
        const QString value = BracketsToCode(values.value(key));
        if (type == QLatin1String("data"))
            out += indent + QStringLiteral("<data>\n") + indent + value + QLatin1Char('\n') + indent
                   + QStringLiteral("</data>\n");
        else if (type == QLatin1String("boolean"))
            out += indent + (value == QLatin1String("true") ? QStringLiteral("<true/>\n") : QStringLiteral("<false/>\n"));
        else
            out += indent + QLatin1Char('<') + type + QLatin1Char('>') + value + QStringLiteral("</") + type
                   + QStringLiteral(">\n");
    }
}

void plistDict::Dump(int level) const
{
    QString text;
    dumpLines(text, level);
    plist::dumpOut(text, false);
}

void plist::Dump() const
{
    QString text;
    for (const QString &line : headers)
        text += line + QLatin1Char('\n');
    // Root entries go one tab in, inside the closing dict and plist tags appended below.
    root->dumpLines(text, 1);
    text += QStringLiteral("</dict>\n</plist>\n");
    dumpOut(text, true);
}
