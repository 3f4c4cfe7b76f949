#pragma once

// What the Connection page tells the user about a port, apart from the window: why a port did
// not open, and what a typed baud rate means.

#include <QString>
#include <optional>

namespace PortNotes {

enum class OpenFailure { NoPermission, Busy, NotFound, Other };

// permissionError: the serial port reported a permission problem (Qt also reports a port that
// another program holds that way); accessible: the user may read and write the device file.
OpenFailure classifyOpenFailure(bool permissionError, bool exists, bool accessible);
// The system's own words, then what the user can do about it.
QString openFailureText(OpenFailure failure, const QString &systemText);

// A typed rate: a positive whole number (digits only, blanks around allowed); nothing otherwise.
std::optional<int> typedBaudRate(const QString &text);
QString refusedBaudRateText(const QString &text);

// Said after "Serial Error: n" when the logger went away while connected.
QString linkLostText();

} // namespace PortNotes
