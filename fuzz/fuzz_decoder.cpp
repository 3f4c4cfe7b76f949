// The memory decoders on any memory: the bytes are turned into the hex text a download stores
// and decoded with both record layouts.
#include "decoder/logdecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    LogDecoder::layoutOf(hex);
    for (auto layout : {LogDecoder::Layout::Normal, LogDecoder::Layout::Holux}) {
        LogDecoder::Options options;
        options.layout = layout;
        options.runUnixSeconds = 1900000000;
        const LogDecoder::Result r = LogDecoder::decode(hex, options);
        int previous = -1;
        for (int start : r.trackStarts) {
            if (start <= previous || start >= int(r.points.size()))
                abort();
            previous = start;
        }
    }
    return 0;
}
