/*
 * Helpers for downloading a logger's memory as hex text, block by block. They give the block
 * addresses to ask for and the command for each, and decide whether a reply can be stored. They
 * find where a resumed download starts again against the stored text, and save that text, with its
 * bytes when asked, as one pair of files. Sizes taken from the logger are clamped to
 * kMaxLoggerMemory.
 */
#include "logger/logdownload.h"

#include "core/filesave.h"
#include "core/mainmodule.h"
#include "core/translate.h"

#include <QDir>
#include <algorithm>

namespace LogDownload {

bool usedMemoryPlausible(qint64 used)
{
    return used >= 0 && used <= kMaxLoggerMemory;
}

QString usedMemoryRefusedText(qint64 used)
{
    return QStringLiteral("The logger reports %1 bytes of memory in use, more than a logger can hold (%2 bytes). "
                          "Nothing was downloaded.")
        .arg(used)
        .arg(kMaxLoggerMemory);
}

QString usedMemoryMissingText()
{
    return QStringLiteral("The logger did not tell how much of its memory is in use. Nothing was downloaded.");
}

QString blockFailedText(qint64 address)
{
    return QStringLiteral("The logger did not send the memory block at address %1 whole, even when asked %2 times. "
                          "The download was stopped; the stored log is unchanged.")
        .arg(MainModule::HexS(address, 8))
        .arg(kBlockRetries + 1);
}

std::vector<qint64> blockAddresses(qint64 end, qint64 memoryTotal)
{
    std::vector<qint64> addresses;
    const qint64 last = lastBlockAddress(end, memoryTotal);
    addresses.reserve(size_t(last / kBlockSize + 1));
    for (qint64 a = 0; a <= last; a += kBlockSize)
        addresses.push_back(a);
    return addresses;
}

qint64 lastBlockAddress(qint64 end, qint64 memoryTotal)
{
    end = std::clamp<qint64>(end, 0, kMaxLoggerMemory);
    // Rounded down to a block start: with end two and a half blocks in, the last block starts at
    // two blocks, so three blocks are read.
    qint64 last = end / kBlockSize * kBlockSize;
    // A reported total of at least one block that holds end keeps the last block inside that total
    // as well.
    if (memoryTotal >= kBlockSize && end <= memoryTotal)
        last = std::min(last, (memoryTotal - 1) / kBlockSize * kBlockSize);
    return std::min(last, (kMaxLoggerMemory - 1) / kBlockSize * kBlockSize);
}

qsizetype reservedChars(qint64 end)
{
    // Two hex characters per byte, with one block's room to spare.
    return qsizetype(2 * (std::clamp<qint64>(end, 0, kMaxLoggerMemory) + kBlockSize));
}

QString readCommand(qint64 address)
{
    return QStringLiteral("PMTK182,7,") + MainModule::HexS(address, 8) + QLatin1Char(',')
           + MainModule::HexS(kBlockSize, 8);
}

int percentDone(qint64 address, qint64 end)
{
    if (end <= 0)
        return 100;
    // The block just asked for counts as done: address 0 with end at four blocks gives 25.
    const double p = double(address + kBlockSize) / double(end) * 100.0;
    return int(std::clamp(p, 0.0, 100.0));
}

HexText::HexText(qint64 expectedBytes)
{
    if (expectedBytes > 0)
        m_text.reserve(reservedChars(expectedBytes));
}

bool blockReplyFits(qint64 askedAddress, qint64 replyAddress, const QByteArray &data, qint64 end)
{
    // A reply must name the asked address, hold whole bytes and be no longer than one block.
    if (replyAddress != askedAddress || data.size() % 2 != 0 || data.size() > kBlockHexChars)
        return false;
    // A short block would shift every later byte of the stored text: only the last block, the one
    // the used memory ends in, may stop early, and not before that end.
    const bool last = askedAddress + kBlockSize > end;
    // A block at two blocks with end at two and a half needs half a block's hex. A block at or
    // past end still needs one byte.
    const qint64 needed = last ? 2 * std::clamp<qint64>(end - askedAddress, 1, kBlockSize) : kBlockHexChars;
    if (data.size() < needed)
        return false;
    return std::all_of(data.begin(), data.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

qint64 rewindAddress(qint64 storedChars)
{
    // Four blocks back from the last whole block stored: ten stored blocks give block six's
    // address, and fewer than four give -1.
    const qint64 r = (storedChars / kBlockHexChars - 4) * kBlockSize;
    return r < 0 ? -1 : r;
}

qint64 keptLength(const QByteArray &stored, qint64 rewind, const QByteArray &rewindBlock)
{
    if (rewind < 0 || rewindBlock.isEmpty())
        return -1;
    // Byte address to hex character offset.
    const qint64 at = rewind * 2;
    if (at + rewindBlock.size() > stored.size())
        return -1;
    // The block must stand exactly where its address puts it; a match elsewhere means the
    // memory was erased and refilled since.
    if (stored.mid(at, rewindBlock.size()).compare(rewindBlock, Qt::CaseInsensitive) != 0)
        return -1;
    return at + rewindBlock.size();
}

QByteArray hexToBytes(const QByteArray &hex)
{
    // A trailing odd character is dropped: "ABC" gives the single byte of "AB".
    return QByteArray::fromHex(hex.left(hex.size() & ~qsizetype(1)));
}

bool writeLogFiles(const QString &folder, const QByteArray &hex, bool withBin, QString *error,
                   const std::function<void()> &whole)
{
    // The two files are one pair: either both new ones go into place or both old ones stay.
    const QDir dir(folder);
    // The hex file is always written, the binary one only with withBin.
    std::vector<std::pair<QString, QByteArray>> files{{dir.filePath(QStringLiteral("LogData.hex")), hex}};
    if (withBin)
        files.emplace_back(dir.filePath(QStringLiteral("LogData.bin")), hexToBytes(hex));
    return FileSave::writeTogether(files, error, whole);
}

QString notSavedText()
{
    return translate::lookup("LogDownload.NotSaved",
                             "The downloaded log could not be saved. The stored log is unchanged.");
}

std::vector<std::pair<QString, QString>> eraseSequence(LoggingState state)
{
    const QString ack = QStringLiteral("PMTK001");
    std::vector<std::pair<QString, QString>> seq{{QStringLiteral("PMTK182,5"), ack},
                                                  {QStringLiteral("PMTK182,6,1"), ack}};
    // Two further commands go in only when logging is on. The final command is answered by a
    // different reply than the others.
    if (state == LoggingState::On) {
        seq.emplace_back(QStringLiteral("PMTK182,4"), ack);
        seq.emplace_back(QStringLiteral("PMTK182,2,7"), ack);
    }
    seq.emplace_back(QStringLiteral("PMTK182,2,8"), QStringLiteral("PMTK182,3,8"));
    return seq;
}

} // namespace LogDownload
