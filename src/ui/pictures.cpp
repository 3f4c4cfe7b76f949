#include "ui/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

namespace UiPictures {

QString resourcesFolder()
{
    const QString fromEnv = qEnvironmentVariable("WAYLOOM_RESOURCES");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/mac-wayloom"));
}

QPixmap picture(const QString &fileName)
{
    static QHash<QString, QPixmap> cache;
    const auto it = cache.constFind(fileName);
    if (it != cache.constEnd())
        return *it;
    QPixmap pixmap;
    if (!fileName.contains(QLatin1Char('/')) && pixmap.load(QDir(resourcesFolder()).filePath(fileName)))
        cache.insert(fileName, pixmap);
    return pixmap;
}

} // namespace UiPictures
