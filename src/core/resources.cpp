/*
 * Finds the resources folder and builds the paths and cached templates served from it. folder() is
 * worked out again at every call, from WAYLOOM_RESOURCES when that is set, otherwise from two
 * places beside the executable; imageFolder and picturePath both start from it. Each template has
 * one TextCache slot, filled at its first read under a single mutex.
 */
#include "core/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace BundleResources {

QString folder()
{
    const QByteArray forced = qgetenv("WAYLOOM_RESOURCES");
    // A variable that is set but names no folder gives no folder at all; the places beside the
    // executable are not tried then.
    if (!forced.isEmpty()) {
        const QString dir = QFile::decodeName(forced);
        return QFileInfo(dir).isDir() ? QDir::cleanPath(dir) : QString();
    }
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (exeDir.isEmpty())
        return {};
    // The installed layout is tried before the portable one, and the first folder that exists
    // wins.
    const QString candidates[] = {exeDir + QLatin1String("/../share/mac-wayloom"),
                                  exeDir + QLatin1String("/share/mac-wayloom")};
    for (const QString &c : candidates)
        if (QFileInfo(c).isDir())
            return QDir::cleanPath(c);
    return {};
}

QString imageFolder()
{
    const QString f = folder();
    return f.isEmpty() ? QString() : f + QLatin1String("/Image");
}

QString picturePath(const QString &name)
{
    const QString f = folder();
    if (f.isEmpty())
        return {};
    // Only the last extension is replaced: "arrow left 2.jpg" becomes "<folder>/arrow left 2.png",
    // and a name without a dot is kept whole.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return f + QLatin1Char('/') + (dot < 0 ? name : name.left(dot)) + QLatin1String(".png");
}

namespace {

struct TextCache
{
    const char *fileName;
    bool loaded = false;
    QString permaText;
};

QMutex textMutex;
// The getters below pick their slot by index, so this order must match them.
TextCache texts[] = {
    {"Google Earth Header.txt", false, {}}, {"GPX Header.txt", false, {}}, {"Google Maps Header.txt", false, {}},
    {"PageSource.txt", false, {}}, {"TimeZones.txt", false, {}},
};

QString cachedText(TextCache &c)
{
    // One mutex covers every slot, so two threads asking for the same template at once read the
    // file only once.
    QMutexLocker lock(&textMutex);
    if (c.loaded)
        return c.permaText;
    // Marked first: a template that is missing now stays missing for this run.
    c.loaded = true;
    const QString dir = folder();
    if (dir.isEmpty())
        return c.permaText;
    QFile file(dir + QLatin1Char('/') + QLatin1String(c.fileName));
    if (!file.open(QIODevice::ReadOnly))
        return c.permaText;
    // Read as UTF-8 (plain ASCII in what we ship), line ends untouched.
    c.permaText = QString::fromUtf8(file.readAll());
    return c.permaText;
}

} // namespace

QString GoogleEarthHeader() { return cachedText(texts[0]); }
QString GPXHeader() { return cachedText(texts[1]); }
QString GoogleMapsHeader() { return cachedText(texts[2]); }
QString PageSource() { return cachedText(texts[3]); }
QString TimeZones() { return cachedText(texts[4]); }

void resetTextCacheForTests()
{
    QMutexLocker lock(&textMutex);
    for (TextCache &c : texts) {
        c.loaded = false;
        c.permaText.clear();
    }
}

} // namespace BundleResources
