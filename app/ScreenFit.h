#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace vellumar {

// Gives the top-level `window` the size `wanted`, bounded by the available
// area of its screen less the window manager's frame (a title bar's worth
// while the window has no frame yet) and never below its minimum size, and
// places it, frame included, centred on `centre` (a screen position) as far
// as the screen allows, so that it is whole on the screen.
void FitOnScreen(QWidget& window, QSize wanted, QPoint centre);

// The centre of the available area of `window`'s screen.
QPoint ScreenCentre(const QWidget& window);

}  // namespace vellumar
