/*
 * Implements the helpers the plist tests share. runOpCases runs a table of level operations on
 * fresh documents and compares result, dump and error. dump and treeJson turn a plistDict level
 * into compact text or into the JSON tree that plistcheck.py prints, so the documents written here
 * can be compared with plistlib's reading. The remaining functions run python3 with plistcheck.py
 * or xmllint through runTool, and read or write whole files.
 */
#include "plisttesttools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace plisttest {

// Each case gets its own document in a new temporary directory, so no state passes from one case
// to the next. Result, level and error are compared in that order, each tagged with the case name.
void runOpCases(const std::vector<OpCase> &cases, bool cleared)
{
    for (const OpCase &c : cases) {
        std::unique_ptr<Doc> fresh = cleared ? std::make_unique<ClearedDoc>() : std::make_unique<Doc>();
        Doc &d = *fresh;
        c.setup(d.root);
        const QString result = c.op(d.root);
        EXPECT_EQ(result, QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(dump(d.root), QString::fromUtf8(c.level)) << c.name;
        EXPECT_EQ(d.error(), QString::fromUtf8(c.error)) << c.name;
    }
}

QString dump(const plistDict &level)
{
    QStringList parts;
    for (int i = 0; i < level.types.count(); ++i) {
        const QString key = level.types.keyAt(i);
        const QString type = level.types.value(key);
        QString item;
        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            const plistDict *child = nullptr;
            for (int c = 0; c < level.childCount(); ++c)
                if (level.childName(c) == key)
                    child = level.childAt(c);
            const bool array = type == QLatin1String("array");
            item = type + (array ? "[" : "{") + (child ? dump(*child) : QStringLiteral("?")) + (array ? "]" : "}");
        } else {
            item = type + ':' + (level.values.contains(key) ? level.values.value(key) : QStringLiteral("<none>"));
        }
        parts << (level.isArray ? item : key + '=' + item);
    }
    return parts.join(level.isArray ? QStringLiteral(",") : QStringLiteral(";"));
}

// Builds [type, value] pairs. A real is converted to a JSON number so it compares numerically with
// plistlib's output, other scalars stay as strings, and a child level recurses. If no child
// matches the key, the value stays null.
QJsonValue treeJson(const plistDict &level)
{
    QJsonObject object;
    QJsonArray array;
    for (int i = 0; i < level.types.count(); ++i) {
        const QString key = level.types.keyAt(i);
        const QString type = level.types.value(key);
        QJsonValue value;
        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            for (int c = 0; c < level.childCount(); ++c)
                if (level.childName(c) == key)
                    value = treeJson(*level.childAt(c));
        } else if (type == QLatin1String("real")) {
            value = QJsonArray{type, level.values.value(key).toDouble()};
        } else {
            value = QJsonArray{type, level.values.value(key)};
        }
        if (level.isArray)
            array.append(value);
        else
            object.insert(key, value);
    }
    return level.isArray ? QJsonValue(QJsonArray{QStringLiteral("array"), array})
                         : QJsonValue(QJsonArray{QStringLiteral("dict"), object});
}

// The script path is built from the WAYLOOM_SOURCE_DIR text that the build supplies.
static QString script()
{
    return QStringLiteral(WAYLOOM_SOURCE_DIR "/tests/plist/plistcheck.py");
}

// A non-zero exit returns an empty object and, if error is given, passes the script's stderr to
// it. Otherwise stdout is parsed, and output that is not a JSON object also gives an empty object.
QJsonObject pythonDump(const QString &path, QString *error)
{
    const ToolRun r = runTool(QStringLiteral("python3"), {script(), QStringLiteral("dump"), path});
    if (r.exitCode != 0) {
        if (error)
            *error = QString::fromUtf8(r.err);
        return {};
    }
    return QJsonDocument::fromJson(r.out).object();
}

// The tree is handed to runTool as request data, wrapped as {"root": ...}. declared and codec are
// added to the arguments only when a codec is given, so a declared name without a codec is not
// passed.
bool pythonWrite(const QString &path, const QString &format, const QJsonValue &root, const QString &declared,
                 const QString &codec)
{
    const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("root"), root}}).toJson();
    QStringList args{script(), QStringLiteral("write"), path, format};
    if (!codec.isEmpty())
        args << declared << codec;
    return runTool(QStringLiteral("python3"), args, request).exitCode == 0;
}

// Well formed means exit code 0 with nothing on stderr; --nonet stops xmllint from fetching the
// DOCTYPE's DTD over the network.
bool xmlWellFormed(const QString &path, QString *message)
{
    const ToolRun r = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), path});
    if (message)
        *message = QString::fromUtf8(r.err);
    return r.exitCode == 0 && r.err.isEmpty();
}

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fails if the file cannot be opened, or if fewer bytes are written than given.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Each call overwrites loaded.plist in folder, so two documents loaded from one folder share a
// path.
std::unique_ptr<plist> loadText(const QString &folder, const QByteArray &text)
{
    const QString path = QDir(folder).filePath(QStringLiteral("loaded.plist"));
    writeAll(path, text);
    return std::make_unique<plist>(path);
}

// Expects JSON text whose top level is an array; anything else gives an empty array.
QJsonValue tree(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

// A refused or unparsed dump becomes a string carrying the reason, so a failed comparison prints
// why.
QJsonValue seenByPlistlib(const QString &path)
{
    QString why;
    const QJsonObject seen = pythonDump(path, &why);
    return seen.isEmpty() ? QJsonValue(QStringLiteral("plistlib refused: ") + why) : seen.value("root");
}

// true when xmllint accepts the file, otherwise its message, so a mismatch shows the complaint.
QJsonValue lintResult(const QString &path)
{
    QString message;
    return xmlWellFormed(path, &message) ? QJsonValue(true) : QJsonValue(message);
}

} // namespace plisttest
