#pragma once

class QWidget;

// Whether a control's caption shows whole at the control's size, and the means to make it so by
// taking the font down a pixel at a time (never below 8 pixels).
namespace CaptionFit {

bool fits(const QWidget *widget);
void shrinkToFit(QWidget *widget);

} // namespace CaptionFit
