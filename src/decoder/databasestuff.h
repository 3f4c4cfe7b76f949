#pragma once

#include <QString>

// The location database "Mac Wayloom.db" in the LogData folder.
namespace DataBaseStuff {

// Opens or creates the database; on failure shows the reason, fills error and returns false.
bool OpenDataBase(QString *error);
void CloseDataBase();

} // namespace DataBaseStuff
