// The main window and the keyboard: the key of every command on its menu item, F10 for the menu
// bar, Shift+F10 and the Menu key for the list's context menu, the items' enabling kept up to
// date so that a key does exactly what a click on its item would, and the row the keyboard is
// on selected after the list was filled.
#include "app/TX_Form.h"

#include "windows/KeyboardAccess.h"

#include "ui_TX_Form.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>

void TTarvexForm::SetupKeys()
{
  Ui::TTarvexForm& ui = *FUi;
  // The File menu's items and the Message menu's act; the context menu's and the tray menu's
  // show the same keys (the tray menu for a panel that exports them) and never act on a key:
  // their menus belong to no window.
  const QList<QKeySequence> open{QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)};
  const QList<QKeySequence> properties{QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)};
  const QList<QKeySequence> remove{QKeySequence(Qt::Key_Delete)};
  const QList<QKeySequence> save{QKeySequence(Qt::CTRL | Qt::Key_S)};
  const QList<QKeySequence> print{QKeySequence(Qt::CTRL | Qt::Key_P)};
  const QList<QKeySequence> check{QKeySequence(Qt::Key_F5)};
  const QList<QKeySequence> options{QKeySequence(Qt::CTRL | Qt::Key_Comma)};
  const QList<QKeySequence> exit{QKeySequence(Qt::CTRL | Qt::Key_Q)};
  for (QAction* item : {ui.FileOpenItem, ui.PopupOpenItem}) SetItemKeys(item, open);
  for (QAction* item : {ui.FilePropertiesItem, ui.PopupPropertiesItem}) SetItemKeys(item, properties);
  for (QAction* item : {ui.FileDeleteItem, ui.PopupDeleteItem}) SetItemKeys(item, remove);
  for (QAction* item : {ui.FileSaveItem, ui.PopupSaveItem}) SetItemKeys(item, save);
  for (QAction* item : {ui.FilePrintItem, ui.PopupPrintItem}) SetItemKeys(item, print);
  for (QAction* item : {ui.MailCheckItem, ui.TrayCheckItem}) SetItemKeys(item, check);
  for (QAction* item : {ui.MailOptionsItem, ui.TrayOptionsItem}) SetItemKeys(item, options);
  for (QAction* item : {ui.FileExitItem, ui.TrayExitItem}) SetItemKeys(item, exit);

  // F10 opens the menu bar; Shift+F10 and the Menu key open the list's context menu.
  auto* menuBarKey = new QAction(this);
  menuBarKey->setObjectName(QStringLiteral("MenuBarKey"));
  SetItemKeys(menuBarKey, {QKeySequence(Qt::Key_F10)});
  connect(menuBarKey, &QAction::triggered, this, [this] { OpenMenuBarFromKeyboard(FUi->MainMenu); });
  addAction(menuBarKey);
  auto* contextMenuKey = new QAction(this);
  contextMenuKey->setObjectName(QStringLiteral("ContextMenuKey"));
  SetItemKeys(contextMenuKey, {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
  connect(contextMenuKey, &QAction::triggered, this, &TTarvexForm::MailViewMenuKey);
  addAction(contextMenuKey);

  // The enabling follows the selection; FBusy's holds and the settings call it themselves.
  connect(ui.MailView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TTarvexForm::UpdateCommandItems);
  UpdateCommandItems();
}

void TTarvexForm::UpdateCommandItems()
{
  FileMenuClick();
  PopupMenuPopup();
  MailMenuClick();
  TrayMenuPopup();
}

void TTarvexForm::SelectCurrentRow()
{
  QAbstractItemView* view = FUi->MailView;
  QItemSelectionModel* selection = view->selectionModel();
  const QAbstractItemModel* model = view->model();
  if (!selection || !model || model->rowCount() == 0 || selection->hasSelection()) return;
  QModelIndex current = view->currentIndex();
  if (!current.isValid()) current = model->index(0, 0);
  selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TTarvexForm::MailViewMenuKey()
{
  QAbstractItemView* view = FUi->MailView;
  // Below the current row's start, else at the list's top-left corner.
  const QRect row = view->visualRect(view->currentIndex());
  const QPoint at = row.isValid() && view->viewport()->rect().intersects(row) ? row.bottomLeft() : QPoint(0, 0);
  PopupFromKeyboard(PopupMenu, view->viewport()->mapToGlobal(at));
}
