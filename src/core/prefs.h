#pragma once

#include <QString>

// Every user setting, read once at start and written once at quit. Keys and defaults live with
// the reader and writer (App::ReadPreferences / App::WritePreferences).
struct Prefs
{
    QString PortName;
    int BaudrateIndex = 0;
    bool FullDebug = false;
    bool Log2File = false;
    int SDelay = 0;
    QString ColWidths;
    bool CheckTimeGap = false;
    int TimeGap = 0;
    QString TrackColor;
    int TrackWidth = 0;
    QString GoogleMapType;
    bool SetFileDate = false;
    bool OpenFolder = false;
    bool UseFileSelector = false;
    QString LastGoogleEarthPath;
    QString LastGoogleMapsPath;
    QString LastGPXPath;
    QString LastCSVPath;
    bool ExternalMaps = false;
    QString CameraZone;
    int CameraDrift = 0;
    bool GeoBackup = false;
    int CameraCorrection = 0;
    QString altitudeMode;
    QString Tessellate;
    int MemSize = 0;
    bool SetFileUseLocal = false;
    bool SpeedyGPX = false;
};
