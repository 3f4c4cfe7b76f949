#pragma once

#include "../support/toolrun.h"
#include "plist/plist.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace plisttest {

// A property list file up to the opening of its top dict, and from the close of that dict on.
inline const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                "<plist version=\"1.0\">\n<dict>\n";
inline const QByteArray kTail = "</dict>\n</plist>\n";

// One level as text: dict entries "key=type:value" joined by ";", array items "type:value"
// joined by ","; child levels as "dict{...}" and "array[...]".
QString dump(const plistDict &level);

// A document whose file does not exist yet: its top level records errors like any other.
struct Doc
{
    QTemporaryDir dir;
    std::unique_ptr<plist> doc = std::make_unique<plist>(dir.filePath(QStringLiteral("new.plist")));
    plistDict &root = *doc->root;
    QString error() const { return doc->error ? doc->errorMessage : QString(); }
};

// The same for cases to which the new document's "does not exist" is no concern.
struct ClearedDoc : Doc
{
    ClearedDoc() { root.SetError(false, QString()); }
};

// One row of a table of level operations: the setup and the operation run on a fresh document's
// top level; what the operation returned, the level afterwards (as dump() writes it) and the
// document's error ("" for none) must be as given.
struct OpCase
{
    const char *name;
    std::function<void(plistDict &)> setup;
    std::function<QString(plistDict &)> op;
    const char *result;
    const char *level;
    const char *error;
};

// cleared: each case starts from a ClearedDoc rather than a Doc.
void runOpCases(const std::vector<OpCase> &cases, bool cleared);

// The tree in the form plistcheck.py prints.
QJsonValue treeJson(const plistDict &level);

// plistlib's view of a file: {"format": ..., "root": ...}; an empty object when it cannot load it.
QJsonObject pythonDump(const QString &path, QString *error = nullptr);
// Writes root (a plistcheck tree) with plistlib as "xml" or "binary"; an xml file with declared
// as its declaration's encoding name and its bytes made with Python's codec (see plistcheck.py).
bool pythonWrite(const QString &path, const QString &format, const QJsonValue &root, const QString &declared = {},
                 const QString &codec = {});
// xmllint --noout; the message when it refuses the file.
bool xmlWellFormed(const QString &path, QString *message);

// The same three readings as values a test compares whole, so a failure shows what was seen:
// a plistcheck tree given as JSON text, plistlib's reading of a file's root (or why it refused
// the file), and xmllint's verdict (true, or its message).
QJsonValue tree(const char *json);
QJsonValue seenByPlistlib(const QString &path);
QJsonValue lintResult(const QString &path);

QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &bytes);
// The document parsed from text by our reader, through a file.
std::unique_ptr<plist> loadText(const QString &folder, const QByteArray &text);

} // namespace plisttest
