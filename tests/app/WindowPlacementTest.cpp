// A stored window rectangle against the screens there are: kept where the user can reach it,
// moved onto the nearest screen when it lies off every one, and given the form's size when its
// own is unusable.
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& Rect, std::ostream* Out)
{
  *Out << Rect.x() << "," << Rect.y() << " " << Rect.width() << "x" << Rect.height();
}
QT_END_NAMESPACE

TEST(FitToScreens, KeepsReachableWindowsAndMovesTheOthersOntoTheNearestScreen)
{
  // Two monitors side by side, the left one with a panel of 30 pixels at its top.
  const QList<QRect> two = {QRect(0, 30, 1920, 1050), QRect(1920, 0, 1280, 1024)};
  const QSize minimum(200, 120);
  const QSize form(650, 300);
  const struct {
    const char* Name;
    QList<QRect> Screens;
    QRect Stored;
    QRect Expected;
  } cases[] = {
      {"on the first screen", two, QRect(100, 200, 700, 400), QRect(100, 200, 700, 400)},
      {"on the second screen", two, QRect(2000, 100, 700, 400), QRect(2000, 100, 700, 400)},
      {"across both", two, QRect(1800, 100, 700, 400), QRect(1800, 100, 700, 400)},
      {"partly off to the left, title bar reachable", two, QRect(-300, 100, 700, 400), QRect(-300, 100, 700, 400)},
      {"second screen unplugged", {QRect(0, 30, 1920, 1050)}, QRect(2000, 100, 700, 400), QRect(1220, 100, 700, 400)},
      {"far right of everything", two, QRect(9000, 500, 700, 400), QRect(2500, 500, 700, 400)},
      {"far left and above", two, QRect(-5000, -5000, 700, 400), QRect(0, 30, 700, 400)},
      {"title bar under the panel", two, QRect(100, 10, 700, 400), QRect(100, 30, 700, 400)},
      {"below every screen", two, QRect(300, 3000, 700, 400), QRect(300, 680, 700, 400)},
      {"zero size", two, QRect(100, 200, 0, 0), QRect(100, 200, 650, 300)},
      {"negative size", two, QRect(100, 200, -40, -10), QRect(100, 200, 650, 300)},
      {"too narrow only", two, QRect(100, 200, 4, 400), QRect(100, 200, 650, 400)},
      {"bigger than the screen it moves onto", {QRect(0, 0, 1024, 768)}, QRect(3000, 0, 2000, 1500),
       QRect(0, 0, 1024, 768)},
      {"no screens known", {}, QRect(9000, 9000, 0, 300), QRect(9000, 9000, 650, 300)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitToScreens(c.Stored, c.Screens, minimum, form), c.Expected) << c.Name;
}
