#include "logger/sentence.h"

#include "core/mainmodule.h"

namespace Sentence {

QString checkSum(QStringView body)
{
    int sum = 0;
    for (QChar c : body)
        sum ^= c.unicode();
    // A non-ASCII character would only come from a caller's mistake; keep the field two digits.
    return MainModule::HexS(sum & 0xFF, 2);
}

QByteArray frame(QStringView body)
{
    return "$" + body.toLatin1() + "*" + checkSum(body).toLatin1() + "\r\n";
}

bool checksumValid(QByteArrayView line)
{
    const qsizetype star = line.lastIndexOf('*');
    if (line.size() < 4 || line.front() != '$' || star < 1 || line.size() - star != 3)
        return false;
    int sum = 0;
    for (qsizetype i = 1; i < star; ++i)
        sum ^= quint8(line[i]);
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    const int high = digit(line[star + 1]);
    const int low = digit(line[star + 2]);
    return high >= 0 && low >= 0 && sum == high * 16 + low;
}

} // namespace Sentence

namespace {

// Where the next reply starts at or after from, or -1.
qsizetype replyStart(const QByteArray &text, qsizetype from)
{
    const qsizetype pmtk = text.indexOf("$PMTK", from);
    const qsizetype holux = text.indexOf("$HOLUX", from);
    if (pmtk < 0)
        return holux;
    return holux < 0 ? pmtk : qMin(pmtk, holux);
}

// The newest reply start in text, or -1.
qsizetype lastReplyStart(const QByteArray &text)
{
    return qMax(text.lastIndexOf("$PMTK"), text.lastIndexOf("$HOLUX"));
}

void appendLine(QList<QByteArray> &lines, const QByteArray &text, qsizetype from, qsizetype end)
{
    for (;;) {
        const qsizetype next = replyStart(text, from + 1);
        if (next < 0 || next >= end)
            break;
        lines << text.mid(from, next - from);
        from = next;
    }
    lines << text.mid(from, end - from);
}

} // namespace

QList<QByteArray> LineSplitter::feed(QByteArray &leftOver, QByteArrayView bytes)
{
    QList<QByteArray> lines;
    if (bytes.isEmpty())
        return lines;
    QByteArray text = leftOver + bytes.toByteArray();
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = text.indexOf("\r\n", from);
        if (end < 0)
            break;
        appendLine(lines, text, from, end);
        from = end + 2;
    }
    leftOver = text.mid(from);
    if (leftOver.size() > kMaxLeftOver) {
        // Keep the start of the newest reply when it still fits; the rest is noise. Without one,
        // keep the last few bytes: a "$PMTK" may have been cut between two reads.
        const qsizetype start = lastReplyStart(leftOver);
        if (start >= 0 && leftOver.size() - start <= kMaxLeftOver)
            leftOver = leftOver.mid(start);
        else
            leftOver = leftOver.right(5);
    }
    return lines;
}
