#pragma once

#include <QByteArray>
#include <QByteArrayView>

class ZipBinaryFile;

// Sink of a compressor: drops a set number of leading bytes (a stream header the archive does not
// keep) and passes the rest straight into the archive file at its current position.
class ZipBinaryStreamWriter
{
public:
    ZipBinaryStreamWriter(ZipBinaryFile *stream, int discardLeadingBytes)
        : binstream(stream), discardLeadingBytes(discardLeadingBytes) {}

    void Write(QByteArrayView data);
    int LastError() const { return 0; }
    int ErrorValue() const { return LastError(); }
    void Close() {}
    qint64 BytesWritten() const { return written; }
    void EnableCRCCalculation() { calcCRC = true; }
    quint32 CRC() const { return crc_; }

protected:
    ZipBinaryFile *binstream;
    int discardLeadingBytes;
    qint64 written = 0;
    quint32 crc_ = 0;
    bool calcCRC = false;
};

// Source of a decompressor: hands out a prefix, then a given number of bytes of the archive file
// from its current position, then a suffix; never reads past the given length.
class ZipBinaryStreamReader
{
public:
    ZipBinaryStreamReader(ZipBinaryFile *stream, int length, const QByteArray &prefix, const QByteArray &suffix);

    QByteArray Read(int count);
    int LastError() const { return errCode; }
    int ErrorValue() const { return LastError(); }
    int Remaining() const { return leftToRead; }

protected:
    QByteArray fetch(int count);

    ZipBinaryFile *theStream;
    int errCode = 0;
    int leftToRead = 0;
    QByteArray prefixStr;
    QByteArray suffixStr;
    int prefixLen = 0;
    int suffixLen = 0;
    int streamLen = 0;
};
