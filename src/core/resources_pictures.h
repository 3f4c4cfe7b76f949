#pragma once

#include <QCursor>
#include <QImage>

// The pictures of the resources folder (see resources.h). A null image means "no picture";
// a picture that failed to load is looked for again at the next call, one that loaded is kept.
// QImage rather than QPixmap so any thread may ask.
namespace BundleResources {

QImage NoPreview();
QImage arrowleft2();
QImage arrowright2();
QImage highway93();
QImage Checkmarksmall2();
QImage icon128();
QImage blank();
QImage key();

// The cursor of a column border being dragged; the same cursor at every call.
QCursor grabcursor();

} // namespace BundleResources
