#pragma once

// What a logger's reply line means, apart from what the window does with it.
//
// A PMTK line "$PMTKnnn,<body>*CS" and a Holux line "$HOLUXnnn,<body>*CS" are taken apart in
// two ways: line fields (the whole line cut at ","; field 1 is "$PMTKnnn") and body fields
// (the body cut at ","; field 1 is the first parameter). Fields are counted from 1; a field
// beyond the last "," is empty. Each reading below answers nothing when the line is not the
// reply it reads, so a short or damaged line reads as nothing, never as a crash.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

struct PmtkReply
{
    QString number;          // "001", "500", "182": three characters (fewer when the line is short)
    QStringList lineFields;
    QStringList bodyFields;

    QString lineField(int n) const;   // 1-based; empty beyond the last
    QString bodyField(int n) const;   // 1-based; empty beyond the last
};

PmtkReply splitPmtk(QStringView line);
PmtkReply splitHolux(QStringView line);

namespace Reply {

// The text before the first "*" (removes the checksum from a line's last field).
QString cutAtStar(const QString &field);
// The leading decimal number ("5*3F" reads 5, "" and "x" read 0).
double decimal(const QString &text);
// The leading hexadecimal digits ("0000003F" reads 63, "" reads 0).
qint64 hexadecimal(const QString &text);
// A number made an Int32 (clamped to its range).
int toInt32(double value);
// Decimal text: no decimal point for a whole number, its decimals otherwise ("5", "0.5", "25.5").
QString decimalText(double value);

// The awaited text occurs anywhere in the line (checksum included).
bool containsAwaited(QStringView line, QStringView awaited);
// An acknowledgement whose acknowledged-command field reads below 3 (the handshake's) ends
// any wait.
bool ackEndsAnyWait(const PmtkReply &r);

// ---- PMTK replies, by number ----
std::optional<int> fixIntervalOf(const PmtkReply &r);      // 500
std::optional<QString> fixIntervalTextOf(const PmtkReply &r); // 500, the field as received
std::optional<int> dgpsModeOf(const PmtkReply &r);         // 501
std::optional<int> sbasOf(const PmtkReply &r);             // 513
std::optional<int> powerSavingOf(const PmtkReply &r);      // 520
std::optional<int> datumOf(const PmtkReply &r);            // 530
std::optional<QStringList> nmeaOutputOf(const PmtkReply &r);   // 514, last element without "*CS"
std::optional<QStringList> flashOptionOf(const PmtkReply &r);  // 590, likewise

struct FirmwareRelease
{
    QString name;    // as received
    QString id;      // the decimal text of the hex build number
    // "AB_1.2" and "000A" give "AB 1.2.10".
    QString captionText() const;
};
std::optional<FirmwareRelease> firmwareOf(const PmtkReply &r);   // 705

// The NMEA output element shown in row 0-6 (GLL RMC VTG GGA GSA GSV ZDA): ZDA is element 17.
int nmeaElementOfRow(int row);

// ---- Log status replies "182,3,k" ----
std::optional<int> logFormatOf(const PmtkReply &r);        // k = 2, hex

struct Criterion
{
    enum Kind { Time = 3, Distance = 4, Speed = 5 } kind;
    double value;    // seconds, metres or km/h (the logger sends tenths): 0.5 s stays 0.5
    // A criterion is in force at any value above 0: a half-second period is on, not off.
    bool isOn() const { return value > 0; }
    int whole() const { return toInt32(value); }
    // As shown: "5", "0.5", "3600".
    QString text() const { return decimalText(value); }
};
std::optional<Criterion> criterionOf(const PmtkReply &r);  // k = 3, 4, 5
std::optional<int> recordingMethodOf(const PmtkReply &r);  // k = 6, decimal
std::optional<int> logStatusOf(const PmtkReply &r);        // k = 7, decimal
bool loggingOn(int logStatus);                             // its bit of value 2
std::optional<qint64> memoryUsedOf(const PmtkReply &r);    // k = 8, hex
bool isLogStatusKind(const PmtkReply &r, int k);           // "182,3,k", k compared as text
std::optional<qint64> recordCountOf(const PmtkReply &r);   // k = 10, hex
// "182,8,address,data": the hex data of a memory block.
std::optional<QString> memoryBlockOf(const PmtkReply &r);
// The address a memory block reply says its data comes from.
std::optional<qint64> memoryBlockAddressOf(const PmtkReply &r);
// Memory in use as a whole percentage of the logger's memory, 0 to 100; 0 when the size is unknown.
int memoryPercent(qint64 used, qint64 total);

// ---- Holux replies ----
struct HoluxInfo
{
    enum Kind { FirmwareVersion = 3, Name = 5, HardwareVersion = 7 } kind;
    QString value;   // versions dotted ("107" is "1.07"), the name as received
};
std::optional<HoluxInfo> holuxInfoOf(const PmtkReply &r);
QString dottedVersion(const QString &v);

} // namespace Reply
