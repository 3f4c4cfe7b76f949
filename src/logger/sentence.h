#pragma once

// The logger's sentences on the wire: "$" + body + "*" + two hex digits of the XOR of the body
// + CR LF, and the cutting of received text into such lines.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace Sentence {

// The XOR of the body's character codes as two upper-case hex digits ("PMTK000" gives "32").
QString checkSum(QStringView body);
// The whole sentence as written to the port, line end included.
QByteArray frame(QStringView body);
// A received line "$BODY*HH" (no line end) whose two hex digits are the XOR of its body. A line
// without them, or with others, was damaged on the way.
bool checksumValid(QByteArrayView line);

} // namespace Sentence

// Cuts received bytes into lines at CR LF. What follows the last CR LF waits for the next
// bytes. A partial line is held only up to a bound, so a line that never ends (noise, a wrong
// baud rate) cannot grow without limit. A "$PMTK" or "$HOLUX" inside a line starts a new line:
// a reply that follows noise without a line end between them still comes out whole.
class LineSplitter
{
public:
    // Longer than the longest reply (a 2048-byte memory block in hex, about 4.1 KB).
    static constexpr qsizetype kMaxLeftOver = 16384;

    // The complete lines in bytes (after what was left over), without CR LF; empty lines included.
    QList<QByteArray> feed(QByteArrayView bytes) { return feed(m_leftOver, bytes); }
    const QByteArray &leftOver() const { return m_leftOver; }
    void clear() { m_leftOver.clear(); }

    // The same over a left-over buffer kept by the caller.
    static QList<QByteArray> feed(QByteArray &leftOver, QByteArrayView bytes);

private:
    QByteArray m_leftOver;
};
