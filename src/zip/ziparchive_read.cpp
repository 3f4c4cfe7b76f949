// Reading an existing archive's directory, and changing its entry list: removal, replacement and
// compaction.
#include "zip/ziparchive.h"

#include "zip/ziparchivedata.h"
#include "zip/zipbinaryfile.h"
#include "zip/zipbytes.h"
#include "zip/zipentry.h"
#include "zip/zipexceptions.h"
#include "zip/zipextrafield.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace zipbytes;

namespace {

const QString kNotZip = QStringLiteral("File does not appear to by a Zip file ('PK' header missing)");
const QString kNoDirectory = QStringLiteral("Central Directory not found; probably a damaged Zip file");
const QString kMultiSegment =
    QStringLiteral("This is part of a multi-segment archive, which is not supported by the ZipArchive class");
const QString kCorruptedSize = QStringLiteral("Central Directory is corrupted.");
const QString kCorrupted = QStringLiteral("Central Directory is corrupted");
const QString kNewerFormat = QStringLiteral(
    "Archive was written in a newer format than what this software supports (it supports up to v2.0 archives)");
const QString kBadLocalSignature =
    QStringLiteral("Invalid Local File Header signature (archive appears to be severely corrupted)");
const QString kHeadersMismatch = QStringLiteral("File Headers mismatch (archive appears to be severely corrupted)");
const QString kOverlap = QStringLiteral("Entries overlap in the file (archive appears to be severely corrupted)");
const QString kCompactFailed = QStringLiteral("Compact() encountered an unexpected error");
const QString kForeignEntry = QStringLiteral("The entry belongs to another archive");

constexpr quint32 kZip64LocatorSignature = 0x07064B50;
constexpr int kEndRecordSize = 22;
constexpr int kMaxComment = 65535;
constexpr quint32 kZip64EndSignature = 0x06064B50;
constexpr int kZip64LocatorSize = 20;

quint64 getU64(const QByteArray &b, int off)
{
    return quint64(getU32(b, off)) | quint64(getU32(b, off + 4)) << 32;
}

// Whether a locator stands right before the end record at recordPos, pointing at a ZIP64 end
// record that ends at the locator and whose directory ends where that record begins.
bool zip64EndConsistent(ZipBinaryFile *zs, qint64 recordPos)
{
    if (recordPos < kZip64LocatorSize || !zs->seek(recordPos - kZip64LocatorSize))
        return false;
    const QByteArray locator = zs->read(kZip64LocatorSize);
    if (locator.size() != kZip64LocatorSize || getU32(locator, 0) != kZip64LocatorSignature)
        return false;
    const quint64 zip64End = getU64(locator, 8);
    if (zip64End >= quint64(recordPos) || !zs->seek(qint64(zip64End)))
        return false;
    const QByteArray record = zs->read(56);
    if (record.size() != 56 || getU32(record, 0) != kZip64EndSignature)
        return false;
    const quint64 recordEnd = zip64End + 12 + getU64(record, 4);
    const quint64 dirEnd = getU64(record, 48) + getU64(record, 40);
    return recordEnd == quint64(recordPos - kZip64LocatorSize) && dirEnd == zip64End;
}

} // namespace

void ZipArchive::z_readDirectory()
{
    ZipBinaryFile *zs = d->zipStream.get();
    if (!zs)
        throw ZipRuntimeException();
    const qint64 length = zs->length();

    // Every "PK\5\6" whose comment fits in the file is a candidate (bytes after the comment are
    // allowed, as other readers allow them). Of those, the last one whose directory ends where it
    // begins is the end record: one forged inside a comment fails that test, and taking it would
    // hide members that a rewrite would then drop.
    const qint64 tailLength = qMin<qint64>(length, kEndRecordSize + kMaxComment);
    QByteArray tail;
    if (tailLength >= kEndRecordSize && zs->seek(length - tailLength))
        tail = zs->read(tailLength);
    const qint64 tailStart = length - tailLength;
    qint64 endInTail = -1;     // the end record taken
    qint64 fittingInTail = -1; // the last candidate, when none is consistent
    bool zip64 = false;
    for (qint64 p = qint64(tail.size()) - kEndRecordSize; p >= 0; --p) {
        if (tail[p] != 'P' || getU32(tail, int(p)) != kEndSignature
            || p + kEndRecordSize + getU16(tail, int(p) + 20) > tail.size())
            continue;
        if (fittingInTail < 0)
            fittingInTail = p;
        const qint64 recordPos = tailStart + p;
        if (qint64(getU32(tail, int(p) + 16)) + getU32(tail, int(p) + 12) == recordPos) {
            endInTail = p;
            break;
        }
        // ZIP64: the ZIP64 end record and its locator stand between the directory and this record.
        if (zip64EndConsistent(zs, recordPos)) {
            endInTail = p;
            zip64 = true;
            break;
        }
    }
    // A directory that does not end where its end record begins leaves bytes unaccounted for;
    // the archive is read, but not rewritten.
    const bool endMisplaced = endInTail < 0 && fittingInTail >= 0;
    if (endMisplaced)
        endInTail = fittingInTail;
    const QByteArray end = endInTail >= 0 ? tail.mid(endInTail, kEndRecordSize) : QByteArray();
    const bool multiDisk =
        !end.isEmpty() && (getU16(end, 4) != 0 || getU16(end, 6) != 0 || getU16(end, 8) != getU16(end, 10));

    // An archive without members is an end record alone, as zip -d and zipfile leave one.
    const bool empty = !end.isEmpty() && tailStart + endInTail == 0 && getU16(end, 10) == 0 && getU32(end, 12) == 0
        && getU32(end, 16) == 0;
    if (!empty && (!zs->seek(0) || zs->read(4) != QByteArray("PK\x03\x04", 4))) {
        // The last segment of a split archive starts amid an entry; say what it is.
        errmsg = multiDisk ? kMultiSegment : kNotZip;
        return;
    }
    if (end.isEmpty()) {
        errmsg = kNoDirectory;
        return;
    }
    const qint64 endPos = tailStart + endInTail;
    comment_ = tail.mid(endInTail + kEndRecordSize, getU16(end, 20));
    if (multiDisk) {
        errmsg = kMultiSegment;
        return;
    }
    const quint32 count = getU16(end, 8);
    const quint32 size = getU32(end, 12);
    const quint32 offset = getU32(end, 16);
    // A count of 0xFFFF is ZIP64's mark only with the locator before the record: our own writer
    // fills the classic field with exactly 65535 members.
    if (!zip64 && endPos >= 20 && zs->seek(endPos - 20)) {
        const QByteArray locator = zs->read(4);
        zip64 = locator.size() == 4 && getU32(locator, 0) == kZip64LocatorSignature;
    }
    if (zip64) {
        errmsg = kNewerFormat;
        return;
    }
    if (qint64(offset) + qint64(size) > endPos || qint64(size) < qint64(count) * ZipEntry::kHeaderSize) {
        errmsg = kCorruptedSize;
        return;
    }
    startOfDirInArchive = offset;
    centralDirCorrupted = endMisplaced;

    // The directory lies inside the file (checked above), so reading it whole is bounded by the file.
    QByteArray dir;
    if (size > 0) {
        if (!zs->seek(offset))
            throw ZipRuntimeException();
        dir = zs->read(size);
        if (dir.size() != qsizetype(size)) {
            errmsg = kCorrupted;
            return;
        }
    }
    ZipArchiveData::NameTable names;
    qsizetype pos = 0;
    quint32 found = 0;
    while (pos < dir.size()) {
        if (pos + ZipEntry::kHeaderSize > dir.size() || getU32(dir, int(pos)) != kCentralSignature) {
            errmsg = kCorrupted;
            return;
        }
        QByteArray header = dir.mid(pos, ZipEntry::kHeaderSize);
        if (getU16(header, 6) > 20) {
            errmsg = kNewerFormat;
            return;
        }
        const int nameLength = getU16(header, 28);
        const int extraLength = getU16(header, 30);
        const int commentLength = getU16(header, 32);
        const qsizetype next = pos + ZipEntry::kHeaderSize + nameLength + extraLength + commentLength;
        // Every member must lie before the directory: its local header and, at least, its data.
        const qint64 local = getU32(header, 42);
        if (next > dir.size() || local + 30 + qint64(getU32(header, 20)) > qint64(offset)) {
            errmsg = kCorrupted;
            return;
        }
        const QByteArray name = dir.mid(pos + ZipEntry::kHeaderSize, nameLength);
        const QByteArray extraBytes = dir.mid(pos + ZipEntry::kHeaderSize + nameLength, extraLength);
        const QByteArray comment = dir.mid(pos + ZipEntry::kHeaderSize + nameLength + extraLength, commentLength);
        std::shared_ptr<ZipExtraField> extra = MakeZipExtraField(extraBytes);
        extra->Lock();
        auto entry = std::make_shared<ZipEntry>(d, header, name, extra, comment);
        d->entries_1.push_back(entry);
        names.insert(ZipArchiveData::nameKey(name), entry);
        ++found;
        pos = next;
    }
    // A count that disagrees with the headers means some member is missing from one of them;
    // rewriting such a directory would drop it, so the archive opens read-only.
    if (found != count)
        centralDirCorrupted = true;
    d->checkDirectory(names);
    entriesRead = true;
}

// ---- removal and replacement

bool ZipArchive::RemoveEntry(int index)
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    if (!entriesRead)
        throw ZipRuntimeException();
    if (index < 1 || index > d->entryCount())
        throw ZipOutOfBoundsException();
    marked = false;
    d->dirty = true;
    membersRemoved = true;
    // A companion describes its file only; it leaves with it.
    d->dropCompanionOf(d->entries_1[size_t(index)]);
    d->entries_1.erase(d->entries_1.begin() + index);
    directorySize = -1;
    return true;
}

std::shared_ptr<ZipEntry> ZipArchive::ReplaceEntry(int index, std::shared_ptr<ZipEntry> entry)
{
    if (!writeMode) {
        z_noWriteMsg();
        return nullptr;
    }
    if (!entriesRead)
        throw ZipRuntimeException();
    if (index < 1 || index > d->entryCount())
        throw ZipOutOfBoundsException();
    // Another archive's entry points at bytes of another file.
    if (!entry || !entry->BelongsTo(d.get())) {
        errmsg = kForeignEntry;
        return nullptr;
    }
    marked = false;
    d->dirty = true;
    std::shared_ptr<ZipEntry> old = d->entries_1[size_t(index)];
    if (old != entry)
        d->dropCompanionOf(old);
    d->entries_1[size_t(index)] = std::move(entry);
    directorySize = -1;
    return old;
}

// ---- duplicates

int ZipArchive::AddFakeDuplicate(std::shared_ptr<ZipEntry> entry, const QString &name, const QDateTime &date,
                                 std::shared_ptr<ZipExtraField> extra)
{
    if (!writeMode) {
        z_noWriteMsg();
        return 0;
    }
    if (!entry) {
        errmsg = QStringLiteral("no entry reference given");
        return 0;
    }
    try {
        ZipBinaryFile *zs = d->zipStream.get();
        if (!zs || !entry->BelongsTo(d.get()))
            throw ZipRuntimeException();
        const QByteArray &source = entry->z_Header();
        const qint64 from = getU32(source, 42);
        QByteArray local;
        if (zs->seek(from))
            local = zs->read(30);
        if (local.size() != 30 || getU32(local, 0) != kLocalSignature)
            throw ZipRuntimeException();
        const qint64 dataFrom = from + 30 + getU16(local, 26) + getU16(local, 28);
        const qint64 compressed = getU32(source, 20);
        const QByteArray storedName = d->encodeForZip(name);
        if (storedName.isEmpty() || storedName.size() > kMaxFieldBytes || d->memberCount() >= kMaxEntries)
            throw ZipRuntimeException();
        const std::shared_ptr<ZipExtraField> field = extra ? extra : entry->ExtraFieldInCentralDir();
        const QByteArray extraBlock = field ? field->AsData() : QByteArray();
        const qint64 start = startOfDirInArchive;
        // The copy and the directory written after it must fit: the copy overwrites the old directory.
        const qint64 record =
            ZipEntry::kHeaderSize + storedName.size() + extraBlock.size() + entry->z_origEncodedComment().size();
        if (!z_fitsBelow4GiB(30 + storedName.size() + extraBlock.size() + compressed + record)
            || dataFrom + compressed > zs->length())
            throw ZipRuntimeException();

        // The duplicate's own local header and its own copy of the data: readers refuse two records
        // that share one member's bytes.
        QByteArray header = source;
        putU16(header, 8, getU16(header, 8) & 0xFFF7);
        if (date.isValid()) {
            quint16 dosTime = 0;
            quint16 dosDate = 0;
            zipDosDateTime(date, &dosTime, &dosDate);
            putU16(header, 12, dosTime);
            putU16(header, 14, dosDate);
        }
        putU16(header, 28, quint32(storedName.size()));
        putU16(header, 30, quint32(extraBlock.size()));
        putU32(header, 42, quint32(start));
        QByteArray newLocal;
        appendU32(newLocal, kLocalSignature);
        newLocal += header.mid(6, 10);
        newLocal += header.mid(16, 12);
        appendU16(newLocal, quint32(storedName.size()));
        appendU16(newLocal, quint32(extraBlock.size()));
        newLocal += storedName;
        newLocal += extraBlock;
        if (!zs->seek(start) || !zs->write(newLocal))
            throw ZipRuntimeException();
        // The source lies below start, so copying forward in chunks never overwrites what is still to be read.
        for (qint64 done = 0; done < compressed;) {
            const qint64 n = qMin<qint64>(compressed - done, d->copyChunkSize);
            QByteArray piece;
            if (zs->seek(dataFrom + done))
                piece = zs->read(n);
            if (piece.size() != n || !zs->seek(start + newLocal.size() + done) || !zs->write(piece))
                throw ZipRuntimeException();
            done += n;
        }
        std::shared_ptr<ZipExtraField> lockedField = MakeZipExtraField(extraBlock);
        lockedField->Lock();
        auto duplicate = std::make_shared<ZipEntry>(d, header, storedName, lockedField, entry->z_origEncodedComment());
        d->entries_1.push_back(duplicate);
        directorySize += record;
        startOfDirInArchive = start + newLocal.size() + compressed;
        d->dirty = true; // a duplicate is a change like any other: Close must write it
        return d->entryCount();
    } catch (...) {
        errmsg = QStringLiteral("An unexpected error occured while adding a duplicate item");
        return -1;
    }
}

// ---- compaction

namespace {

struct Member {
    std::shared_ptr<ZipEntry> entry;
    qint64 offset = 0;
};

// Copies the FinderInfo and the permission bits of the old archive onto its replacement.
void carryFileMetadata(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    struct stat st {};
    if (::stat(src.constData(), &st) == 0)
        ::chmod(dst.constData(), st.st_mode & 07777);
    QByteArray info(32, '\0');
    const ssize_t n = ::getxattr(src.constData(), "user.com.apple.FinderInfo", info.data(), size_t(info.size()));
    if (n > 0)
        ::setxattr(dst.constData(), "user.com.apple.FinderInfo", info.constData(), size_t(n), 0);
}

} // namespace

bool ZipArchive::Compact()
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    ZipBinaryFile *zs = d->zipStream.get();
    if (!zs)
        throw ZipRuntimeException();
    marked = false;
    d->dirty = true;
    try {
        std::vector<Member> members;
        for (const std::shared_ptr<ZipEntry> &e : d->allMembers())
            members.push_back({e, qint64(getU32(e->z_Header(), 42))});
        std::stable_sort(members.begin(), members.end(),
                         [](const Member &a, const Member &b) { return a.offset < b.offset; });

        // First every local header is read and checked, and the members' extents are known, before
        // a single byte is written.
        struct Block {
            qint64 offset;
            QByteArray local; // the 30-byte header as it will be written
            qint64 tail;      // name, extra field and data that follow it
            qint64 newOffset = 0;
        };
        std::vector<Block> blocks;
        std::vector<size_t> blockOf(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            const Member &m = members[i];
            QByteArray &h = m.entry->z_Header();
            if (!blocks.empty() && blocks.back().offset == m.offset) {
                blockOf[i] = blocks.size() - 1; // a second record of the same local header
                continue;
            }
            if (!zs->seek(m.offset))
                throw ZipRuntimeException();
            QByteArray local = zs->read(30);
            if (local.size() != 30 || getU32(local, 0) != kLocalSignature) {
                errmsg = kBadLocalSignature;
                return false;
            }
            const quint16 flags = getU16(local, 6);
            const bool descriptor = flags & 8;
            if (descriptor) {
                putU32(local, 14, getU32(h, 16));
                putU32(local, 18, getU32(h, 20));
                putU32(local, 22, getU32(h, 24));
                putU16(local, 6, flags & 0xFFF7);
            }
            if (getU16(local, 8) != getU16(h, 10) || getU32(local, 14) != getU32(h, 16)
                || getU32(local, 18) != getU32(h, 20) || getU32(local, 22) != getU32(h, 24)
                || !(flags == getU16(h, 8) || d->isFakeEntry(h, flags))) {
                errmsg = kHeadersMismatch;
                return false;
            }
            const qint64 tail = qint64(getU16(local, 26)) + getU16(local, 28) + getU32(local, 18);
            if (!blocks.empty() && blocks.back().offset + 30 + blocks.back().tail > m.offset) {
                errmsg = kOverlap;
                return false;
            }
            blocks.push_back({m.offset, local, tail});
            blockOf[i] = blocks.size() - 1;
        }
        if (!blocks.empty() && blocks.back().offset + 30 + blocks.back().tail > zs->length()) {
            errmsg = kHeadersMismatch;
            return false;
        }

        // The packed archive goes into a file of its own beside the archive; the archive itself is
        // not touched until that file is complete.
        const QString archive = d->theFile;
        const QFileInfo info(archive);
        QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        if (!temp.open())
            throw ZipRuntimeException();
        const QString tempPath = temp.fileName();
        qint64 w = 0;
        const qint64 chunk = qMax(2048, d->copyChunkSize) * 4;
        for (Block &b : blocks) {
            b.newOffset = w;
            if (temp.write(b.local) != b.local.size())
                throw ZipRuntimeException();
            if (!zs->seek(b.offset + 30))
                throw ZipRuntimeException();
            for (qint64 left = b.tail; left > 0;) {
                const QByteArray piece = zs->read(qMin(left, chunk));
                if (piece.isEmpty() || temp.write(piece) != piece.size())
                    throw ZipRuntimeException();
                left -= piece.size();
            }
            w += 30 + b.tail;
        }

        // The central records follow their members; a folded descriptor no longer exists.
        std::vector<QByteArray> oldHeaders;
        for (const Member &m : members)
            oldHeaders.push_back(m.entry->z_Header());
        auto restore = [&]() {
            for (size_t i = 0; i < members.size(); ++i)
                members[i].entry->z_Header() = oldHeaders[i];
        };
        for (size_t i = 0; i < members.size(); ++i) {
            QByteArray &h = members[i].entry->z_Header();
            const Block &b = blocks[blockOf[i]];
            putU32(h, 42, quint32(b.newOffset));
            putU16(h, 8, getU16(h, 8) & 0xFFF7);
        }
        QByteArray directory;
        if (!z_directoryBytes(d->allMembers(), w, directory)) {
            restore();
            return false;
        }
        if (temp.write(directory) != directory.size() || !temp.flush()) {
            restore();
            throw ZipRuntimeException();
        }
        temp.close();
        carryFileMetadata(archive, tempPath);
        std::unique_ptr<ZipBinaryFile> reopened = ZipBinaryFile::openExisting(tempPath, true);
        if (!reopened || std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(archive).constData()) != 0) {
            restore();
            throw ZipRuntimeException();
        }
        temp.setAutoRemove(false);
        d->zipStream->close();
        d->zipStream = std::move(reopened);
        startOfDirInArchive = w;
        return true;
    } catch (...) {
        errmsg = kCompactFailed;
        return false;
    }
}
