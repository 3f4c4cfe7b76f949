#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// The few archive calls packing needs. The ZIP archive stands behind it; tests can put a failing
// one in its place.
class KmzArchive
{
public:
    virtual ~KmzArchive() = default;
    virtual bool open(const QString &path) = 0;    // creates a new archive for writing
    virtual bool addItem(const QString &file) = 0; // at the root, under the file's own name
    virtual bool close() = 0;
    virtual QString errorMessage() const = 0;
    // When the archive file itself could not be written: the system's reason.
    virtual QString fileFailureReason() const { return {}; }
};

namespace Kmz {

// The six icons the header's styles name, in the order they are packed.
const QStringList &iconNames();

// "x.kml" -> "x.kmz"
QString kmzPathFor(const QString &kmlPath);

// The program's own archive.
std::unique_ptr<KmzArchive> newArchive();

// Packs kml and the icons found in imageDir into the KMZ beside it (an old one is replaced once the
// new one is closed without error and synced to the disk). The KML file is removed once it is in
// the archive, whether the packing then goes through or not; a failure before that (the KMZ refused,
// the archive not made, the KML not added) leaves it. On failure the old KMZ stays, the partial one
// is removed,
// and error gets "ZipError: " and the archive's text, or the KMZ's name and the system's reason when
// the file could not be written. A missing icon is left out: the document still opens, only without
// that picture.
bool pack(const QString &kmlPath, const QString &imageDir, KmzArchive &archive, QString *error);

} // namespace Kmz
