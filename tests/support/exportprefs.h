#pragma once

#include "core/prefs.h"

#include <memory>

// The preferences the export tests run with: split at two-hour gaps, blue track of width 4,
// file dates set.
inline std::unique_ptr<Prefs> exportPreferences(bool openFolder)
{
    auto p = std::make_unique<Prefs>();
    p->CheckTimeGap = true;
    p->TimeGap = 2;
    p->TrackColor = QStringLiteral("0|0|255");
    p->TrackWidth = 4;
    p->Tessellate = QStringLiteral("1");
    p->altitudeMode = QStringLiteral("clampToGround");
    p->GoogleMapType = QStringLiteral("G_NORMAL_MAP");
    p->SetFileDate = true;
    p->OpenFolder = openFolder;
    return p;
}
