#pragma once

#include <QString>
#include <QStringList>

// The text of a property-list file as the reader walks it: the head up to the opening tag of
// the top-level dict, then element tags and the texts of values, wherever line breaks and
// indentation fall. Comments, processing instructions and declarations are passed over.
class plistStream
{
public:
    // How line ends inside keys and values are read. Xml: as every XML reader reads them, a
    // CR LF and a lone CR being one LF (a CR of the text itself stands as "&#13;"). AsWritten:
    // kept as they stand, for the converter's XML of a binary file, which puts a string's CRs
    // out raw and reads them back so.
    enum class LineEnds { Xml, AsWritten };

    // text: the file's characters, decoded and without its byte-order mark (plistEncoding).
    explicit plistStream(const QString &text, LineEnds lineEnds = LineEnds::Xml);

    // Finds the opening tag of the top-level dict (the first element, or the first inside the
    // plist element). head receives the lines before it as they stand, the line holding it cut
    // right after the tag ("<dict/>" there becomes "<dict>", emptyRoot telling so). False when
    // the text has no such tag.
    bool findRoot(QStringList *head, bool *emptyRoot);

    struct Tag
    {
        enum Kind { None, Open, Close, Empty };
        Kind kind = None;   // None: the text has ended
        QString name;       // the element name, without attributes
    };
    // The next element tag, passing over the text between tags.
    Tag nextTag();

    enum ValueEnd { Closed, LevelClosed, TextEnded };
    // The text of an open element up to its closing tag "</name>", references decoded and CDATA
    // taken as it stands. LevelClosed: the tag "</levelName>" of the enclosing level came first
    // (the value was never closed); TextEnded: the text ended first.
    ValueEnd readValue(const QString &name, const QString &levelName, QString *value);

    // Passes over the content of a dict or array element whose opening tag was just read, up to
    // and including its own closing tag, without reading it into levels.
    void skipLevel();

    // Set by the reader when the text ended before the top level was closed.
    bool endedEarly = false;
    // Set by the reader when it dropped levels nested deeper than a level may.
    bool tooDeep = false;

private:
    // Passes over a comment, processing instruction, CDATA section or declaration starting at
    // m_pos; false when the text at m_pos is none of them.
    bool skipMarkup();

    // The text at from as a key or value holds it: with its line ends read as m_lineEnds says.
    QString textOf(qsizetype from, qsizetype size) const;

    QString m_text;
    LineEnds m_lineEnds;
    qsizetype m_pos = 0;
    qsizetype m_tagStart = 0;   // where the tag nextTag returned last begins
};
