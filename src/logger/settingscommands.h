#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>
#include <vector>

// What the settings pages send to the logger: pure functions over the controls' values.
namespace SettingsCommands {

// One command and the reply text its wait ends on.
struct Command
{
    QString text;
    QString waitFor;
    bool operator==(const Command &o) const { return text == o.text && waitFor == o.waitFor; }
};
using Sequence = std::vector<Command>;

// ---- NMEA output ----
struct NmeaRow
{
    bool ticked = false;
    QString period;
};
constexpr int kNmeaRows = 7;
constexpr int kNmeaReportFields = 19;
constexpr int kMaxPeriod = 10;

// The PMTK314 sentence for the seven rows; the fields without a row come from the logger's last
// report, so nothing is sent unless that report had all 19 (newer firmware reports more; the
// sentence always has 19).
std::optional<QString> nmeaOutputCommand(const std::array<NmeaRow, kNmeaRows> &rows, const QStringList &lastReport);
// Set, then read back.
Sequence nmeaOutputSequence(const std::array<NmeaRow, kNmeaRows> &rows, const QStringList &lastReport);
// The arrows: one step up or down within 0..10; outside that, up leaves the text, down lowers it.
QString stepPeriod(const QString &period, bool up);
// A period brought into 0..10 when its field is left ("" stays "": an empty field sends nothing new).
QString clampPeriod(const QString &period);

// ---- Receiver options ----
constexpr int kMinFixInterval = 200;
constexpr int kMaxFixInterval = 5000;
// Below 200 gives "200", above 5000 "5000"; in range the text stays as typed.
QString clampFixInterval(const QString &text);

struct ReceiverOptions
{
    int datumRow = -1;      // -1: no row chosen
    bool sbas = false;
    bool powerSaving = false;
    int dgpsRow = -1;
    QString fixInterval;
    int recordingRow = -1;
};
// Each setting followed at once by its query; a menu without a chosen row sends only the query.
Sequence receiverSequence(const ReceiverOptions &options);

// ---- Logging criteria ----
struct Criterion
{
    bool ticked = false;
    QString text;     // the field's text
    int minimum = 0;  // the slider's range
    int maximum = 0;
    // The text is the logger's own report, untouched: it goes back exactly (0.5 s, 5 m, 1 hour),
    // whatever the slider's range. A typed value is kept to the slider's range.
    bool asReported = false;
};
// The field's value clamped to its slider's range, as a whole number.
int clampCriterion(const QString &text, int minimum, int maximum);
// The value sent for a ticked criterion, in the logger's tenths: "5", "36000", "25.5".
QString criterionTenths(const Criterion &c);
// time, distance, speed: three sets, then three queries.
Sequence criteriaSequence(const Criterion &time, const Criterion &distance, const Criterion &speed);

// ---- Restart ----
// Hot, warm, cold, factory.
std::optional<Command> restartCommand(int index);

// ---- Log format ----
constexpr int kLogFormatBits = 20;
constexpr int kRevertPreset = 11;
// The boxes after a preset button; Revert (11) and unknown buttons leave them.
int applyPreset(int mask, int index);
// "PMTK182,1,2,XXXXXXXX"; empty when the mask must not be written because the logger has not
// told its format yet. An empty mask (00000000) is written like any other.
QString logFormatCommand(int mask, bool formatReported);

} // namespace SettingsCommands
