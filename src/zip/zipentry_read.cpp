// Reading one member: its local header checked against the central record, its data inflated or
// copied into the caller's streams, its CRC-32 and sizes verified.
#include "zip/zipentry.h"

#include "zip/macmeta.h"
#include "zip/ziparchivedata.h"
#include "zip/zipbinaryfile.h"
#include "zip/zipbytes.h"
#include "zip/zipexceptions.h"
#include "zip/zipprogressnotifier.h"
#include "zip/zipstreams.h"

#include <zlib.h>

using namespace zipbytes;

namespace {

const QString kBadLocalSignature =
    QStringLiteral("Invalid Local File Header signature (archive appears to be severely corrupted)");
const QString kCorrupted = QStringLiteral("Data appears to be corrupted");
const QString kCrcMismatch = QStringLiteral("Data appears to be corrupted (CRC-32 mismatch)");
const QString kInternal = QStringLiteral("Internal error (exception)");

constexpr int kInputChunk = 64 * 1024;

// A resource fork longer than a classic one can be is read past, never gathered: whatever a header
// declares, restoring a fork costs no more memory or disk than a real fork would.
bool forkTooLarge(const QByteArray &macHeader)
{
    return macHeader.size() >= 128 && getU32BE(macHeader, 87) > quint64(macmeta::kMaxResourceFork);
}

// The member's data as it comes: the compressed bytes of one member, never more, inflated when
// deflated. Read(n) gives n bytes unless the data ends first or fails.
class MemberSource
{
public:
    MemberSource(ZipBinaryFile *file, qint64 compressedSize, bool deflated)
        : m_file(file), m_left(compressedSize), m_deflated(deflated)
    {
        if (m_deflated)
            m_error = inflateInit2(&m_zs, -MAX_WBITS);
        m_ready = m_error == Z_OK;
    }
    ~MemberSource()
    {
        if (m_deflated && m_ready)
            inflateEnd(&m_zs);
    }
    MemberSource(const MemberSource &) = delete;
    MemberSource &operator=(const MemberSource &) = delete;

    int error() const { return m_error; }

    QByteArray read(qint64 n)
    {
        if (n <= 0)
            return {};
        if (!m_deflated) {
            QByteArray got = m_file->read(qMin(n, m_left));
            m_left -= got.size();
            return got;
        }
        QByteArray out(n, Qt::Uninitialized);
        qint64 filled = 0;
        bool more = true;
        while (filled < n && more) {
            qint64 produced = 0;
            more = inflateSome(out.data() + filled, n - filled, &produced);
            filled += produced;
        }
        out.truncate(filled);
        return out;
    }

    // After the declared output: the deflate stream must end here, and exactly at the last of the
    // member's compressed bytes. A stored member must have been read to its last byte.
    bool endsExactly()
    {
        if (!m_deflated)
            return m_left == 0;
        char extra = 0;
        qint64 produced = 0;
        while (inflateSome(&extra, 1, &produced)) {
            if (produced > 0)
                return false; // more data than the entry declares
        }
        if (produced > 0)
            return false;
        return m_ended && m_zs.avail_in == 0 && m_left == 0;
    }

private:
    // One inflate step into out. The member's last compressed byte may be taken in before all the
    // output it encodes has come out (a long run at the end is one match), so running out of input
    // is no reason to stop: only inflate can tell that nothing more will come.
    bool inflateSome(char *out, qint64 room, qint64 *produced)
    {
        *produced = 0;
        if (m_ended || m_error != Z_OK)
            return false;
        if (m_zs.avail_in == 0)
            refill();
        m_zs.next_out = reinterpret_cast<Bytef *>(out);
        m_zs.avail_out = uInt(room);
        const int r = inflate(&m_zs, Z_NO_FLUSH);
        *produced = room - m_zs.avail_out;
        if (r == Z_STREAM_END) {
            m_ended = true;
            return true;
        }
        if (r == Z_BUF_ERROR)
            return false; // no progress: the compressed bytes ran out before the stream's end
        if (r != Z_OK) {
            m_error = r;
            return false;
        }
        return true;
    }

    bool refill()
    {
        if (m_left <= 0)
            return false;
        m_in = m_file->read(qMin<qint64>(m_left, kInputChunk));
        if (m_in.isEmpty()) {
            m_left = 0;
            return false;
        }
        m_left -= m_in.size();
        m_zs.next_in = reinterpret_cast<Bytef *>(m_in.data());
        m_zs.avail_in = uInt(m_in.size());
        return true;
    }

    ZipBinaryFile *m_file;
    qint64 m_left;
    bool m_deflated;
    z_stream m_zs {};
    QByteArray m_in;
    int m_error = Z_OK;
    bool m_ready = false;
    bool m_ended = false;
};

} // namespace

bool ZipEntry::z_unzip(SeqDataOutputStream *dataOut, SeqDataOutputStream *rsrcOut, bool decodeMacBinary,
                       bool headerOnly, QByteArray &macHeader)
{
    macHeader.clear();
    ZipBinaryFile *zs = d->zipStream.get();
    if (!zs) {
        errmsg = QStringLiteral("Archive is closed");
        return false;
    }
    const qint64 localOffset = getU32(header, 42);
    QByteArray local;
    if (zs->seek(localOffset))
        local = zs->read(30);
    if (local.size() != 30 || getU32(local, 0) != kLocalSignature) {
        errmsg = kBadLocalSignature;
        return false;
    }
    const quint16 flags = getU16(local, 6);
    const quint16 method = getU16(local, 8);
    quint32 crc = getU32(local, 14);
    quint32 compressedSize = getU32(local, 18);
    quint32 size = getU32(local, 22);
    const qint64 dataStart = localOffset + 30 + getU16(local, 26) + getU16(local, 28);
    // With bit 3 the local header holds no sizes; they are taken before anything depends on them.
    if (flags & 8) {
        crc = getU32(header, 16);
        compressedSize = getU32(header, 20);
        size = getU32(header, 24);
    }

    bool appleDoublePending = false;
    bool macBinaryPending = false;
    if (thisIsTheAppleDoubleEntry) {
        appleDoublePending = true;
        if (size < 82) {
            if (headerOnly)
                return true;
            errmsg = QStringLiteral("The AppleDouble header is too short (<82 bytes)");
            return false;
        }
    } else if (decodeMacBinary && !appleDoubleEntry) {
        macBinaryPending = size >= 128;
        if (!macBinaryPending && headerOnly)
            return true;
    }

    if (method != CompressionMethod() || crc != getU32(header, 16) || compressedSize != getU32(header, 20)
        || size != getU32(header, 24) || (flags != getU16(header, 8) && !d->isFakeEntry(header, flags))) {
        errmsg = QStringLiteral("File Headers mismatch");
        return false;
    }
    if (flags & 1) {
        errmsg = QStringLiteral("Unsupported format (encrypted)");
        return false;
    }
    if (method != 0 && method != 8) {
        errmsg = QStringLiteral("Unsupported compression method (%1)").arg(method);
        return false;
    }
    // Sizes from the archive are trusted only as far as the file holds them: a stored member's two
    // sizes agree, and no member reads past its own bytes.
    if ((method == 0 && compressedSize != size) || dataStart + qint64(compressedSize) > zs->length()
        || !zs->seek(dataStart)) {
        errmsg = kCorrupted;
        return false;
    }
    MemberSource source(zs, compressedSize, method == 8);
    if (source.error() != Z_OK) {
        errmsg = QStringLiteral("An error %1 occured while deflation").arg(source.error());
        return false;
    }
    SeqDataOutputStream *current = nullptr;
    if (dataOut && !headerOnly) {
        if (!dataOut->Open()) {
            errmsg = QStringLiteral("Opening destination file failed");
            return false;
        }
        current = dataOut;
    }

    ZipProgressNotifier *monitor = headerOnly ? nullptr : d->monitor;
    std::shared_ptr<ZipEntry> self;
    if (monitor) {
        for (size_t i = 1; i < d->entries_1.size() && !self; ++i)
            if (d->entries_1[i].get() == this)
                self = d->entries_1[i];
    }
    const qint64 chunk = qMax(2048, d->copyChunkSize);
    const qint64 total = size;
    qint64 remaining = size;
    qint64 totalRead = 0;
    qint64 adjustment = 0;
    bool forkMode = false;
    qint64 dataForkLeft = 0;
    qint64 rsrcForkLeft = 0;
    qint64 rsrcOffset = 0;
    bool rsrcOpened = false;
    bool writeError = false;
    bool failed = false;
    bool abort = false;
    quint32 runningCrc = crc32(0, nullptr, 0);
    if (monitor)
        monitor->EntryProgress(self, total, 0, abort);

    while (remaining > 0 && !abort) {
        qint64 n = 0;
        if (!forkMode) {
            n = qMin(chunk + adjustment, remaining);
        } else if (dataForkLeft > 0) {
            n = qMin(chunk + adjustment, dataForkLeft);
            dataForkLeft -= n;
        } else if (totalRead < rsrcOffset) {
            // Skipped in chunks: the offset comes from the member and may be large.
            n = qMin(rsrcOffset - totalRead, chunk);
            current = nullptr;
        } else if (rsrcForkLeft > 0) {
            if (!rsrcOpened) {
                if (dataOut && !dataOut->Close()) {
                    writeError = true;
                    break;
                }
                current = nullptr;
                if (rsrcOut && !forkTooLarge(macHeader)) {
                    if (!rsrcOut->Open()) {
                        errmsg = QStringLiteral("Opening destination rsrc fork failed");
                        return false;
                    }
                    current = rsrcOut;
                }
                rsrcOpened = true;
            }
            n = qMin(chunk + adjustment, rsrcForkLeft);
            rsrcForkLeft -= n;
        } else {
            current = nullptr;
            n = qMin(chunk + adjustment, remaining);
        }
        adjustment = 0;
        if (appleDoublePending) {
            n = 82;
            adjustment = -82;
        } else if (macBinaryPending) {
            n = 128;
            adjustment = -128;
        }
        const QByteArray bytes = source.read(n);
        if (source.error() != Z_OK) {
            failed = true;
            errmsg = QStringLiteral("An error %1 occured while deflation").arg(source.error());
            break;
        }
        runningCrc = crc32(runningCrc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
        totalRead += bytes.size();
        if (bytes.size() != n)
            break;
        bool drop = false;
        if (appleDoublePending || macBinaryPending) {
            if (!z_unzipMBHdr(appleDoublePending, bytes, macHeader, rsrcOffset)) {
                failed = true;
                break;
            }
            if (!macHeader.isEmpty()) {
                drop = true;
                forkMode = true;
                dataForkLeft = qint64(getU32BE(macHeader, 83));
                rsrcForkLeft = qint64(getU32BE(macHeader, 87));
                if (remaining < rsrcOffset + rsrcForkLeft)
                    break;
            }
            appleDoublePending = false;
            macBinaryPending = false;
        }
        if (headerOnly)
            break;
        if (current && !drop && !current->Write(bytes)) {
            writeError = true;
            break;
        }
        remaining -= n;
        if (monitor && remaining > 0)
            monitor->EntryProgress(self, total, total - remaining, abort);
    }

    if (monitor)
        monitor->EntryProgress(self, total, total, abort);
    if (rsrcOut && !rsrcOut->Close())
        writeError = true;
    if (dataOut && !dataOut->Close())
        writeError = true;
    if (!failed && decodeMacBinary && appleDoubleEntry) {
        if (!appleDoubleEntry->z_unzip(nullptr, rsrcOut, true, headerOnly, macHeader)) {
            errmsg = appleDoubleEntry->ErrorMessage();
            failed = true;
        } else if (!macHeader.isEmpty()) {
            putU32BE(macHeader, 83, size);
        }
    }
    if (failed)
        return false;
    if (abort) {
        errmsg = QStringLiteral("Aborted");
        return false;
    }
    if (headerOnly)
        return true;
    if (writeError) {
        errmsg = QStringLiteral("File write error (disk full?)");
        return false;
    }
    if (totalRead != total || remaining != 0 || !source.endsExactly()) {
        errmsg = kCorrupted;
        return false;
    }
    if (runningCrc != crc) {
        errmsg = kCrcMismatch;
        return false;
    }
    // The data fork is whole; the caller learns what was left out.
    if (rsrcOut && forkTooLarge(macHeader))
        errmsg = QStringLiteral("The resource fork of %1 bytes is larger than a resource fork can be (16 MB); "
                                "it was not restored")
                     .arg(getU32BE(macHeader, 87));
    return true;
}

bool ZipEntry::Verify()
{
    try {
        QByteArray header;
        return z_unzip(nullptr, nullptr, false, false, header);
    } catch (...) {
        errmsg = kInternal;
        return false;
    }
}

bool ZipEntry::Extract(bool decodeMacBinary, SeqDataOutputStream *dataOut, SeqDataOutputStream *rsrcOut,
                       QByteArray &macHeader)
{
    macHeader.clear();
    try {
        if (!dataOut && !rsrcOut && !decodeMacBinary)
            throw ZipRuntimeException();
        return z_unzip(dataOut, rsrcOut, decodeMacBinary, isFolder, macHeader);
    } catch (...) {
        errmsg = kInternal;
        return false;
    }
}

bool ZipEntry::GetMacBinaryHeader(QByteArray &result)
{
    result.clear();
    try {
        QByteArray found;
        if (!z_unzip(nullptr, nullptr, true, true, found))
            return false;
        errmsg.clear();
        result = found;
        return !result.isEmpty();
    } catch (...) {
        errmsg = kInternal;
        return false;
    }
}

void ZipEntry::z_setAppleDoubleEntry(const std::shared_ptr<ZipEntry> &companion)
{
    appleDoubleEntry = companion;
    if (companion)
        companion->thisIsTheAppleDoubleEntry = true;
}
