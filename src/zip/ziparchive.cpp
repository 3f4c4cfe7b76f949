/*
 * Writes classic zip archives, without the 64-bit extensions. Each added item is written as a
 * local header and deflated data at startOfDirInArchive, where the old central directory began,
 * while its central record is kept in memory in a ZipEntry; the whole directory is then rewritten
 * after the last entry by Flush, Close or the destructor, and the file is cut after it. Every
 * limit of the format (entry count, field lengths, item size, offsets below 4 GiB) is checked
 * before a byte is written. Items with a resource fork can be packed as MacBinary: a 128-byte
 * header, the data and the fork, each padded to 128 bytes.
 */
#include "zip/ziparchive.h"

#include "zip/macmeta.h"
#include "zip/ziparchivedata.h"
#include "zip/zipbinaryfile.h"
#include "zip/zipbytes.h"
#include "zip/zipdeflater.h"
#include "zip/zipentry.h"
#include "zip/zipexceptions.h"
#include "zip/zipextrafield.h"
#include "zip/zipprogressnotifier.h"
#include "zip/zipstreamadapters.h"
#include "zip/zipstreams.h"

#include "core/filetypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace zipbytes;

namespace {

const QString kNoWrite = QStringLiteral("Archive was opened read-only");
const QString kUnexpectedOpen = QStringLiteral("Unexpected error (exception)");
const QString kUnexpectedStore = QStringLiteral("An unexpected error occured while storing an item");
const QString kWriteError = QStringLiteral("Write error, the archived item may be corrupted");
const QString kReadError = QStringLiteral("Read error, the archived item may be corrupted");
const QString kDirectoryException = QStringLiteral("Internal error (Exception in z_writeDirectory)");
const QString kNoFileReference = QStringLiteral("no file reference given");
const QString kOpenDataFailed = QStringLiteral("Opening the source data stream failed");

// What the classic format cannot hold.
const QString kTooManyEntries = QStringLiteral("The archive cannot hold more than 65535 entries");
const QString kItemTooLarge = QStringLiteral("The item is too large for the archive (2 GB or more)");
const QString kArchiveTooLarge = QStringLiteral("The archive would reach 4 GB, more than the archive format can hold");
const QString kCommentTooLong = QStringLiteral("The comment is longer than 65535 bytes");
const QString kNameTooLong = QStringLiteral("The name is longer than 65535 bytes");
const QString kExtraTooLong = QStringLiteral("The extra field is longer than 65535 bytes");

// Version 2.0 is stored both as made-by and as needed to extract.
constexpr int kVersion20 = 20;
constexpr quint16 kUtf8NameFlag = 0x0800;
constexpr int kDirectoryBuffer = 64 * 1024;
// Host value 3 in the made-by byte marks the high word of the external attributes as a Unix mode.
constexpr int kHostUnix = 3;
constexpr quint32 kDosFolderAttribute = 0x10;
// The mode an entry gets when no item gives one: what a new file or folder gets under umask 022.
constexpr int kDefaultFileMode = 0100644;
constexpr int kDefaultFolderMode = 0040755;

// n raised to the next 128-byte boundary, the MacBinary block size.
qint64 roundUp128(qint64 n)
{
    // Examples: 0 stays 0, 1 and 128 give 128, 129 gives 256.
    return (n + 127) & ~qint64(127);
}

} // namespace

// Packs local time as DOS fields: seconds / 2, minute * 32, hour * 2048; day, month * 32, (year -
// 1980) * 512. 2024-03-15 13:45:30 gives time 15 + 1440 + 26624 = 28079 and date 15 + 96 + 22528 =
// 22639. An invalid time leaves both zero.
void zipDosDateTime(const QDateTime &t, quint16 *dosTime, quint16 *dosDate)
{
    *dosTime = 0;
    *dosDate = 0;
    if (!t.isValid())
        return;
    const QDateTime local = t.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // The seven-bit year field ends at 1980 + 127 = 2107, so later times become 2107-12-31
    // 23:59:58.
    if (date.year() > 2107) {
        *dosTime = quint16(23 << 11 | 59 << 5 | 29);
        *dosDate = quint16(127 << 9 | 12 << 5 | 31);
        return;
    }
    // An earlier file gets 1980-01-01 00:00:00, as zip and zipfile give it: a year field of 0 with
    // the month and day kept would name a day of 1980 that the file never had.
    if (date.year() < 1980) {
        *dosDate = quint16(1 << 5 | 1);
        return;
    }
    *dosTime = quint16(time.second() / 2 + time.minute() * 32 + time.hour() * 2048);
    *dosDate = quint16(date.day() + date.month() * 32 + (date.year() - 1980) * 512);
}

ZipArchive::ZipArchive()
{
    z_setup();
}

void ZipArchive::z_setup()
{
    d = std::make_shared<ZipArchiveData>();
    d->copyChunkSize = 16384;
    // 2^31, used by z_dblToLong to wrap larger values into a signed 32-bit range.
    maxIntPlus1 = 2147483648.0;
}

ZipArchive::~ZipArchive()
{
    // An archive left open is finished here; a new one whose finishing fails is removed again.
    try {
        // Both are read before Close, which clears justCreated and the stream.
        const bool created = IsOpen() && justCreated;
        const QString file = d->theFile;
        if (!Close() && created)
            QFile::remove(file);
    } catch (...) {
    }
    // entries_1 is 1-based: slot 0 holds a null placeholder, so an empty list is one element long.
    d->entries_1.assign(1, nullptr);
}

bool ZipArchive::Open(const QString &file, bool writable)
{
    return Open(file, writable, EncodedAsUnicode());
}

bool ZipArchive::Open(const QString &file, bool writable, std::optional<ZipTextEncoding> encoding)
{
    errmsg.clear();
    closedFileReason.clear();
    try {
        // The throw lands in the catch below, which sets the generic message and returns false.
        if (entriesRead)
            throw ZipRuntimeException(); // an archive is already open: left as it is
        if (file.isEmpty()) {
            errmsg = QStringLiteral("No file specified");
            return false;
        }
        // Every opening starts clean: nothing of an archive this object held before carries over.
        startOfDirInArchive = 0;
        comment_.clear();
        writeMode = false;
        centralDirCorrupted = false;
        membersRemoved = false;
        directorySize = -1;
        justCreated = false;
        marked = false;
        markEntries = 0;
        markDirStart = 0;
        d->dirty = false;
        d->dittoFormat = false;
        d->entries_1.assign(1, nullptr);
        d->hiddenEntries.clear();

        d->theFile = file;
        d->setArchiveEncoding(encoding);
        bool result = false;
        // Only a writable open of a missing path creates a file; an existing file is opened and
        // its directory read, whether writable or not.
        if (writable && !QFileInfo::exists(file)) {
            d->zipStream = ZipBinaryFile::create(file);
            if (!d->zipStream) {
                errmsg = QStringLiteral("Creating the archive file failed");
            } else {
                // A file system without extended attributes keeps the archive all the same.
                FileTypes::stampFile(file, QStringLiteral("application/zip"));
                entriesRead = true;
                justCreated = true;
                result = true;
            }
        } else {
            d->zipStream = ZipBinaryFile::openExisting(file, writable);
            if (!d->zipStream) {
                errmsg = QStringLiteral("Opening the archive file failed");
            } else {
                z_readDirectory();
                // z_readDirectory sets entriesRead only when it read a directory; otherwise the
                // stream is dropped and the object stays closed.
                result = entriesRead;
                if (!result) {
                    d->zipStream->close();
                    d->zipStream.reset();
                }
            }
        }
        // A damaged directory keeps the archive read-only even when writing was asked for.
        writeMode = writable && result && !centralDirCorrupted;
        if (writeMode)
            d->dirty = true;
        return result;
    } catch (...) {
        errmsg = kUnexpectedOpen;
        return false;
    }
}

std::shared_ptr<ZipEntry> ZipArchive::Entry(int index) const
{
    if (!entriesRead)
        throw ZipRuntimeException();
    // Indexes run from 1 to the count; 0 or past the end throws.
    if (index < 1 || index > d->entryCount())
        throw ZipOutOfBoundsException();
    return d->entries_1[size_t(index)];
}

int ZipArchive::EntryCount() const
{
    if (!entriesRead)
        throw ZipRuntimeException();
    return d->entryCount();
}

QString ZipArchive::Comment() const
{
    return d->decodeFromZip(comment_);
}

bool ZipArchive::SetComment(const QString &text)
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    const QByteArray bytes = d->encodeForZip(text);
    // The comment is checked in its encoded form, since that is what the end record's 16-bit
    // length counts.
    if (bytes.size() > kMaxFieldBytes) {
        errmsg = kCommentTooLong;
        return false;
    }
    comment_ = bytes;
    d->dirty = true;
    return true;
}

void ZipArchive::SetProgressMonitor(ZipProgressNotifier *monitor)
{
    d->monitor = monitor;
}

ZipProgressNotifier *ZipArchive::ProgressMonitor() const
{
    return d->monitor;
}

void ZipArchive::Mark()
{
    // Records where the directory starts and how many entries there are, for Rollback.
    markDirStart = startOfDirInArchive;
    markEntries = d->entryCount();
    marked = true;
}

bool ZipArchive::Rollback()
{
    // Valid only when neither value has shrunk since Mark. Example: marked at 3 entries with the
    // directory at 1000, two adds later the list goes back to 4 slots and the next entry or
    // directory is written from 1000 again. A successful rollback keeps the mark for another one;
    // a failed one clears it.
    if (marked && markDirStart <= startOfDirInArchive && markEntries <= d->entryCount()) {
        startOfDirInArchive = markDirStart;
        d->entries_1.resize(size_t(markEntries) + 1);
        // The cached directory size no longer matches the shorter list, so it is recounted.
        directorySize = -1;
        d->dirty = true;
        return true;
    }
    marked = false;
    return false;
}

bool ZipArchive::IsOpen() const
{
    return d->zipStream != nullptr;
}

bool ZipArchive::IsWritable() const
{
    return d->zipStream != nullptr && writeMode;
}

void ZipArchive::z_noWriteMsg()
{
    errmsg = kNoWrite;
}

// ---- closing and the central directory

bool ZipArchive::Close()
{
    // Closing an archive that is not open succeeds without doing anything.
    if (!d->zipStream)
        return true;
    // The directory goes out first; the stream's failure reason is kept before the stream is
    // closed, so FileFailureReason can still answer afterwards.
    const bool ok = z_writeDirectory();
    closedFileReason = d->zipStream->failureReason();
    d->zipStream->close();
    d->zipStream.reset();
    d->entries_1.assign(1, nullptr);
    d->hiddenEntries.clear();
    directorySize = -1;
    entriesRead = false;
    justCreated = false;
    marked = false;
    return ok;
}

QString ZipArchive::FileFailureReason() const
{
    return d->zipStream ? d->zipStream->failureReason() : closedFileReason;
}

bool ZipArchive::Flush()
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    // A writable archive whose entries were never read is a misuse and throws.
    if (!entriesRead)
        throw ZipRuntimeException();
    return z_writeDirectory();
}

bool ZipArchive::z_writeDirectory()
{
    // Nothing changed since the last write, so nothing is written.
    if (!d->dirty)
        return true;
    try {
        // Hidden entries also keep the archive from counting as empty.
        if (d->entryCount() == 0 && d->hiddenEntries.empty()) {
            // Once its members are removed, an archive is the format's empty archive: an end record
            // alone. Their bytes in front of an empty directory would be taken for a damaged
            // archive (unzip, 7-Zip). One that never held a member gets a folder entry "/".
            if (membersRemoved)
                startOfDirInArchive = 0;
            else
                z_zip(nullptr, 0, nullptr, 0, QByteArray(), QStringLiteral("/"), QDateTime(), nullptr);
        }

        ZipBinaryFile *zs = d->zipStream.get();
        if (!zs)
            throw ZipRuntimeException();
        zs->clearError();
        QByteArray directory;
        // The directory is built in memory first, so a limit failure leaves the file as it was.
        if (!z_directoryBytes(d->allMembers(), startOfDirInArchive, directory))
            return false;
        // Written from startOfDirInArchive over whatever lay there before.
        if (!zs->seek(startOfDirInArchive) || !zs->write(directory))
            throw ZipRuntimeException();
        // The position check catches a write that put fewer bytes than asked.
        if (zs->position() != startOfDirInArchive + directory.size())
            throw ZipRuntimeException();
        // Cuts off everything after the end record, including entries removed by Rollback and an
        // older, longer directory.
        if (!zs->setLength(zs->position()) || zs->hadError())
            throw ZipRuntimeException();
        d->dirty = false;
        return true;
    } catch (...) {
        errmsg = kDirectoryException;
        return false;
    }
}

bool ZipArchive::z_directoryBytes(const std::vector<std::shared_ptr<ZipEntry>> &members, qint64 dirStart,
                                  QByteArray &out)
{
    const qsizetype count = qsizetype(members.size());
    // The end record holds the count in 16 bits, so a larger count is refused before any record is
    // built.
    if (count > kMaxEntries) {
        errmsg = kTooManyEntries;
        return false;
    }
    if (comment_.size() > kMaxFieldBytes) {
        errmsg = kCommentTooLong;
        return false;
    }
    if (dirStart >= kMaxOffset) {
        errmsg = kArchiveTooLarge;
        return false;
    }
    out.clear();
    out.reserve(kDirectoryBuffer);
    for (const std::shared_ptr<ZipEntry> &e : members) {
        QByteArray &header = e->z_Header();
        const QByteArray name = e->z_origEncodedName();
        const QByteArray comment = e->z_origEncodedComment();
        const std::shared_ptr<ZipExtraField> extra = e->ExtraFieldInCentralDir();
        if (!extra) {
            errmsg = e->ErrorMessage();
            return false;
        }
        const QByteArray extraBlock = extra->AsData();
        // z_directorySize counts with the length stored in the record, so a different block would
        // make earlier room checks wrong.
        if (getU16(header, 30) != extraBlock.size()) {
            errmsg = QStringLiteral("Internal error (extra field length mismatch)");
            return false;
        }
        if (comment.size() > kMaxFieldBytes) {
            errmsg = kCommentTooLong;
            return false;
        }
        if (name.size() > kMaxFieldBytes) {
            errmsg = kNameTooLong;
            return false;
        }
        // The three length fields at 28, 30 and 32 are written from the bytes actually emitted.
        putU16(header, 28, quint32(name.size()));
        putU16(header, 30, quint32(extraBlock.size()));
        putU16(header, 32, quint32(comment.size()));
        out += header;
        out += name;
        out += extraBlock;
        out += comment;
    }
    const qint64 dirSize = out.size();
    // The directory itself must also end below the 4 GiB limit, since the end record stores its
    // offset and size in 32 bits.
    if (dirStart + dirSize >= kMaxOffset) {
        errmsg = kArchiveTooLarge;
        return false;
    }
    // The end record: signature, two disk numbers of 0, entry counts for this disk and in total,
    // directory size and offset, then the comment length and comment.
    appendU32(out, kEndSignature);
    appendU16(out, 0);
    appendU16(out, 0);
    appendU16(out, quint32(count));
    appendU16(out, quint32(count));
    appendU32(out, quint32(dirSize));
    appendU32(out, quint32(dirStart));
    // Readers that search back from the end (unzip, zipfile) would take an end record signature in
    // the comment for the end record and miss members; the comment is kept up to it.
    QByteArray comment = comment_;
    // A comment with the signature at byte 10 is written as its first 10 bytes; comment_ itself
    // keeps all of it.
    const qsizetype signature = comment.indexOf(QByteArrayView("PK\x05\x06", 4));
    if (signature >= 0)
        comment.truncate(signature);
    appendU16(out, quint32(comment.size()));
    out += comment;
    return true;
}

// ---- adding items

int ZipArchive::AddItemToRoot(const QString &item, int macBinaryMode)
{
    QString rawPath;
    if (!item.isEmpty()) {
        // "dir/" and "dir/." name the folder dir, not an element "" or ".".
        const QFileInfo fi(QDir::cleanPath(item));
        rawPath = d->cleanName(fi.fileName());
        if (fi.isDir())
            rawPath += QLatin1Char('/');
    }
    // Permissions follow the archive's preserve setting; the entry lands at the top level under
    // the item's own name.
    return z_addItem(item, rawPath, macBinaryMode, d->addUnixPerm, false);
}

int ZipArchive::AddItemWithRawPath(const QString &item, const QString &rawPath, int macBinaryMode)
{
    return z_addItem(item, rawPath, macBinaryMode, d->addUnixPerm, false);
}

int ZipArchive::AddItemByStreams(SeqDataInputStream *dataStream, int dataLength, SeqDataInputStream *rsrcStream,
                                 int rsrcLength, const QByteArray &macBinaryHeader, const QString &rawPath,
                                 std::shared_ptr<ZipExtraField> extra, const QDateTime &date)
{
    // A resource stream needs a MacBinary header to go into; passing one without it throws.
    if (rsrcStream && macBinaryHeader.isEmpty())
        throw ZipRuntimeException();
    if (!writeMode) {
        z_noWriteMsg();
        return 0;
    }
    return z_zip(dataStream, dataLength, rsrcStream, rsrcLength, macBinaryHeader, rawPath, date, std::move(extra));
}

int ZipArchive::z_addItem(const QString &item, const QString &rawPath, int macBinaryMode, bool keepUnixPermissions,
                          bool sizeOnly)
{
    // A size query skips the write check, so CalcItemSize also works on a read-only archive.
    if (!sizeOnly && !writeMode) {
        z_noWriteMsg();
        return 0;
    }
    if (item.isEmpty()) {
        errmsg = kNoFileReference;
        return 0;
    }
    try {
        const QFileInfo fi(item);
        // A missing item is a failure, not an empty entry under its name.
        if (!sizeOnly && !fi.exists()) {
            errmsg = kOpenDataFailed;
            // -38 marks a source that cannot be opened, here and in z_zip.
            return -38;
        }
        const ItemLayout layout = z_itemLayout(item, macBinaryMode);
        if (layout.total >= kMaxItemSize) {
            errmsg = kItemTooLarge;
            // -1 for a size query, -2 for an add, both with the too-large message.
            return sizeOnly ? -1 : -2;
        }
        // Below kMaxItemSize, so the total fits in an int.
        if (sizeOnly)
            return int(layout.total);

        std::unique_ptr<FileReader> dataStream;
        std::unique_ptr<RsrcForkReader> rsrcStream;
        // A folder gets no data stream; a fork stream only when the fork has bytes.
        if (!layout.isFolder)
            dataStream = std::make_unique<FileReader>(item);
        if (layout.rsrcLength > 0)
            rsrcStream = std::make_unique<RsrcForkReader>(item);
        QByteArray macBinaryHeader;
        if (layout.macBinary)
            macBinaryHeader =
                MakeMacBinaryHeader(item, int(layout.dataLength), int(layout.rsrcLength), fi.fileName());
        const int result =
            z_zip(dataStream.get(), layout.dataLength, rsrcStream.get(), layout.rsrcLength, macBinaryHeader, rawPath,
                  macmeta::modificationTime(item), z_itemExtraField(item, layout.macBinary));
        // Every item's own mode goes into the entry, so that unzip and 7-Zip give extracted files
        // the item's permissions; preserving Unix permissions keeps the setuid, setgid and sticky
        // bits too.
        int mode = 0;
        // result is the new entry's 1-based index only when positive; the mode comes from stat,
        // links followed.
        if (result > 0 && GetUnixPermissions(item, mode)) {
            if (!keepUnixPermissions)
                mode &= ~07000;
            const std::shared_ptr<ZipEntry> &e = d->entries_1[size_t(result)];
            e->SetOSMadeBy(kHostUnix);
            // The mode fills the high word; the low word keeps the DOS attributes z_zip set.
            e->SetExternalFileAttributes(ZipArchiveData::shiftLeft16(mode) | (e->ExternalFileAttributes() & 0xFFFF));
        }
        return result;
    } catch (...) {
        errmsg = kUnexpectedStore;
        return -1;
    }
}

ZipArchive::ItemLayout ZipArchive::z_itemLayout(const QString &item, int macBinaryMode) const
{
    const QFileInfo fi(item);
    ItemLayout layout;
    layout.isFolder = fi.isDir();
    if (!layout.isFolder) {
        layout.dataLength = fi.size();
        // The fork length is only looked up when macBinaryMode is above 0; folders have neither
        // data nor fork length.
        if (macBinaryMode > 0)
            layout.rsrcLength = macmeta::resourceForkLength(item);
    }
    // MacBinaryAlways wraps even an item without a fork; MacBinarySmart wraps only an item that
    // has one.
    layout.macBinary =
        macBinaryMode == MacBinaryAlways() || (macBinaryMode == MacBinarySmart() && layout.rsrcLength > 0);
    // Example: 1000 data bytes and a 300-byte fork give 128 + 1024 + 384 = 1536.
    layout.total = layout.macBinary ? 128 + roundUp128(layout.dataLength) + roundUp128(layout.rsrcLength)
                                    : layout.dataLength;
    return layout;
}

std::shared_ptr<ZipExtraField> ZipArchive::z_itemExtraField(const QString &item, bool macBinary)
{
    // A MacBinary item's extra field carries its file name; any other item gets one without a
    // name, and a folder gets none.
    return macBinary ? MakeZipExtraField(item) : MakeZipExtraField(item, QString());
}

// ---- room below 4 GiB

qint64 ZipArchive::z_directorySize()
{
    // Cached; -1 means the list changed and every record is counted again as its fixed header plus
    // name, extra field and comment.
    if (directorySize < 0) {
        qint64 size = 0;
        for (const std::shared_ptr<ZipEntry> &e : d->allMembers()) {
            // The extra field's length in the record is the one the directory writer insists on.
            size += ZipEntry::kHeaderSize + e->z_origEncodedName().size() + getU16(e->z_Header(), 30)
                + e->z_origEncodedComment().size();
        }
        directorySize = size;
    }
    return directorySize;
}

qint64 ZipArchive::z_entryBytesAtMost(qint64 nameBytes, qint64 extraBytes, qint64 total)
{
    // Content that does not compress comes out a little longer: zlib's bound for one stream, and
    // the flush that ends each piece the deflater compresses on its own.
    const qint64 deflated =
        total > 0 ? qint64(compressBound(uLong(total))) + 16 * (total / ZipDeflater::kChunkSize + 1) : 0;
    // Local header (30 bytes plus name and extra) and data, then the entry's directory record,
    // which has no comment.
    return 30 + nameBytes + extraBytes + deflated + ZipEntry::kHeaderSize + nameBytes + extraBytes;
}

bool ZipArchive::z_fitsBelow4GiB(qint64 entryBytes)
{
    // Where the new entry starts, plus the entry, plus the directory as it stands, must stay below
    // the 4 GiB limit.
    if (startOfDirInArchive + entryBytes + z_directorySize() < kMaxOffset)
        return true;
    errmsg = kArchiveTooLarge;
    return false;
}

// ---- the entry writer

int ZipArchive::z_zip(SeqDataInputStream *dataStream, qint64 dataLength, SeqDataInputStream *rsrcStream,
                      qint64 rsrcLength, const QByteArray &macBinaryHeader, const QString &rawPath,
                      const QDateTime &modDate, std::shared_ptr<ZipExtraField> extra)
{
    ZipBinaryFile *zs = d->zipStream.get();
    if (rawPath.isEmpty()) {
        errmsg = QStringLiteral("Name must not be empty");
        return -50;
    }
    try {
        if (!zs)
            throw ZipRuntimeException();
        zs->clearError();
        const QByteArray name = z_pathToEncName(rawPath);
        const bool macBinary = !macBinaryHeader.isEmpty();
        // Without a MacBinary header the fork is ignored; without a data stream the data length is
        // taken as 0.
        if (!rsrcStream || !macBinary)
            rsrcLength = 0;
        if (!dataStream)
            dataLength = 0;
        qint64 total = dataLength;
        if (macBinary) {
            // The header must be 128 bytes long and its big-endian lengths at 83 and 87 must match
            // the lengths passed in, or the archived item would contradict itself.
            if (macBinaryHeader.size() != 128 || getU32BE(macBinaryHeader, 83) != quint64(dataLength)
                || getU32BE(macBinaryHeader, 87) != quint64(rsrcLength))
                throw ZipRuntimeException();
            total = 128 + roundUp128(dataLength) + roundUp128(rsrcLength);
        }
        if (dataLength < 0 || rsrcLength < 0 || total >= kMaxItemSize) {
            errmsg = kItemTooLarge;
            return -2;
        }
        if (d->memberCount() >= kMaxEntries) {
            errmsg = kTooManyEntries;
            return -2;
        }
        if (name.size() > kMaxFieldBytes) {
            errmsg = kNameTooLong;
            return -2;
        }
        // The new entry starts where the old directory began and overwrites it.
        const qint64 start = startOfDirInArchive;
        if (start >= kMaxOffset) {
            errmsg = kArchiveTooLarge;
            return -2;
        }

        quint16 dosTime = 0;
        quint16 dosDate = 0;
        zipDosDateTime(modDate, &dosTime, &dosDate);

        QByteArray extraData;
        if (extra) {
            extraData = extra->AsData();
            // Locked once its bytes are taken, so the block in the local header is the one the
            // directory gets.
            extra->Lock();
        }
        if (extraData.size() > kMaxFieldBytes) {
            errmsg = kExtraTooLong;
            return -2;
        }
        // Refused before anything is written: the entry, even if it does not compress, and the
        // directory written after it must fit.
        if (!z_fitsBelow4GiB(z_entryBytesAtMost(name.size(), extraData.size(), total)))
            return -2;
        // The directory as it will be with this entry's record added: used for the check after the
        // data is written and cached on success.
        const qint64 directoryAfter = z_directorySize() + ZipEntry::kHeaderSize + name.size() + extraData.size();

        // A UTF-8 name outside ASCII is marked as such, or readers take its bytes as code page 437.
        const bool utf8 = d->archiveEncodingValue() == ZipTextEncoding::UTF8;
        const bool nonAscii = std::any_of(name.begin(), name.end(), [](char c) { return quint8(c) >= 0x80; });
        // Flag 0x0800 is set only in a UTF-8 archive and only for a name with a byte of 0x80 or
        // more.
        const quint16 flags = utf8 && nonAscii ? kUtf8NameFlag : 0;

        // Central record layout: 0 signature, 4 version made by, 5 host, 6 version needed, 8
        // flags, 10 method, 12 time, 14 date, 16 CRC, 20 compressed size, 24 size, 28/30/32
        // lengths, 38 external attributes, 42 local header offset.
        QByteArray header(ZipEntry::kHeaderSize, '\0');
        putU32(header, 0, kCentralSignature);
        header[4] = char(kVersion20);
        header[5] = char(d->defaultOSMadeBy & 0xFF);
        putU16(header, 6, kVersion20);
        putU16(header, 8, flags);
        // Method 8 (deflate) only when there is content; an empty entry is stored as method 0.
        putU16(header, 10, total > 0 ? 8 : 0);
        putU16(header, 12, dosTime);
        putU16(header, 14, dosDate);
        putU32(header, 24, quint32(total));
        putU16(header, 28, quint32(name.size()));
        putU16(header, 30, quint32(extraData.size()));
        // The low word holds MS-DOS attributes (1 would be read-only), the high word a Unix mode with
        // its file-type bits when the entry is made by Unix.
        const bool folderName = name.endsWith('/');
        quint32 attributes = folderName ? kDosFolderAttribute : 0;
        if ((d->defaultOSMadeBy & 0xFF) == kHostUnix)
            attributes |= quint32(ZipArchiveData::shiftLeft16(folderName ? kDefaultFolderMode : kDefaultFileMode));
        putU32(header, 38, attributes);

        // Made before the data, so the progress monitor can be given it, but added to the list
        // only at the end.
        auto entry = std::make_shared<ZipEntry>(d, header, name, extra, QByteArray());
        // Set now because the old directory is being overwritten; even if the entry fails, Close
        // must write the directory again.
        d->dirty = true;

        QByteArray local;
        local.reserve(30 + name.size() + extraData.size());
        appendU32(local, kLocalSignature);
        // Bytes 6-15 of the central record (version needed, flags, method, time, date) match the
        // local header's layout.
        local += header.mid(6, 10);
        // The local CRC field lies at start + 14; it and the compressed size are written as zero
        // and patched after the data.
        const qint64 crcPosition = start + local.size();
        appendU32(local, 0);
        appendU32(local, 0);
        appendU32(local, quint32(total));
        appendU16(local, quint32(name.size()));
        appendU16(local, quint32(extraData.size()));
        local += name;
        local += extraData;
        if (!zs->seek(start) || !zs->write(local)) {
            errmsg = kWriteError;
            return -2;
        }
        const qint64 dataStart = start + local.size();
        qint64 dataEnd = dataStart;
        quint32 crc = 0;

        // Empty content writes no data: CRC and both sizes stay 0.
        if (total > 0) {
            ZipProgressNotifier *monitor = ProgressMonitor();
            bool abort = false;
            qint64 bytesFed = 0;
            if (monitor)
                monitor->EntryProgress(entry, total, 0, abort);
            // The sink writes from the stream's current position, right after the local header.
            ZipBinaryStreamWriter sink(zs, 0);
            ZipDeflater deflater(&sink, Z_DEFAULT_COMPRESSION, total);
            if (!abort) {
                if (!deflater.ok())
                    throw ZipOutOfMemoryException();
                const int chunk = d->copyChunkSize;
                auto feed = [&](QByteArrayView bytes) {
                    if (!deflater.Write(bytes))
                        throw ZipRuntimeException();
                    bytesFed += bytes.size();
                };
                // firstChunk lets the first read be shorter: with a 16384-byte chunk, a MacBinary
                // item reads 16256 data bytes first, so the 128-byte header and that read make one
                // full chunk.
                auto copy = [&](SeqDataInputStream *stream, qint64 length, int firstChunk) {
                    qint64 remaining = length;
                    int limit = firstChunk;
                    // A write that failed (a full disk) ends the copy; reading on would only waste time.
                    while (remaining > 0 && !abort && !zs->hadError()) {
                        const int n = int(qMin<qint64>(remaining, limit));
                        limit = chunk;
                        QByteArray got = stream->Read(n);
                        // A longer read is cut to n; a shorter one still reduces remaining by n,
                        // so the missing bytes show up later as bytesFed != total.
                        if (got.size() > n)
                            got.truncate(n);
                        feed(got);
                        remaining -= n;
                        // Progress at the full total is left for the call after the deflater
                        // closes.
                        if (monitor && bytesFed < total)
                            monitor->EntryProgress(entry, total, bytesFed, abort);
                    }
                };
                const QByteArray zeros(128, '\0');
                if (!macBinary) {
                    if (!dataStream->Open()) {
                        errmsg = kOpenDataFailed;
                        return -38;
                    }
                    copy(dataStream, total, chunk);
                    dataStream->Close();
                } else {
                    feed(macBinaryHeader);
                    int first = chunk - 128;
                    if (dataStream) {
                        if (!dataStream->Open()) {
                            errmsg = kOpenDataFailed;
                            return -38;
                        }
                        copy(dataStream, dataLength, first);
                        dataStream->Close();
                        first = chunk;
                    }
                    // Zero padding to the next 128 bytes: 1000 data bytes get 24 zeros.
                    if (roundUp128(dataLength) > dataLength)
                        feed(QByteArrayView(zeros).first(roundUp128(dataLength) - dataLength));
                    if (rsrcStream) {
                        if (!rsrcStream->Open()) {
                            errmsg = QStringLiteral("Opening the source rsrc stream failed");
                            return -38;
                        }
                        if (!abort)
                            copy(rsrcStream, rsrcLength, first);
                        rsrcStream->Close();
                    }
                    if (roundUp128(rsrcLength) > rsrcLength)
                        feed(QByteArrayView(zeros).first(roundUp128(rsrcLength) - rsrcLength));
                }
                if (!deflater.Close())
                    throw ZipRuntimeException();
            }
            // The final progress call is made even after an abort.
            if (monitor)
                monitor->EntryProgress(entry, total, total, abort);
            // An abort returns 0, not an error code; nothing is added, and the old directory is
            // written again from start.
            if (abort) {
                errmsg = QStringLiteral("Aborted");
                return 0;
            }
            if (zs->hadError()) {
                errmsg = kWriteError;
                return -2;
            }
            if (bytesFed != total) {
                errmsg = kReadError;
                return -2;
            }
            // Every byte the compressor gave must have reached the file, right after the header.
            if (zs->hadError() || zs->position() != dataStart + sink.BytesWritten()) {
                errmsg = kWriteError;
                return -2;
            }
            dataEnd = zs->position();
            // Not added, the entry leaves the old directory to be written again where it was.
            if (dataEnd + directoryAfter >= kMaxOffset) {
                errmsg = kArchiveTooLarge;
                return -2;
            }
            crc = deflater.crc();
            QByteArray patch;
            appendU32(patch, crc);
            // The local header gets the real CRC and compressed size at crcPosition.
            appendU32(patch, quint32(dataEnd - dataStart));
            if (!zs->seek(crcPosition) || !zs->write(patch)) {
                errmsg = kWriteError;
                return -2;
            }
        }

        QByteArray &h = entry->z_Header();
        // The central record gets the same CRC and compressed size, plus the local header's offset
        // at 42.
        putU32(h, 16, crc);
        putU32(h, 20, quint32(dataEnd - dataStart));
        putU32(h, 42, quint32(start));
        // The next entry, or the directory, starts right after this entry's data.
        startOfDirInArchive = dataEnd;
        d->entries_1.push_back(entry);
        directorySize = directoryAfter;
        // The new entry's 1-based index, which equals the count.
        return d->entryCount();
    } catch (...) {
        errmsg = kUnexpectedStore;
        return -2;
    }
}

// ---- names

QByteArray ZipArchive::z_pathToEncName(const QString &rawPath) const
{
    // "/a/b" becomes "a/b"; "/" stays; an empty path becomes "/".
    QString path = rawPath;
    if (path.isEmpty())
        path = QStringLiteral("/");
    else if (path != QLatin1String("/") && path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return d->encodeForZip(path);
}

qint32 ZipArchive::z_dblToLong(double value) const
{
    // Values of 2^31 and above wrap: 3000000000 becomes 3000000000 - 4294967296 = -1294967296.
    if (value >= maxIntPlus1)
        value -= 2.0 * maxIntPlus1;
    return qint32(value);
}

QString ZipArchive::CleanName(const QString &name) const
{
    return d->cleanName(name);
}

int ZipArchive::EntryIdxByRawPath(const QString &rawPath, int startIdx) const
{
    if (!entriesRead)
        throw ZipRuntimeException();
    // startIdx may be one past the last entry, which searches nothing.
    if (startIdx < 1 || startIdx > d->entryCount() + 1)
        throw ZipOutOfBoundsException();
    // Compared as text: a name that the archive's encoding cannot hold (a UTF-8 name marked as
    // such in a code page 437 archive) is still found.
    QString wanted = rawPath.isEmpty() ? QStringLiteral("/") : rawPath;
    if (wanted != QLatin1String("/") && wanted.startsWith(QLatin1Char('/')))
        wanted.remove(0, 1);
    return d->lookup(wanted, startIdx);
}

QStringList ZipArchive::AllEntriesAsRawPaths() const
{
    QStringList paths;
    for (int i = 1; i <= d->entryCount(); ++i)
        paths.append(d->entries_1[size_t(i)]->RawPath());
    return paths;
}

bool ZipArchive::UsesAppleDittoFormat() const
{
    return d->dittoFormat;
}

// ---- settings

void ZipArchive::SetDefaultOSMadeBy(int os)
{
    d->defaultOSMadeBy = os;
}

int ZipArchive::DefaultOSMadeBy() const
{
    return d->defaultOSMadeBy;
}

bool ZipArchive::GetUnixPermissions(const QString &item, int &mode) const
{
    return macmeta::unixPermissions(item, &mode);
}

void ZipArchive::PreserveUnixPermissions(bool keep)
{
    d->addUnixPerm = keep;
}

bool ZipArchive::PreservingUnixPermissions() const
{
    return d->addUnixPerm;
}

// ---- extra fields

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const QString &item)
{
    return MakeZipExtraField(item, QFileInfo(item).fileName());
}

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const QString &item, const QString &name)
{
    // A folder asked for a field without a name gets none; z_zip then writes no extra field.
    if (name.isEmpty() && QFileInfo(item).isDir())
        return nullptr;
    QByteArray type;
    QByteArray creator;
    macmeta::typeAndCreator(item, &type, &creator);
    return MakeZipExtraField(type, creator, name);
}

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const QByteArray &type, const QByteArray &creator,
                                                             const QString &name)
{
    // The record holds the name's length in one byte; a longer name is cut to what fits.
    const QByteArray encName = d->encodeForZip(name).left(255);
    // k is the name length plus its length byte: "abc" gives 4, so the block's length field is 12
    // + 4 = 16 ("ZPIT", 4 name bytes, type and creator).
    const int k = encName.isEmpty() ? 0 : int(encName.size()) + 1;
    QByteArray block;
    block.reserve(16 + k);
    // The short id marks the block without a name, whose length field is 12.
    appendU16(block, k == 0 ? ZipExtraField::kZipItShort : ZipExtraField::kZipItLong);
    appendU16(block, quint32(12 + k));
    block += "ZPIT";
    if (k > 0) {
        block.append(char(encName.size()));
        block += encName;
    }
    // Type and creator are each cut or zero-padded to four bytes.
    auto four = [](const QByteArray &b) { return (b.left(4) + QByteArray(4, '\0')).left(4); };
    block += four(type);
    block += four(creator);
    return MakeZipExtraField(block);
}

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const QByteArray &block)
{
    return std::make_shared<ZipExtraField>(d, block);
}

// ---- sizes

int ZipArchive::CalcItemSize(const QString &item, int macBinaryMode)
{
    // The size-only path of z_addItem: no write check, nothing written, and the return is the
    // item's stored size or -1.
    return z_addItem(item, QString(), macBinaryMode, false, true);
}

int ZipArchive::CalcFolderSize(const QString &folder, bool followAliases, int macBinaryMode)
{
    // A missing path or one that is not a folder gives -1 with its own message.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        errmsg = QStringLiteral("no folder reference given");
        return -1;
    }
    return z_addFolder(folder, QString(), followAliases, macBinaryMode, false, true);
}
