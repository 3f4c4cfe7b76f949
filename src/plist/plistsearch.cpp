/*
 * Searches the property list tree for a text: each call walks the levels depth first in cursor
 * order and reports the first leaf whose value (or key, by mode) holds the text and has no mark in
 * its level's searched table, then marks it, so repeated FindNext calls step through the matches.
 * Find, and FindNext with a new text, clear every mark first.
 */
#include "plist/plist.h"

namespace {

bool isLevelType(const QString &type)
{
    return type == QLatin1String("dict") || type == QLatin1String("array");
}

} // namespace

bool plist::ReadStructure(plistDict *level, const QString &text, const QString &mode)
{
    for (level->MoveFirst(); !level->eof; level->MoveNext()) {
        const QString key = level->CurrentKey();
        if (level->eof)
            break;
        const QString type = level->GetType(key);
        if (isLevelType(type)) {
            plistDict *below = level->level(key);
            // A hit anywhere below ends the whole walk at once, with the found fields as the
            // nested call set them.
            if (below && ReadStructure(below, text, mode))
                return true;
            continue;
        }
        const QString value = level->GetValue(key);
        const bool hit = (mode == QLatin1String("valueSearch") && value.contains(text))
                         || (mode == QLatin1String("keySearch") && key.contains(text));
        // Leaves reported since the last clearing are passed over, so the same text moves on to
        // the next match.
        if (!hit || level->searched.value(key))
            continue;
        foundDict = level;
        foundKey = key;
        foundType = type;
        foundValue = value;
        level->searched.set(key, true);
        return true;
    }
    return false;
}

bool plist::Find(const QString &text)
{
    foundDict = nullptr;
    foundKey.clear();
    foundValue.clear();
    foundType.clear();
    ClearSearch(root.get());
    lastSearch = text;
    return ReadStructure(root.get(), text, QStringLiteral("valueSearch"));
}

bool plist::FindNext(const QString &text)
{
    if (text != lastSearch) {
        ClearSearch(root.get());
        lastSearch = text;
    }
    return ReadStructure(root.get(), text, QStringLiteral("valueSearch"));
}

void plist::ClearSearch(plistDict *level)
{
    if (!level)
        return;
    for (level->MoveFirst(); !level->eof; level->MoveNext()) {
        const QString key = level->CurrentKey();
        if (level->eof)
            break;
        if (isLevelType(level->GetType(key)))
            ClearSearch(level->level(key));
        else
            level->searched.set(key, false);
    }
}
