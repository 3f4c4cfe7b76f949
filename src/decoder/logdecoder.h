#pragma once

#include "core/gpsrecord.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

// Turns a downloaded logger memory (hex text, two upper-case digits per byte, from address 0)
// into track points. Pure: no window, no files, no clock; the caller says when the run is.
namespace LogDecoder {

enum class Layout { Normal, Holux };

// Memory geometry every PMTK logger shares.
constexpr int kSectorSize = 0x10000;
constexpr int kSectorHeaderSize = 0x200;

// Log-format bits: which fields a data record holds, in this order.
enum FieldBit {
    UTC = 0, VALID, LAT, LON, HEIGHT, SPEED, HEADING, DSTA, DAGE, PDOP, HDOP, VDOP,
    NSAT, SID, ELEVATION, AZIMUTH, SNR, RCR, MILLISECOND, DISTANCE,
    FieldCount
};

// Holux loggers write their model name into the data area; a normal logger never does.
// The name found at the very start of the text is not a Holux data area.
Layout layoutOf(QStringView hexText);

// Reverses the byte order of a hex text: "0A0B0C0D" gives "0D0C0B0A".
QString lsb(QStringView hex);

// The word for the kind of fix: the highest set bit of valid from highestBit down to 0 decides;
// empty when none of them is set.
QString fixTypeLabel(int valid, int highestBit);
// The word for why the point was logged: the lowest set bit of 0-3 or 8-11 decides; "??" else.
QString recordMethodLabel(int recordMethod);
// How a track start is listed in the export menus: "YYYY-MM-DD HH:MM:SS".
QString trackStartRow(const GPSRecord &point);

// Highest fix-type bit with a name for points of this layout (Holux logs "unknown" as bit 9).
constexpr int highestValidBit(Layout layout) { return layout == Layout::Holux ? 9 : 8; }

// A point whose log format has no fix field gets this fix type: known to be a position,
// of unknown kind.
constexpr int kUnknownFix = 512;

struct Options
{
    Layout layout = Layout::Normal;
    // When the run happens (seconds since 1970, UTC). Points dated more than a day after it are
    // not real positions.
    qint64 runUnixSeconds = 0;
    // A gap longer than this between neighbouring points starts a new track.
    int timeGapHours = 2;
    // Told after every sector: sectors done, sectors in the memory.
    std::function<void(int done, int total)> progress;
};

struct Result
{
    GPSRecordList points;           // accepted points, in memory order
    std::vector<int> trackStarts;   // indices into points, ascending
    int highestValidBit = 8;        // for fixTypeLabel of these points
    SharedLogRecord logRecord; // the settings read, shared by every point
};

Result decode(QStringView hexText, const Options &options);

// Length in bytes of one data record's fields, without its trailer, for the given format and
// satellite count; the satellite list is counted as the logger writes it.
int fieldsLength(quint32 format, Layout layout, int satelliteCount);

} // namespace LogDecoder
