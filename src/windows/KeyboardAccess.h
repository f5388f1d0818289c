// What the windows share for the keyboard alone and for screen readers: the keys of a command
// on its menu item, menus opened from the keyboard with their first item active, and the texts
// that accessibility tools read.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// Gives an item its keys: the first is the one its menu shows. They act in the item's window.
void SetItemKeys(QAction* Item, const QList<QKeySequence>& Keys);

// The first item of a menu that can be chosen (visible, enabled, not a separator), or null.
QAction* FirstEnabledItem(const QMenu* Menu);

// Opens a context menu as the keyboard does (Shift+F10, the Menu key): at Global, with its first
// enabled item active, so that a screen reader speaks it at once.
void PopupFromKeyboard(QMenu* Menu, QPoint Global);

// F10: opens the menu bar's first menu with its first enabled item active.
void OpenMenuBarFromKeyboard(QMenuBar* Bar);

// A menu item's text as it is spoken: without the mnemonic marker ("&Open" reads "Open").
QString SpokenText(const QString& Text);
