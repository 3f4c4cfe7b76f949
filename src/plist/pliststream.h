#pragma once

#include <QString>
#include <QStringList>

// The text of a property-list file as the reader walks it: whole lines for the head, then the
// pieces of each following line (elements side by side on one line are separate pieces). The
// pieces of one line are shared by nested levels, so a level that closes mid-line leaves the
// rest of the line to the level that holds it.
class plistStream
{
public:
    explicit plistStream(const QString &text);

    bool atEnd() const { return m_pending.isEmpty() && m_line >= m_lines.size(); }
    // The next whole line (no line end); pending pieces of a line already split are dropped.
    QString readLine();
    // The next piece. insideValue says whether a value is open: then a line's leading blanks
    // belong to the value and are kept.
    QString nextPiece(bool insideValue);

    // Set by the reader when the text ended before the top level was closed.
    bool endedEarly = false;
    // Set by the reader when levels nest deeper than a level may.
    bool tooDeep = false;

    // Splits one line at CR and between elements side by side ("><"), but keeps an empty
    // element like "<string></string>" whole.
    static QStringList splitPieces(const QString &line);

private:
    QStringList m_lines;
    qsizetype m_line = 0;
    QStringList m_pending;
};
