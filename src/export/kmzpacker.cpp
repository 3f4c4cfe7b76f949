#include "export/kmzpacker.h"

#include "core/filesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    // The archive is built under a name of its own beside the KMZ (or the file its link leads
    // to) and moved over the old one only when it is whole, so a crash or a failure leaves the
    // earlier KMZ as it was; a crash leaves a name the next start clears. A KMZ the user made
    // read-only is refused before anything is packed.
    QString refused;
    const QString part = FileSave::besideName(kmz, &refused);
    if (part.isEmpty()) {
        *error = QStringLiteral("ZipError: ") + refused;
        return false;
    }
    auto fail = [&](bool opened) {
        // A full disk is told as such, with the file it hit.
        const QString reason = archive.fileFailureReason();
        *error = QStringLiteral("ZipError: ")
                 + (reason.isEmpty() ? archive.errorMessage() : FileSave::failureText(kmz, reason));
        if (opened)
            archive.close();
        QFile::remove(part);
        return false;
    };
    if (!archive.open(part))
        return fail(false);
    // Private while it is built, before a byte is in it: it takes the KMZ's own mode only as it
    // is moved into place.
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!archive.addItem(kmlPath))
        return fail(true);
    const QDir images(imageDir);
    for (const QString &name : iconNames()) {
        const QString icon = images.filePath(name);
        if (!QFileInfo(icon).isFile())
            continue;
        if (!archive.addItem(icon))
            return fail(true);
    }
    if (!archive.close())
        return fail(false);
    QString failure;
    if (!FileSave::syncAndMove(part, kmz, &failure)) {
        *error = QStringLiteral("ZipError: ") + failure;
        return false;
    }
    QFile::remove(kmlPath);
    return true;
}

} // namespace Kmz
