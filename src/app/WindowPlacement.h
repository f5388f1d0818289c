#pragma once
// Checks a stored window rectangle against the screens there are now: the monitor it was on may
// be gone, and a hand-edited or damaged value may give a size no one can use.
#include <QList>
#include <QRect>
#include <QSize>

// How much of the window's top edge (its title bar) must lie on one screen for the user to
// reach it with the mouse.
constexpr int ReachableWidth = 64;
constexpr int ReachableHeight = 24;

// Stored: the rectangle read from the settings. Screens: the screens' available areas. A width
// or height below Minimum takes Default's. A window whose top edge lies on no screen moves onto
// the nearest one, made no larger than that screen. Without screens only the size is checked.
QRect FitToScreens(const QRect& Stored, const QList<QRect>& Screens, const QSize& Minimum, const QSize& Default);

// The available areas of the application's screens.
QList<QRect> AvailableScreenAreas();
