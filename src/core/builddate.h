#pragma once

#include "core/date.h"

// The moment this program was built, as its version line shows it. A new value each call.
Date BuildDate();
