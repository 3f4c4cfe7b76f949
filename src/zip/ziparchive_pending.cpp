// Parts of the archive that the writing side calls but that belong to its reading and Mac-metadata
// side. Each stands here in its plainest form until that side is built.
#include "zip/ziparchive.h"

#include "zip/zipexceptions.h"

// Reading the directory of an existing archive: not available yet, so opening one fails plainly.
void ZipArchive::z_readDirectory()
{
    entriesRead = false;
    errmsg = QStringLiteral("Reading existing archives is not available");
}

// MacBinary headers: not available yet; adding an item with MacBinary fails as an unexpected error.
QByteArray ZipArchive::MakeMacBinaryHeader(const QString &, int, int, const QString &)
{
    throw ZipRuntimeException("MacBinary headers are not available");
}
