#pragma once

#include "export/exportframe.h"

#include <QLocale>
#include <QString>
#include <QStringList>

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
    std::function<QStringList()> m_titles;
    QLocale m_locale;
    QString m_timeFormat;
};
