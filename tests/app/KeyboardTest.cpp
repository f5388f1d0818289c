// The main window with the keyboard alone and as a screen reader reads it: every command's key on
// its menu items (the File and Message menus', the context menu's and the tray menu's), the items'
// enabling up to date without their menus opening, F10 and Shift+F10 with the first item active,
// the current row selected after a check and the list's name. (The status bar's change event is
// read through the accessibility bus by the accessibility e2e test.)
#include "FormFixture.h"
#include "ListRows.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

class KeyboardTest : public FormTest {
protected:
  QAction* Item(const char* Name) const { return Form->findChild<QAction*>(QLatin1String(Name)); }
  QMenu* Menu(const char* Name) const { return Form->findChild<QMenu*>(QLatin1String(Name)); }

  // The menu that shows now, and its active item.
  static QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  static void CloseMenus()
  {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
};

TEST_F(KeyboardTest, EveryCommandCarriesItsKeyInEveryMenu)
{
  const struct {
    std::vector<const char*> Items;
    QKeySequence Key;
  } cases[] = {
    {{"FileOpenItem", "PopupOpenItem"}, QKeySequence(Qt::Key_Enter)},
    {{"FileSaveItem", "PopupSaveItem"}, QKeySequence(Qt::CTRL | Qt::Key_S)},
    {{"FileDeleteItem", "PopupDeleteItem"}, QKeySequence(Qt::Key_Delete)},
    {{"FilePrintItem", "PopupPrintItem"}, QKeySequence(Qt::CTRL | Qt::Key_P)},
    {{"FilePropertiesItem", "PopupPropertiesItem"}, QKeySequence(Qt::CTRL | Qt::Key_Enter)},
    {{"FileExitItem", "TrayExitItem"}, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    {{"MailCheckItem", "TrayCheckItem"}, QKeySequence(Qt::Key_F5)},
    {{"MailOptionsItem", "TrayOptionsItem"}, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
  };
  for (const auto& c : cases)
    for (const char* name : c.Items) {
      ASSERT_NE(Item(name), nullptr) << name;
      EXPECT_EQ(Item(name)->shortcut(), c.Key) << name;  // the key its menu shows
    }
  // Enter is both keys, the main one and the keypad's.
  EXPECT_EQ(Item("FileOpenItem")->shortcuts().size(), 2);
  EXPECT_TRUE(Item("FileOpenItem")->shortcuts().contains(QKeySequence(Qt::Key_Return)));
  EXPECT_TRUE(Item("FilePropertiesItem")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Return)));
  // The list is heard by its name.
  EXPECT_EQ(View().accessibleName(), "Messages");
}

TEST_F(KeyboardTest, TheItemsFollowTheSelectionAndTheCheckWithoutTheirMenus)
{
  WholeCheck(Server, {WithID("<a@x>"), WithID("<b@x>")});
  // While the check runs its items are disabled, and Open is not yet possible.
  bool checkDuring = true, openDuring = true;
  QTimer::singleShot(0, Form.get(), [&] {
    checkDuring = Item("MailCheckItem")->isEnabled() || Item("TrayCheckItem")->isEnabled();
    openDuring = Item("FileOpenItem")->isEnabled();
  });
  Check(false);
  ExpectNoServerProblems();
  EXPECT_FALSE(checkDuring);
  EXPECT_FALSE(openDuring);
  EXPECT_TRUE(Item("MailCheckItem")->isEnabled());

  // The check selected the current row: the commands are ready for the row the keyboard is on.
  ASSERT_EQ(list_rows::SelectedRows(View()).size(), 1u);
  EXPECT_EQ(list_rows::SelectedRows(View()).front(), list_rows::CurrentRow(View()));
  for (const char* name : {"FileOpenItem", "PopupOpenItem", "FileDeleteItem", "FilePropertiesItem"})
    EXPECT_TRUE(Item(name)->isEnabled()) << name;
  View().clearSelection();
  for (const char* name : {"FileOpenItem", "PopupOpenItem", "FileDeleteItem", "FilePropertiesItem"})
    EXPECT_FALSE(Item(name)->isEnabled()) << name;
  View().selectionModel()->select(View().model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  View().selectionModel()->select(View().model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_FALSE(Item("FileOpenItem")->isEnabled());
  EXPECT_TRUE(Item("FileDeleteItem")->isEnabled());
}

TEST_F(KeyboardTest, F10AndShiftF10OpenMenusWithTheirFirstItemActive)
{
  WholeCheck(Server, {WithID("<a@x>"), WithID("<b@x>")});
  Check(false);
  QTreeView& view = KeyboardView();
  view.setFocus();
  view.setCurrentIndex(view.model()->index(1, 0));  // selects it too

  QTest::keyClick(&view, Qt::Key_F10);
  ASSERT_EQ(OpenMenu(), Menu("FileMenu"));
  EXPECT_EQ(OpenMenu()->activeAction(), Item("FileOpenItem"));
  CloseMenus();

  for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    QTest::keyClick(&view, key, modifiers);
    ASSERT_EQ(OpenMenu(), Menu("PopupMenu"));
    EXPECT_EQ(OpenMenu()->activeAction(), Item("PopupOpenItem"));
    // At the current row, not wherever the mouse is.
    const QRect row = view.visualRect(view.model()->index(1, 0));
    EXPECT_EQ(OpenMenu()->pos(), view.viewport()->mapToGlobal(row.bottomLeft()));
    CloseMenus();
  }

  // Without a selection the first enabled item is the first the menu can run.
  view.clearSelection();
  QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_EQ(OpenMenu(), Menu("PopupMenu"));
  EXPECT_EQ(OpenMenu()->activeAction(), nullptr);  // every item is disabled
  CloseMenus();
}

}  // namespace
