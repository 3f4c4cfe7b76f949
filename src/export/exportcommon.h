#pragma once

#include "core/date.h"
#include "core/gpsrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringView>

#include <cstring>
#include <limits>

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

// Bytes appended to a QByteArray through a pointer: the writers form hundreds of thousands of
// lines, and a QByteArray appended to piece by piece copies itself whenever it grows. Room is made
// by doubling the array's reserve (realloc keeps the written pages where they are; pages never
// written cost no memory) and the array's size is set once, when the Bytes ends. Every step checks
// its own room.
class Bytes
{
public:
    explicit Bytes(QByteArray &out);
    ~Bytes() { finish(); }
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;

    // Sets the array's size to what was written (as the destructor does) and ends the writing.
    void finish();

    void need(qsizetype n)
    {
        if (m_end - m_p < n)
            grow(n);
    }
    void put(char c)
    {
        need(1);
        *m_p++ = c;
    }
    void put(const char *text, qsizetype n)
    {
        // Nothing to copy: the window may not be made yet.
        if (n <= 0)
            return;
        need(n);
        std::memcpy(m_p, text, size_t(n));
        m_p += n;
    }
    void put(QByteArrayView bytes) { put(bytes.data(), bytes.size()); }
    // A string literal, without its terminating zero.
    template <size_t N>
    void lit(const char (&text)[N])
    {
        put(text, qsizetype(N - 1));
    }
    // text as QString::toUtf8 writes it
    void utf8(QStringView text);
    // dotForm(text) as UTF-8
    void dotted(QStringView text);
    void dotted(const QString &text) { dotted(QStringView(text)); }
    void dotted(const PointText &text)
    {
        PointText::Scratch scratch;
        dotted(text.look(scratch));
    }
    // QByteArray::number(v)
    void integer(qint64 v);
    // Two digits of a value below 100.
    void two(int v)
    {
        need(2);
        *m_p++ = char('0' + v / 10);
        *m_p++ = char('0' + v % 10);
    }
    // Numbers::FormatC(v, mask) for the masks "-##…#0.00…0" (minus) and "##…#0.00…0" (no sign) with
    // places zeros after the point, the point written as point.
    void fixed(double v, int places, bool minus, QChar point = u'.');

private:
    // text as UTF-8 with each "from" written as "to" (both ASCII; from == to copies as it is).
    void translated(QStringView text, char from, char to);
    void grow(qsizetype n);

    QByteArray &m_out;
    char *m_p = nullptr;
    char *m_end = nullptr;
};

// The calendar fields of a point's time. Points come in order, so the date of the day before is
// usually the date asked for: only a new day is worked out.
class TimeFields
{
public:
    struct Fields
    {
        int year, month, day, hour, minute, second;
    };
    Fields of(const Date &d);

private:
    qint64 m_day = std::numeric_limits<qint64>::min();
    int m_year = 0, m_month = 0, m_day0 = 0;
};

// "2008-05-01T08:15:30" into o (19 bytes) for a year of 0 to 9999; false for any other year.
bool isoTime(char *o, const TimeFields::Fields &f);

// "-123.45" or "-123,45" (a minus, digits, one point with digits after it, nothing else) read as
// Numbers::Val reads its dot form; false for any other text, which the caller reads the general way.
bool readPlainNumber(QStringView text, double *v);

// The user's number form, read from the locale once: asking it for its marks per number costs
// more than the number. Answers what Numbers::CDbl and Numbers::Format answer under that locale.
class NumberForm
{
public:
    NumberForm(); // the default locale's
    // Numbers::CDbl(text)
    double read(QStringView text) const;
    double read(const QString &text) const { return read(QStringView(text)); }
    double read(const PointText &text) const
    {
        // A decoded number written with the user's mark reads as the value it was written from.
        double v = 0;
        if (m_plain && text.readsAs(m_point, &v))
            return v;
        PointText::Scratch scratch;
        return read(text.look(scratch));
    }
    // Numbers::Format(value, mask), for a mask without a thousands separator
    QString write(double value, QStringView mask) const;
    // Numbers::Format(value, "-###0.00…") with places zeros after the point (minus), or without
    // the "-", appended as UTF-8.
    void put(Bytes &out, double value, int places, bool minus = true) const { out.fixed(value, places, minus, m_point); }
    QChar point() const { return m_point; }

private:
    QChar m_point = u'.';
    bool m_plain = true;
};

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
