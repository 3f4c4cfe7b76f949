#pragma once

#include "plist/plist.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace plisttest {

// One level as text: dict entries "key=type:value" joined by ";", array items "type:value"
// joined by ","; child levels as "dict{...}" and "array[...]".
QString dump(const plistDict &level);

// The tree in the form plistcheck.py prints.
QJsonValue treeJson(const plistDict &level);

struct Run
{
    int code = -1;
    QByteArray out, err;
};
Run run(const QString &program, const QStringList &args, const QByteArray &input = {});

// plistlib's view of a file: {"format": ..., "root": ...}; an empty object when it cannot load it.
QJsonObject pythonDump(const QString &path, QString *error = nullptr);
// Writes root (a plistcheck tree) with plistlib as "xml" or "binary".
bool pythonWrite(const QString &path, const QString &format, const QJsonValue &root);
// xmllint --noout; the message when it refuses the file.
bool xmlWellFormed(const QString &path, QString *message);

QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &bytes);
// The document parsed from text by our reader, through a file.
std::unique_ptr<plist> loadText(const QString &folder, const QByteArray &text);

} // namespace plisttest
