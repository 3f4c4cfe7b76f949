/*
 * Builds the commands that the settings pages send, as pure functions of the controls' values.
 * Each command is paired with the reply text that ends its wait. Each setting is followed by the
 * query that reads it back, so the pages show what the logger really took. The clamp helpers keep
 * typed numbers within the ranges that the command builders put into PMTK sentences.
 */
#include "logger/settingscommands.h"

#include "core/mainmodule.h"
#include "core/numbers.h"

#include <algorithm>
#include <cmath>

namespace SettingsCommands {

namespace {

// The field a row puts into PMTK314: 0 when the row is off or its period is 0.
QString rowField(const NmeaRow &row)
{
    // An unticked row sends "0" whatever its period says.
    if (!row.ticked)
        return QStringLiteral("0");
    // An empty field would leave the logger an empty field; it means "off" like "0".
    const QString period = clampPeriod(row.period);
    if (period.isEmpty() || period == QLatin1String("0"))
        return QStringLiteral("0");
    return period;
}

bool digitsOnly(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

std::optional<QString> nmeaOutputCommand(const std::array<NmeaRow, kNmeaRows> &rows, const QStringList &lastReport)
{
    // The report is read at indexes up to 18, so a shorter one cannot fill the sentence.
    if (lastReport.size() < kNmeaReportFields)
        return std::nullopt;
    QString s = QStringLiteral("PMTK314,");
    // Rows 0 to 5 fill fields 0 to 5, fields 6 to 16 and 18 come back from the report unchanged,
    // and row 6 (ZDA) fills field 17.
    for (int i = 0; i <= 5; ++i)
        s += rowField(rows[i]) + QLatin1Char(',');
    for (int i = 6; i <= 16; ++i)
        s += lastReport[i] + QLatin1Char(',');
    s += rowField(rows[6]) + QLatin1Char(',');
    s += lastReport[18];
    return s;
}

Sequence nmeaOutputSequence(const std::array<NmeaRow, kNmeaRows> &rows, const QStringList &lastReport)
{
    Sequence seq;
    if (auto command = nmeaOutputCommand(rows, lastReport))
        seq.push_back({*command, QStringLiteral("PMTK001")});
    seq.push_back({QStringLiteral("PMTK414"), QStringLiteral("PMTK514")});
    return seq;
}

QString stepPeriod(const QString &period, bool up)
{
    // A period above the range moves only downward: "12" stays "12" going up and becomes "11"
    // going down.
    const int v = int(Numbers::Val(period));
    if (up && v < kMaxPeriod)
        return QString::number(v + 1);
    if (!up && v > 0)
        return QString::number(v - 1);
    return period;
}

QString clampPeriod(const QString &period)
{
    if (period.isEmpty())
        return period;
    // Text with anything but digits is read as a number and clamped, so "3.7" gives "3";
    // digit-only text within range keeps its form ("007" stays "007").
    if (!digitsOnly(period))
        return QString::number(std::clamp(int(Numbers::Val(period)), 0, kMaxPeriod));
    const int v = period.toInt();
    return v > kMaxPeriod ? QString::number(kMaxPeriod) : period;
}

QString clampFixInterval(const QString &text)
{
    const double v = Numbers::Val(text);
    // The bounds are checked before the form: "150" gives "200", and "1000.7" gives "1000".
    if (v < kMinFixInterval)
        return QString::number(kMinFixInterval);
    if (v > kMaxFixInterval)
        return QString::number(kMaxFixInterval);
    // The logger takes whole milliseconds only.
    if (!digitsOnly(text.trimmed()))
        return QString::number(qint64(v));
    return text.trimmed();
}

Sequence receiverSequence(const ReceiverOptions &o)
{
    const auto ack = QStringLiteral("PMTK001");
    Sequence seq;
    // Each menu sends its set only when a row is chosen, but its query is always sent, so the page
    // still learns the logger's value.
    if (o.datumRow >= 0)
        seq.push_back({QStringLiteral("PMTK330,%1").arg(o.datumRow), ack});
    seq.push_back({QStringLiteral("PMTK430"), QStringLiteral("PMTK530")});
    seq.push_back({o.sbas ? QStringLiteral("PMTK313,1") : QStringLiteral("PMTK313,0"), ack});
    seq.push_back({QStringLiteral("PMTK413"), QStringLiteral("PMTK513")});
    seq.push_back({o.powerSaving ? QStringLiteral("PMTK320,1") : QStringLiteral("PMTK320,0"), ack});
    seq.push_back({QStringLiteral("PMTK420"), QStringLiteral("PMTK520")});
    if (o.dgpsRow >= 0)
        seq.push_back({QStringLiteral("PMTK301,%1").arg(o.dgpsRow), ack});
    seq.push_back({QStringLiteral("PMTK401"), QStringLiteral("PMTK501")});
    seq.push_back({QStringLiteral("PMTK300,") + clampFixInterval(o.fixInterval), ack});
    seq.push_back({QStringLiteral("PMTK400"), QStringLiteral("PMTK500")});
    // Recording methods are numbered from 1 and rows from 0, so row 0 sends "PMTK182,1,6,1".
    if (o.recordingRow >= 0)
        seq.push_back({QStringLiteral("PMTK182,1,6,%1").arg(o.recordingRow + 1), ack});
    seq.push_back({QStringLiteral("PMTK182,2,6"), QStringLiteral("PMTK182,3,6")});
    return seq;
}

int clampCriterion(const QString &text, int minimum, int maximum)
{
    // Clamped before rounding, so "12.6" in a 1 to 10 range gives 10.
    const double v = std::clamp(Numbers::Val(text), double(minimum), double(maximum));
    return int(std::lround(v));
}

QString criterionTenths(const Criterion &c)
{
    // The logger counts tenths. A typed value outside the slider's range never reaches it.
    if (!c.asReported)
        return QString::number(qint64(clampCriterion(c.text, c.minimum, c.maximum)) * 10);
    // A reported value is sent back in tenths without clamping. Multiplying leaves binary error:
    // "0.1" gives 1.0000000000000002, which rounds to "1". A value that stays fractional, such as
    // "0.05", is sent as "0.5".
    const double tenths = Numbers::Val(c.text) * 10;
    if (!std::isfinite(tenths))
        return QStringLiteral("0");
    const double rounded = std::round(tenths);
    // 0.5 * 10 is 5 exactly only after rounding off the binary fraction.
    if (std::fabs(tenths - rounded) < 1e-9 && std::fabs(rounded) < 1e15)
        return QString::number(qint64(rounded));
    return QString::number(tenths, 'g', 12);
}

Sequence criteriaSequence(const Criterion &time, const Criterion &distance, const Criterion &speed)
{
    const auto ack = QStringLiteral("PMTK001");
    Sequence seq;
    const Criterion *criteria[] = {&time, &distance, &speed};
    for (int n = 3; n <= 5; ++n) {
        const Criterion &c = *criteria[n - 3];
        // An unticked criterion is sent as "0", which turns it off on the logger.
        const QString tenths = c.ticked ? criterionTenths(c) : QStringLiteral("0");
        seq.push_back({QStringLiteral("PMTK182,1,%1,%2").arg(n).arg(tenths), ack});
    }
    // All three sets go first and the three queries after them, each awaiting "PMTK182,3,n" for
    // its own n.
    for (int n = 3; n <= 5; ++n)
        seq.push_back({QStringLiteral("PMTK182,2,%1").arg(n), QStringLiteral("PMTK182,3,%1").arg(n)});
    return seq;
}

std::optional<Command> restartCommand(int index)
{
    static const char *const commands[] = {"PMTK101", "PMTK102", "PMTK103", "PMTK104"};
    // Only indexes 0 to 3 map to PMTK101 to PMTK104; any other index gives no command.
    if (index < 0 || index > 3)
        return std::nullopt;
    return Command{QString::fromLatin1(commands[index]), QStringLiteral("PMTK001")};
}

int applyPreset(int mask, int index)
{
    auto bits = [](std::initializer_list<int> list) {
        int m = 0;
        for (int b : list)
            m |= 1 << b;
        return m;
    };
    const int all = (1 << kLogFormatBits) - 1;
    // The mask is first cut to its 20 bits. Presets 0 to 6 add bits to the current boxes, 7 ticks
    // all 20, 8 clears them, and 9 and 10 replace them. Any other index, Revert (11) among them,
    // returns the cut mask.
    mask &= all;
    switch (index) {
    case 0: return mask | bits({0, 1, 2, 3, 4, 10, 12});
    case 1: return mask | bits({0, 2, 3});
    case 2: return mask | bits({9, 10, 11, 13});
    case 3: return mask | bits({12, 13, 14, 15, 16});
    case 4: return mask | bits({0, 2, 3, 5, 6});
    case 5: return mask | bits({5});
    case 6: return mask | bits({0});
    case 7: return all;
    case 8: return 0;
    case 9: return bits({0, 1, 2, 3, 5, 17});
    case 10: return bits({0, 1, 2, 3, 4, 5, 17, 19, 10, 12});
    default: return mask;
    }
}

QString logFormatCommand(int mask, bool formatReported)
{
    // With the format reported, mask 0x3F becomes "PMTK182,1,2," followed by eight hex digits.
    mask &= (1 << kLogFormatBits) - 1;
    if (!formatReported)
        return {};
    return QStringLiteral("PMTK182,1,2,") + MainModule::HexS(mask, 8);
}

} // namespace SettingsCommands
