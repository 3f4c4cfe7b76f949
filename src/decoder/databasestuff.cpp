#include "decoder/databasestuff.h"

namespace DataBaseStuff {

bool OpenDataBase(QString *error)
{
    return true;
}

void CloseDataBase()
{
}

} // namespace DataBaseStuff
