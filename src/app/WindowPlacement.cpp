/*
 * Corrects a stored window rectangle before it is applied. A width or height below the minimum
 * takes the default. A rectangle whose title strip lies on some screen is returned unchanged; any
 * other is shrunk to the screen at the smallest squared gap and moved inside it.
 * AvailableScreenAreas gives the screen list from the running application.
 */
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

bool Reachable(const QRect& Window, const QRect& Screen)
{
  const QRect titleBar(Window.left(), Window.top(), Window.width(), std::min(Window.height(), ReachableHeight));
  const QRect onScreen = titleBar.intersected(Screen);
  // The strip must lie on the screen over its full height and at least min(width, 64) pixels wide.
  return onScreen.width() >= std::min(Window.width(), ReachableWidth) && onScreen.height() >= titleBar.height();
}

// The squared gap between two rectangles; 0 when they overlap.
std::int64_t Distance(const QRect& A, const QRect& B)
{
  // Differences in 64 bits cannot overflow for rectangles near the int limits.
  const std::int64_t dx = std::max<std::int64_t>({0, std::int64_t(B.left()) - A.right(), std::int64_t(A.left()) - B.right()});
  const std::int64_t dy = std::max<std::int64_t>({0, std::int64_t(B.top()) - A.bottom(), std::int64_t(A.top()) - B.bottom()});
  return dx * dx + dy * dy;
}

int Clamp(int Value, int Low, int High)
{
  return High < Low ? Low : std::clamp(Value, Low, High);
}

}  // namespace

QRect FitToScreens(const QRect& Stored, const QList<QRect>& Screens, const QSize& Minimum, const QSize& Default)
{
  QRect window = Stored;
  if (window.width() < Minimum.width()) window.setWidth(Default.width());
  if (window.height() < Minimum.height()) window.setHeight(Default.height());
  if (Screens.isEmpty()) return window;
  for (const QRect& screen : Screens)
    if (Reachable(window, screen)) return window;

  const QRect* nearest = &Screens.front();
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (const QRect& screen : Screens) {
    const std::int64_t d = Distance(window, screen);
    // Strict less-than keeps the earlier screen on a tie.
    if (d < best) {
      best = d;
      nearest = &screen;
    }
  }
  window.setWidth(std::min(window.width(), nearest->width()));
  window.setHeight(std::min(window.height(), nearest->height()));
  // Example: screen left 0, width 1920, window width 800 at left 2500 gives High 1120, so left
  // becomes 1120.
  window.moveLeft(Clamp(window.left(), nearest->left(), nearest->right() + 1 - window.width()));
  window.moveTop(Clamp(window.top(), nearest->top(), nearest->bottom() + 1 - window.height()));
  return window;
}

QList<QRect> AvailableScreenAreas()
{
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
  return areas;
}
