#pragma once

#include <QByteArray>
#include <QtGlobal>

// Little- and big-endian field access on byte blocks (ZIP headers are little-endian, the
// MacBinary header and the ZipIt signature big-endian). Offsets are always inside the block.
namespace zipbytes {

// The signatures that open a member's local header, a central directory entry and the end
// record, as getU32 reads them.
constexpr quint32 kLocalSignature = 0x04034B50;
constexpr quint32 kCentralSignature = 0x02014B50;
constexpr quint32 kEndSignature = 0x06054B50;

inline quint16 getU16(const QByteArray &b, int off)
{
    return quint16(quint8(b[off]) | quint8(b[off + 1]) << 8);
}

inline quint32 getU32(const QByteArray &b, int off)
{
    return quint32(quint8(b[off])) | quint32(quint8(b[off + 1])) << 8 | quint32(quint8(b[off + 2])) << 16
        | quint32(quint8(b[off + 3])) << 24;
}

inline qint32 getI32(const QByteArray &b, int off) { return qint32(getU32(b, off)); }

inline quint32 getU32BE(const QByteArray &b, int off)
{
    return quint32(quint8(b[off])) << 24 | quint32(quint8(b[off + 1])) << 16 | quint32(quint8(b[off + 2])) << 8
        | quint32(quint8(b[off + 3]));
}

inline void putU16(QByteArray &b, int off, quint32 v)
{
    b[off] = char(v & 0xFF);
    b[off + 1] = char(v >> 8 & 0xFF);
}

inline void putU32(QByteArray &b, int off, quint32 v)
{
    b[off] = char(v & 0xFF);
    b[off + 1] = char(v >> 8 & 0xFF);
    b[off + 2] = char(v >> 16 & 0xFF);
    b[off + 3] = char(v >> 24 & 0xFF);
}

inline void putU32BE(QByteArray &b, int off, quint32 v)
{
    b[off] = char(v >> 24 & 0xFF);
    b[off + 1] = char(v >> 16 & 0xFF);
    b[off + 2] = char(v >> 8 & 0xFF);
    b[off + 3] = char(v & 0xFF);
}

inline void appendU16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8 & 0xFF));
}

inline void appendU32(QByteArray &b, quint32 v)
{
    appendU16(b, v & 0xFFFF);
    appendU16(b, v >> 16);
}

} // namespace zipbytes
