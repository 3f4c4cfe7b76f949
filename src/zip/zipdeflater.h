#pragma once

#include <QByteArrayView>
#include <memory>
#include <zlib.h>

class ZipBinaryStreamWriter;

// Raw deflate (no zlib or gzip framing) of one entry's content into a sink, with the CRC-32 of the
// content computed on the way. Output passes through one fixed buffer, so memory stays the same
// whatever the entry's size.
//
// When the caller says the content will be larger than kParallelThreshold, the content is cut into
// kChunkSize pieces that worker threads deflate side by side, each primed with the 32 KB before it;
// every piece but the last ends on a byte boundary (a sync flush), so the pieces join into one
// valid stream. Only a bounded window of pieces is held at a time, and they reach the sink in
// order. The bytes depend on the content alone, never on the number of threads or on how the
// content is cut into Write calls. Smaller content goes through one stream as before.
class ZipDeflater
{
public:
    explicit ZipDeflater(ZipBinaryStreamWriter *sink, int level = Z_DEFAULT_COMPRESSION, qint64 expectedSize = -1);
    ~ZipDeflater();
    ZipDeflater(const ZipDeflater &) = delete;
    ZipDeflater &operator=(const ZipDeflater &) = delete;

    bool ok() const { return m_ok; }
    bool Write(QByteArrayView data);
    bool Close();
    quint32 crc() const { return m_crc; }

    static constexpr int kOutBufferSize = 64 * 1024;
    static constexpr qint64 kParallelThreshold = 2 * 1024 * 1024;
    static constexpr int kChunkSize = 1024 * 1024;

private:
    class Parallel;
    bool pump(int flush);
    ZipBinaryStreamWriter *m_sink;
    z_stream m_zs {};
    std::unique_ptr<unsigned char[]> m_out;
    std::unique_ptr<Parallel> m_parallel;
    quint32 m_crc = 0;
    bool m_ok = false;
    bool m_closed = false;
};
