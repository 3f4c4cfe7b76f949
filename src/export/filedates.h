#pragma once

#include "core/date.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace FileDates {

// The date an exported file shows for a first point with UTC digits: those digits, or with
// useLocal the digits of the zone's clock at that very instant (a summer track keeps its summer
// offset whenever it is exported).
Date dateToUse(const Date &utcDigits, bool useLocal, const QTimeZone &zone = QTimeZone::systemTimeZone());

// The instant at which the zone's clock shows these digits. Digits the clock skips when it
// springs forward have none; the nearest time it does show (the last second before the jump or
// the first after it) stands in. Invalid only when the zone cannot tell.
QDateTime instantShowing(const Date &digits, const QTimeZone &zone);

// Gives the file the modification time whose digits, read in zone, are shown. Linux has no
// settable creation time, so that half of the stamp has nothing to set. False when the time
// could not be set.
bool setModified(const QString &path, const Date &shown, const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace FileDates

// The files of one run whose date could not be set, told to the user once when the run ends.
class UndatedFiles
{
public:
    void add(const QString &path) { m_files << path; }
    bool isEmpty() const { return m_files.isEmpty(); }
    // Empty when every date was set.
    QString message() const;

private:
    QStringList m_files;
};
