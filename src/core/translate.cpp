/*
 * Keeps the localized table behind a read-write lock: every getter generated from
 * translate_table.inc reads it through lookup, and setLocalizedTable replaces it whole under the
 * write lock.
 */
#include "core/translate.h"

#include <QReadWriteLock>

namespace translate {
namespace {
QReadWriteLock tableLock;
QHash<QString, QString> &localized()
{
    static QHash<QString, QString> table;
    return table;
}
} // namespace

QString lookup(const char *key, const char *english)
{
    QReadLocker lock(&tableLock);
    const auto &table = localized();
    if (!table.isEmpty()) {
        auto it = table.constFind(QLatin1String(key));
        if (it != table.constEnd())
            return it.value();
    }
    // An empty table or an unknown key falls back to the English text, read as Latin-1.
    return QString::fromLatin1(english);
}

void setLocalizedTable(const QHash<QString, QString> &table)
{
    QWriteLocker lock(&tableLock);
    localized() = table;
}

#define WL_STRING(name, english) \
    QString name() { return lookup("translate." #name, english); }
#include "core/translate_table.inc"
#undef WL_STRING

} // namespace translate
