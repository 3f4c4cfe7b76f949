#pragma once

#include "zip/zipnames.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class SeqDataInputStream;
class ZipArchiveData;
class ZipEntry;
class ZipExtraField;
class ZipProgressNotifier;

// One ZIP archive file: open or create it, add files, write the central directory on Flush or
// Close. Files are named by their paths.
//
// Failures of the work come back as a result (false, or an entry result of 0 or less) with the
// text in ErrorMessage(); misuse (not open, index out of range) throws the exceptions of
// zipexceptions.h. Archives are written without ZIP64 records, so the writer refuses what the
// classic format cannot hold: more than 65535 entries, an archive of 4 GiB or more, a comment or
// name longer than 65535 bytes; and an item of 2 GiB or more, which its 32-bit streams cannot carry.
// Sizes and offsets are read as the unsigned 32-bit numbers they are.
//
// Typical use:
//     ZipArchive zip;
//     if (!zip.Open(kmzPath, true)
//         || zip.AddItemToRoot(kmlPath, ZipArchive::MacBinaryNever()) <= 0
//         || !zip.Close())
//         show("ZipError: " + zip.ErrorMessage());
class ZipArchive
{
public:
    ZipArchive();
    virtual ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Names are stored in UTF-8.
    bool Open(const QString &file, bool writable);
    // No encoding means UTF-8.
    bool Open(const QString &file, bool writable, std::optional<ZipTextEncoding> encoding);
    bool Close();
    bool Flush();

    std::shared_ptr<ZipEntry> Entry(int index) const;
    int EntryCount() const;
    QString ErrorMessage() const { return errmsg; }
    // When writing the archive file failed: the system's reason ("No space left on device").
    QString FileFailureReason() const;
    QString Comment() const;
    bool SetComment(const QString &text);
    void SetProgressMonitor(ZipProgressNotifier *monitor);
    ZipProgressNotifier *ProgressMonitor() const;
    void Mark();
    bool Rollback();
    bool IsOpen() const;
    bool IsWritable() const;

    int AddItemToRoot(const QString &item, int macBinaryMode);
    int AddItemWithRawPath(const QString &item, const QString &rawPath, int macBinaryMode);
    int AddItemByStreams(SeqDataInputStream *dataStream, int dataLength, SeqDataInputStream *rsrcStream,
                         int rsrcLength, const QByteArray &macBinaryHeader, const QString &rawPath,
                         std::shared_ptr<ZipExtraField> extra, const QDateTime &date);
    int CalcItemSize(const QString &item, int macBinaryMode);
    int CalcFolderSize(const QString &folder, bool followAliases, int macBinaryMode);

    // Every file of folder and its subfolders under the prefix rawPath; the folders themselves get
    // no entry. Symbolic links to files are added under the link's name when followAliases is set;
    // links to folders, FIFOs, devices and sockets never are, nor the archive itself.
    bool AddFolderContents(const QString &folder, const QString &rawPath, int macBinaryMode, bool followAliases);
    static QString RawPath(const QString &folder, const QString &item);
    static QString RawPath(const QStringList &parts);
    static bool IsValidName(const QString &name);

    // Changing the entry list. The bytes of a removed or replaced entry stay in the file until
    // Compact, which writes the packed archive into a temporary file and puts it in place only
    // when every step succeeded.
    bool RemoveEntry(int index);
    std::shared_ptr<ZipEntry> ReplaceEntry(int index, std::shared_ptr<ZipEntry> entry);
    bool Compact();

    // The 128-byte MacBinary III header of an item (big-endian data and resource lengths at 83, 87).
    QByteArray MakeMacBinaryHeader(const QString &item);
    QByteArray MakeMacBinaryHeader(const QString &item, int dataLength, int rsrcLength, const QString &name);
    QByteArray MakeMacBinaryHeader(int dataLength, int rsrcLength, const QString &name, const QByteArray &type,
                                   const QByteArray &creator, const QDateTime &created, const QDateTime &modified);
    // A second entry with the data of entry under another name: a real local header with its own
    // copy of the data, so that every reader accepts it.
    int AddFakeDuplicate(std::shared_ptr<ZipEntry> entry, const QString &name, const QDateTime &date,
                         std::shared_ptr<ZipExtraField> extra);
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const QString &item);
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const QString &item, const QString &name);
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const QByteArray &type, const QByteArray &creator,
                                                     const QString &name);
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const QByteArray &block);

    static ZipTextEncoding EncodedAsWinLatin1() { return ZipTextEncoding::WindowsLatin1; }
    static ZipTextEncoding EncodedAsUnicode() { return ZipTextEncoding::UTF8; }
    static ZipTextEncoding EncodedAsMacDefault() { return ZipTextEncoding::MacRoman; }
    static ZipTextEncoding EncodedAsDOSLatinUS() { return ZipTextEncoding::DOSLatinUS; }
    static constexpr int MacBinaryNever() { return 0; }
    static constexpr int MacBinarySmart() { return 1; }
    static constexpr int MacBinaryAlways() { return 2; }
    static constexpr double Version() { return 1.3; }

    QString CleanName(const QString &name) const;
    void SetDefaultOSMadeBy(int os);
    int DefaultOSMadeBy() const;
    bool GetUnixPermissions(const QString &item, int &mode) const;
    void PreserveUnixPermissions(bool keep);
    bool PreservingUnixPermissions() const;
    int EntryIdxByRawPath(const QString &rawPath, int startIdx) const;
    QStringList AllEntriesAsRawPaths() const;
    bool UsesAppleDittoFormat() const;

    // Offsets and sizes are unsigned 32-bit; all ones is ZIP64's mark, which no classic field may hold.
    static constexpr qint64 kMaxOffset = qint64(0xFFFFFFFF);
    static constexpr qint64 kMaxItemSize = qint64(1) << 31;
    static constexpr int kMaxEntries = 65535;
    static constexpr int kMaxFieldBytes = 65535;

protected:
    void z_setup();
    void z_readDirectory();
    int z_addItem(const QString &item, const QString &rawPath, int macBinaryMode, bool keepUnixPermissions,
                  bool sizeOnly);
    int z_zip(SeqDataInputStream *dataStream, qint64 dataLength, SeqDataInputStream *rsrcStream, qint64 rsrcLength,
              const QByteArray &macBinaryHeader, const QString &rawPath, const QDateTime &modDate,
              std::shared_ptr<ZipExtraField> extra);
    void z_noWriteMsg();
    QByteArray z_makeMBHdr(int dataLength, int rsrcLength, const QString &name, const QByteArray &type,
                           const QByteArray &creator, const QDateTime &created, const QDateTime &modified,
                           const QString &item);
    bool z_writeDirectory();
    QByteArray z_pathToEncName(const QString &rawPath) const;
    qint32 z_dblToLong(double value) const;
    int z_addFolder(const QString &folder, const QString &rawPath, bool followAliases, int macBinaryMode,
                    bool keepUnixPermissions, bool sizeOnly);
    bool z_abort(const QString &item, int code, const QString &message, bool canContinue);
    static bool z_sameFolderItem(const QString &item1, const QString &item2);
    // The central directory and end record for the given members, the directory starting at dirStart.
    bool z_directoryBytes(const std::vector<std::shared_ptr<ZipEntry>> &members, qint64 dirStart, QByteArray &out);

    // What an item becomes as an entry: its fork lengths, whether it goes in as MacBinary, and the
    // length of the content that is deflated.
    struct ItemLayout {
        bool isFolder = false;
        qint64 dataLength = 0;
        qint64 rsrcLength = 0;
        bool macBinary = false;
        qint64 total = 0;
    };
    ItemLayout z_itemLayout(const QString &item, int macBinaryMode) const;
    std::shared_ptr<ZipExtraField> z_itemExtraField(const QString &item, bool macBinary);

    // Adds write over the directory in the file, which is written again after them: an add is
    // refused unless that directory will still end below 4 GiB, or the archive would be left with
    // none. The bytes of the records of the members listed now, counted once and kept by the adds.
    qint64 z_directorySize();
    // The most bytes one entry can take: local header, name, extra field, its content deflated at
    // worst, and its record in the directory.
    static qint64 z_entryBytesAtMost(qint64 nameBytes, qint64 extraBytes, qint64 total);
    // Whether entries taking at most entryBytes, and the directory after them, end below 4 GiB;
    // sets the error text when they do not.
    bool z_fitsBelow4GiB(qint64 entryBytes);
    // z_entryBytesAtMost summed over the files that AddFolderContents would add.
    qint64 z_folderBytesAtMost(const QString &folder, const QString &rawPath, bool followAliases, int macBinaryMode);

    bool entriesRead = false;
    QString errmsg;
    QString closedFileReason;
    QByteArray comment_;
    double maxIntPlus1 = 0;
    bool writeMode = false;
    qint64 startOfDirInArchive = 0;
    bool justCreated = false;
    bool marked = false;
    int markEntries = 0;
    qint64 markDirStart = 0;
    std::shared_ptr<ZipArchiveData> d;
    bool centralDirCorrupted = false;
    bool membersRemoved = false;
    qint64 directorySize = -1; // -1: to be counted again
};

// MS-DOS time and date fields of a time, as local clocks show it then. Years the date field cannot
// hold are clamped: before 1980 to 1980-01-01 00:00:00, after 2107 to the last time it can hold.
void zipDosDateTime(const QDateTime &t, quint16 *dosTime, quint16 *dosDate);
