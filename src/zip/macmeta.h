#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Mac file metadata as it stands on Linux, where Mac tools and Samba put it on shared disks: the
// Finder information in the extended attribute user.com.apple.FinderInfo (its 32-byte record:
// type 0-3, creator 4-7, Finder flags 8-9, script 24, extended flags 25), the resource fork in
// user.com.apple.ResourceFork, or, where the file system refuses the attribute (ext4 holds about
// 4 KB) or user attributes at all, in an AppleDouble file "._name" beside the file (entry 9 the
// Finder information, entry 2 the fork).
namespace macmeta {

// The largest resource fork kept, what a classic resource fork can hold: a longer one is neither
// written nor read, so that no fork held in memory is larger.
constexpr qint64 kMaxResourceFork = qint64(16) << 20;
// The largest fork tried in the attribute: Linux takes no longer attribute value.
constexpr qint64 kMaxResourceForkAttribute = 65536;

// The resource fork: the attribute first, then the AppleDouble file. Empty when there is none.
QByteArray resourceFork(const QString &path);
qint64 resourceForkLength(const QString &path);
// Writes the fork into the attribute when it fits, else into the AppleDouble file beside the
// file; the other place loses its fork. An empty fork removes both. False when neither took it.
bool setResourceFork(const QString &path, const QByteArray &fork);
// Removes the fork from the attribute only, once the AppleDouble file holds the file's fork.
void dropResourceForkAttribute(const QString &path);
// The start of an AppleDouble file as we write it: the Finder record (32 bytes), then the fork of
// forkLength bytes right after this header.
QByteArray sidecarHeader(const QByteArray &info, quint32 forkLength);
// Takes the fork out of the AppleDouble file beside path: the file goes when it holds no more than
// the fork and the Finder record, else only the fork's entry is emptied. True when no fork is left
// there; a file that is no AppleDouble file is left alone.
bool removeSidecarFork(const QString &path);
// "._name" beside path.
QString sidecarPath(const QString &path);
// Whether path is the AppleDouble file of another file in the same folder.
bool isSidecar(const QString &path);

// The 32-byte Finder record: the attribute, else the AppleDouble file's; empty when there is none.
QByteArray finderInfo(const QString &path);
// Writes the record (32 bytes) into the attribute, and into the AppleDouble file beside path when
// there is one. A file system without user attributes and no AppleDouble file skips it: false.
bool setFinderInfo(const QString &path, const QByteArray &info);

// Renames a file together with its AppleDouble file; false, and nothing moved, when to exists.
bool renameItem(const QString &from, const QString &to);

// The item's type and creator from its Finder record, four bytes each; four zero bytes each when
// the item has none.
void typeAndCreator(const QString &path, QByteArray *type, QByteArray *creator);

// Writes type and creator into the Finder record, keeping its other bytes; false when the record
// could be kept nowhere.
bool setTypeAndCreator(const QString &path, const QByteArray &type, const QByteArray &creator);

// The item's st_mode, file-type bits included (0100644 for a plain file); false when the file
// system gives none.
bool unixPermissions(const QString &path, int *mode);

// The item's modification time, the link's target's for a link; invalid when the file system gives
// none. Unlike QFileInfo, which takes a time of 0 for none, a file dated at the epoch has one.
QDateTime modificationTime(const QString &path);

// Locked as the Finder knows it: the immutable attribute, or no write permission for the owner.
bool isLocked(const QString &path);

// The process's file-mode creation mask, read without changing it.
int currentUmask();

} // namespace macmeta
