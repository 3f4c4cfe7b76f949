/*
 * Keeps one level of a property list as parallel maps keyed by text (value text, type name and
 * search mark) and converts between that text and ints, doubles, booleans and dates. Setters pass
 * through CheckType and then store, so only SetData can change a scalar key's type. Getters of a
 * missing key first store the default and then read it back. Child levels live in an ordered
 * vector of owned pointers, with a key-to-slot hash and a hole count that addLevel, dropChildren,
 * closeChildSlots and renameLevel keep in step. Each failure goes through SetError into the owning
 * document's error fields, which most checks clear first; static helpers escape and unescape text
 * for the XML form.
 */
#include "plist/plistdict.h"

#include "core/numbers.h"
#include "plist/plist.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <climits>
#include <limits>
#include <cmath>

namespace {

const QString kDict = QStringLiteral("dict");
const QString kArray = QStringLiteral("array");

// Only these two types have a child level under their key and no value text.
bool isLevelType(const QString &type) { return type == kDict || type == kArray; }

// Whole-number text of a value: rounded half away from zero, always digits (zero is "0").
QString integerText(double v)
{
    // NaN and infinities have no whole-number form and are stored as "0".
    if (!std::isfinite(v))
        return QStringLiteral("0");
    // std::round goes half away from zero, so 2.5 gives "3" and -2.5 gives "-3".
    const double r = std::round(v);
    // Converting a double at or beyond 2^63 to qint64 is undefined, so values near either end are
    // pinned to the limit. The bound sits just inside the range, so 9.21e18 also becomes the
    // maximum.
    if (r >= 9.2e18)
        return QString::number(std::numeric_limits<qint64>::max());
    if (r <= -9.2e18)
        return QString::number(std::numeric_limits<qint64>::min());
    return QString::number(qint64(r));
}

int toInt32(double v)
{
    // Same rounding and clamping as integerText, but to the int range; NaN gives 0.
    if (!std::isfinite(v))
        return 0;
    const double r = std::round(v);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

// A date field of plain decimal digits; -1 for anything else.
int dateField(const QString &text)
{
    // At most nine digits, so toInt cannot overflow an int; a longer field counts as malformed.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return text.toInt();
}

// A time field within 0..limit; -1 for anything else.
int timeField(const QString &text, int limit)
{
    // The int conversion drops any fraction of a value in range, and anything negative or above
    // limit gives -1.
    const double v = Numbers::Val(text);
    return v >= 0 && v <= limit ? int(v) : -1;
}

} // namespace

plistDict::plistDict() = default;

void plistDict::SetError(bool flag, const QString &message)
{
    // A level not yet tied to a document records nothing.
    if (!rootClass)
        return;
    rootClass->error = flag;
    rootClass->errorMessage = message;
    // The debug output shows only errors being raised, not the clearing calls made at the start of
    // each check.
    if (flag && rootClass->debug)
        plist::showDebug(message);
}

QString plistDict::GetValue(const QString &key, const QString &defaultValue)
{
    // A missing key is created as a string holding the default, so the default is both stored and
    // returned.
    if (!Exists(key))
        SetString(key, defaultValue);
    // Cleared after the store so that the result reflects only this read.
    SetError(false, QString());
    // A key in types with no text, such as a level made by AddChild or AddArray, ends here with an
    // error and an empty result.
    if (!values.contains(key)) {
        SetError(true, QStringLiteral("Key ") + key + QStringLiteral(" does not exist"));
        return QString();
    }
    // For a key holding scalar text, TypeOK only turns away the level type names.
    return TypeOK(key) ? values.value(key) : QString();
}

bool plistDict::TypeOK(const QString &key)
{
    const QString type = types.value(key);
    if (isLevelType(type)) {
        SetError(true, QStringLiteral("Illegal Type: ") + key + QStringLiteral(" is a ") + type);
        return false;
    }
    return true;
}

int plistDict::CheckType(const QString &key, const QString &type)
{
    SetError(false, QString());
    // Returns 2 when the key is new, 1 when it already has this type, and 0 (with an error) when
    // it has another. Setters store on 1 or 2, so a key's type is never silently changed.
    if (!types.contains(key))
        return 2;
    const QString existing = types.value(key);
    if (existing == type)
        return 1;
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + existing);
    return 0;
}

bool plistDict::CheckArray()
{
    SetError(false, QString());
    if (isArray)
        return true;
    SetError(true, name + QStringLiteral(" is not an array"));
    return false;
}

plistDict *plistDict::level(const QString &key) const
{
    const auto it = m_childIndex.constFind(key);
    // A key in m_childIndex always points at a filled slot, because dropChildren erases the key
    // before emptying its slot.
    return it == m_childIndex.cend() ? nullptr : children[size_t(*it)].get();
}

plistDict *plistDict::child(const QString &childName)
{
    // When name is already a scalar entry, or this level is an array, AddChild refuses and the
    // second lookup yields nullptr.
    if (plistDict *found = level(childName))
        return found;
    AddChild(childName);
    return level(childName);
}

plistDict *plistDict::index(int number) const
{
    // Array items are keyed by their numbers as text, so item 3 is looked up under "3".
    return level(QString::number(number));
}

void plistDict::store(const QString &key, const QString &type, const QString &text)
{
    values.set(key, text);
    types.set(key, type);
    // Any write resets the entry's search mark.
    searched.set(key, false);
}

void plistDict::SetString(const QString &key, const QString &value)
{
    if (CheckType(key, QStringLiteral("string")) != 0)
        store(key, QStringLiteral("string"), value);
}

void plistDict::SetBoolean(const QString &key, bool value)
{
    if (CheckType(key, QStringLiteral("boolean")) != 0)
        store(key, QStringLiteral("boolean"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

void plistDict::SetInteger(const QString &key, double value)
{
    if (CheckType(key, QStringLiteral("integer")) != 0)
        store(key, QStringLiteral("integer"), integerText(value));
}

void plistDict::SetDouble(const QString &key, double value)
{
    // Shortest text that reads back to the same double, always with "." whatever the locale.
    if (CheckType(key, QStringLiteral("real")) != 0)
        store(key, QStringLiteral("real"), QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

void plistDict::SetDate(const QString &key, const Date &value)
{
    if (CheckType(key, QStringLiteral("date")) != 0)
        store(key, QStringLiteral("date"), dateText(value));
}

void plistDict::SetData(const QString &key, const QString &value)
{
    // A child level's key has to keep its level; anything scalar simply becomes data.
    const QString existing = types.value(key);
    if (isLevelType(existing)) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + existing);
        return;
    }
    store(key, QStringLiteral("data"), value);
}

int plistDict::GetInteger(const QString &key, int defaultValue)
{
    // The default is stored as an integer, so a later GetInteger of the same key returns it
    // without a default.
    if (!Exists(key))
        SetInteger(key, defaultValue);
    if (!TypeOK(key))
        return 0;
    // Date text would not parse as a number, so -1 with an error is returned instead. String, real
    // or data text goes through Numbers::Val and is rounded and clamped to int.
    if (types.value(key) == QLatin1String("date")) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1;
    }
    return toInt32(Numbers::Val(GetValue(key)));
}

double plistDict::GetDouble(const QString &key, double defaultValue)
{
    if (!Exists(key))
        SetDouble(key, defaultValue);
    if (!TypeOK(key))
        return 0.0;
    if (types.value(key) == QLatin1String("date")) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1.0;
    }
    return Numbers::Val(GetValue(key));
}

bool plistDict::GetBoolean(const QString &key, bool defaultValue)
{
    if (!Exists(key))
        SetBoolean(key, defaultValue);
    const QString type = types.value(key);
    // Only the exact text "true" reads as true. Any type other than boolean yields false with an
    // error, even when its text is "true".
    if (type == QLatin1String("boolean"))
        return values.value(key) == QLatin1String("true");
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
    return false;
}

std::optional<Date> plistDict::GetDate(const QString &key)
{
    return GetDate(key, now());
}

std::optional<Date> plistDict::GetDate(const QString &key, const Date &defaultValue)
{
    if (!Exists(key))
        SetDate(key, defaultValue);
    // Only a child level gives nullopt. Malformed text below gives the current moment with the
    // error set.
    if (!TypeOK(key))
        return std::nullopt;
    const Date current = now();
    const QString s = GetValue(key);

    // Stored text has the form YYYY-MM-DDTHH:MM:SSZ; without a "T" the whole text is taken as the
    // date part and the time is midnight.
    QString datePart = s, timePart;
    const qsizetype t = s.indexOf(QLatin1Char('T'));
    if (t >= 0) {
        datePart = s.left(t);
        timePart = s.mid(t + 1);
        if (timePart.endsWith(QLatin1Char('Z')))
            timePart.chop(1);
    }
    const QStringList d = datePart.split(QLatin1Char('-'));
    // A missing or non-digit field becomes -1, and QDate refuses month 0 or day 0 or a day past
    // the month's end.
    const int year = dateField(d.value(0));
    const int month = dateField(d.value(1));
    const int day = dateField(d.value(2));
    // The 1..9999 year range matches the four-digit year that dateText writes.
    if (year < 1 || year > 9999 || month < 0 || day < 0 || !QDate(year, month, day).isValid()) {
        SetError(true, QStringLiteral("Could not create date object from ") + key + QLatin1Char('(') + s
                           + QLatin1Char(')'));
        return current;
    }
    int hour = 0, minute = 0, second = 0;
    // A time part may also lack fields (for example minutes only); each is range-checked on its
    // own.
    if (!timePart.isEmpty()) {
        const QStringList f = timePart.split(QLatin1Char(':'));
        hour = timeField(f.value(0), 23);
        minute = timeField(f.value(1), 59);
        second = timeField(f.value(2), 59);
        if (hour < 0 || minute < 0 || second < 0) {
            SetError(true, QStringLiteral("Could not create date object from ") + key + QLatin1Char('(') + s
                               + QLatin1Char(')'));
            return current;
        }
    }
    return Date(year, month, day, hour, minute, second);
}

QString plistDict::MakeTwo(int number)
{
    // Pads one-digit values: 7 gives "07" and 12 gives "12".
    return number <= 9 ? QLatin1Char('0') + QString::number(number) : QString::number(number);
}

QString plistDict::dateText(const Date &date)
{
    // Four year digits: readers of the XML form (plistlib among them) take no other width.
    return QStringLiteral("%1").arg(date.Year(), 4, 10, QLatin1Char('0')) + QLatin1Char('-') + MakeTwo(date.Month()) + QLatin1Char('-')
           + MakeTwo(date.Day()) + QLatin1Char('T') + MakeTwo(date.Hour()) + QLatin1Char(':')
           + MakeTwo(date.Minute()) + QLatin1Char(':') + MakeTwo(date.Second()) + QLatin1Char('Z');
}

Date plistDict::now()
{
    const QDateTime n = QDateTime::currentDateTime();
    const QDate d = n.date();
    const QTime t = n.time();
    // Seconds resolution: milliseconds are dropped, matching what dateText can store.
    return Date(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

plistDict *plistDict::addLevel(const QString &key, bool array)
{
    // A level at depth kMaxDepth can have no children, so the deepest level made has depth
    // kMaxDepth.
    if (m_depth >= kMaxDepth)
        return nullptr;
    // One level per key: a key met again (a file that repeats it) replaces the earlier level.
    dropChildren(key);
    children.push_back(std::make_unique<plistDict>());
    childrenNames.append(key);
    // The index records the new last slot, which dropChildren has already released from any
    // earlier level of the same key.
    m_childIndex.insert(key, qsizetype(children.size()) - 1);
    plistDict *made = children.back().get();
    made->name = key;
    made->isArray = array;
    made->parent = this;
    // Children share the document so their errors land in the same fields.
    made->rootClass = rootClass;
    made->m_depth = m_depth + 1;
    return made;
}

void plistDict::dropChildren(const QString &key)
{
    const auto it = m_childIndex.constFind(key);
    if (it == m_childIndex.cend())
        return;
    const qsizetype at = *it;
    m_childIndex.erase(it);
    // Removing the last slot also pops any holes behind it, so the vector never ends in an empty
    // slot and the hole count stays exact.
    if (at == qsizetype(children.size()) - 1) {
        children.pop_back();
        childrenNames.removeLast();
        while (!children.empty() && !children.back()) {
            children.pop_back();
            childrenNames.removeLast();
            --m_childHoles;
        }
        return;
    }
    children[size_t(at)].reset();
    childrenNames[at].clear();
    ++m_childHoles;
    // Slots are closed up once holes outnumber live levels. With 5 slots and 3 holes, 3 > 2
    // triggers it; with 2 holes, 2 > 3 does not.
    if (m_childHoles > qsizetype(children.size()) - m_childHoles)
        closeChildSlots();
}

void plistDict::closeChildSlots()
{
    if (m_childHoles == 0)
        return;
    size_t to = 0;
    // A stable compaction keeps the levels in the order they were made, updating the index only
    // for the ones that move.
    for (size_t from = 0; from < children.size(); ++from) {
        if (!children[from])
            continue;
        if (to != from) {
            children[to] = std::move(children[from]);
            childrenNames[qsizetype(to)] = childrenNames.at(qsizetype(from));
            m_childIndex[childrenNames.at(qsizetype(to))] = qsizetype(to);
        }
        ++to;
    }
    children.resize(to);
    childrenNames.resize(qsizetype(to));
    m_childHoles = 0;
}

// The level under from goes under the key to (which has no level), keeping its slot.
void plistDict::renameLevel(const QString &from, const QString &to)
{
    const auto it = m_childIndex.constFind(from);
    if (it == m_childIndex.cend())
        return;
    const qsizetype at = *it;
    m_childIndex.erase(it);
    m_childIndex.insert(to, at);
    childrenNames[at] = to;
    // The slot keeps its position, so the level's place in creation order is unchanged.
    children[size_t(at)]->name = to;
}

QString plistDict::childName(int i) const
{
    // Without holes, i maps straight to a slot and must lie in 0..childCount()-1.
    if (m_childHoles == 0)
        return childrenNames.at(i);
    // With holes, only filled slots are counted, so i still counts live levels; an i past the end
    // gives an empty key.
    for (qsizetype c = 0; c < childrenNames.size(); ++c)
        if (children[size_t(c)] && i-- == 0)
            return childrenNames.at(c);
    return QString();
}

plistDict *plistDict::childAt(int i) const
{
    if (m_childHoles == 0)
        return children.at(size_t(i)).get();
    for (const auto &c : children)
        if (c && i-- == 0)
            return c.get();
    return nullptr;
}

plistDict::~plistDict()
{
    // Levels are taken apart from the bottom up without recursion, whatever the depth.
    std::vector<std::unique_ptr<plistDict>> pending = std::move(children);
    // Default destruction would recurse once per nested level. Here each level's children are
    // moved out first, so every nested destructor starts with an empty vector.
    while (!pending.empty()) {
        std::unique_ptr<plistDict> last = std::move(pending.back());
        pending.pop_back();
        if (!last)
            continue;
        for (auto &c : last->children)
            if (c)
                pending.push_back(std::move(c));
        last->children.clear();
    }
}

void plistDict::removeEntry(const QString &key)
{
    values.remove(key);
    types.remove(key);
    searched.remove(key);
    dropChildren(key);
}

namespace {

QString tooDeep(const QString &key)
{
    return QStringLiteral("Nesting too deep: ") + key;
}

} // namespace

void plistDict::AddChild(const QString &childName)
{
    SetError(false, QString());
    // Any existing entry blocks the name, scalar or level alike.
    if (types.contains(childName)) {
        SetError(true, QStringLiteral("Child exists: ") + childName + QStringLiteral(" already exists"));
        return;
    }
    // A named entry in an array would break the numbering of its items.
    if (isArray) {
        SetError(true, name + QStringLiteral(" is an array"));
        return;
    }
    if (!addLevel(childName, false)) {
        SetError(true, tooDeep(childName));
        return;
    }
    // A level entry gets a type but no value text; GetValue depends on this to report it.
    types.set(childName, kDict);
    searched.set(childName, false);
}

bool plistDict::AddArray(const QString &arrayName)
{
    SetError(false, QString());
    if (types.contains(arrayName)) {
        SetError(true, QStringLiteral("Array exists: ") + arrayName + QStringLiteral(" already exists"));
        return false;
    }
    if (isArray) {
        SetError(true, name + QStringLiteral(" is an array"));
        return false;
    }
    if (!addLevel(arrayName, true)) {
        SetError(true, tooDeep(arrayName));
        return false;
    }
    types.set(arrayName, kArray);
    searched.set(arrayName, false);
    return true;
}

QString plistDict::StripAll(const QString &line)
{
    qsizetype i = 0;
    // Drops leading tabs, line breaks and other control characters but keeps spaces, so
    // "\t\t<key>" becomes "<key>".
    while (i < line.size() && line.at(i).unicode() < 32)
        ++i;
    return line.mid(i);
}

namespace {

// Characters that XML 1.0 cannot carry in any form, not even as a reference.
bool xmlForbidden(char32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

const QChar kReplacement(0xFFFD);

} // namespace

QString plistDict::XmlChars(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // A valid surrogate pair is stepped over as a whole; a lone surrogate falls through and is
        // replaced.
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (xmlForbidden(c.unicode()) || c.isSurrogate())
            out[i] = kReplacement;
    }
    return out;
}

namespace {

// Whether the writer has to change anything in a text; most texts it meets are plain, and
// handing those back as they are spares making a new text for each.
bool needsCoding(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Characters from U+D800 up always take the slow path, even when XmlChars will leave them
        // unchanged. CR and the other control characters below 0x20, apart from TAB and LF, do so
        // as well.
        if (u < 0x20 ? (u != '\t' && u != '\n') : (u == '&' || u == '<' || u == '>' || u >= 0xD800))
            return true;
    }
    return false;
}

} // namespace

QString plistDict::BracketsToCode(const QString &text)
{
    // Characters from U+D800 up are looked at closely below (surrogates, U+FFFE, U+FFFF).
    if (!needsCoding(text))
        return text;
    // Forbidden characters are replaced before escaping, so no reference is ever written for them.
    const QString safe = XmlChars(text);
    QString out;
    out.reserve(safe.size());
    for (qsizetype i = 0; i < safe.size(); ++i) {
        const QChar c = safe.at(i);
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\r':
            // A raw CR (or CR LF) would come back to every reader as an LF.
            out += QLatin1String("&#13;");
            break;
        default: out += c;
        }
    }
    return out;
}

QString plistDict::CodeToBrackets(const QString &raw)
{
    // Raw forbidden characters are replaced before decoding. A decoded reference to one is checked
    // separately below.
    const QString text = XmlChars(raw);
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        const qsizetype semi = c == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        // The name between "&" and ";" must be 1 to 11 characters long. "&#x10FFFF;" fits, while
        // "&;" or a longer run with padded digits is kept literally.
        if (semi > i + 1 && semi - i <= 12) {
            const QStringView name = QStringView(text).mid(i + 1, semi - i - 1);
            char32_t code = 0;
            if (name == u"lt")
                code = '<';
            else if (name == u"gt")
                code = '>';
            else if (name == u"amp")
                code = '&';
            else if (name == u"quot")
                code = '"';
            else if (name == u"apos")
                code = '\'';
            else if (name.startsWith(u'#')) {
                bool ok = false;
                // "&#x41;" and "&#65;" both give 'A'.
                const uint v = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X'))
                                   ? name.mid(2).toUInt(&ok, 16)
                                   : name.mid(1).toUInt(&ok, 10);
                // Zero, surrogate code points and values past U+10FFFF are not decoded and remain
                // as literal text. A decodable forbidden character such as "&#1;" becomes U+FFFD.
                if (ok && v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                    code = xmlForbidden(v) ? kReplacement.unicode() : v;
            }
            if (code) {
                // Appended as UTF-16 by hand: the converters take a U+FEFF standing alone for a
                // byte-order mark and drop it, and with it a key or a value's first character.
                if (QChar::requiresSurrogates(code)) {
                    out += QChar(QChar::highSurrogate(code));
                    out += QChar(QChar::lowSurrogate(code));
                } else {
                    out += QChar(char16_t(code));
                }
                i = semi + 1;
                continue;
            }
        }
        // An "&" that starts no reference (older files wrote it bare) is kept as it stands.
        out += c;
        ++i;
    }
    return out;
}
