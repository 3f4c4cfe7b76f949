#pragma once

#include <QHash>
#include <QString>

// The UI strings. Each getter looks its text up by "translate." + its name, with the English
// text as the default (translate_table.inc lists them all).
namespace translate {

#define WL_STRING(name, english) QString name();
#include "core/translate_table.inc"
#undef WL_STRING

// The lookup every getter makes: a localized table's text for key, else english.
QString lookup(const char *key, const char *english);

// Installs a localized table (key -> text); an empty table restores English.
void setLocalizedTable(const QHash<QString, QString> &table);

} // namespace translate
