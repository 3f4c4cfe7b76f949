// Received bytes in arbitrary pieces through the line splitter, and every line through the
// reply readers.
#include "logger/pmtkreply.h"
#include "logger/sentence.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Passes the line to every reply reader, once split as a PMTK sentence and once as a Holux one,
// and drops the results. Only crashes and faults matter here.
void readAll(const QString &line)
{
    for (const PmtkReply &r : {splitPmtk(line), splitHolux(line)}) {
        Reply::fixIntervalOf(r);
        Reply::fixIntervalTextOf(r);
        Reply::dgpsModeOf(r);
        Reply::sbasOf(r);
        Reply::powerSavingOf(r);
        Reply::datumOf(r);
        Reply::nmeaOutputOf(r);
        Reply::flashOptionOf(r);
        Reply::firmwareOf(r);
        Reply::logFormatOf(r);
        Reply::criterionOf(r);
        Reply::recordingMethodOf(r);
        Reply::logStatusOf(r);
        Reply::memoryUsedOf(r);
        Reply::recordCountOf(r);
        Reply::memoryBlockOf(r);
        Reply::memoryBlockAddressOf(r);
        Reply::holuxInfoOf(r);
        Reply::ackEndsAnyWait(r);
        // Kinds 1 through 10 are each asked about.
        for (int k = 1; k <= 10; ++k)
            Reply::isLogStatusKind(r, k);
    }
    Reply::containsAwaited(line, u"PMTK182,3,8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest arrives: in pieces of 1 to 256 bytes.
    const size_t piece = size_t(data[0]) + 1;
    LineSplitter splitter;
    for (size_t at = 1; at < size; at += piece) {
        // The last piece takes whatever is left and may be shorter.
        const size_t n = std::min(piece, size - at);
        const QList<QByteArray> lines = splitter.feed(QByteArrayView(data + at, qsizetype(n)));
        // After every feed, the buffered unfinished line must stay within kMaxLeftOver. A larger
        // one aborts so the fuzzer records it.
        if (splitter.leftOver().size() > LineSplitter::kMaxLeftOver)
            abort();
        for (const QByteArray &line : lines)
            readAll(QString::fromLatin1(line));
    }
    return 0;
}
