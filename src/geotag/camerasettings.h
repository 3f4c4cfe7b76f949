#pragma once

#include <QString>
#include <array>
#include <vector>

// The camera time settings of the GeoTag page: the zone list, the drift choices and the
// correction field's number rules.
namespace CameraSettings {

// One line of "TimeZones.txt" that shows in the zone menu.
struct ZoneLine
{
    bool separator = false;
    QString label;   // text before the first ";" (the whole line without one)
    QString hours;   // text between the first and the second ";"
    QString line;    // the line as it stands in the file
};

// Lines split at LF alone (a CR stays in its line); short lines and "//" comments left out.
std::vector<ZoneLine> zoneLines(const QString &text);
// What the zone setting stores for a chosen row: label, ";" and hours.
QString zoneSetting(const ZoneLine &zone);
// Hours east of UTC in a zone setting: the leading number of its second ";" field, 0 without one.
double zoneHours(const QString &cameraZone);

// The drift menu's rows, in minutes.
constexpr std::array<int, 10> kDriftMinutes = {2, 3, 4, 5, 10, 15, 20, 25, 30, 60};

// The menus show what matching uses, also for a stored value that is none of their rows (the
// first run's empty zone and one-minute drift among them); showing it stores nothing.
//
// The zone row for a stored zone setting: the last line equal to it, else the first zone whose
// hours are the hours in effect; -1 when there is none.
int zoneRowInEffect(const std::vector<ZoneLine> &zones, const QString &cameraZone);
// The row that shows a stored zone setting no line of the list stands for: its label ("UTC" for
// the empty setting) and its hours.
ZoneLine zoneOfSetting(const QString &cameraZone);
// The drift rows, with a stored drift that is none of them put in its place among them.
std::vector<int> driftRows(int cameraDrift);

// Corrections are kept within ten years either way: more is a typing slip, and the minutes
// times 60 must stay far from any integer limit.
constexpr int kMaxCorrectionMinutes = 5259600;

// The correction a field text stores: its leading number made whole (cut toward 0), 0 for text
// that starts with no number, clamped to kMaxCorrectionMinutes.
int correctionFromText(const QString &text);
// The field text after an arrow: its leading number (0 for none) plus step, written without a
// fraction when whole and with "." otherwise.
QString steppedCorrection(const QString &text, int step);

} // namespace CameraSettings
