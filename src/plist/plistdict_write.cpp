#include "plist/plistdict.h"

#include <QTextStream>

void plistDict::Write(QTextStream &out, int level) const
{
    const QString indent(level, QLatin1Char('\t'));
    for (int i = 0; i < types.count(); ++i) {
        const QString &key = types.keyAt(i);
        const QString type = types.value(key);
        if (!isArray)
            out << indent << "<key>" << BracketsToCode(key) << "</key>\n";

        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            const plistDict *level0 = this->level(key);
            // Every key needs an element after it; a level that went missing is written empty.
            if (!level0 || level0->count() < 1) {
                out << indent << '<' << type << "/>\n";
            } else {
                out << indent << '<' << type << ">\n";
                level0->Write(out, level + 1);
                out << indent << "</" << type << ">\n";
            }
            continue;
        }

        const QString value = BracketsToCode(values.value(key));
        if (type == QLatin1String("data")) {
            out << indent << "<data>\n" << indent << value << '\n' << indent << "</data>\n";
        } else if (type == QLatin1String("boolean")) {
            out << indent << (value == QLatin1String("true") ? "<true/>" : "<false/>") << '\n';
        } else {
            out << indent << '<' << type << '>' << value << "</" << type << ">\n";
        }
    }
}
