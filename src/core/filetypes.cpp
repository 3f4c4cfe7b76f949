/*
 * Keeps the program's fixed table of file types and writes a type's Mac type and creator codes
 * onto a file as an extended attribute. all() builds the table once, byName searches it in order,
 * and finderInfo lays out the 32-byte block that stampFile stores.
 */
#include "core/filetypes.h"

#include <QFile>
#include <sys/xattr.h>

namespace FileTypes {

const QList<FileType> &all()
{
    // A function-local static built on first call, so references from all() and pointers from
    // byName stay valid for the whole run.
    static const QList<FileType> types = {
        {QStringLiteral("application/zip"), {QStringLiteral(".zip")}, "ZIP ", "ZIP "},
        {QStringLiteral("special/any"), {}, "????", "????"},
        {QStringLiteral("special/folder"), {}, "fold", "MACS"},
        {QStringLiteral("text"), {}, "TEXT", "R*ch"},
        {QStringLiteral("application/vnd.google-earth.kml+xml"), {QStringLiteral(".kml")}, "????", "MACS"},
        {QStringLiteral("application/vnd.google-earth.kmz"), {QStringLiteral(".kmz")}, "????", "MACS"},
    };
    return types;
}

const FileType *byName(const QString &name)
{
    for (const FileType &t : all())
        if (t.name == name)
            return &t;
    return nullptr;
}

QByteArray finderInfo(const FileType &type)
{
    QByteArray info(32, '\0');
    // Type fills bytes 0 to 3 and creator bytes 4 to 7 when each code is four bytes, as the header
    // requires; the other 24 bytes stay zero.
    info.replace(0, 4, type.macType.left(4));
    info.replace(4, 4, type.macCreator.left(4));
    return info;
}

bool stampFile(const QString &path, const QString &typeName)
{
    const FileType *type = byName(typeName);
    if (!type)
        return false;
    const QByteArray info = finderInfo(*type);
    const QByteArray file = QFile::encodeName(path);
    // Flags 0 create the attribute or replace an existing one.
    return ::setxattr(file.constData(), "user.com.apple.FinderInfo", info.constData(), size_t(info.size()), 0) == 0;
}

} // namespace FileTypes
