// The reading of ExifTool's output on any text: the bytes are taken as ExifTool's standard output
// and read as the photo list reads a photo's EXIF text.
#include "geotag/exifreading.h"
#include "geotag/exiftool.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = ExifTool::crLines(bytes);
    ExifReading::read(text);
    for (const QString &line : ExifReading::lines(text)) {
        const ExifReading::Tag tag = ExifReading::splitLine(line);
        ExifReading::creationDate(tag.value);
    }
    return 0;
}
