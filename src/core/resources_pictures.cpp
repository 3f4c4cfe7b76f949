/*
 * Loads each shipped picture into a function-local static QImage, guarded by one mutex. A picture
 * that loaded is returned from then on; a null result leaves the static null, so the next call
 * tries the file again.
 */
#include "core/resources_pictures.h"

#include "core/resources.h"

#include <QMutex>

namespace BundleResources {
namespace {

QMutex pictureMutex;

QImage cachedPicture(QImage &pic, const char *name)
{
    QMutexLocker lock(&pictureMutex);
    if (!pic.isNull())
        return pic;
    const QString path = picturePath(QString::fromLatin1(name));
    if (path.isEmpty())
        return {};
    // A file that cannot be read or decoded leaves pic null here.
    pic = QImage(path);
    return pic;
}

} // namespace

// Each use defines one getter with a static image of its own, handed by reference to
// cachedPicture.
#define WL_PICTURE(getter, file) \
    QImage getter() \
    { \
        static QImage pic; \
        return cachedPicture(pic, file); \
    }

WL_PICTURE(NoPreview, "NoPreview.jpg")
WL_PICTURE(arrowleft2, "arrow left 2.jpg")
WL_PICTURE(arrowright2, "arrow right 2.jpg")
WL_PICTURE(highway93, "highway93.jpg")
WL_PICTURE(Checkmarksmall2, "Checkmark-small2.jpg")
WL_PICTURE(icon128, "icon128.png")
WL_PICTURE(blank, "blank.pct")
WL_PICTURE(key, "key1.pct")

#undef WL_PICTURE

QCursor grabcursor()
{
    // No resource fork on Linux: the toolkit's own closed hand says "dragging" everywhere.
    return QCursor(Qt::ClosedHandCursor);
}

} // namespace BundleResources
