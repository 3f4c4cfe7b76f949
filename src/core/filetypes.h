#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The six file types the program registers at start. Linux has no type/creator codes, so a file
// created under a type name carries them in the extended attribute user.com.apple.FinderInfo
// (the 32-byte Finder info block: type, creator, then zeros), as Mac tools exchange it.
struct FileType
{
    QString name;           // MIME-style type name
    QStringList extensions; // with the dot
    QByteArray macType;     // exactly four characters
    QByteArray macCreator;  // exactly four characters
};

namespace FileTypes {

// In their order of creation.
const QList<FileType> &all();
// nullptr for a name that is not registered.
const FileType *byName(const QString &name);

// The 32-byte Finder info block for a type.
QByteArray finderInfo(const FileType &type);

// Gives the existing file at path the Mac type and creator of the type named typeName. False
// when the type is unknown or the file system refuses extended attributes; callers may ignore
// that, the file itself is whole either way.
bool stampFile(const QString &path, const QString &typeName);

} // namespace FileTypes
