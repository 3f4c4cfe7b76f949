#pragma once

#include "zip/zipnames.h"

#include <QByteArray>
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

    int entryCount() const { return int(entries_1.size()) - 1; }

    QString cleanName(const QString &name) const { return zipnames::cleanName(name); }
    QByteArray encodeForZip(const QString &s) const;
    QString decodeFromZip(QByteArrayView s) const;
    // No encoding means the file-name encoding (UTF-8).
    void setArchiveEncoding(std::optional<ZipTextEncoding> enc);
    ZipTextEncoding archiveEncodingValue() const { return archiveEncoding; }

    static int shiftLeft16(int value) { return int(quint32(value) << 16); }
    static int shiftRight16(int value) { return int(quint32(value) >> 16); }
    static int lastInStr(const QString &s, const QString &find);
    // First entry at or after startIdx whose stored name equals encName, letter case not counting; 0 when none.
    int lookup(const QByteArray &encName, int startIdx) const;

protected:
    static ZipTextEncoding findFileNameEncoding() { return ZipTextEncoding::UTF8; }
    ZipTextEncoding archiveEncoding = ZipTextEncoding::UTF8;
    ZipTextEncoding filenameEncoding = ZipTextEncoding::UTF8;
    ZipTextEncoding dosLatinUS = ZipTextEncoding::DOSLatinUS;
};
