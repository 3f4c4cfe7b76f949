#include "plist/plistdict.h"

#include "plist/plist.h"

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

// Copies this level's entries, in key order, into target (appended when target is an array).
// False when any of them could not be copied; *why then says why (the first failure).
bool plistDict::copyInto(plistDict *target, QString *why)
{
    bool complete = true;
    const QStringList keys = types.keys();
    for (const QString &key : keys)
        if (!copyEntry(key, target, key, why))
            complete = false;
    return complete;
}

bool plistDict::copyEntry(const QString &key, plistDict *target, const QString &newName, QString *why)
{
    auto fail = [why](const QString &message) {
        if (why->isEmpty())
            *why = message;
        return false;
    };
    const QString type = types.value(key);

    if (isLevelType(type)) {
        const bool array = type == QLatin1String("array");
        plistDict *receiving = nullptr;
        if (target->isArray) {
            receiving = target->appendLevel(array);
            if (!receiving)
                return fail(QStringLiteral("Nesting too deep: ") + QString::number(target->count()));
        } else if (target->Exists(newName)) {
            // Into the level the target already holds under that name; a scalar there stays.
            receiving = target->level(newName);
            if (!receiving)
                return fail(QStringLiteral("Child exists: ") + newName + QStringLiteral(" already exists"));
        } else {
            if (array)
                target->AddArray(newName);
            else
                target->AddChild(newName);
            receiving = target->level(newName);
            if (!receiving)
                return fail(QStringLiteral("Nesting too deep: ") + newName);
        }
        plistDict *source = level(key);
        return source ? source->copyInto(receiving, why) : true;
    }

    // Scalars keep their type and their text exactly as stored (a 64-bit integer, a date of
    // any form, a type name only the file knows).
    const QString text = values.value(key);
    if (target->isArray) {
        target->appendItem(type, text);
        return true;
    }
    if (target->Exists(newName)) {
        const QString existing = target->types.value(newName);
        const bool dataOverScalar = type == QLatin1String("data") && !isLevelType(existing);
        if (existing != type && !dataOverScalar)
            return fail(QStringLiteral("Type Mismatch: ") + newName + QStringLiteral(" is a ") + existing);
    }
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
    const bool complete = copyEntry(key, target, name, &why);
    // The source goes only when everything under it has arrived.
    if (complete && remove)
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
