#include "zip/ziparchivedata.h"

#include "zip/zipbinaryfile.h"
#include "zip/zipentry.h"

ZipArchiveData::ZipArchiveData()
    : entries_1(1)
{
    filenameEncoding = findFileNameEncoding();
    setArchiveEncoding(ZipTextEncoding::UTF8);
}

ZipArchiveData::~ZipArchiveData() = default;

QByteArray ZipArchiveData::encodeForZip(const QString &s) const
{
    return zipnames::encode(s, archiveEncoding);
}

QString ZipArchiveData::decodeFromZip(QByteArrayView s) const
{
    return zipnames::decode(s, archiveEncoding);
}

void ZipArchiveData::setArchiveEncoding(std::optional<ZipTextEncoding> enc)
{
    archiveEncoding = enc ? *enc : filenameEncoding;
}

int ZipArchiveData::lastInStr(const QString &s, const QString &find)
{
    qsizetype pos = s.indexOf(find);
    if (pos < 0)
        return 0;
    qsizetype last = pos;
    while ((pos = s.indexOf(find, last + 1)) >= 0)
        last = pos;
    return int(last) + 1;
}

int ZipArchiveData::lookup(const QByteArray &encName, int startIdx) const
{
    const QString wanted = decodeFromZip(encName);
    for (int i = qMax(startIdx, 1); i <= entryCount(); ++i) {
        if (wanted.compare(decodeFromZip(entries_1[size_t(i)]->z_origEncodedName()), Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}
