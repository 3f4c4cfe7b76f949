/*
 * Two adapters over a ZipBinaryFile. The writer passes data to the stream, optionally running a
 * zlib CRC-32 over it and dropping a set count of leading bytes first. The reader serves a prefix,
 * then a given length of stream bytes, then a suffix, as one stream counted down by leftToRead.
 */
#include "zip/zipstreamadapters.h"

#include "zip/zipbinaryfile.h"

#include <exception>
#include <zlib.h>

void ZipBinaryStreamWriter::Write(QByteArrayView data)
{
    // The CRC covers every byte handed in, also those discarded below.
    if (calcCRC)
        crc_ = quint32(crc32_z(crc_, reinterpret_cast<const Bytef *>(data.data()), size_t(data.size())));
    const qint64 n = data.size();
    if (discardLeadingBytes <= 0) {
        binstream->write(data);
        written += n;
    } else if (n < discardLeadingBytes) {
        discardLeadingBytes -= int(n);
    } else {
        binstream->write(data.sliced(discardLeadingBytes));
        written += n - discardLeadingBytes;
        discardLeadingBytes = 0;
    }
}

ZipBinaryStreamReader::ZipBinaryStreamReader(ZipBinaryFile *stream, int length, const QByteArray &prefix,
                                             const QByteArray &suffix)
    : theStream(stream)
    , prefixStr(prefix)
    , suffixStr(suffix)
    , prefixLen(int(prefix.size()))
    , suffixLen(int(suffix.size()))
    , streamLen(length)
{
    leftToRead = prefixLen + streamLen + suffixLen;
}

QByteArray ZipBinaryStreamReader::Read(int count)
{
    try {
        int k = count;
        // A request near the end is cut to what remains; only a call with nothing left sets -39.
        if (leftToRead < count) {
            k = leftToRead;
            if (k == 0)
                errCode = -39; // end of file
        }
        if (k > 0) {
            leftToRead -= k;
            return fetch(k);
        }
        return {};
    } catch (const std::exception &) {
        errCode = -1;
        return {};
    }
}

QByteArray ZipBinaryStreamReader::fetch(int k)
{
    QByteArray result;
    // The parts drain in order, prefix, stream, suffix, and one call may span all three.
    while (k > 0) {
        if (prefixLen >= 1) {
            const int t = qMin(prefixLen, k);
            k -= t;
            prefixLen -= t;
            result += prefixStr.left(t);
            prefixStr.remove(0, t);
        } else if (streamLen >= 1) {
            const int t = qMin(streamLen, k);
            k -= t;
            streamLen -= t;
            result += theStream->read(t);
        } else if (suffixLen >= 1) {
            const int t = qMin(suffixLen, k);
            k -= t;
            suffixLen -= t;
            result += suffixStr.left(t);
            suffixStr.remove(0, t);
        } else {
            break;
        }
    }
    return result;
}
