#pragma once

#include <QPixmap>
#include <QString>

// Pictures of the program's resources folder, by file name ("highway93.jpg").
// Read on first use and kept; a missing file gives a null picture and is looked for again next time.
namespace UiPictures {

QPixmap picture(const QString &fileName);

} // namespace UiPictures
