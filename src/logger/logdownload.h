#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The arithmetic and the files of a log memory download; the window only drives it.
namespace LogDownload {

constexpr qint64 kBlockSize = 2048;          // bytes per memory read
constexpr qint64 kBlockHexChars = 2 * kBlockSize;
// The most memory a PMTK logger can address (a 512-Mbit chip). Every figure a logger reports
// about its memory, and every buffer sized from one, stays within it.
constexpr qint64 kMaxLoggerMemory = 64 * 1024 * 1024;
// How often a block that came back damaged, short or not at all is asked for again.
constexpr int kBlockRetries = 3;

// A used-memory figure a logger can really have: 0 to kMaxLoggerMemory. The memory-size
// preference is no bound: it only scales the percentage shown.
bool usedMemoryPlausible(qint64 used);
QString usedMemoryRefusedText(qint64 used);
QString usedMemoryMissingText();
QString blockFailedText(qint64 address);

// Addresses 0, 2048, ... up to the last block that starts at or before end (end 0 still reads one).
std::vector<qint64> blockAddresses(qint64 end, qint64 memoryTotal = 0);
// The last block to read for a used memory of end bytes: the one that starts at or before end,
// but none beyond a full memory of memoryTotal bytes (a full memory has no block at its end).
// A used memory above memoryTotal shows the preference is too small: the logger's figure holds.
qint64 lastBlockAddress(qint64 end, qint64 memoryTotal);
// Characters to reserve for the hex text of a memory of end bytes used.
qsizetype reservedChars(qint64 end);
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

// A memory-read reply is taken only for the block that was asked for: its address must match, its
// data must be hex and exactly the block's length. Only the block that holds the end of the used
// memory (end) may be shorter, as long as it still reaches that end.
bool blockReplyFits(qint64 askedAddress, qint64 replyAddress, const QByteArray &data, qint64 end);

// The resumed download: where the rewind block must stand in the stored text, and how much of
// the stored text is kept. -1: start over with a full download.
qint64 rewindAddress(qint64 storedChars);
qint64 keptLength(const QByteArray &stored, qint64 rewindAddress, const QByteArray &rewindBlock);

// Raw bytes of hex text (pairs of digits; a stray odd digit at the end is dropped).
QByteArray hexToBytes(const QByteArray &hex);

// Writes "LogData.hex" (and "LogData.bin" when withBin) into folder, each beside its name first;
// they are moved into place only when both are whole, so a failure leaves the old pair as it was.
// False with error set to the file that failed and the system's reason. whole, when set, runs
// once both are whole on the disk, before they are moved into place.
bool writeLogFiles(const QString &folder, const QByteArray &hex, bool withBin, QString *error,
                   const std::function<void()> &whole = {});
// Said when writeLogFiles failed; the failure goes beside it.
QString notSavedText();

// Whether the logger was logging before an erase.
enum class LoggingState { Unknown, Off, On };
// Stop, erase, restart only when logging is known to be on, read the memory use.
// Each entry: command, awaited reply.
std::vector<std::pair<QString, QString>> eraseSequence(LoggingState state);

} // namespace LogDownload
