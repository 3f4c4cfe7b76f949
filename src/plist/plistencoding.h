#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The text encoding of a property-list file: found from its first bytes and its XML declaration
// when it is read, and used again when it is written, so that a saved file's declaration and
// bytes always agree and other readers find the same characters in it as before.
class plistEncoding
{
public:
    enum Kind { Utf8, Utf16LE, Utf16BE, Latin1, Ascii };

    // The characters of a file's bytes, its byte-order mark left out. False, with why set, when
    // the file is in an encoding this program cannot read, or holds bytes that are no
    // characters of its encoding: such a file is refused rather than read as the wrong
    // characters. A declaration that names another encoding than the
    // byte-order mark shows comes back naming the encoding read.
    bool decode(QByteArrayView bytes, QString *text, QString *why);

    // The bytes of a file: head is the text before the entries (the XML declaration, if any, at
    // its start), body the entries and closing tags as the writer made them, so that every "<"
    // in it opens a tag.
    QByteArray encode(const QString &head, const QString &body) const;

    Kind kind() const { return m_kind; }

private:
    Kind m_kind = Utf8;
    bool m_byteOrderMark = false;   // the UTF-8 file began with one; UTF-16 is always written with one
};
