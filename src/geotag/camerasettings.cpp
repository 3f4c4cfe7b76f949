/*
 * Turns the text of the zone file into menu rows and stored zone settings, picks the row a stored
 * zone or drift is shown on, and turns the correction field's text into clamped whole minutes or
 * stepped text. zoneLines feeds zoneRowInEffect, which first looks for a line equal to the stored
 * setting and then for one with the same hours, using zoneHours(zoneSetting(...)). zoneOfSetting
 * builds the row to show when no line of the list matches.
 */
#include "geotag/camerasettings.h"

#include "core/numbers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace CameraSettings {

std::vector<ZoneLine> zoneLines(const QString &text)
{
    std::vector<ZoneLine> out;
    if (text.isEmpty())
        return out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Lines of two characters or fewer are dropped, so an empty line or one holding only the
        // CR of a CRLF end gives no row.
        if (line.size() <= 2 || line.startsWith(QLatin1String("//")))
            continue;
        ZoneLine z;
        z.line = line;
        if (line.startsWith(QLatin1String("---"))) {
            z.separator = true;
        } else {
            z.label = line.section(QLatin1Char(';'), 0, 0);
            z.hours = line.contains(QLatin1Char(';')) ? line.section(QLatin1Char(';'), 1, 1) : QString();
        }
        out.push_back(z);
    }
    return out;
}

QString zoneSetting(const ZoneLine &zone)
{
    return zone.label + QLatin1Char(';') + zone.hours;
}

double zoneHours(const QString &cameraZone)
{
    if (!cameraZone.contains(QLatin1Char(';')))
        return 0;
    const double hours = Numbers::Val(cameraZone.section(QLatin1Char(';'), 1, 1));
    return std::isfinite(hours) ? hours : 0;
}

int zoneRowInEffect(const std::vector<ZoneLine> &zones, const QString &cameraZone)
{
    int row = -1;
    // The loop runs through every line and overwrites row, so of several equal lines the last one
    // wins.
    for (size_t i = 0; i < zones.size(); ++i)
        if (!zones[i].separator && zones[i].line == cameraZone)
            row = int(i);
    if (row >= 0)
        return row;
    const double hours = zoneHours(cameraZone);
    // Only hours are compared, so a stored "X;5.5" lands on the first line whose second field
    // reads 5.5, whatever its label.
    for (size_t i = 0; i < zones.size(); ++i)
        if (!zones[i].separator && zoneHours(zoneSetting(zones[i])) == hours)
            return int(i);
    return -1;
}

ZoneLine zoneOfSetting(const QString &cameraZone)
{
    ZoneLine z;
    z.label = cameraZone.section(QLatin1Char(';'), 0, 0);
    if (z.label.isEmpty())
        z.label = QStringLiteral("UTC");
    z.hours = cameraZone.contains(QLatin1Char(';')) ? cameraZone.section(QLatin1Char(';'), 1, 1) : QStringLiteral("0");
    z.line = zoneSetting(z);
    return z;
}

std::vector<int> driftRows(int cameraDrift)
{
    std::vector<int> rows(kDriftMinutes.begin(), kDriftMinutes.end());
    // upper_bound keeps the rows ascending: a stored drift of 1 goes first (1, 2, 3, …) and 7 goes
    // between 5 and 10.
    if (std::find(rows.begin(), rows.end(), cameraDrift) == rows.end())
        rows.insert(std::upper_bound(rows.begin(), rows.end(), cameraDrift), cameraDrift);
    return rows;
}

int correctionFromText(const QString &text)
{
    // Truncated before clamping, so "-3.9" stores -3.
    const double v = std::trunc(Numbers::Val(text));
    if (!std::isfinite(v))
        return 0;
    if (v > kMaxCorrectionMinutes)
        return kMaxCorrectionMinutes;
    if (v < -kMaxCorrectionMinutes)
        return -kMaxCorrectionMinutes;
    return int(v);
}

QString steppedCorrection(const QString &text, int step)
{
    double v = Numbers::Val(text);
    if (!std::isfinite(v))
        v = 0;
    v += step;
    // The 1e15 bound keeps the qint64 conversion exact, so "4" with step -1 gives "3", while "2.5"
    // with step 1 gives "3.5".
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

} // namespace CameraSettings
