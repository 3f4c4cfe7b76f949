#pragma once

#include "core/prefs.h"

#include <QString>
#include <memory>
#include <variant>

class plist;
class plistDict;

// The preferences file: every key of Prefs with its type and default, read at start and written
// at an orderly quit.
namespace PrefsFile {

// What a key's default is: a text, a number, a switch, or the export folder of that name
// (a UI string) inside the LogData folder.
using ExportFolder = QString (*)();
using Default = std::variant<const char *, int, bool, ExportFolder>;
using Field = std::variant<QString Prefs::*, int Prefs::*, bool Prefs::*>;

struct Key
{
    const char *key;
    Field field;
    Default defaultValue;
};

// The keys in the order they are read (and added to a new file).
const Key *keys(int *count);

// "<program name>.plist" inside prefsDir.
QString filePath(const QString &prefsDir, const QString &programBaseName);

// The default of a key, with the export folders inside logdataDir.
QString textDefault(const Key &k, const QString &logdataDir);

// Fills prefs from root; a missing key takes its default and is added to root.
void readPrefs(plistDict &root, Prefs &prefs, const QString &logdataDir);
// Stores every field into root. An entry of another type than its field is left as it stands
// (it was put there by hand or by another program, and is read again at the next start).
void writePrefs(plistDict &root, const Prefs &prefs);

// Opens the file at path and fills prefs. A damaged file is copied beside itself (see
// damagedCopyPath) and the run starts from what could be read of it; anything at path that is
// not a regular file (a FIFO, a device, a folder) is moved there instead.
std::unique_ptr<plist> readFile(const QString &path, Prefs &prefs, const QString &logdataDir);
// Stores prefs into doc and saves it; false when the file could not be replaced (the old one
// then stays as it was), with failure naming the file and the reason.
bool writeFile(plist &doc, const Prefs &prefs, QString *failure = nullptr);
// Said at quit when writeFile failed; the failure goes beside it.
QString notSavedText();

// Where the copy of a damaged file goes: "<file>.damaged", or "<file>.damaged-2" and on when
// earlier copies are there.
QString damagedCopyPath(const QString &path);

} // namespace PrefsFile
