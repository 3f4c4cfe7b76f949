#pragma once

#include "zip/zipnames.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ZipBinaryFile;
class ZipEntry;
class ZipProgressNotifier;

// The state an archive shares with its entries and extra fields: one per archive object, never
// replaced. Entries reach the open file and the name codec through it.
class ZipArchiveData
{
public:
    ZipArchiveData();
    ~ZipArchiveData();
    ZipArchiveData(const ZipArchiveData &) = delete;
    ZipArchiveData &operator=(const ZipArchiveData &) = delete;

    bool dirty = false;
    ZipProgressNotifier *monitor = nullptr; // not owned
    // Index 0 is a place holder and never an entry, so an entry's index is its 1-based position.
    std::vector<std::shared_ptr<ZipEntry>> entries_1;
    QString theFile;
    std::unique_ptr<ZipBinaryFile> zipStream;
    int copyChunkSize = 0;
    // Archives made here are made by Unix: readers then take the mode in the external attributes.
    int defaultOSMadeBy = 3;
    bool addUnixPerm = false;
    bool dittoFormat = false;

    // Members that are in the archive but not in the entry list: AppleDouble companions attached
    // to their file's entry and the "__MACOSX/" folders. The directory writer and compaction walk
    // them too, so that rewriting an archive never drops them.
    std::vector<std::shared_ptr<ZipEntry>> hiddenEntries;

    int entryCount() const { return int(entries_1.size()) - 1; }
    // Every member the directory lists: the entries and the hidden companions.
    qint64 memberCount() const { return entryCount() + qint64(hiddenEntries.size()); }
    // Every member the directory must list: the entries, then the hidden ones.
    std::vector<std::shared_ptr<ZipEntry>> allMembers() const;
    // Takes e's companion (if any) out of the hidden members.
    void dropCompanionOf(const std::shared_ptr<ZipEntry> &e);

    // The directory reader's name table: keyed by the stored name without a trailing "/".
    using NameTable = QHash<QByteArray, std::shared_ptr<ZipEntry>>;
    static QByteArray nameKey(const QByteArray &storedName);
    void checkDirectory(NameTable &names);
    // A central record marked as a duplicate: bit 3 set there while its local flags equal the same
    // flags without bit 3. localFlags -1: read them from the archive.
    bool isFakeEntry(const QByteArray &header, int localFlags) const;

    // Unix modes through paths: 0 on success, an errno value otherwise.
    static int getUnixPermissionsFromFile(const QString &file, int &mode);
    static int updateUnixPermissions(const QString &file, int keepMask, int bits);
    // The path itself when the item exists (a dangling link counts), else empty.
    static QString makeFSRef(const QString &item);

    QString cleanName(const QString &name) const { return zipnames::cleanName(name); }
    QByteArray encodeForZip(const QString &s) const;
    QString decodeFromZip(QByteArrayView s) const;
    // A stored entry name as text: UTF-8 when the entry says so (flag bit 11) or when the bytes are
    // valid UTF-8, else the archive's name encoding, code page 437 when that is UTF-8.
    QString decodeEntryName(QByteArrayView s, bool utf8Flag) const;
    // No encoding means the file-name encoding (UTF-8).
    void setArchiveEncoding(std::optional<ZipTextEncoding> enc);
    ZipTextEncoding archiveEncodingValue() const { return archiveEncoding; }

    static int shiftLeft16(int value) { return int(quint32(value) << 16); }
    static int shiftRight16(int value) { return int(quint32(value) >> 16); }
    static int lastInStr(const QString &s, const QString &find);
    // First entry at or after startIdx whose name equals name, letter case not counting; 0 when none.
    int lookup(const QString &name, int startIdx) const;

protected:
    static ZipTextEncoding findFileNameEncoding() { return ZipTextEncoding::UTF8; }
    ZipTextEncoding archiveEncoding = ZipTextEncoding::UTF8;
    ZipTextEncoding filenameEncoding = ZipTextEncoding::UTF8;
    ZipTextEncoding dosLatinUS = ZipTextEncoding::DOSLatinUS;
};
