// The flying rectangle that shows a window shrinking into the notification area or growing out
// of it: an outline drawn from one screen rectangle to another in a fifth of a second.
#pragma once

#include <QRect>

namespace win {

// Draws the animation from `from` to `to` and returns when it has finished. Does nothing for an
// empty rectangle or where the windowing system does not let a program place windows (Wayland).
void DrawAnimatedRects(const QRect& from, const QRect& to);

// Whether the desktop asks for window animations.
bool IsDesktopAnimationOn();

}  // namespace win
