#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class ZipArchiveData;

// One entry's extra-field block, parsed once. It knows the ZipIt Macintosh record (type, creator
// and, in its long form, the Mac name), a lone short Info-ZIP Unix record (access and
// modification times) and the extended timestamp's modification time; other records are carried
// along untouched.
class ZipExtraField
{
public:
    ZipExtraField(std::shared_ptr<ZipArchiveData> d, const QByteArray &block);

    QByteArray AsData() const { return data; }
    bool IsLocked() const { return locked; }
    void Lock() { locked = true; }
    bool GetTypeCreatorName(QByteArray &type, QByteArray &creator, QString &name) const;
    bool IsUnixType1Only() const { return hasUXonly; }
    bool GetUnixTimes(int &acc, int &mod) const;
    // The modification time of the extended timestamp record: its 32 bits as stored, seconds since
    // 1970 UTC whose sign the record does not tell (the entry decides, see ZipEntry::Time).
    bool GetExtendedModTime(quint32 &mod) const;

    static constexpr quint16 kZipItLong = 0x2605;
    static constexpr quint16 kZipItShort = 0x2705;
    static constexpr quint16 kInfoZipUnix = 0x5855;
    static constexpr quint16 kExtendedTimestamp = 0x5455;

protected:
    QByteArray data;
    bool locked = false;
    int zpit_rec = -1;
    std::shared_ptr<ZipArchiveData> d;
    bool hasUXonly = false;
    int accTime = 0;
    int modTime = 0;
    bool hasExtendedMod = false;
    quint32 extendedMod = 0;
};
