// The deflater on its own: large content is deflated in pieces on worker threads, and the pieces
// must still join into one raw deflate stream that inflates to exactly the content.
#include "zip/zipbinaryfile.h"
#include "zip/zipdeflater.h"
#include "zip/zipstreamadapters.h"
#include "ziptesthelpers.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace ziptest;

namespace {

constexpr qint64 kChunk = ZipDeflater::kChunkSize;

// Text like a track file, then a stretch that does not compress, then text again.
QByteArray trackLikeContent(qint64 size)
{
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += QByteArray("<Placemark><Point><coordinates>8.54") + QByteArray::number(i % 9973) + ",47.37"
            + QByteArray::number(i % 7919) + ",408</coordinates></Point></Placemark>\r\n";
    text.truncate(size);
    const qint64 noise = std::min<qint64>(size / 3, 700 * 1024);
    text.replace(size / 3, noise, randomBytes(int(noise), 11));
    return text;
}

struct Deflated {
    QByteArray bytes;
    quint32 crc = 0;
    bool ok = false;
};

// Deflates content into a file, split into Write calls of `piece` bytes.
Deflated deflateThrough(const QString &path, const QByteArray &content, qint64 expectedSize, qsizetype piece)
{
    Deflated d;
    QFile::remove(path);
    {
        auto file = ZipBinaryFile::create(path);
        if (!file)
            return d;
        ZipBinaryStreamWriter sink(file.get(), 0);
        ZipDeflater deflater(&sink, Z_DEFAULT_COMPRESSION, expectedSize);
        d.ok = deflater.ok();
        for (qsizetype at = 0; d.ok && at < content.size(); at += piece)
            d.ok = deflater.Write(QByteArrayView(content).sliced(at, std::min(piece, content.size() - at)));
        d.ok = d.ok && deflater.Close() && !file->hadError();
        d.crc = deflater.crc();
        file->close();
    }
    d.bytes = readFile(path);
    return d;
}

// Inflates raw deflate data; the stream must end exactly at the data's last byte.
bool inflateWhole(const QByteArray &data, QByteArray *out)
{
    z_stream zs {};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray buf(1 << 20, '\0');
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf.data());
        zs.avail_out = uInt(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out->append(buf.constData(), buf.size() - zs.avail_out);
    }
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return whole;
}

} // namespace

TEST(ZipDeflater, PiecesJoinIntoOneStreamAtEveryBoundary)
{
    QTemporaryDir tmp;
    const struct {
        qint64 size;
        qint64 expected;
    } cases[] = {
        {ZipDeflater::kParallelThreshold + 1, ZipDeflater::kParallelThreshold + 1},
        {3 * kChunk - 1, 3 * kChunk - 1},
        {3 * kChunk, 3 * kChunk},         // the last piece is a whole one
        {3 * kChunk + 1, 3 * kChunk + 1}, // the last piece is one byte
        {5 * kChunk + 32 * 1024, 5 * kChunk + 32 * 1024},
        {0, 3 * kChunk},   // announced large, nothing came
        {100, 3 * kChunk}, // announced large, one short piece came
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray content = trackLikeContent(c.size);
        const Deflated whole = deflateThrough(tmp.filePath("whole"), content, c.expected, content.size() + 1);
        ASSERT_TRUE(whole.ok);
        QByteArray back;
        ASSERT_TRUE(inflateWhole(whole.bytes, &back));
        EXPECT_TRUE(back == content);
        EXPECT_EQ(whole.crc, quint32(crc32_z(0, reinterpret_cast<const Bytef *>(content.constData()), size_t(content.size()))));
        // Python's zlib, an independent inflater, agrees.
        ASSERT_TRUE(writeFile(tmp.filePath("content"), content));
        const ToolResult check = runTool("python3", {"-c",
            "import sys,zlib\n"
            "d=zlib.decompressobj(-15)\n"
            "out=d.decompress(open(sys.argv[1],'rb').read())\n"
            "ok=d.eof and not d.unused_data and out==open(sys.argv[2],'rb').read()\n"
            "print('OK' if ok else 'BAD'); sys.exit(0 if ok else 1)",
            tmp.filePath("whole"), tmp.filePath("content")});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();

        // Large content really went the way of pieces: one stream gives other bytes.
        if (c.size > kChunk) {
            const Deflated single = deflateThrough(tmp.filePath("single"), content, -1, 64 * 1024);
            EXPECT_FALSE(single.bytes == whole.bytes);
        }

        // The bytes depend on the content alone, not on how it was handed over.
        const Deflated split = deflateThrough(tmp.filePath("split"), content, c.expected, 7777);
        ASSERT_TRUE(split.ok);
        EXPECT_TRUE(split.bytes == whole.bytes);
        EXPECT_EQ(split.crc, whole.crc);
    }
}

TEST(ZipDeflater, SmallContentKeepsTheSingleStream)
{
    QTemporaryDir tmp;
    for (const qint64 size : {qint64(0), qint64(1000), ZipDeflater::kParallelThreshold}) {
        SCOPED_TRACE(size);
        const QByteArray content = trackLikeContent(size);
        const Deflated plain = deflateThrough(tmp.filePath("plain"), content, -1, 64 * 1024);
        const Deflated sized = deflateThrough(tmp.filePath("sized"), content, size, 64 * 1024);
        ASSERT_TRUE(plain.ok && sized.ok);
        EXPECT_TRUE(plain.bytes == sized.bytes);
        EXPECT_EQ(plain.crc, sized.crc);
    }
}
