#include "plist/plistdict.h"

void plistDict::Write(QString &out, int level) const
{
    // Pieces go onto the end of the text one by one: joining them first would make a new text
    // for every line of a file that may have millions.
    auto put = [&out](const auto &...pieces) { (out.append(pieces), ...); };
    const QString indent(level, QLatin1Char('\t'));
    for (int i = 0; i < types.count(); ++i) {
        const QString &key = types.keyAt(i);
        const QString &type = types.valueAt(i);
        if (!isArray)
            put(indent, QLatin1String("<key>"), BracketsToCode(key), QLatin1String("</key>\n"));

        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            const plistDict *level0 = this->level(key);
            // Every key needs an element after it; a level that went missing is written empty.
            if (!level0 || level0->count() < 1) {
                put(indent, QChar(u'<'), type, QLatin1String("/>\n"));
            } else {
                put(indent, QChar(u'<'), type, QLatin1String(">\n"));
                level0->Write(out, level + 1);
                put(indent, QLatin1String("</"), type, QLatin1String(">\n"));
            }
            continue;
        }

        const QString value = BracketsToCode(values.value(key));
        if (type == QLatin1String("data")) {
            put(indent, QLatin1String("<data>\n"), indent, value, QChar(u'\n'), indent, QLatin1String("</data>\n"));
        } else if (type == QLatin1String("boolean")) {
            put(indent, value == QLatin1String("true") ? QLatin1String("<true/>\n") : QLatin1String("<false/>\n"));
        } else {
            put(indent, QChar(u'<'), type, QChar(u'>'), value, QLatin1String("</"), type, QLatin1String(">\n"));
        }
    }
}
