#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The arithmetic and the files of a log memory download; the window only drives it.
namespace LogDownload {

constexpr qint64 kBlockSize = 2048;          // bytes per memory read
constexpr qint64 kBlockHexChars = 2 * kBlockSize;

// Addresses 0, 2048, ... up to the last block that starts at or before end (end 0 still reads one).
std::vector<qint64> blockAddresses(qint64 end, qint64 memoryTotal = 0);
// The last block to read for a used memory of end bytes: the one that starts at or before end,
// but never one beyond a memory of memoryTotal bytes (a full memory has no block at its end).
qint64 lastBlockAddress(qint64 end, qint64 memoryTotal);
// "PMTK182,7,AAAAAAAA,00000800"
QString readCommand(qint64 address);
// Progress of the block at address, 0..100 (an empty memory counts as done).
int percentDone(qint64 address, qint64 end);

// The collected hex text, reserved once for the whole memory.
class HexText
{
public:
    explicit HexText(qint64 expectedBytes = 0);
    void append(const QByteArray &hex) { m_text.append(hex); }
    const QByteArray &text() const { return m_text; }
    QByteArray &text() { return m_text; }

private:
    QByteArray m_text;
};

// A memory-read reply is taken only for the block that was asked for: its address must match and
// its data must be whole bytes of hex, no more than asked.
bool blockReplyFits(qint64 askedAddress, qint64 replyAddress, const QByteArray &data);

// The resumed download: where the rewind block must stand in the stored text, and how much of
// the stored text is kept. -1: start over with a full download.
qint64 rewindAddress(qint64 storedChars);
qint64 keptLength(const QByteArray &stored, qint64 rewindAddress, const QByteArray &rewindBlock);

// Raw bytes of hex text (pairs of digits; a stray odd digit at the end is dropped).
QByteArray hexToBytes(const QByteArray &hex);

// Writes "LogData.hex" (and "LogData.bin" when withBin) into folder, each to a temporary name
// first and renamed into place, so a failure never leaves a partial file. False with error set.
bool writeLogFiles(const QString &folder, const QByteArray &hex, bool withBin, QString *error);

// Whether the logger was logging before an erase.
enum class LoggingState { Unknown, Off, On };
// Stop, erase, restart only when logging is known to be on, read the memory use.
// Each entry: command, awaited reply.
std::vector<std::pair<QString, QString>> eraseSequence(LoggingState state);

} // namespace LogDownload
