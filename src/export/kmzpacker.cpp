#include "export/kmzpacker.h"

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
    if (QFileInfo::exists(kmz) && !QFile::remove(kmz)) {
        *error = QStringLiteral("ZipError: could not replace \"%1\"").arg(kmz);
        return false;
    }
    auto fail = [&](bool opened) {
        *error = QStringLiteral("ZipError: ") + archive.errorMessage();
        if (opened)
            archive.close();
        QFile::remove(kmz);
        return false;
    };
    if (!archive.open(kmz))
        return fail(false);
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
    QFile::remove(kmlPath);
    return true;
}

} // namespace Kmz
