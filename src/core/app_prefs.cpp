#include "core/app.h"

#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/prefsfile.h"
#include "plist/plist.h"

void App::ReadPreferences()
{
    const QString path = PrefsFile::filePath(MainModule::PrefsDir, programBaseName());
    PrefList = PrefsFile::readFile(path, *MainModule::Preferences, MainModule::LogdataDir);
}

void App::WritePreferences()
{
    // A file that cannot be written (a full disk) keeps the last orderly quit; the user hears
    // that this session's settings are lost, and why.
    QString failure;
    if (PrefList && MainModule::Preferences && !PrefsFile::writeFile(*PrefList, *MainModule::Preferences, &failure))
        Messages::show(PrefsFile::notSavedText(), Messages::Icon::Caution, failure);
}
