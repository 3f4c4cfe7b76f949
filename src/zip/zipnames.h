#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The encodings an archive may store its entry names and comments in. The three single-byte ones
// share ASCII in their lower half; their upper halves are tables of our own, so the result never
// depends on which codecs the system happens to carry.
enum class ZipTextEncoding {
    UTF8,
    WindowsLatin1, // code page 1252
    MacRoman,
    DOSLatinUS,    // code page 437
};

namespace zipnames {

// Text to the bytes of the given encoding; a character the encoding lacks becomes "?".
QByteArray encode(const QString &text, ZipTextEncoding enc);

// Bytes of the given encoding to text.
QString decode(QByteArrayView bytes, ZipTextEncoding enc);

// The Unicode code point of an upper-half byte (0x80..0xFF) of a single-byte encoding.
char16_t upperHalf(ZipTextEncoding enc, quint8 byte);

// A file name made fit to be one element of a raw path: "/" and then "\" become "-".
QString cleanName(const QString &name);

} // namespace zipnames
