// The resumed download on any stored text and any memory-read reply: the input is the stored
// "LogData.hex" text, a line end, then the reply line.
#include "logger/logdownload.h"
#include "logger/pmtkreply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = all.indexOf('\n');
    const QByteArray stored = cut < 0 ? all : all.left(cut);
    const QString line = QString::fromLatin1(cut < 0 ? QByteArray() : all.mid(cut + 1));

    const PmtkReply reply = splitPmtk(line);
    const auto block = Reply::memoryBlockOf(reply);
    const auto address = Reply::memoryBlockAddressOf(reply);
    if (block && address)
        LogDownload::blockReplyFits(0, *address, block->toLatin1(), qint64(stored.size() / 2));

    const qint64 rewind = LogDownload::rewindAddress(stored.size());
    const qint64 kept = LogDownload::keptLength(stored, rewind, block ? block->toLatin1() : QByteArray());
    if (kept > stored.size())
        abort();
    LogDownload::hexToBytes(stored);

    if (const auto used = Reply::memoryUsedOf(reply)) {
        LogDownload::blockAddresses(std::max<qint64>(0, std::min<qint64>(*used, 1 << 20)));
        LogDownload::percentDone(0, *used);
    }
    return 0;
}
