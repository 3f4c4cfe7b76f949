#include "export/kmzpacker.h"

#include "core/filesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace Kmz {

const QStringList &iconNames()
{
    static const QStringList names{QStringLiteral("cabs.png"),      QStringLiteral("camera.png"),
                                   QStringLiteral("flag.png"),      QStringLiteral("hospitals.png"),
                                   QStringLiteral("red-circle.png"), QStringLiteral("star.png")};
    return names;
}

QString kmzPathFor(const QString &kmlPath)
{
    return kmlPath.left(kmlPath.size() - 1) + u'z';
}

bool pack(const QString &kmlPath, const QString &imageDir, KmzArchive &archive, QString *error)
{
    const QString kmz = kmzPathFor(kmlPath);
    // Until the KML is in the archive, a failure leaves it as the export's result; once it is in,
    // it goes, whether the archive then becomes the KMZ or not, so that a failed packing leaves no
    // KML of the size of the whole track beside the earlier KMZ.
    bool kmlPacked = false;
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("ZipError: ") + why;
        if (kmlPacked)
            QFile::remove(kmlPath);
        return false;
    };
    // The archive is built under a name of its own beside the KMZ (or the file its link leads
    // to) and moved over the old one only when it is whole, so a crash or a failure leaves the
    // earlier KMZ as it was; a crash leaves a name the next start clears. A KMZ the user made
    // read-only is refused before anything is packed.
    QString part;
    auto failPacking = [&](bool opened) {
        // A full disk is told as such, with the file it hit.
        const QString reason = archive.fileFailureReason();
        const QString why = reason.isEmpty() ? archive.errorMessage() : FileSave::failureText(kmz, reason);
        if (opened)
            archive.close();
        QFile::remove(part);
        return fail(why);
    };
    // Held while it is built, as every save's file is: the start of another copy of the program
    // clears only what no running save holds.
    FileSave::Hold hold;
    for (int attempt = 0;; ++attempt) {
        QString refused;
        part = FileSave::besideName(kmz, &refused);
        if (part.isEmpty())
            return fail(refused);
        if (!archive.open(part))
            return failPacking(false);
        int holdError = EEXIST;
        const FileSave::Hold::Outcome held = hold.take(part, &holdError);
        if (held == FileSave::Hold::Outcome::Held)
            break;
        archive.close();
        if (held == FileSave::Hold::Outcome::Failed || attempt == 99) {
            QFile::remove(part);
            return fail(FileSave::failureText(kmz, qt_error_string(holdError)));
        }
        // Another copy's start cleared it between its making and the hold: again, under a new name.
    }
    // Private while it is built, before a byte is in it: it takes the KMZ's own mode only as it
    // is moved into place.
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!archive.addItem(kmlPath))
        return failPacking(true);
    kmlPacked = true;
    const QDir images(imageDir);
    for (const QString &name : iconNames()) {
        const QString icon = images.filePath(name);
        if (!QFileInfo(icon).isFile())
            continue;
        if (!archive.addItem(icon))
            return failPacking(true);
    }
    if (!archive.close())
        return failPacking(false);
    QString failure;
    if (!FileSave::syncAndMove(part, kmz, &failure))
        return fail(failure);
    QFile::remove(kmlPath);
    return true;
}

} // namespace Kmz
