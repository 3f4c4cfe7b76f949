// Parts of the archive that belong to its Mac-metadata side (MacBinary and AppleDouble headers,
// Mac names). Each stands here in its plainest form until that side is built: nothing is
// recognised as a Mac header, so members read and extract as plain data.
#include "zip/ziparchive.h"
#include "zip/zipentry.h"

#include "zip/zipexceptions.h"

// MacBinary headers: not available yet; adding an item with MacBinary fails as an unexpected error.
QByteArray ZipArchive::MakeMacBinaryHeader(const QString &, int, int, const QString &)
{
    throw ZipRuntimeException("MacBinary headers are not available");
}

bool ZipEntry::z_unzipMBHdr(bool, const QByteArray &, QByteArray &macHeader, qint64 &)
{
    macHeader.clear();
    return true;
}

bool ZipEntry::ApplyMacBinaryInformation(const QString &, const QByteArray &)
{
    return false;
}

void ZipEntry::z_adjustMacFilename(const QString &, int, QString &)
{
}
