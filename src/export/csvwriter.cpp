/*
 * Writes track points as CSV: a title line when a file opens, then one line of quoted fields per
 * point. The fast path in point() writes bytes straight into the output through Bytes, NumberForm,
 * a cached date text and TimeText. TimeText is a hand-built copy of the locale's long time format
 * and is used only after setup() has matched it against QLocale for every hour. When the decimal
 * point is a quote, point() instead goes through fields() and line(), which format with QString.
 * The date text is rebuilt only when the day of the point changes.
 */
#include "export/csvwriter.h"

#include "core/numbers.h"
#include "export/exportcommon.h"

#include <QDate>
#include <QTime>

using namespace ExportText;

CsvWriter::CsvWriter(std::function<QStringList()> titles, QLocale locale)
    : m_titles(std::move(titles)), m_locale(std::move(locale))
{
    // The points carry UTC digits without a zone, so a zone name in the long time form would lie.
    m_timeFormat = m_locale.timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the zone field, and trimming takes off the blank left beside it, so
    // "HH:mm:ss t" becomes "HH:mm:ss".
    m_timeFormat.remove(QLatin1Char('t'));
    m_timeFormat = m_timeFormat.trimmed();
    // setup() has to follow the final format, because TimeText is checked against exactly this
    // string.
    m_timeText.setup(m_locale, m_timeFormat);
}

namespace {

// text inside CSV quotes: a quote doubled
QByteArray quotedField(const QString &text)
{
    // Only doubles the quotes; the callers write the field's enclosing quotes themselves.
    QString t = text;
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return t.toUtf8();
}

void putQuoted(Bytes &out, QStringView text)
{
    // Most texts hold no quote and go to UTF-8 without a copy.
    if (text.contains(u'"'))
        out.put(quotedField(text.toString()));
    else
        out.utf8(text);
}

void putQuoted(Bytes &out, const PointText &text)
{
    PointText::Scratch scratch;
    putQuoted(out, text.look(scratch));
}

} // namespace

bool CsvWriter::TimeText::parse(const QString &format)
{
    // Adjacent literal pieces merge into one token, so put() writes them in a single call.
    auto literal = [this](const QString &text) {
        if (!m_tokens.empty() && m_tokens.back().kind == Kind::Literal)
            m_tokens.back().text += text.toUtf8();
        else
            m_tokens.push_back({Kind::Literal, text.toUtf8()});
    };
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format[i];
        qsizetype run = 1;
        // run counts repeats of the same character, e.g. 3 for "HHH".
        while (i + run < n && format[i + run] == c)
            ++run;
        if (c == u'\'') {
            // Two quotes in a row stand for one quote mark. Only those two are consumed, so "'''"
            // gives a quote and then opens a quoted literal.
            if (run >= 2) { // '' is a quote
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            const qsizetype close = format.indexOf(u'\'', i + 1);
            // An unclosed literal makes the format unusable, and every time is then left to the
            // locale.
            if (close < 0)
                return false;
            literal(format.mid(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        // At most two letters make one field: "HHH" gives HourTwo, and the third H starts a new
        // Hour token.
        const qsizetype used = std::min<qsizetype>(run, 2);
        if (c == u'H' || c == u'h' || c == u'm' || c == u's') {
            Kind kind = Kind::Literal;
            if (c == u'H')
                kind = used == 2 ? Kind::HourTwo : Kind::Hour;
            else if (c == u'h')
                kind = used == 2 ? Kind::Hour12Two : Kind::Hour12;
            else if (c == u'm')
                kind = used == 2 ? Kind::MinuteTwo : Kind::Minute;
            else
                kind = used == 2 ? Kind::SecondTwo : Kind::Second;
            m_tokens.push_back({kind, {}});
            i += used;
            continue;
        }
        // The two letters must agree in case. "Ap" is not a mark; it falls through to the letter
        // check below and rejects the format.
        if ((c == u'A' || c == u'a') && i + 1 < n && (format[i + 1] == u'P' || format[i + 1] == u'p')
            && format[i + 1].isUpper() == c.isUpper()) {
            m_tokens.push_back({c == u'A' ? Kind::AmPm : Kind::ampm, {}});
            i += 2;
            continue;
        }
        // Any other ASCII letter may be a field of the locale's own; a digit, a field's width.
        if (c.unicode() < 0x80 && (c.isLetter() || c.isDigit()))
            return false;
        // Blanks, punctuation and non-ASCII characters are copied as literal text.
        literal(QString(c));
        ++i;
    }
    return true;
}

void CsvWriter::TimeText::setup(const QLocale &locale, const QString &format)
{
    m_ready = false;
    m_tokens.clear();
    if (!parse(format))
        return;
    bool twelve = false;
    for (const Token &t : m_tokens)
        twelve = twelve || t.kind == Kind::AmPm || t.kind == Kind::ampm;
    // Without an AM/PM mark, h is taken as a 24-hour field, so the 12-hour tokens become plain
    // hours.
    if (!twelve) {
        for (Token &t : m_tokens) {
            if (t.kind == Kind::Hour12)
                t.kind = Kind::Hour;
            else if (t.kind == Kind::Hour12Two)
                t.kind = Kind::HourTwo;
        }
    }
    m_am = locale.amText().toUpper().toUtf8();
    m_pm = locale.pmText().toUpper().toUtf8();
    m_amLower = locale.amText().toLower().toUtf8();
    m_pmLower = locale.pmText().toLower().toUtf8();
    // A quote in any literal or mark would need doubling inside the CSV field, which put() does
    // not do, so such a format stays unready.
    for (const Token &t : m_tokens)
        if (t.text.contains('"'))
            return;
    if (m_am.contains('"') || m_pm.contains('"') || m_amLower.contains('"') || m_pmLower.contains('"'))
        return;
    // Every hour, and minutes and seconds with one digit and with two, as the locale writes them.
    m_ready = true;
    // Each of the 24 hours is tried with 0:00, 7:09 and 59:30, which covers zero, one-digit and
    // two-digit minutes and seconds. The first byte difference from locale.toString clears m_ready
    // and ends both loops.
    for (int hour = 0; hour < 24 && m_ready; ++hour) {
        for (const auto &[minute, second] : {std::pair{0, 0}, std::pair{7, 9}, std::pair{59, 30}}) {
            QByteArray mine;
            {
                // b is scoped so that it is gone before mine is compared.
                Bytes b(mine);
                put(b, hour, minute, second);
            }
            if (mine != locale.toString(QTime(hour, minute, second), format).toUtf8()) {
                m_ready = false;
                break;
            }
        }
    }
}

void CsvWriter::TimeText::put(Bytes &out, int hour, int minute, int second) const
{
    // Maps 0 to 12 and 13..23 to 1..11; 12 stays 12 and 15 becomes 3.
    const int hour12 = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    auto number = [&out](int v, bool two) {
        // A value of 10 or more always has two digits, so two() serves both widths. Below 10 a
        // single digit is written unless two digits are asked for.
        if (two || v >= 10)
            out.two(v);
        else
            out.put(char('0' + v));
    };
    for (const Token &t : m_tokens) {
        switch (t.kind) {
        case Kind::Literal: out.put(t.text); break;
        case Kind::Hour: number(hour, false); break;
        case Kind::HourTwo: number(hour, true); break;
        case Kind::Hour12: number(hour12, false); break;
        case Kind::Hour12Two: number(hour12, true); break;
        case Kind::Minute: number(minute, false); break;
        case Kind::MinuteTwo: number(minute, true); break;
        case Kind::Second: number(second, false); break;
        case Kind::SecondTwo: number(second, true); break;
        // Hours 0..11 take the AM text; 12..23 take the PM text.
        case Kind::AmPm: out.put(hour < 12 ? m_am : m_pm); break;
        case Kind::ampm: out.put(hour < 12 ? m_amLower : m_pmLower); break;
        }
    }
}

void CsvWriter::putDate(Bytes &out, const TimeFields::Fields &f)
{
    // Points come in order: the date is formed once a day.
    if (m_dateText.isNull() || f.year != m_dateYear || f.month != m_dateMonth || f.day != m_dateDay) {
        m_dateYear = f.year;
        m_dateMonth = f.month;
        m_dateDay = f.day;
        m_dateText = quotedField(m_locale.toString(QDate(f.year, f.month, f.day), QLocale::ShortFormat));
    }
    out.put(m_dateText);
}

QString CsvWriter::line(const QStringList &fields)
{
    // Each field needs two quotes and a comma. Doubled quotes can go past this reserve, which only
    // costs a reallocation.
    qsizetype size = 0;
    for (const QString &f : fields)
        size += f.size() + 3;
    QString s;
    s.reserve(size + 8);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            s += u',';
        s += u'"';
        if (fields[i].contains(u'"')) {
            QString f = fields[i];
            f.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            s += f;
        } else {
            s += fields[i];
        }
        s += u'"';
    }
    return s;
}

// The same 16 fields as point() writes, formatted by the locale through QString. An empty Heading,
// Height or distance gives an empty field, and the DOP values are hundredths: 125 becomes 1.25.
QStringList CsvWriter::fields(const GPSRecord &p) const
{
    auto optional = [](const QString &text, QStringView mask) {
        return text.isEmpty() ? QString() : number(Numbers::CDbl(text), mask);
    };
    const Date &t = p.UTC;
    const QDate date(t.Year(), t.Month(), t.Day());
    const QTime time(t.Hour(), t.Minute(), t.Second());
    return {
        number(Numbers::CDbl(p.Latitude), u"-###0.000000"),
        p.Latitude.startsWith(u'-') ? QStringLiteral("S") : QStringLiteral("N"),
        number(Numbers::CDbl(p.Longitude), u"-###0.000000"),
        p.Longitude.startsWith(u'-') ? QStringLiteral("W") : QStringLiteral("E"),
        m_locale.toString(date, QLocale::ShortFormat),
        m_locale.toString(time, m_timeFormat),
        optional(p.Heading, u"-###0.0000"),
        QString(classLetter(pointClass(p.recordmethod))),
        number(p.hdop / 100.0, u"###0.00"),
        number(p.vdop / 100.0, u"###0.00"),
        number(p.pdop / 100.0, u"###0.00"),
        QString::number(p.NsatUse),
        QString::number(p.NsatView),
        p.Speed,
        optional(p.Height, u"-####0.000"),
        optional(p.distance, u"-####0.000"),
    };
}

void CsvWriter::fileOpened(const GPSRecord &, QByteArray &out)
{
    // A fresh NumberForm at each file opening takes the marks of the current default locale.
    m_form = NumberForm();
    // With no titles callback the title line is empty, so the file starts with just CRLF.
    out += (line(m_titles ? m_titles() : QStringList()) + kCRLF).toUtf8();
}

void CsvWriter::point(const GPSRecord &p, QByteArray &out)
{
    // line() doubles the quotes in each field, which the byte path below does not do.
    if (m_form.point() == u'"') {
        // A quote for the decimal point would have to be doubled in every number.
        out += (line(fields(p)) + kCRLF).toUtf8();
        return;
    }
    Bytes b(out);
    auto optional = [&](const PointText &text, int places) {
        if (!text.isEmpty())
            m_form.put(b, m_form.read(text), places);
    };
    // m_clock splits the UTC time into date and time of day, reusing its date fields while the day
    // is unchanged.
    const TimeFields::Fields f = m_clock.of(p.UTC);
    b.put('"');
    m_form.put(b, m_form.read(p.Latitude), 6);
    // The hemisphere letter comes from the sign in the text and is written together with the
    // quotes and commas of the fields on either side.
    b.lit(p.Latitude.startsWith(u'-') ? "\",\"S\",\"" : "\",\"N\",\"");
    m_form.put(b, m_form.read(p.Longitude), 6);
    b.lit(p.Longitude.startsWith(u'-') ? "\",\"W\",\"" : "\",\"E\",\"");
    putDate(b, f);
    b.lit("\",\"");
    // When TimeText was not verified, the locale formats the time, and putQuoted doubles any quote
    // in it.
    if (m_timeText.ready())
        m_timeText.put(b, f.hour, f.minute, f.second);
    else
        putQuoted(b, QStringView(m_locale.toString(QTime(f.hour, f.minute, f.second), m_timeFormat)));
    b.lit("\",\"");
    optional(p.Heading, 4);
    b.lit("\",\"");
    b.put(char(classLetter(pointClass(p.recordmethod)).unicode()));
    b.lit("\",\"");
    m_form.put(b, p.hdop / 100.0, 2, false);
    b.lit("\",\"");
    m_form.put(b, p.vdop / 100.0, 2, false);
    b.lit("\",\"");
    m_form.put(b, p.pdop / 100.0, 2, false);
    b.lit("\",\"");
    b.integer(p.NsatUse);
    b.lit("\",\"");
    b.integer(p.NsatView);
    b.lit("\",\"");
    putQuoted(b, p.Speed);
    b.lit("\",\"");
    optional(p.Height, 3);
    b.lit("\",\"");
    optional(p.distance, 3);
    // Closes the last field and ends the line with CRLF, as fileOpened does.
    b.lit("\"\r\n");
}
