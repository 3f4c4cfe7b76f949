#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

// Builds logger memory images the way PMTK loggers write them, so decoder tests can state their
// points and check what comes back.
namespace LogEncoder {

enum class Layout { Normal, Holux };

struct Satellite
{
    int id = 0;
    bool inUse = false;
    int elevation = 0;
    int azimuth = 0;
    int snr = 0;
};

struct Point
{
    qint64 utc = 0;         // seconds since 1970
    int valid = 2;
    double latitude = 0;
    double longitude = 0;
    float height = 0;       // Holux keeps only the upper three bytes of the single
    float speed = 0;        // km/h
    float heading = 0;
    int dsta = 0;
    quint32 dage = 0;
    int pdop = 0, hdop = 0, vdop = 0;
    int nsatView = 0, nsatUse = 0;
    std::vector<Satellite> satellites;
    int recordMethod = 1;
    int millisecond = 0;
    double distance = 0;
};

struct Settings
{
    int period = 50;        // tenths of a second
    int distance = 0;       // tenths of a metre
    int speed = 0;          // tenths of a km/h
    int mode = 0x0106;
};

class Image
{
public:
    Image(Layout layout, quint32 format, Settings settings = {});

    // Records per sector before the next sector starts (0: as many as fit).
    void setRecordsPerSector(int n) { m_perSector = n; }

    void addPoint(const Point &p);
    // A special record; type 2 changes the format of the records after it.
    void addSpecial(int type, quint32 value);
    void setFormat(quint32 format) { addSpecial(2, format); }
    // Holux: the marker a waypoint press leaves, optionally followed by four blanks.
    void addWaypointMarker(bool blanks = false);
    // Closes the current sector; the next entry opens a new one.
    void nextSector();
    // Pads the memory with erased sectors up to this many bytes.
    void padTo(qsizetype bytes) { m_padTo = bytes; }

    // Sectors written so far, the open one included.
    int sectorCount() const { return int(m_memory.size() / 0x10000) + (m_open ? 1 : 0); }

    QByteArray bytes() const;
    QString hex() const;

    // The bytes of one data record, trailer included.
    static QByteArray record(const Point &p, quint32 format, Layout layout);
    // Upper three bytes of a little-endian single: what a Holux height keeps.
    static float holuxHeight(float h);

private:
    void ensureRoom(qsizetype length, bool isRecord);
    void openSector();
    void closeSector();

    Layout m_layout;
    quint32 m_format;
    Settings m_settings;
    int m_perSector = 0;
    qsizetype m_padTo = 0;
    QByteArray m_memory;
    QByteArray m_sector;       // the sector being written (without its header)
    quint32 m_sectorFormat = 0;
    int m_sectorRecords = 0;
    bool m_open = false;
    bool m_holuxNameWritten = false;
};

} // namespace LogEncoder
