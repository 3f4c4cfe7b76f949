#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class SeqDataOutputStream;
class ZipArchiveData;
class ZipExtraField;

// One member of an archive: its 46-byte central directory record, its name and comment as stored
// and as text, and its central extra field. The record is the entry's own; the entry writer keeps
// filling it (CRC, sizes, offset) through z_Header after the entry exists.
class ZipEntry
{
public:
    static constexpr int kHeaderSize = 46;

    ZipEntry(std::shared_ptr<ZipArchiveData> d, const QByteArray &header, const QByteArray &zipEncName,
             std::shared_ptr<ZipExtraField> extra, const QByteArray &zipEncComment);

    // Record fields. The sizes are unsigned: a classic archive holds members up to 4 GiB.
    qint64 CompressedSize() const;
    qint64 Size() const;
    int CompressionMethod() const;
    bool IsEncrypted() const;
    bool IsTextFile() const;
    void SetTextFileFlag(bool isText);
    int OSMadeBy() const;
    void SetOSMadeBy(int os);
    int ExternalFileAttributes() const;
    void SetExternalFileAttributes(int value);
    QByteArray &z_Header() { return header; }
    const QByteArray &z_Header() const { return header; }

    // Modification time: from the extended timestamp extra field when the entry has one that can be
    // placed, else from the MS-DOS fields, which hold local wall-clock time; invalid when the date
    // field holds no date.
    QDateTime Time() const;
    bool CanExtract() const;
    bool IsDirectory() const { return isFolder; }

    QString Comment() const { return sysEncComment; }
    // Both refuse what a 16-bit length cannot hold (false, with the text in ErrorMessage).
    bool SetComment(const QString &c);
    QString ErrorMessage() const { return errmsg; }

    std::shared_ptr<ZipExtraField> ExtraFieldInCentralDir() const;
    bool SetExtraFieldInCentralDir(std::shared_ptr<ZipExtraField> x);
    // The extra field of the member's local header, read from the archive file; nullptr on failure.
    std::shared_ptr<ZipExtraField> ExtraField();

    void EnableMacBinary1Detection(bool b) { supportMB1 = b; }
    void EnableFileLocking(bool b) { lockFiles = b; }

    // Names and paths.
    QString RawPath() const { return sysEncName; }
    void GetPath(QStringList &elements) const { elements = path; }
    QString Name() const { return path.isEmpty() ? QString() : path.last(); }
    bool SameRawPath(const QString &rawPath) const;
    QByteArray z_origEncodedName() const { return zipEncName; }
    QByteArray z_origEncodedComment() const { return zipEncComment; }

    static int UTCOffsetInMinutes();

    // Reading the member. Verify reads it whole without output; both check its CRC-32 and sizes.
    bool Verify();
    bool Extract(bool decodeMacBinary, SeqDataOutputStream *dataOut, SeqDataOutputStream *rsrcOut,
                 QByteArray &macHeader);
    bool GetMacBinaryHeader(QByteArray &header);

    // Extraction to the file system. The file appears (or replaces what was at dest) only once its
    // data verified; dest is a path, and a symbolic link at dest is replaced, never written through.
    bool Extract(const QString &dest);
    bool Extract(const QString &dest, bool flag);
    bool Extract(const QString &dest, bool decodeMacBinary, bool markTextExecutable);
    // Where this member belongs under base, folders on the way made; empty (with ErrorMessage set)
    // when a path element is unsafe or the place would lie outside base.
    QString MakeDestination(const QString &base, bool followAliases);
    QString MakeDestinationChild(const QString &parent, const QString &name, bool followAliases);

    // Unix permissions: only the permission bits of a stored regular-file mode are applied.
    bool ApplyUnixPermissions(const QString &file);
    bool ApplyUnixPermissions(const QString &file, int attributes);

    // The MacBinary II CRC-16 of a block's first count bytes; a Mac date's unsigned value.
    static int z_CRC(const QByteArray &block, int count);
    static double z_ulongToDouble(qint32 value);

    // AppleDouble pairing.
    void z_setAppleDoubleEntry(const std::shared_ptr<ZipEntry> &companion);
    std::shared_ptr<ZipEntry> AppleDoubleEntry() const { return appleDoubleEntry; }
    bool IsAppleDoubleCompanion() const { return thisIsTheAppleDoubleEntry; }
    bool BelongsTo(const ZipArchiveData *archive) const { return d.get() == archive; }

    bool z_hasDittoName = false;

protected:
    // A 32-bit Unix time of an extra field as unzip reads it on a 64-bit system: false when the top
    // bit is set and the DOS fields do not say 2038 or later, for then its sign cannot be told.
    bool z_unixTime(quint32 raw, qint64 &secs) const;
    // The modification time of the lone Info-ZIP Unix record an AppleDouble companion carries,
    // seconds since 1970; false when there is none.
    bool z_unixModTime(qint64 &secs) const;
    void z_checkRawPath();
    void z_setup();
    bool z_unzip(SeqDataOutputStream *dataOut, SeqDataOutputStream *rsrcOut, bool decodeMacBinary, bool headerOnly,
                 QByteArray &macHeader);
    // Recognises a MacBinary (appleDouble false, 128 bytes) or AppleDouble (82 bytes) header at the
    // start of the member. True when the reading may go on; macHeader set when one was found, with
    // rsrcOffset where the resource fork starts in the member's data.
    bool z_unzipMBHdr(bool appleDouble, const QByteArray &bytes, QByteArray &macHeader, qint64 &rsrcOffset);
    // 0 no header, 1 MacBinary I (only with MacBinary I detection on), 2 II, 3 III, 4 a later III.
    int z_MBHdrLevel(const QByteArray &header) const;
    bool ApplyMacBinaryInformation(const QString &dest, const QByteArray &macHeader);
    void z_adjustMacFilename(const QString &name, int script, QString &dest);
    bool z_icMapFilename(const QString &name, QByteArray &fileType, QByteArray &creator) const;

    QString sysEncComment;
    QByteArray zipEncName;
    QByteArray header;
    std::shared_ptr<ZipExtraField> extra;
    QByteArray zlib_prefix;
    QString errmsg;
    QStringList path;
    bool isFolder = false;
    double maxIntPlus1 = 0;
    std::shared_ptr<ZipArchiveData> d;
    QString sysEncName;
    QByteArray zipEncComment;
    bool supportMB1 = false;
    bool lockFiles = false;
    std::shared_ptr<ZipEntry> appleDoubleEntry;
    bool thisIsTheAppleDoubleEntry = false;
};
