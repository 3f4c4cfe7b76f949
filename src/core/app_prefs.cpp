#include "core/app.h"

void App::ReadPreferences()
{
}

void App::WritePreferences()
{
}
