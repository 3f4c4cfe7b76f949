#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class ZipEntry;

// A caller's progress monitor. Each callback runs on the archive's thread, inside the operation,
// and may set stop to end the work.
class ZipProgressNotifier
{
public:
    virtual ~ZipProgressNotifier() = default;
    // While an entry's content is written (done from 0 to total bytes) or read back.
    virtual void EntryProgress(const std::shared_ptr<ZipEntry> &entry, qint64 total, qint64 done, bool &stop) = 0;
    // After adding one file of a folder failed; code is the adder's result, message the archive's text.
    virtual void ItemError(const QString &item, int code, const QString &message, bool &stop) = 0;
    // Before each file of a folder is added or measured.
    virtual void AddingItem(const QString &item, bool &stop) = 0;
};
