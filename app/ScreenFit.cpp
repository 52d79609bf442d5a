/*
 * Sizes and places a top-level window so that it lies whole inside its screen's available area.
 * The frame's margins are taken as the difference between the frame and client geometry.
 */
#include "app/ScreenFit.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vellumar {

namespace {

// Room for a title bar when the window manager has not framed the window yet.
constexpr int kAssumedTitleBar = 32;

QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    // Equal rectangles mean there is no frame yet.
    if (frame == inside) {
        return {0, kAssumedTitleBar, 0, 0};
    }
    return {inside.left() - frame.left(), inside.top() - frame.top(),
            frame.right() - inside.right(), frame.bottom() - inside.bottom()};
}

}  // namespace

QPoint ScreenCentre(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen != nullptr ? screen->availableGeometry().center() : QPoint();
}

void FitOnScreen(QWidget& window, QSize wanted, QPoint centre) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = FrameMargins(window);
    const QSize room = available.size().shrunkBy(frame);
    // The size is bounded by the room first and then raised to the minimum, so the minimum size
    // wins on a screen that is too small.
    window.resize(wanted.boundedTo(room).expandedTo(window.minimumSize()));
    QRect placed(QPoint(), window.size().grownBy(frame));
    placed.moveCenter(centre);
    // For example, in an area 0..1919 wide, a 600-wide frame centred at x 1800 starts near 1500
    // and is clamped to 1320, which puts its right edge at 1919.
    placed.moveLeft(std::max(available.left(),
                             std::min(placed.left(), available.right() - placed.width() + 1)));
    placed.moveTop(std::max(available.top(),
                            std::min(placed.top(), available.bottom() - placed.height() + 1)));
    window.move(placed.topLeft());
}

}  // namespace vellumar
