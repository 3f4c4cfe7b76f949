#pragma once

#include "core/prefs.h"

#include <QString>
#include <memory>

class Database;

// Program-wide state that belongs to no window. Set during start-up, read everywhere.
namespace MainModule {

extern std::unique_ptr<Prefs> Preferences;
extern Database *RealDB;            // the open location database
extern QString PrefsDir;            // folder of the preferences file
extern QString LogdataDir;          // the LogData folder
extern QString ExifTool;            // "/usr/bin/exiftool", whether or not it exists
extern int MemoryTotal;             // logger memory in bytes
extern int ProgressTime;            // ticks of the timed progress sheet
extern bool AnswerYes;              // answer of the erase question
extern bool AbortDownload;          // the user asked to stop a download
extern QString ImagePath;           // folder of the KMZ icon pictures

// value in upper-case hex, zero-padded to width; never cut.
QString HexS(qint64 value, int width);

} // namespace MainModule
