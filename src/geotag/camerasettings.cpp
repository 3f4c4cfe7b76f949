#include "geotag/camerasettings.h"

#include "core/numbers.h"

#include <QStringList>

#include <cmath>

namespace CameraSettings {

std::vector<ZoneLine> zoneLines(const QString &text)
{
    std::vector<ZoneLine> out;
    if (text.isEmpty())
        return out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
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

int correctionFromText(const QString &text)
{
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
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

} // namespace CameraSettings
