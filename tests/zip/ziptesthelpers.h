/*
 * Test helpers for ZIP archive tests: they run external archive tools and check that they accept
 * an archive, read and write files, make seeded random data, and build ZIP archives byte by byte.
 * rawArchive walks the RawMember list, writing each local header and its data to the output while
 * collecting the matching central directory record in a separate buffer, then appends that
 * directory and the end record. The deltas in RawMember and RawOptions let a test plant mismatched
 * CRCs, sizes, offsets and entry counts. rawDeflate supplies the compressed bytes for deflated
 * members.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "zip/zipbytes.h"

#include <zlib.h>

namespace ziptest {

struct ToolResult {
    int exitCode = -1;
    QString output;
};

// Runs the program with stdout and stderr merged and waits up to ten minutes for it to finish;
// exitCode stays -1 if the process does not start within ten seconds.
inline ToolResult runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000))
        return r;
    p.waitForFinished(600000);
    // A crash reports -1, so it can never pass as a success code of 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// unzip, 7-Zip and Python's zipfile each test archive and find every member whole.
inline void expectReadersAccept(const QString &archive)
{
    const ToolResult unzip = runTool("unzip", {"-t", archive});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    const ToolResult sevenZip = runTool("7z", {"t", archive});
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
    // testzip returns None only when every member's CRC matches, and reading each entry
    // decompresses it fully; a failed assert gives a nonzero exit code.
    const ToolResult py = runTool("python3", {"-c",
        "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "for i in z.infolist(): z.read(i)\n", archive});
    EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
}

inline QString checkerScript()
{
    // The macro must expand to a string literal, which is joined with the path literal at compile
    // time.
    return QStringLiteral(WAYLOOM_SOURCE_DIR "/tests/zip/check_zip.py");
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Returns false when the file cannot be opened or when fewer bytes are written than given.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file yields an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(gen.generate() & 0xFF);
    return b;
}

// A hand-made archive of stored members, with knobs for every lie an archive can tell.
struct RawMember {
    QByteArray name;
    QByteArray data;
    // Octal 0100644 is a regular file with rw-r--r-- permissions; it is shifted into the high word
    // of the external attributes.
    quint32 mode = 0100644; // the Unix mode in the high word; host 3
    quint16 dosTime = 0x6000;
    quint16 dosDate = 0x5A21;
    qint64 crcDelta = 0;     // added to the true CRC in both headers
    qint64 sizeDelta = 0;    // added to both sizes in both headers
    qint64 offsetDelta = 0;  // added to the central record's local header offset
    bool deflated = false;
    quint16 flags = 0; // general purpose flags in both headers
    quint8 host = 3;   // host system of the version made by
    QByteArray extra {}; // the extra field of both headers
};

inline QByteArray rawDeflate(const QByteArray &data)
{
    z_stream zs {};
    // Negative window bits give raw deflate with no zlib header or trailer, which is the form ZIP
    // method 8 stores.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that a single Z_FINISH call completes the stream.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

struct RawOptions {
    int countDelta = 0;       // added to the end record's entry counts
    QByteArray comment;
    qint64 dirOffsetDelta = 0;
};

inline RawOptions countedOff(int delta)
{
    RawOptions o;
    o.countDelta = delta;
    return o;
}

inline QByteArray rawArchive(const QList<RawMember> &members, const RawOptions &o = {})
{
    QByteArray out;
    QByteArray dir;
    for (const RawMember &m : members) {
        // The delta is added in 64 bits and then truncated, so a delta of -1 on a CRC of 0 wraps
        // to 0xFFFFFFFF.
        const quint32 crc = quint32(qint64(crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()), uInt(m.data.size()))) + m.crcDelta);
        const QByteArray stored = m.deflated ? rawDeflate(m.data) : m.data;
        const quint32 size = quint32(m.data.size() + m.sizeDelta);
        // Stored members take the faked size for both sizes, while deflated members keep their
        // true compressed length.
        const quint32 csize = m.deflated ? quint32(stored.size()) : size;
        const quint16 method = m.deflated ? 8 : 0;
        const qint64 offset = out.size();
        zipbytes::appendU32(out, 0x04034B50);
        zipbytes::appendU16(out, 20);
        zipbytes::appendU16(out, m.flags);
        zipbytes::appendU16(out, method);
        zipbytes::appendU16(out, m.dosTime);
        zipbytes::appendU16(out, m.dosDate);
        zipbytes::appendU32(out, crc);
        zipbytes::appendU32(out, csize);
        zipbytes::appendU32(out, size);
        zipbytes::appendU16(out, quint32(m.name.size()));
        zipbytes::appendU16(out, quint32(m.extra.size()));
        out += m.name;
        out += m.extra;
        out += stored;
        zipbytes::appendU32(dir, 0x02014B50);
        // The host goes in the high byte and version 20 in the low byte, so host 3 gives 0x0314.
        zipbytes::appendU16(dir, quint32(m.host) << 8 | 20);
        zipbytes::appendU16(dir, 20);
        zipbytes::appendU16(dir, m.flags);
        zipbytes::appendU16(dir, method);
        zipbytes::appendU16(dir, m.dosTime);
        zipbytes::appendU16(dir, m.dosDate);
        zipbytes::appendU32(dir, crc);
        zipbytes::appendU32(dir, csize);
        zipbytes::appendU32(dir, size);
        zipbytes::appendU16(dir, quint32(m.name.size()));
        zipbytes::appendU16(dir, quint32(m.extra.size()));
        // The comment length, disk number start and internal attributes are all zero.
        zipbytes::appendU16(dir, 0);
        zipbytes::appendU16(dir, 0);
        zipbytes::appendU16(dir, 0);
        zipbytes::appendU32(dir, m.mode << 16);
        // offsetDelta moves only the central record's pointer; the local header itself stays where
        // it was written.
        zipbytes::appendU32(dir, quint32(offset + m.offsetDelta));
        dir += m.name;
        dir += m.extra;
    }
    const qint64 dirOffset = out.size();
    out += dir;
    zipbytes::appendU32(out, 0x06054B50);
    zipbytes::appendU16(out, 0);
    zipbytes::appendU16(out, 0);
    // The delta is applied to both the per-disk and the total count, so two members with
    // countedOff(1) claim three.
    zipbytes::appendU16(out, quint32(members.size() + o.countDelta));
    zipbytes::appendU16(out, quint32(members.size() + o.countDelta));
    zipbytes::appendU32(out, quint32(dir.size()));
    // dirOffsetDelta changes only the recorded offset; the directory itself still follows the last
    // member's data.
    zipbytes::appendU32(out, quint32(dirOffset + o.dirOffsetDelta));
    zipbytes::appendU16(out, quint32(o.comment.size()));
    out += o.comment;
    return out;
}

} // namespace ziptest
