#include "export/filedates.h"

#include <QDateTime>
#include <QFile>

namespace FileDates {

static QDateTime digitsIn(const Date &d, const QTimeZone &zone)
{
    return QDateTime(QDate(d.Year(), d.Month(), d.Day()), QTime(d.Hour(), d.Minute(), d.Second()), zone);
}

Date dateToUse(const Date &utcDigits, bool useLocal, const QTimeZone &zone)
{
    if (!useLocal)
        return utcDigits;
    const QDateTime instant = digitsIn(utcDigits, QTimeZone::utc());
    Date shown(utcDigits.TotalSeconds());
    shown.addSeconds(zone.offsetFromUtc(instant));
    return shown;
}

bool setModified(const QString &path, const Date &shown, const QTimeZone &zone)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const bool ok = file.setFileTime(digitsIn(shown, zone), QFileDevice::FileModificationTime);
    file.close();
    return ok;
}

} // namespace FileDates
