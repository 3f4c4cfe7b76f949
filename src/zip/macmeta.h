#pragma once

#include <QByteArray>
#include <QString>

// The little the archive needs of Mac file metadata, as it stands on Linux: no resource forks, and
// the Finder's type and creator kept in the extended attribute user.com.apple.FinderInfo (its
// 32-byte record, type in bytes 0-3, creator in bytes 4-7), where Mac tools put it on shared disks.
namespace macmeta {

// Always 0: a Linux file has no resource fork.
qint64 resourceForkLength(const QString &path);

// The item's type and creator, four bytes each; four zero bytes each when the item has none.
void typeAndCreator(const QString &path, QByteArray *type, QByteArray *creator);

// Writes type and creator into the Finder record, keeping its other bytes; false when the file
// system refuses extended attributes.
bool setTypeAndCreator(const QString &path, const QByteArray &type, const QByteArray &creator);

// The item's st_mode, file-type bits included (0100644 for a plain file); false when the file
// system gives none.
bool unixPermissions(const QString &path, int *mode);

// Locked as the Finder knows it: the immutable attribute, or no write permission for the owner.
bool isLocked(const QString &path);

// The process's file-mode creation mask, read without changing it.
int currentUmask();

} // namespace macmeta
