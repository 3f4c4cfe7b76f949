#pragma once

#include <QString>

// Runs the property-list converter on files (never through a shell). The converter can end with
// status 0 and still write nothing sound, so every run is judged by the file it leaves.
namespace plistConvert {

// Writes an XML form of the property list in source to target. False (with a reason) when
// target does not end up holding XML property-list text.
bool toXml(const QString &program, const QString &source, const QString &target, QString *why);

// Writes the binary form of the XML property list in source to target; judged the same way.
bool toBinary(const QString &program, const QString &source, const QString &target, QString *why);

} // namespace plistConvert
