#pragma once

#include <QByteArrayView>
#include <memory>
#include <zlib.h>

class ZipBinaryStreamWriter;

// Raw deflate (no zlib or gzip framing) of one entry's content into a sink, with the CRC-32 of the
// content computed on the way. Output passes through one fixed buffer, so memory stays the same
// whatever the entry's size.
class ZipDeflater
{
public:
    explicit ZipDeflater(ZipBinaryStreamWriter *sink, int level = Z_DEFAULT_COMPRESSION);
    ~ZipDeflater();
    ZipDeflater(const ZipDeflater &) = delete;
    ZipDeflater &operator=(const ZipDeflater &) = delete;

    bool ok() const { return m_ok; }
    bool Write(QByteArrayView data);
    bool Close();
    quint32 crc() const { return m_crc; }

    static constexpr int kOutBufferSize = 64 * 1024;

private:
    bool pump(int flush);
    ZipBinaryStreamWriter *m_sink;
    z_stream m_zs {};
    std::unique_ptr<unsigned char[]> m_out;
    quint32 m_crc = 0;
    bool m_ok = false;
    bool m_closed = false;
};
