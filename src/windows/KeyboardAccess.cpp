#include "windows/KeyboardAccess.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

void SetItemKeys(QAction* Item, const QList<QKeySequence>& Keys)
{
  Item->setShortcuts(Keys);
  Item->setShortcutContext(Qt::WindowShortcut);
}

QAction* FirstEnabledItem(const QMenu* Menu)
{
  for (QAction* item : Menu->actions())
    if (item->isVisible() && item->isEnabled() && !item->isSeparator()) return item;
  return nullptr;
}

namespace {

// Makes the first enabled item of an open menu active as the Down key does: a submenu's item
// is highlighted without its submenu opening.
void ActivateFirstItem(QMenu* Menu)
{
  if (!FirstEnabledItem(Menu) || Menu->activeAction()) return;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(Menu, &down);
}

}  // namespace

void PopupFromKeyboard(QMenu* Menu, QPoint Global)
{
  Menu->popup(Global);  // its enabling runs here (aboutToShow)
  ActivateFirstItem(Menu);
}

void OpenMenuBarFromKeyboard(QMenuBar* Bar)
{
  for (QAction* title : Bar->actions()) {
    if (!title->isVisible() || !title->isEnabled() || !title->menu()) continue;
    Bar->setActiveAction(title);  // opens the menu, which sets its enabling
    ActivateFirstItem(title->menu());
    return;
  }
}

QString SpokenText(const QString& Text)
{
  QString spoken;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] == QLatin1Char('&') && ++i >= Text.size()) break;
    spoken += Text[i];
  }
  return spoken;
}
