#pragma once

#include <QString>

// The templates and pictures that ship with the program, in its resources folder:
// "<folder of the executable>/../share/mac-wayloom/" (the build tree is laid out the same way),
// or "share/mac-wayloom/" inside the program's own folder for a portable copy. The environment
// variable WAYLOOM_RESOURCES names another folder (tests use it).
//
// Each text is read at its first use and kept for the run, also when it was missing then: a
// template added while the program runs is seen at the next start. Pictures (see
// resources_pictures.h) are looked for again until one loads.
namespace BundleResources {

// The resources folder as it is found now (looked up at every call), or "" when there is none.
QString folder();

// The folder of the six KMZ icon images ("Image" in the resources folder).
QString imageFolder();

// Full path of a shipped picture by its program name ("arrow left 2.jpg", "blank.pct", ...),
// "" when there is no resources folder. The pictures ship as PNG under the same base name.
QString picturePath(const QString &name);

// The text templates; "" when missing.
QString GoogleEarthHeader();
QString GPXHeader();
QString GoogleMapsHeader();
QString PageSource();
QString TimeZones();

// Tests only: forget every cached text, as at a fresh start.
void resetTextCacheForTests();

} // namespace BundleResources
