#include "core/builddate.h"

Date BuildDate()
{
    // 2010-12-07 20:29:46 in wall-clock digits.
    return Date(3374598586.0);
}
