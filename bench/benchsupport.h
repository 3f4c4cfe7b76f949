#pragma once

// What the benchmark programs share: a home of their own and a typical stored point.
#include "core/date.h"
#include "core/gpsrecord.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

// Points every folder the program uses into home, and runs windows offscreen unless told otherwise.
inline void useBenchHome(const QTemporaryDir &home)
{
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.path()), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.path()), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The n-th point of a run, offsetSeconds after start, with every field a logger fills.
inline GPSRecord benchPoint(double start, qint64 offsetSeconds, int n)
{
    GPSRecord p;
    p.UTC = Date(start + double(offsetSeconds));
    p.Valid = 2;
    p.Latitude = QString::number(48.0 + n * 1e-6, 'f', 6);
    p.Longitude = QString::number(11.0 + n * 1e-6, 'f', 6);
    p.Height = QStringLiteral("512.25");
    p.Speed = QStringLiteral("12.345");
    p.Heading = QStringLiteral("181.5");
    p.distance = QStringLiteral("3.75");
    p.milisecond = n % 1000;
    p.NsatUse = 8;
    p.NsatView = 12;
    return p;
}
