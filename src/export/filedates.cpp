/*
 * Turns a point's stored UTC digits into the date an exported file shows, and stamps that date on
 * the file. dateToUse shifts the digits by the zone's offset at the instant they name.
 * instantShowing goes the other way: it finds the instant whose local clock reads the given
 * digits, falling back to the nearest shown second when a spring-forward jump skips them.
 * setModified uses that instant for the file's modification time, and UndatedFiles gathers the
 * failed paths into one message.
 */
#include "export/filedates.h"

#include <QDir>
#include <QFile>

namespace FileDates {

// The Date's calendar fields are taken as wall-clock digits in zone; no offset is applied to them.
static QDateTime digitsIn(const Date &d, const QTimeZone &zone)
{
    return QDateTime(QDate(d.Year(), d.Month(), d.Day()), QTime(d.Hour(), d.Minute(), d.Second()), zone);
}

Date dateToUse(const Date &utcDigits, bool useLocal, const QTimeZone &zone)
{
    if (!useLocal)
        return utcDigits;
    // The digits are the UTC instant itself, so the zone is asked for its offset at that moment;
    // e.g. 12:00 in a zone at +2 hours then becomes 14:00.
    const QDateTime instant = digitsIn(utcDigits, QTimeZone::utc());
    Date shown(utcDigits.TotalSeconds());
    shown.addSeconds(zone.offsetFromUtc(instant));
    return shown;
}

QDateTime instantShowing(const Date &digits, const QTimeZone &zone)
{
    const QDateTime exact = digitsIn(digits, zone);
    if (exact.isValid() || !zone.isValid())
        return exact;
    // Digits read as UTC: a jump that skips them lies within a day of that reading in any zone.
    const qint64 wall = digits.toUnix();
    // Transitions are scanned from two days before to two days after the digits read as UTC.
    const QDateTime from = QDateTime::fromSecsSinceEpoch(wall - 2 * 86400, QTimeZone::utc());
    for (QTimeZone::OffsetData jump = zone.nextTransition(from);
         jump.atUtc.isValid() && jump.atUtc.toSecsSinceEpoch() <= wall + 2 * 86400;
         jump = zone.nextTransition(jump.atUtc)) {
        const qint64 at = jump.atUtc.toSecsSinceEpoch();
        const qint64 before = zone.offsetFromUtc(jump.atUtc.addSecs(-1));
        const qint64 after = jump.offsetFromUtc;
        const qint64 gapStart = at + before; // the first skipped digits, as seconds
        const qint64 gapEnd = at + after;    // the digits shown at the jump
        // E.g. at = 1000, before = 3600, after = 7200 gives gapStart 4600 and gapEnd 8200, so the
        // digits 4600 to 8199 are never shown.
        if (wall < gapStart || wall >= gapEnd)
            continue;
        // With wall 5000: 401 seconds back to 4599 against 3200 forward to 8200, so at - 1 wins; a
        // tie goes to at.
        const qint64 toLastBefore = wall - gapStart + 1;
        const qint64 toFirstAfter = gapEnd - wall;
        return QDateTime::fromSecsSinceEpoch(toLastBefore < toFirstAfter ? at - 1 : at, zone);
    }
    return {};
}

bool setModified(const QString &path, const Date &shown, const QTimeZone &zone)
{
    const QDateTime instant = instantShowing(shown, zone);
    if (!instant.isValid())
        return false;
    QFile file(path);
    // setFileTime needs an open file; nothing is read from it.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const bool ok = file.setFileTime(instant, QFileDevice::FileModificationTime);
    file.close();
    return ok;
}

} // namespace FileDates

QString UndatedFiles::message() const
{
    if (m_files.isEmpty())
        return {};
    const QString first = QDir::toNativeSeparators(m_files.constFirst());
    if (m_files.size() == 1)
        return QStringLiteral("The date of \"%1\" could not be set.").arg(first);
    // E.g. three files give "and of 2 more".
    return QStringLiteral("The date of \"%1\" and of %2 more exported files could not be set.")
        .arg(first)
        .arg(m_files.size() - 1);
}
