#pragma once

#include "core/date.h"

#include <QString>
#include <memory>
#include <vector>

// The logger's settings in force for a point. One decoding run shares one instance among all its points.
struct LogRecord
{
    int LogPeriod = 0;                // tenths of a second
    int LogDistance = 0;              // tenths of a metre
    int Logspeed = 0;                 // tenths of a km/h
    int LogOverWrite_Stop_Change = 0;
    int LogOn_Off_Change = 0;
    int Logcount = 0;
    int BitMask = 0;
    int WhatsActive = 0;
};

// One track point. Copies share their LogRecord, as points of one decoding run do.
struct GPSRecord
{
    Date UTC = Date::epoch1970();
    int Valid = 0;
    QString Latitude;
    QString Longitude;
    QString Height;
    QString Speed;
    QString Heading;
    int dsta = 0;
    double dage = 0;
    int pdop = 0;
    int hdop = 0;
    int vdop = 0;
    int recordmethod = 0;
    int milisecond = 0;
    QString distance;
    std::shared_ptr<LogRecord> LogRec = std::make_shared<LogRecord>();
    int NsatUse = 0;
    int NsatView = 0;
};

using GPSRecordList = std::vector<GPSRecord>;
