/*
 * Implements the four sequential streams: the file reader and writer work through a QFile owned in
 * bs, and the resource fork reader and writer go through macmeta. Open must come first; reading,
 * writing, skipping or flushing a stream that is not open throws ZipRuntimeException, except that
 * the fork streams return false or empty on an already stored error before that check. Errors are
 * kept in a flag or code until ClearError. The file writer counts the bytes it is given and
 * compares that count with the file's length at Flush and Close. The fork writer keeps the fork in
 * memory until it passes the attribute limit, then moves it to a sidecar file and finishes that
 * file's header at Close.
 */
#include "zip/zipstreams.h"

#include "zip/macmeta.h"
#include "zip/zipexceptions.h"

#include <QFileInfo>

// ---- FileReader

bool FileReader::Open()
{
    // A second Open keeps the open file and its position and leaves the error flag as it is.
    if (bs)
        return true;
    auto file = std::make_unique<QFile>(f);
    if (!QFileInfo(f).isDir() && file->open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        bs = std::move(file);
    // The flag reflects only this attempt, so a successful Open clears an earlier failure.
    error = !bs;
    return !error;
}

QByteArray FileReader::Read(int count)
{
    if (!bs)
        throw ZipRuntimeException();
    if (count <= 0)
        return {};
    // The result can be shorter than count; AtEOF tells the caller whether the end was reached.
    return bs->read(count);
}

bool FileReader::AtEOF()
{
    // A closed reader counts as at its end, so a loop on AtEOF stops instead of throwing.
    return !bs || bs->atEnd();
}

void FileReader::Close()
{
    if (bs) {
        bs->close();
        bs.reset();
    }
}

void FileReader::GetErrorDescription(int &code, QString &msg)
{
    code = error ? -1 : 0;
    msg = error ? QStringLiteral("open or read error") : QString();
}

bool FileReader::Skip(int count)
{
    if (!bs)
        throw ZipRuntimeException();
    // The file is read-only here, so a target outside it is refused instead of moving there.
    const qint64 target = bs->pos() + count;
    // With pos 10 and size 100, a count of -20 gives target -10 and is refused, while 90 gives
    // target 100, the very end, which is allowed. The flag is never reset here, so after one
    // refused skip every later Skip returns false until ClearError.
    if (target < 0 || target > bs->size() || !bs->seek(target) || bs->pos() != target)
        error = true;
    return !error;
}

// ---- FileWriter

bool FileWriter::Open()
{
    if (bs)
        return true;
    auto file = std::make_unique<QFile>(f);
    if (!QFileInfo(f).isDir() && file->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        bs = std::move(file);
        bs->resize(0);
    }
    // A file that Truncate and resize could not empty counts as a failed Open.
    error = !bs || bs->size() != 0;
    return !error;
}

bool FileWriter::Write(const QByteArray &data)
{
    if (!bs)
        throw ZipRuntimeException();
    // Every byte given is counted, even when write takes fewer, so a short write shows as a length
    // mismatch at Flush or Close; Write itself always returns true.
    written += data.size();
    if (!data.isEmpty())
        bs->write(data);
    return true;
}

bool FileWriter::lengthMatches()
{
    // QFile::size() pushes its buffer to the system first; a failed push leaves the length short.
    return bs->flush() && bs->size() == written;
}

bool FileWriter::Close()
{
    if (!bs)
        return true;
    if (!lengthMatches())
        error = true;
    // The file is closed and released even when the length check failed.
    bs->close();
    if (bs->error() != QFileDevice::NoError)
        error = true;
    bs.reset();
    return !error;
}

void FileWriter::GetErrorDescription(int &code, QString &msg)
{
    code = error ? -1 : 0;
    msg = error ? QStringLiteral("open or write error") : QString();
}

bool FileWriter::Skip(int count)
{
    if (!bs)
        throw ZipRuntimeException();
    // A gap: written moves on by count and the file is grown to match, so that the length check in
    // Flush and Close still holds.
    written += count;
    bs->flush();
    if (bs->size() < written)
        bs->resize(written);
    return true;
}

bool FileWriter::Flush()
{
    if (!bs)
        throw ZipRuntimeException();
    if (!lengthMatches())
        error = true;
    return !error;
}

// ---- RsrcForkReader

bool RsrcForkReader::Open()
{
    if (open)
        return true;
    // Each Open starts over: the error, length and position are reset and the whole fork is loaded
    // into memory.
    ClearError();
    length = 0;
    bytesRead = 0;
    if (!QFileInfo::exists(f)) {
        errCode = -43; // file not found, as the Mac file system answers
        return false;
    }
    fork = macmeta::resourceFork(f);
    length = int(fork.size());
    open = true;
    return true;
}

QByteArray RsrcForkReader::Read(int count)
{
    if (errCode != 0)
        return {};
    if (!open)
        throw ZipRuntimeException();
    // With length 100, bytesRead 90 and count 20, mid hands back 10 bytes and bytesRead reaches
    // 100, so the next call returns empty.
    if (count <= 0 || bytesRead >= length)
        return {};
    const QByteArray out = fork.mid(bytesRead, count);
    bytesRead += int(out.size());
    return out;
}

void RsrcForkReader::GetErrorDescription(int &code, QString &msg)
{
    code = errCode;
    msg = errCode == 0 ? QString() : QStringLiteral("open or read error (%1)").arg(errCode);
}

bool RsrcForkReader::Skip(int count)
{
    if (errCode != 0)
        return false;
    if (!open)
        throw ZipRuntimeException();
    // The sum is taken in 64 bits so that a large count cannot overflow. Skipping past the end
    // leaves the reader at the end and returns false without storing an error; a negative count
    // moves back, but not below 0.
    if (qint64(bytesRead) + count > length) {
        bytesRead = length;
        return false;
    }
    bytesRead += count;
    if (bytesRead < 0)
        bytesRead = 0;
    return true;
}

// ---- RsrcForkWriter

bool RsrcForkWriter::Open()
{
    if (open)
        return true;
    ClearError();
    if (!QFileInfo::exists(f)) {
        errCode = -43;
        return false;
    }
    // Each Open starts a fresh fork and drops any sidecar held from before.
    fork.clear();
    written = 0;
    sidecar.reset();
    open = true;
    return true;
}

bool RsrcForkWriter::spillToSidecar()
{
    // A new file in place of whatever stood there (a link included, which is never written through).
    const QString path = macmeta::sidecarPath(f);
    // The info is kept so that Close can build the header again with the final length; for now the
    // header carries 0, followed by the bytes gathered so far.
    sidecarInfo = macmeta::finderInfo(f);
    QFile::remove(path);
    auto file = std::make_unique<QFile>(path);
    // NewOnly fails if something still stands at the path after the remove.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const QByteArray header = macmeta::sidecarHeader(sidecarInfo, 0);
    if (file->write(header) != header.size() || file->write(fork) != fork.size())
        return false;
    fork = QByteArray();
    sidecar = std::move(file);
    return true;
}

bool RsrcForkWriter::Write(const QByteArray &data)
{
    if (errCode != 0)
        return false;
    if (!open)
        throw ZipRuntimeException();
    // The limit is checked before counting, so a refused write changes nothing; the stored -1 then
    // makes every later Write return false.
    if (written + data.size() > macmeta::kMaxResourceFork) {
        errCode = -1;
        return false;
    }
    written += data.size();
    if (sidecar) {
        if (sidecar->write(data) != data.size())
            errCode = -1;
        return errCode == 0;
    }
    fork += data;
    // Once the buffer passes the attribute limit, the buffer goes to the sidecar and every later
    // Write goes straight to the file.
    if (fork.size() > macmeta::kMaxResourceForkAttribute && !spillToSidecar())
        errCode = -1;
    return errCode == 0;
}

bool RsrcForkWriter::Close()
{
    if (open) {
        // Clearing open first means that a second Close, or the destructor, does no further work.
        open = false;
        if (sidecar) {
            // The fork's length goes into the header once it is known.
            const QByteArray header = macmeta::sidecarHeader(sidecarInfo, quint32(written));
            if (errCode == 0
                && (!sidecar->seek(0) || sidecar->write(header) != header.size() || !sidecar->flush()))
                errCode = -1;
            sidecar->close();
            if (sidecar->error() != QFileDevice::NoError)
                errCode = -1;
            if (errCode == 0)
                macmeta::dropResourceForkAttribute(f);
            else
                sidecar->remove(); // a fork cut short is no fork to find later
            sidecar.reset();
        } else if (errCode == 0 && !macmeta::setResourceFork(f, fork)) {
            errCode = -1;
        }
        fork = QByteArray();
    }
    return errCode == 0;
}

void RsrcForkWriter::GetErrorDescription(int &code, QString &msg)
{
    code = errCode;
    msg = errCode == 0 ? QString() : QStringLiteral("open or write error");
}

bool RsrcForkWriter::Skip(int count)
{
    if (errCode != 0)
        return false;
    if (!open)
        throw ZipRuntimeException();
    // Zeros in pieces, so that a long skip holds no more memory than a write would.
    const QByteArray zeros(int(qMin<qint64>(qMax(0, count), 65536)), '\0');
    for (qint64 left = qMax(0, count); left > 0; left -= zeros.size()) {
        if (!Write(left >= zeros.size() ? zeros : zeros.left(int(left))))
            return false;
    }
    return true;
}

bool RsrcForkWriter::Flush()
{
    if (!open)
        throw ZipRuntimeException();
    // Nothing is written here; a buffered fork is stored only at Close.
    return errCode == 0;
}
