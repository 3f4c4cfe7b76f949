#pragma once

#include "core/date.h"
#include "core/gpsrecord.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringView>

// What every track writer shares: how a point is classed, how files are named, when a time gap
// falls, and the number texts the files carry.
namespace ExportText {

inline const QString kCRLF = QStringLiteral("\r\n");

// T time, S speed, D distance, M special place; None for a point logged for no listed reason.
enum class PointClass { None, T, S, D, M };

// The lowest set bit among 0-3 and 8-11 decides; bits 4-7 and 12-16 are passed over.
PointClass pointClass(int recordmethod);
QChar classLetter(PointClass c); // 'T', 'S', 'D', 'M', or '?' for None

// A special place for the map page: bit 3 or bit 11, whatever else is set.
bool isSpecialPlace(int recordmethod);

// Files take "." whatever the user's decimal mark is.
QString dotForm(QString text);

// value by mask in the user's number form / in "." form. Masks follow Numbers::Format.
QString number(double value, QStringView mask);
QString numberC(double value, QStringView mask);

// The user's number form, read from the locale once: asking it for its marks per number costs
// more than the number. Answers what Numbers::CDbl and Numbers::Format answer under that locale.
class NumberForm
{
public:
    NumberForm(); // the default locale's
    // Numbers::CDbl(text)
    double read(QStringView text) const;
    // Numbers::Format(value, mask), for a mask without a thousands separator
    QString write(double value, QStringView mask) const;

private:
    QChar m_point = u'.';
    bool m_plain = true;
};

// Appends text as UTF-8 (as QString::toUtf8 would write it) without a temporary.
void appendUtf8(QByteArray &out, QStringView text);
// Appends dotForm(text) as UTF-8.
void appendDotForm(QByteArray &out, QStringView text);

// "2009-05-03 080509[ S].ext" from the first point of a file.
QString fileName(const Date &first, bool fromSelection, const QString &extension);

// Strictly more than hours apart, in either direction.
bool isTimeGap(const Date &previous, const Date &current, int hours);

// "2008-05-01T08:15:30" (the stored UTC digits, whole seconds).
QString isoTime(const Date &d);

// Names handed out in one export run. A name already given gets " (2)", " (3)", … before its
// extension, so two files of a run never land on one name.
class RunNames
{
public:
    QString claim(const QString &name);

private:
    QSet<QString> m_taken;
};

} // namespace ExportText
