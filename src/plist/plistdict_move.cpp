#include "plist/plistdict.h"

#include "plist/plist.h"

#include <vector>

namespace {

bool isLevelType(const QString &type)
{
    return type == QLatin1String("dict") || type == QLatin1String("array");
}

} // namespace

QString plistDict::AbsolutePath()
{
    // Up to the level that has no parent: a key that happens to be "root" is just a key.
    path = QLatin1Char(':') + name;
    for (const plistDict *up = parent; up; up = up->parent)
        path.prepend(QLatin1Char(':') + up->name);
    return path;
}

bool plistDict::holds(const plistDict *other) const
{
    for (const plistDict *up = other; up; up = up->parent)
        if (up == this)
            return true;
    return false;
}

// What a copy changed in levels that were there before it, in order, so that a copy that
// cannot be completed can be taken back. Levels the copy made itself need no record: taking
// back the entry that holds them takes them along.
struct plistDict::CopyJournal
{
    struct Step
    {
        plistDict *level;
        QString key;
        bool existed;       // the key was there: its type, text and search mark are restored
        QString type;
        QString text;
        bool marked;
        bool mark;
        int indexOf;
    };
    std::vector<Step> steps;

    void before(plistDict *level, const QString &key)
    {
        Step step{level, key, level->Exists(key), level->types.value(key), level->values.value(key),
                  level->searched.contains(key), level->searched.value(key), level->indexOf};
        steps.push_back(std::move(step));
    }

    void takeBack()
    {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            plistDict *level = it->level;
            if (it->existed) {
                level->values.set(it->key, it->text);
                level->types.set(it->key, it->type);
                if (it->marked)
                    level->searched.set(it->key, it->mark);
                else
                    level->searched.remove(it->key);
            } else {
                // Undone from the last step back, an appended item is always the last item.
                level->removeEntry(it->key);
            }
            level->indexOf = it->indexOf;
        }
        steps.clear();
    }
};

// Copies this level's entries, in key order, into target (appended when target is an array).
// False when any of them could not be copied; *why then says why (the first failure).
bool plistDict::copyInto(plistDict *target, QString *why, CopyJournal *journal)
{
    const QStringList keys = types.keys();
    for (const QString &key : keys)
        if (!copyEntry(key, target, key, why, journal))
            return false;
    return true;
}

// journal is null while target is a level this copy made.
bool plistDict::copyEntry(const QString &key, plistDict *target, const QString &newName, QString *why,
                          CopyJournal *journal)
{
    auto fail = [why](const QString &message) {
        if (why->isEmpty())
            *why = message;
        return false;
    };
    auto record = [journal, target](const QString &name) {
        if (journal)
            journal->before(target, name);
    };
    const QString type = types.value(key);

    if (isLevelType(type)) {
        const bool array = type == QLatin1String("array");
        plistDict *receiving = nullptr;
        CopyJournal *inner = nullptr;
        if (target->isArray) {
            record(QString::number(target->count()));
            receiving = target->appendLevel(array);
            if (!receiving)
                return fail(QStringLiteral("Nesting too deep: ") + QString::number(target->count()));
        } else if (target->Exists(newName)) {
            // Into the level the target already holds under that name; a scalar there stays.
            receiving = target->level(newName);
            if (!receiving)
                return fail(QStringLiteral("Child exists: ") + newName + QStringLiteral(" already exists"));
            inner = journal;
        } else {
            record(newName);
            if (array)
                target->AddArray(newName);
            else
                target->AddChild(newName);
            receiving = target->level(newName);
            if (!receiving)
                return fail(QStringLiteral("Nesting too deep: ") + newName);
        }
        plistDict *source = level(key);
        return source ? source->copyInto(receiving, why, inner) : true;
    }

    // Scalars keep their type and their text exactly as stored (a 64-bit integer, a date of
    // any form, a type name only the file knows).
    const QString text = values.value(key);
    if (target->isArray) {
        record(QString::number(target->count()));
        target->appendItem(type, text);
        return true;
    }
    if (target->Exists(newName)) {
        const QString existing = target->types.value(newName);
        const bool dataOverScalar = type == QLatin1String("data") && !isLevelType(existing);
        if (existing != type && !dataOverScalar)
            return fail(QStringLiteral("Type Mismatch: ") + newName + QStringLiteral(" is a ") + existing);
    }
    record(newName);
    target->store(newName, type, text);
    return true;
}

void plistDict::Move(const QString &key, plistDict *target, bool remove, const QString &newName)
{
    SetError(false, QString());
    if (!target) {
        SetError(true, QStringLiteral("Destination is nil"));
        return;
    }
    if (!Exists(key)) {
        SetError(true, QStringLiteral("Source does not exist."));
        return;
    }
    const QString name = newName.isEmpty() ? key : newName;
    const plistDict *source = level(key);
    if (source && source->holds(target)) {
        SetError(true, QStringLiteral("Cannot copy ") + key + QStringLiteral(" into itself"));
        return;
    }
    if (target == this && !isArray && name == key) {
        SetError(true, QStringLiteral("Cannot copy ") + key + QStringLiteral(" onto itself"));
        return;
    }

    const QString type = types.value(key);
    const bool merged = !target->isArray && source && target->level(name);
    QString why;
    CopyJournal journal;
    const bool complete = copyEntry(key, target, name, &why, &journal);
    // The source goes only when everything under it has arrived; a part of it is no copy.
    if (!complete)
        journal.takeBack();
    else if (remove)
        Remove(key);

    QString message;
    if (!complete)
        message = why;
    else if (merged)
        message = (type == QLatin1String("array") ? QStringLiteral("Array exists: ") : QStringLiteral("Child exists: "))
                  + name + QStringLiteral(" already exists");
    SetError(!message.isEmpty(), message);
    if (target->rootClass != rootClass)
        target->SetError(!message.isEmpty(), message);
}

void plistDict::Rename(const QString &oldKey, const QString &newKey)
{
    SetError(false, QString());
    if (Exists(newKey)) {
        SetError(true, QStringLiteral("Key ") + newKey + QStringLiteral(" already exists."));
        return;
    }
    Move(oldKey, this, true, newKey);
}
