/*
 * Converts between the stored count of seconds since 1904 and calendar fields, using day counts of
 * the proleptic Gregorian calendar. Every field accessor recomputes all the fields from the
 * seconds, so reading Year then Month costs two full conversions. The SQL-style formatters print
 * those fields, and fromSQLDateTime parses the same shape back through the field constructor.
 */
#include "core/date.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), Howard Hinnant's algorithm.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counts years from March, so that February and its leap day fall at the end of the year.
    y -= m <= 2;
    // Subtracting 399 turns C++ truncating division into floor division for negative years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The final subtraction moves day zero from 0000-03-01 to 1970-01-01.
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 yy = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

} // namespace

Date::Date(int year, int month, int day, int hour, int minute, int second)
{
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    // 64-bit sums: callers may hand over pieces that are out of their range, which simply carry.
    m_seconds = double(days * 86400 + qint64(hour) * 3600 + qint64(minute) * 60 + qint64(second) + kUnixEpoch);
}

qint64 Date::wholeSeconds() const
{
    // Floor rather than truncation: -0.5 becomes -1, so a fractional time before 1904 reads as the
    // earlier second.
    return qint64(std::floor(m_seconds));
}

Date::Fields Date::fields() const
{
    const qint64 unix = wholeSeconds() - kUnixEpoch;
    qint64 days = unix / 86400;
    qint64 rem = unix % 86400;
    // Division truncates toward zero, so a negative remainder is moved into the previous day: unix
    // -1 gives days 0 and rem -1, then days -1 and rem 86399, which is 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = int(rem / 3600);
    f.minute = int(rem / 60 % 60);
    f.second = int(rem % 60);
    return f;
}

int Date::Year() const { return fields().year; }
int Date::Month() const { return fields().month; }
int Date::Day() const { return fields().day; }
int Date::Hour() const { return fields().hour; }
int Date::Minute() const { return fields().minute; }
int Date::Second() const { return fields().second; }

int Date::DayOfWeek() const
{
    qint64 days = (wholeSeconds() - kUnixEpoch) / 86400;
    // The same floor correction as in fields(), so times before 1970 fall on the right day.
    if ((wholeSeconds() - kUnixEpoch) % 86400 < 0)
        --days;
    // 1970-01-01 was a Thursday (5 when Sunday is 1).
    qint64 w = (days + 4) % 7;
    if (w < 0)
        w += 7;
    // Days 3 (1970-01-04, a Sunday) gives (3 + 4) % 7 = 0, which returns 1.
    return int(w) + 1;
}

QString Date::SQLDate() const
{
    const Fields f = fields();
    return QString::asprintf("%04d-%02d-%02d", f.year, f.month, f.day);
}

QString Date::SQLTime() const
{
    const Fields f = fields();
    return QString::asprintf("%02d:%02d:%02d", f.hour, f.minute, f.second);
}

QString Date::SQLDateTime() const
{
    const Fields f = fields();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
}

bool Date::fromSQLDateTime(const QString &text, Date *out)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    // Groups that did not match capture an empty string, and toInt gives 0 for it, so "2001-09-09"
    // reads as midnight.
    const int month = m.captured(2).toInt(), day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    // Each field is checked only against its own range, so "2001-02-30" passes and the constructor
    // carries it to 2001-03-02.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    *out = Date(m.captured(1).toInt(), month, day, hour, minute, second);
    return true;
}
