#include "plist/plistdict.h"

#include <QLocale>
#include <algorithm>
#include <climits>

namespace {

const QString kDict = QStringLiteral("dict");
const QString kArray = QStringLiteral("array");

// The number of an item key as arrays write them: "0", "1", ... (no sign, no leading zero).
bool itemNumber(const QString &key, qint64 *number)
{
    if (key.isEmpty() || key.size() > 18 || (key.size() > 1 && key.at(0) == QLatin1Char('0')))
        return false;
    qint64 n = 0;
    for (QChar c : key) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
    }
    *number = n;
    return true;
}

// A text that names an item: decimal digits with an optional leading "-". *inRange is false
// for a number too long to be any item's.
bool numericText(const QString &text, qint64 *number, bool *inRange)
{
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i >= text.size())
        return false;
    qint64 n = 0;
    *inRange = true;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        if (n > (qint64(1) << 40))
            *inRange = false;
        else
            n = n * 10 + (c.unicode() - '0');
    }
    *number = text.startsWith(QLatin1Char('-')) ? -n : n;
    return true;
}

bool isLevelType(const QString &type)
{
    return type == kDict || type == kArray;
}

// What map holds for the items behind number (of n) moves down one item number; an item it
// has nothing for leaves nothing under the number before.
template <typename V>
void shiftItems(plistMap<V> &map, int number, int n)
{
    if (map.isEmpty())
        return;
    if (map.numbered() && map.count() == n) {
        map.shiftDown(number);
        return;
    }
    QString to = QString::number(number);
    for (int j = number + 1; j < n; ++j) {
        const QString from = QString::number(j);
        if (map.contains(from))
            map.set(to, map.value(from));
        else
            map.remove(to);
        to = from;
    }
    map.remove(to);
}

} // namespace

void plistDict::appendItem(const QString &type, const QString &text)
{
    if (!CheckArray())
        return;
    indexOf = count();
    const QString key = QString::number(indexOf);
    dropChildren(key);
    types.set(key, type);
    values.set(key, text);
}

plistDict *plistDict::appendLevel(bool array)
{
    if (!CheckArray())
        return nullptr;
    const QString key = QString::number(count());
    plistDict *made = addLevel(key, array);
    if (!made) {
        SetError(true, QStringLiteral("Nesting too deep: ") + key);
        return nullptr;
    }
    indexOf = count();
    values.remove(key);
    types.set(key, array ? kArray : kDict);
    return made;
}

void plistDict::AppendString(const QString &value)
{
    appendItem(QStringLiteral("string"), value);
}

void plistDict::AppendInteger(int value)
{
    appendItem(QStringLiteral("integer"), QString::number(value));
}

void plistDict::AppendDouble(double value)
{
    appendItem(QStringLiteral("real"), QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

void plistDict::AppendBoolean(bool value)
{
    appendItem(QStringLiteral("boolean"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

void plistDict::AppendData(const QString &value)
{
    appendItem(QStringLiteral("data"), value);
}

void plistDict::AppendDate(const Date &value)
{
    appendItem(QStringLiteral("date"), dateText(value));
}

void plistDict::AppendDict()
{
    appendLevel(false);
}

void plistDict::AppendArray()
{
    appendLevel(true);
}

void plistDict::Remove(const QString &keyOrNumber)
{
    qint64 number = 0;
    bool inRange = true;
    if (isArray && numericText(keyOrNumber, &number, &inRange)) {
        Remove(inRange && number >= INT_MIN && number <= INT_MAX ? int(number) : -1);
        return;
    }
    removeEntry(keyOrNumber);
}

void plistDict::Remove(int number)
{
    if (!CheckArray())
        return;
    const int n = count();
    if (number < 0 || number > n - 1) {
        SetError(true, QStringLiteral("Subscript out of range"));
        return;
    }
    // Every item behind the removed one moves down one number, with its value, its level and
    // its search mark, so no key is left holding what stood there before.
    if (types.numbered())
        removeNumbered(number);
    else
        removeRenumbering(number);
}

// The items stand under "0" to "n-1" in this order: those behind the removed one each take the
// place of the one before, and the last number goes. Nothing before the removed item is touched.
void plistDict::removeNumbered(int number)
{
    const int n = count();
    // The levels first, while the types still stand under their old numbers.
    dropChildren(QString::number(number));
    if (childCount() > 0)
        for (int j = number + 1; j < n; ++j)
            if (isLevelType(types.valueAt(j)))
                renameLevel(QString::number(j), QString::number(j - 1));
    shiftItems(values, number, n);
    shiftItems(searched, number, n);
    types.shiftDown(number);
}

// Keys set by name on an array level leave its items out of order: every key is looked at.
void plistDict::removeRenumbering(int number)
{
    removeEntry(QString::number(number));
    auto renumbered = [number](const QString &key) {
        qint64 j = 0;
        return itemNumber(key, &j) && j > number ? QString::number(j - 1) : key;
    };
    plistMap<QString> newTypes, newValues;
    plistMap<bool> newSearched;
    for (const QString &key : types.keys()) {
        const QString to = renumbered(key);
        newTypes.set(to, types.value(key));
        if (values.contains(key))
            newValues.set(to, values.value(key));
        if (searched.contains(key))
            newSearched.set(to, searched.value(key));
    }
    types = std::move(newTypes);
    values = std::move(newValues);
    searched = std::move(newSearched);
    // In ascending order each level's new key has already been given up by the level before.
    QList<std::pair<qint64, QString>> levels;
    for (const QString &key : childrenNames) {
        qint64 j = 0;
        if (!key.isEmpty() && itemNumber(key, &j) && j > number)
            levels.append({j, key});
    }
    std::sort(levels.begin(), levels.end());
    for (const auto &[j, key] : levels)
        renameLevel(key, QString::number(j - 1));
}

void plistDict::MoveFirst()
{
    currentIndex = 0;
    // An empty level has no first key: a walk over it makes no pass at all.
    eof = count() == 0;
}

void plistDict::MoveNext()
{
    ++currentIndex;
    if (currentIndex > count() - 1) {
        currentIndex = 0;
        eof = true;
    }
}

void plistDict::MoveLast()
{
    currentIndex = count() - 1;
}

QString plistDict::CurrentKey()
{
    if (currentIndex < 0 || currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return QString();
    }
    return types.keyAt(currentIndex);
}
