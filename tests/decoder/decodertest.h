#pragma once
// Shared pieces of the decoder tests.

#include "../support/localescope.h"
#include "core/gpsrecord.h"
#include "decoder/logdecoder.h"
#include "logencoder.h"

#include <QLocale>

// 2030-01-01: far from every point below, which must not matter.
constexpr qint64 kRunTime = 1893456000;

inline LogDecoder::Result decodeImage(const LogEncoder::Image &image, LogDecoder::Layout layout, int gapHours = 2)
{
    LogDecoder::Options o;
    o.layout = layout;
    o.runUnixSeconds = kRunTime;
    o.timeGapHours = gapHours;
    return LogDecoder::decode(image.hex(), o);
}
