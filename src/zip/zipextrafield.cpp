#include "zip/zipextrafield.h"

#include "zip/ziparchivedata.h"
#include "zip/zipbytes.h"

using namespace zipbytes;

namespace {
constexpr quint32 kZpitSignature = 0x5A504954; // "ZPIT"
}

ZipExtraField::ZipExtraField(std::shared_ptr<ZipArchiveData> shared, const QByteArray &block)
    : d(std::move(shared))
{
    const int n = int(block.size());
    if (n == 0)
        return;
    data = block;
    int offset = 0;
    // An empty record (Java's jar marker, for one) is read past as unzip reads past it, also at
    // the block's end; only a record that runs past the block ends the scan.
    while (offset + 4 <= n) {
        const int size = getU16(data, offset + 2);
        if (offset + 4 + size > n)
            break;
        const quint16 id = getU16(data, offset);
        if (size >= 12 && getU32BE(data, offset + 4) == kZpitSignature && (id == kZipItLong || id == kZipItShort))
            zpit_rec = offset;
        // Flags first; bit 0 says the modification time follows (the central copy holds no more).
        // As with unzip, the last such record counts, also when it holds no modification time.
        if (id == kExtendedTimestamp) {
            hasExtendedMod = size >= 5 && (quint8(data[offset + 4]) & 1);
            extendedMod = hasExtendedMod ? getU32(data, offset + 5) : 0;
        }
        offset += 4 + size;
    }
    if (zpit_rec < 0 && n == 12 && getU16(data, 0) == kInfoZipUnix && getU16(data, 2) == 8) {
        hasUXonly = true;
        accTime = getI32(data, 4);
        modTime = getI32(data, 8);
    }
}

bool ZipExtraField::GetTypeCreatorName(QByteArray &type, QByteArray &creator, QString &name) const
{
    if (data.isEmpty() || zpit_rec < 0)
        return false;
    const quint16 id = getU16(data, zpit_rec);
    const int size = getU16(data, zpit_rec + 2);
    if (!((id == kZipItLong && size >= 13) || (id == kZipItShort && size >= 12)))
        return false;
    int k = 0;
    QByteArray rawName;
    if (id == kZipItLong) {
        const int len = quint8(data[zpit_rec + 8]);
        k = len + 1;
        // A length byte that points past the record would make us read another record's bytes.
        if (12 + k > size)
            return false;
        rawName = data.mid(zpit_rec + 9, len);
    }
    type = data.mid(zpit_rec + 8 + k, 4);
    creator = data.mid(zpit_rec + 12 + k, 4);
    name = rawName.isEmpty() ? QString() : d->decodeFromZip(rawName);
    return true;
}

bool ZipExtraField::GetUnixTimes(int &acc, int &mod) const
{
    if (accTime == 0)
        return false;
    acc = accTime;
    mod = modTime;
    return true;
}

bool ZipExtraField::GetExtendedModTime(quint32 &mod) const
{
    if (!hasExtendedMod)
        return false;
    mod = extendedMod;
    return true;
}
