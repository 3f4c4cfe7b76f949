#include "zip/zipdeflater.h"

#include "zip/zipstreamadapters.h"

ZipDeflater::ZipDeflater(ZipBinaryStreamWriter *sink, int level)
    : m_sink(sink)
    , m_out(new unsigned char[kOutBufferSize])
{
    m_crc = quint32(crc32_z(0, nullptr, 0));
    // Negative window bits: raw deflate data, exactly what a ZIP entry holds.
    m_ok = deflateInit2(&m_zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

ZipDeflater::~ZipDeflater()
{
    if (m_ok)
        deflateEnd(&m_zs);
}

bool ZipDeflater::pump(int flush)
{
    for (;;) {
        m_zs.next_out = m_out.get();
        m_zs.avail_out = kOutBufferSize;
        const int rc = deflate(&m_zs, flush);
        if (rc == Z_STREAM_ERROR)
            return false;
        const uInt have = kOutBufferSize - m_zs.avail_out;
        if (have > 0)
            m_sink->Write(QByteArrayView(reinterpret_cast<const char *>(m_out.get()), have));
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END)
                return true;
        } else if (m_zs.avail_in == 0 && m_zs.avail_out != 0) {
            return true;
        }
    }
}

bool ZipDeflater::Write(QByteArrayView data)
{
    if (!m_ok || m_closed)
        return false;
    if (data.isEmpty())
        return true;
    m_crc = quint32(crc32_z(m_crc, reinterpret_cast<const Bytef *>(data.data()), size_t(data.size())));
    m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    m_zs.avail_in = uInt(data.size());
    return pump(Z_NO_FLUSH);
}

bool ZipDeflater::Close()
{
    if (!m_ok || m_closed)
        return false;
    m_closed = true;
    m_zs.next_in = nullptr;
    m_zs.avail_in = 0;
    return pump(Z_FINISH);
}
