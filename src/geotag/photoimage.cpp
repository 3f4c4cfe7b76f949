#include "geotag/photoimage.h"

#include "geotag/exiftool.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <cmath>

namespace PhotoImage {

namespace {

// The embedded preview of a RAW photo, the larger kind first.
QByteArray embeddedPreview(const QString &path)
{
    for (const char *tag : {"-PreviewImage", "-JpgFromRaw", "-ThumbnailImage"}) {
        QProcess p;
        p.start(ExifTool::program(), {QStringLiteral("-b"), QLatin1String(tag), QStringLiteral("--"), path});
        if (!p.waitForFinished(60000))
            continue;
        const QByteArray bytes = p.readAllStandardOutput();
        if (p.exitCode() == 0 && !bytes.isEmpty())
            return bytes;
    }
    return {};
}

QSize uprightSize(QImageReader &reader)
{
    QSize size = reader.size();
    if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

// A reader that knows the format is not yet one that can decode it (a RAW file has a TIFF
// header Qt accepts, then pixels it cannot read): only a picture out of read() counts. A small
// read keeps the trial cheap where the decoder can scale while it decodes.
bool decodes(QImageReader &reader)
{
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(32, 32, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return !reader.read().isNull();
}

} // namespace

bool isPictureFile(const QString &path)
{
    static const QMimeDatabase mime;
    return mime.mimeTypeForFile(path, QMimeDatabase::MatchContent).name().startsWith(QLatin1String("image/"));
}

Opened open(const QString &path)
{
    Opened out;
    if (!QFileInfo(path).isFile()) {
        out.error = int(QImageReader::FileNotFoundError);
        return out;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const bool known = reader.canRead();
    if (!known && !isPictureFile(path)) {
        out.error = reader.error() == QImageReader::UnknownError ? -1 : int(reader.error());
        return out;
    }
    if (known) {
        QImageReader trial(path);
        if (decodes(trial)) {
            out.natural = uprightSize(reader);
            return out;
        }
    }
    QByteArray embedded = embeddedPreview(path);
    QBuffer buffer(&embedded);
    QImageReader preview(&buffer);
    preview.setAutoTransform(true);
    const QSize size = uprightSize(preview);
    buffer.seek(0);
    QImageReader trial(&buffer);
    if (!embedded.isEmpty() && decodes(trial)) {
        out.natural = size;
        out.embedded = embedded;
    }
    // Otherwise a picture with nothing Qt can show: no size, no error, the no-preview picture.
    return out;
}

QImage read(const QString &path, const Opened &opened, const QSize &size)
{
    QByteArray bytes = opened.embedded;
    QBuffer buffer(&bytes);
    QImageReader reader;
    if (opened.embedded.isEmpty())
        reader.setFileName(path);
    else
        reader.setDevice(&buffer);
    reader.setAutoTransform(true);
    if (size.isValid()) {
        // The scaled size applies before the turn.
        QSize stored = size;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            stored.transpose();
        reader.setScaledSize(stored);
    }
    QImage image = reader.read();
    if (!image.isNull() && size.isValid() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QSize fitted(const QSize &natural, double side)
{
    if (!natural.isValid() || natural.isEmpty())
        return {};
    const float scale = float(std::min(side / natural.width(), side / natural.height()));
    return QSize(int(natural.width() * scale), int(natural.height() * scale));
}

} // namespace PhotoImage
