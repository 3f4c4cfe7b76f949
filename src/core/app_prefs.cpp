#include "core/app.h"

#include "core/mainmodule.h"
#include "core/prefsfile.h"
#include "plist/plist.h"

void App::ReadPreferences()
{
    const QString path = PrefsFile::filePath(MainModule::PrefsDir, programBaseName());
    PrefList = PrefsFile::readFile(path, *MainModule::Preferences, MainModule::LogdataDir);
}

void App::WritePreferences()
{
    // Nothing to report when the file cannot be written: it keeps the last orderly quit.
    if (PrefList && MainModule::Preferences)
        PrefsFile::writeFile(*PrefList, *MainModule::Preferences);
}
