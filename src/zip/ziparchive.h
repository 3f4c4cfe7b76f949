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
// classic format cannot hold: more than 65535 entries, offsets or sizes of 2 GiB or more, a
// comment or name longer than 65535 bytes.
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

    // The 128-byte MacBinary III header of an item (big-endian data and resource lengths at 83, 87).
    QByteArray MakeMacBinaryHeader(const QString &item, int dataLength, int rsrcLength, const QString &name);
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

    static constexpr qint64 kMaxOffset = qint64(1) << 31; // positions and sizes are signed 32-bit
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
    bool z_writeDirectory();
    QByteArray z_pathToEncName(const QString &rawPath) const;
    qint32 z_dblToLong(double value) const;
    double z_folderSize(const QString &folder, bool followAliases, int macBinaryMode, bool &stopped);

    bool entriesRead = false;
    QString errmsg;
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
};

// MS-DOS time and date fields of a wall-clock time. Years the date field cannot hold are clamped:
// before 1980 the year field is 0 (month and day kept), after 2107 the last time it can hold.
void zipDosDateTime(const QDateTime &t, quint16 *dosTime, quint16 *dosDate);
