#pragma once

#include "core/date.h"

#include <QString>
#include <QTimeZone>

namespace FileDates {

// The date an exported file shows for a first point with UTC digits: those digits, or with
// useLocal the digits of the zone's clock at that very instant (a summer track keeps its summer
// offset whenever it is exported).
Date dateToUse(const Date &utcDigits, bool useLocal, const QTimeZone &zone = QTimeZone::systemTimeZone());

// Gives the file the modification time whose digits, read in zone, are shown. Linux has no
// settable creation time, so that half of the stamp has nothing to set.
bool setModified(const QString &path, const Date &shown, const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace FileDates
