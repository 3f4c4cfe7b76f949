/*
 * Turns a failed port open into one of four causes and a message for the user, and checks a typed
 * baud rate. classifyOpenFailure picks the cause from three facts about the port, and
 * openFailureText pairs the system's message with advice for that cause. typedBaudRate and
 * refusedBaudRateText handle what the user typed.
 */
#include "logger/portnotes.h"

#include <limits>

namespace PortNotes {

OpenFailure classifyOpenFailure(bool permissionError, bool exists, bool accessible)
{
    // The checks are ordered: a missing device outranks a permission flag, so a vanished port
    // reads NotFound even when a permission error was also reported.
    if (!exists)
        return OpenFailure::NotFound;
    if (!accessible)
        return OpenFailure::NoPermission;
    // Readable and writable, yet refused: someone else holds it.
    if (permissionError)
        return OpenFailure::Busy;
    return OpenFailure::Other;
}

QString openFailureText(OpenFailure failure, const QString &systemText)
{
    QString hint;
    switch (failure) {
    case OpenFailure::NoPermission:
        hint = QStringLiteral("Your user may not use this port. Add it to the \"dialout\" group "
                              "(sudo adduser $USER dialout), then log out and in again.");
        break;
    case OpenFailure::Busy:
        hint = QStringLiteral("Another program is using this port. Right after a logger is plugged in, "
                              "ModemManager may hold its port for a few seconds: wait a moment and try again.");
        break;
    case OpenFailure::NotFound:
        hint = QStringLiteral("There is no such port. Is the logger plugged in and switched on?");
        break;
    case OpenFailure::Other:
        break;
    }
    // Other has no advice: with no system text either, the result is empty.
    if (systemText.isEmpty())
        return hint;
    return hint.isEmpty() ? systemText : systemText + QLatin1Char('\n') + hint;
}

std::optional<int> typedBaudRate(const QString &text)
{
    const QString t = text.trimmed();
    // At most ten digits keeps the qint64 from overflowing (9999999999 fits), so the int range
    // check below sees the true value.
    if (t.isEmpty() || t.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : t) {
        // ASCII digits only: other scripts' digits are no rate a port understands.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    // Zero and anything above the int maximum are refused: "3000000000" gives nothing, " 4800 "
    // gives 4800.
    if (value <= 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

QString refusedBaudRateText(const QString &text)
{
    return QStringLiteral("\"%1\" is not a baud rate. Type a positive whole number, such as 4800.").arg(text.trimmed());
}

QString linkLostText()
{
    return QStringLiteral("The logger is no longer connected (unplugged or switched off), so the port was closed.");
}

} // namespace PortNotes
