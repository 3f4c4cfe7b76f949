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

} // namespace Sentence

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
        lines << text.mid(from, end - from);
        from = end + 2;
    }
    leftOver = text.mid(from);
    if (leftOver.size() > kMaxLeftOver) {
        // Keep the start of the newest sentence when it still fits; the rest is noise.
        const qsizetype dollar = leftOver.lastIndexOf('$');
        if (dollar >= 0 && leftOver.size() - dollar <= kMaxLeftOver)
            leftOver = leftOver.mid(dollar);
        else
            leftOver.clear();
    }
    return lines;
}
