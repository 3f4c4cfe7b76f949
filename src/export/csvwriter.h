#pragma once

#include "export/exportcommon.h"
#include "export/exportframe.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

// Comma-separated text for spreadsheets: a title line, then one line of 16 quoted fields per point,
// numbers in the user's own form (a decimal comma stays inside its quotes).
class CsvWriter : public TrackWriter
{
public:
    // titles: the 16 column titles, asked at every file opening.
    explicit CsvWriter(std::function<QStringList()> titles, QLocale locale = QLocale());

    QString extension() const override { return QStringLiteral(".CSV"); }
    bool wantsKeptGaps() const override { return false; }
    void fileOpened(const GPSRecord &first, QByteArray &out) override;
    void point(const GPSRecord &p, QByteArray &out) override;
    void fileEnds(QByteArray &) override {}

    static QString line(const QStringList &fields); // quoted, joined, no line end
    QStringList fields(const GPSRecord &p) const;

private:
    // The locale's time of day for the formats locales give: hours, minutes, seconds and AM/PM
    // marks between literal marks, with ASCII digits. It is checked against the locale itself
    // when made; a format it cannot follow, or any difference, leaves every time to the locale.
    class TimeText
    {
    public:
        void setup(const QLocale &locale, const QString &format);
        bool ready() const { return m_ready; }
        void put(ExportText::Bytes &out, int hour, int minute, int second) const;

    private:
        enum class Kind { Literal, Hour, HourTwo, Hour12, Hour12Two, Minute, MinuteTwo, Second, SecondTwo, AmPm, ampm };
        struct Token
        {
            Kind kind;
            QByteArray text;
        };
        bool parse(const QString &format);
        std::vector<Token> m_tokens;
        QByteArray m_am, m_pm, m_amLower, m_pmLower;
        bool m_ready = false;
    };

    void putDate(ExportText::Bytes &out, const ExportText::TimeFields::Fields &f);

    std::function<QStringList()> m_titles;
    QLocale m_locale;
    QString m_timeFormat;
    TimeText m_timeText;
    ExportText::NumberForm m_form;
    ExportText::TimeFields m_clock;
    // The date field of the day last written, quoted already.
    int m_dateYear = 0, m_dateMonth = 0, m_dateDay = 0;
    QByteArray m_dateText;
};
