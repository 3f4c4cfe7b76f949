#pragma once

#include "core/date.h"
#include "plist/plistmap.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class plist;
class plistStream;

// One level of a property list: a dict (entries keyed by text) or an array (items keyed by
// their numbers as text). Every value is held as text together with its type name; a "dict"
// or "array" entry has no text but a child level under the same key.
//
// Failures are recorded in the owning document's error fields, never raised.
class plistDict
{
public:
    plistDict();
    ~plistDict();
    plistDict(const plistDict &) = delete;
    plistDict &operator=(const plistDict &) = delete;

    plistMap<QString> values;   // key -> value text of every scalar entry
    plistMap<QString> types;    // key -> type name of every entry, child levels included
    QString name;               // this level's key in its parent; "root" at the top
    int indexOf = -1;           // in an array level: the number of the last item read or added
    bool isArray = false;
    plistDict *parent = nullptr;
    int currentIndex = 0;       // key cursor
    bool eof = false;
    plistMap<bool> searched;    // marks of the document search

    // Reading (fills this level from the stream; with readContent false it is set up empty).
    void Load(plistStream *stream, const QString &name, bool isArray, plistDict *parent, plist *rootClass,
              bool readContent);
    // Writing: this level's entries, `level` TABs deep.
    void Write(QString &out, int level) const;

    bool Exists(const QString &key) const { return types.contains(key); }
    QString GetType(const QString &key) const { return types.value(key); }
    int count() const { return types.count(); }

    QString GetValue(const QString &key, const QString &defaultValue);
    QString GetValue(const QString &key) { return GetValue(key, QString()); }
    bool TypeOK(const QString &key);
    int CheckType(const QString &key, const QString &type);
    bool CheckArray();

    // The child level under name, made as an empty dict when there is none; nullptr when name is
    // already a scalar entry (which is left alone).
    plistDict *child(const QString &name);
    // The child level of array item number; nullptr for a scalar item or a missing one.
    plistDict *index(int number) const;

    // Typed access.
    void SetString(const QString &key, const QString &value);
    void SetBoolean(const QString &key, bool value);
    void SetInteger(const QString &key, double value);
    void SetDouble(const QString &key, double value);
    void SetReal(const QString &key, double value) { SetDouble(key, value); }
    void SetDate(const QString &key, const Date &value);
    void SetData(const QString &key, const QString &value);

    QString GetString(const QString &key, const QString &defaultValue) { return GetValue(key, defaultValue); }
    QString GetString(const QString &key) { return GetValue(key, QString()); }
    int GetInteger(const QString &key, int defaultValue);
    int GetInteger(const QString &key) { return GetInteger(key, 0); }
    bool GetBoolean(const QString &key, bool defaultValue);
    bool GetBoolean(const QString &key) { return GetBoolean(key, true); }
    double GetDouble(const QString &key, double defaultValue);
    double GetDouble(const QString &key) { return GetDouble(key, 0.0); }
    double GetReal(const QString &key, double defaultValue) { return GetDouble(key, defaultValue); }
    double GetReal(const QString &key) { return GetDouble(key, 0.0); }
    std::optional<Date> GetDate(const QString &key, const Date &defaultValue);
    std::optional<Date> GetDate(const QString &key);
    QString GetData(const QString &key, const QString &defaultValue) { return GetValue(key, defaultValue); }
    QString GetData(const QString &key) { return GetValue(key, QString()); }

    // Structure. AddChild and AddArray make named levels and are refused on an array level,
    // whose keys are item numbers; the Append family adds numbered items to an array level.
    void AddChild(const QString &name);
    bool AddArray(const QString &name);
    void AppendString(const QString &value);
    void AppendInteger(int value);
    void AppendDouble(double value);
    void AppendBoolean(bool value);
    void AppendData(const QString &value);
    void AppendDate(const Date &value);
    void AppendDict();
    void AppendArray();
    // On an array level a text of decimal digits (with an optional "-") is an item number; on a
    // dict level a text is always a key.
    void Remove(const QString &keyOrNumber);
    // Removes item number; the items behind it move down one number, levels included.
    void Remove(int number);

    // Key cursor over all keys in key order.
    void MoveFirst();
    void MoveNext();
    void MoveLast();
    QString CurrentKey();

    // ":root:Prefs:Window" for a level Window in a dict Prefs under the top level.
    QString AbsolutePath();
    // Copies the entry under key, with everything under it, into target under newName (the same
    // key when empty); with remove, the entry then leaves this level, but only once the copy is
    // complete. A copy that cannot be completed is taken out of the target again, which is then
    // as it was before. Values keep their type and text exactly as stored.
    void Move(const QString &key, plistDict *target, bool remove, const QString &newName);
    void Move(const QString &key, plistDict *target) { Move(key, target, true, QString()); }
    void Copy(const QString &key, plistDict *target) { Move(key, target, false, QString()); }
    void Rename(const QString &oldKey, const QString &newKey);

    // Appends this level's lines, `level` TABs deep, to the dump output (see plist::Dump).
    void Dump(int level) const;

    void SetError(bool flag, const QString &message);

    // How deep levels may nest below the top level. Deeper levels are not made (a file's deeper
    // levels are dropped as it is read), so every walk over a tree stays within a small stack.
    static constexpr int kMaxDepth = 256;
    int depth() const { return m_depth; }

    // Text helpers of the XML form.
    static QString StripAll(const QString &line);
    static QString BracketsToCode(const QString &text);
    static QString CodeToBrackets(const QString &text);
    // The text with every character that XML 1.0 cannot carry (control characters but TAB, LF
    // and CR; U+FFFE, U+FFFF; unpaired surrogates) replaced by U+FFFD.
    static QString XmlChars(const QString &text);
    static QString MakeTwo(int number);

    // Our own helpers beside the operations above: the child levels in the order they were made.
    int childCount() const { return int(children.size()) - int(m_childHoles); }
    QString childName(int i) const;
    plistDict *childAt(int i) const;
    // The child level under key, or nullptr; never makes one.
    plistDict *level(const QString &key) const;
    plist *document() const { return rootClass; }
    // Takes key out of this level whatever it holds (a child level leaves with everything under it).
    void removeEntry(const QString &key);
    // The text a date is stored as, and the date of the current moment in local wall-clock fields.
    static QString dateText(const Date &date);
    static Date now();

protected:
    // Child levels in the order they were made, and their keys. A level taken out leaves an
    // empty slot (a null level and an empty key) until the slots are closed up, so that
    // replacing or removing a level does not move all the levels made after it.
    std::vector<std::unique_ptr<plistDict>> children;
    QStringList childrenNames;                          // their keys, parallel to children
    plist *rootClass = nullptr;

private:
    friend class plist;
    plistDict *addLevel(const QString &key, bool array);
    void dropChildren(const QString &key);
    void closeChildSlots();
    void renameLevel(const QString &from, const QString &to);
    void removeNumbered(int number);
    void removeRenumbering(int number);
    void store(const QString &key, const QString &type, const QString &text);
    void appendItem(const QString &type, const QString &text);
    plistDict *appendLevel(bool array);
    bool holds(const plistDict *level) const;
    struct CopyJournal;
    bool copyEntry(const QString &key, plistDict *target, const QString &newName, QString *why,
                   CopyJournal *journal);
    bool copyInto(plistDict *target, QString *why, CopyJournal *journal);
    void dumpLines(QString &out, int level) const;

    QHash<QString, qsizetype> m_childIndex;   // key -> position in children
    qsizetype m_childHoles = 0;               // empty slots in children
    int m_depth = 0;
    QString path;
};
