#pragma once

#include <QString>
#include <QtGlobal>

// A calendar reading without a zone: the date value the whole program uses for point times.
// It counts seconds since 1904-01-01 00:00:00 of the same wall-clock digits, so all arithmetic
// is done as if in UTC and no daylight-saving rule can ever shift a point.
class Date
{
public:
    // Seconds between 1904-01-01 and 1970-01-01.
    static constexpr qint64 kUnixEpoch = 2082844800;

    Date() = default; // 1904-01-01 00:00:00
    explicit Date(double totalSeconds) { setTotalSeconds(totalSeconds); }
    Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    static Date fromUnix(qint64 unixSeconds) { return Date(double(unixSeconds + kUnixEpoch)); }
    static Date epoch1970() { return fromUnix(0); }

    double TotalSeconds() const { return m_seconds; }
    qint64 wholeSeconds() const; // floor of TotalSeconds
    void setTotalSeconds(double s) { m_seconds = s; }
    qint64 toUnix() const { return wholeSeconds() - kUnixEpoch; }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int DayOfWeek() const; // 1 = Sunday, as the framework counts

    void addSeconds(double s) { m_seconds += s; }

    // "2001-09-09 01:46:40", "2001-09-09", "01:46:40"
    QString SQLDateTime() const;
    QString SQLDate() const;
    QString SQLTime() const;

    // Reads "YYYY-MM-DD[ HH:MM[:SS]]" (also with "T"); false on anything else.
    static bool fromSQLDateTime(const QString &text, Date *out);

    bool operator==(const Date &o) const { return m_seconds == o.m_seconds; }
    bool operator<(const Date &o) const { return m_seconds < o.m_seconds; }

private:
    struct Fields { int year, month, day, hour, minute, second; };
    Fields fields() const;
    double m_seconds = 0;
};
