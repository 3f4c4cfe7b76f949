/*
 * Loads a picture from the bundle's resources by bare file name and keeps each one that loads in a
 * static cache shared by all callers.
 */
#include "ui/pictures.h"

#include "core/resources.h"

#include <QHash>

namespace UiPictures {

QPixmap picture(const QString &fileName)
{
    static QHash<QString, QPixmap> cache;
    const auto it = cache.constFind(fileName);
    if (it != cache.constEnd())
        return *it;
    QPixmap pixmap;
    const QString path = BundleResources::picturePath(fileName);
    // A name holding a slash, or a file that fails to load, is not cached and gives a null pixmap.
    if (!fileName.contains(QLatin1Char('/')) && !path.isEmpty() && pixmap.load(path))
        cache.insert(fileName, pixmap);
    return pixmap;
}

} // namespace UiPictures
