// TTrayIcon against a recording shell: what reaches the shell and when, the tooltip's cut, and
// how the shell's mouse callbacks turn into events and the popup menu.
#include "fakes/FakeTrayShell.h"
#include "tray/TX_Tray.h"
#include "TrayFixture.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace TrayMsg;

namespace {

// Every test here drives TTrayIcon against FakeTrayShell. Its Calls list records each add, modify
// and delete request in order, and its Held list has one entry while an icon is added and none
// after the delete.
class TrayIconTest : public TrayFixture<FakeTrayShell>
{
protected:
  // Shown on the way: a hint and a picture, then visible, as the main window does it.
  void ShowLikeTheMainWindow()
  {
    tray->SetHint("Messages: 0");
    tray->SetPopupMenu(menu);
    tray->SetIcon(Picture(Qt::red));
    tray->SetVisible(true);
    // Clearing Calls drops the add that SetVisible(true) made, so each test counts only the
    // requests that its own steps cause.
    shell.Calls.clear();
  }
};

TEST_F(TrayIconTest, SameHintSendsNothingNewHintWhileVisibleSendsOneModify)
{
  ShowLikeTheMainWindow();
  // The same hint again must reach the shell as nothing at all. Only a different hint is sent, as
  // one modify.
  tray->SetHint("Messages: 0");
  EXPECT_TRUE(shell.Calls.empty());

  tray->SetHint("Messages: 4");
  ASSERT_EQ(shell.Calls.size(), 1u);
  EXPECT_EQ(shell.Calls[0].What, FakeTrayShell::ModifyCall);
  EXPECT_EQ(shell.Calls[0].Data.TipText(), "Messages: 4");
  EXPECT_EQ(tray->Hint(), "Messages: 4");
}

// The tooltip is the hint up to its first '|', then cut to 63 bytes, and Tip[63] stays zero. For
// example, 70 'z' plus "|tail" is first cut at the bar to 70 'z' and then to 63. "|leading bar"
// gives an empty tip.
TEST_F(TrayIconTest, TooltipIsTheTextBeforTheFirstBarCutTo63Bytes)
{
  const std::string long64(64, 'x');
  const std::string exact63(63, 'y');
  const struct
  {
    std::string hint, tip;
  } cases[] = {
      {"Messages: 3|Tarvex checks every 10 minutes", "Messages: 3"},
      {"a|b|c", "a"},
      {"|leading bar", ""},
      {long64, long64.substr(0, 63)},
      {exact63, exact63},
      {std::string(70, 'z') + "|tail", std::string(63, 'z')},
      {"", ""},
  };
  ShowLikeTheMainWindow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    tray->SetHint(c.hint);
    const TNotifyIconData& data = tray->Data();
    EXPECT_EQ(data.TipText(), c.tip);
    EXPECT_EQ(data.Tip[63], '\0');
    // The flags and callback message 1025 do not change with the hint, including the empty one.
    EXPECT_EQ(data.Flags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    EXPECT_EQ(data.CallbackMessage, 1025u);
    EXPECT_EQ(data.Window, tray->Window());
    // The hint itself is kept whole: the main window reads it back.
    EXPECT_EQ(tray->Hint(), c.hint);
  }
}

TEST_F(TrayIconTest, EmptyHintGivesAnEmptyTooltipAndTheIconStays)
{
  ShowLikeTheMainWindow();
  tray->SetHint("");
  ASSERT_EQ(shell.Calls.size(), 1u);
  EXPECT_EQ(shell.Calls[0].What, FakeTrayShell::ModifyCall);
  EXPECT_EQ(shell.Calls[0].Data.TipText(), "");
  // An empty hint must leave the whole Tip buffer zero, not only its first byte.
  EXPECT_TRUE(std::all_of(shell.Calls[0].Data.Tip.begin(), shell.Calls[0].Data.Tip.end(), [](char c) { return c == 0; }));
  // Held still has one entry, because an empty tooltip modifies the icon rather than removing it.
  EXPECT_EQ(shell.Held.size(), 1u);
}

// While the icon is hidden, no setter calls the shell. The single add sent on SetVisible(true)
// then carries the latest state: the text before the bar of the last hint, and the last picture.
TEST_F(TrayIconTest, ChangesWhileHiddenAreNotSentAndTheNextAddCarriesThemAll)
{
  tray->SetHint("Messages: 1");
  tray->SetIcon(Picture(Qt::red));
  tray->SetHint("Messages: 2|more");
  const QIcon last = Picture(Qt::blue);
  tray->SetIcon(last);
  EXPECT_TRUE(shell.Calls.empty());

  tray->SetVisible(true);
  ASSERT_EQ(shell.Calls.size(), 1u);
  const TNotifyIconData& added = shell.Calls[0].Data;
  EXPECT_EQ(shell.Calls[0].What, FakeTrayShell::AddCall);
  EXPECT_EQ(added.TipText(), "Messages: 2");
  EXPECT_EQ(added.Icon.pixmap(16).toImage(), last.pixmap(16).toImage());
  EXPECT_EQ(added.Window, tray->Window());

  // Hidden again: one delete, and nothing more for changes made meanwhile.
  tray->SetVisible(false);
  // After the delete, a hint change while hidden adds no call, so Calls stays at two.
  tray->SetHint("Messages: 5");
  ASSERT_EQ(shell.Calls.size(), 2u);
  EXPECT_EQ(shell.Calls[1].What, FakeTrayShell::DeleteCall);
  EXPECT_TRUE(shell.Held.empty());
}

// With no setter called first, the add still names the window and callback message 1025, so a
// double click routed by shell.Mouse reaches OnDblClick.
TEST_F(TrayIconTest, IconMadeVisibleBeforeAnyChangeStillReceivesCallbacks)
{
  int dblClicks = 0;
  tray->OnDblClick = [&](QObject*) { ++dblClicks; };
  tray->SetVisible(true);
  ASSERT_EQ(shell.Calls.size(), 1u);
  EXPECT_EQ(shell.Calls[0].Data.Window, tray->Window());
  EXPECT_EQ(shell.Calls[0].Data.CallbackMessage, 1025u);
  shell.Mouse(WM_LBUTTONDBLCLK);
  EXPECT_EQ(dblClicks, 1);
}

TEST_F(TrayIconTest, EveryPictureAssignmentIsSentButRepeatedSettingsAreNot)
{
  ShowLikeTheMainWindow();
  // Assigning Icon() again counts as a change. SetVisible(true) while visible and SetIconID(0),
  // the identifier already in use, send nothing, so exactly one modify is expected.
  tray->SetIcon(tray->Icon());   // the same picture again still counts as a change
  tray->SetVisible(true);
  tray->SetIconID(0);
  ASSERT_EQ(shell.Calls.size(), 1u);
  EXPECT_EQ(shell.Calls[0].What, FakeTrayShell::ModifyCall);
}

TEST_F(TrayIconTest, MouseCallbacksBecomeClickDblClickAndThePopupMenu)
{
  const struct
  {
    unsigned message;
    int id, mouse;
    int clicks, dblClicks;
    bool menuShown;
  } cases[] = {
      {1025, 0, WM_LBUTTONUP, 1, 0, false},
      {1025, 0, WM_LBUTTONDBLCLK, 0, 1, false},
      {1025, 0, WM_RBUTTONUP, 0, 0, true},
      {1025, 0, WM_MOUSEMOVE, 0, 0, false},
      {1025, 0, WM_LBUTTONDOWN, 0, 0, false},
      {1025, 0, WM_RBUTTONDOWN, 0, 0, false},
      {1025, 0, WM_MBUTTONUP, 0, 0, false},
      {1025, 7, WM_LBUTTONDBLCLK, 0, 0, false},   // another icon's identifier
      {1026, 0, WM_LBUTTONDBLCLK, 0, 0, false},   // not the callback message
  };
  // Each case calls WndProc directly with a message, an icon identifier and a mouse code. Only
  // message 1025 with identifier 0 acts: WM_LBUTTONUP clicks, WM_LBUTTONDBLCLK double-clicks, and
  // WM_RBUTTONUP shows the menu. WndProc returns 0 in every case.
  ShowLikeTheMainWindow();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << " id " << c.id << " mouse " << c.mouse);
    int clicks = 0, dblClicks = 0;
    QObject* sender = nullptr;
    tray->OnClick = [&](QObject* s) { ++clicks; sender = s; };
    tray->OnDblClick = [&](QObject* s) { ++dblClicks; sender = s; };
    EXPECT_EQ(tray->Window()->WndProc(c.message, c.id, c.mouse), 0);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(dblClicks, c.dblClicks);
    if (clicks + dblClicks) {
      EXPECT_EQ(sender, tray.get());
    }
    EXPECT_EQ(menu->isVisible(), c.menuShown);
    // Hiding the menu stops one case's popup from leaking into the next case's isVisible check.
    menu->hide();
  }
}

TEST_F(TrayIconTest, OnPopupDecidesWhetherTheMenuShows)
{
  ShowLikeTheMainWindow();
  int asked = 0;
  // OnPopup receives allow as true. Setting it false keeps the menu hidden.
  tray->OnPopup = [&](QObject* sender, bool& allow) {
    ++asked;
    EXPECT_EQ(sender, tray.get());
    EXPECT_TRUE(allow);
    allow = false;
  };
  shell.Mouse(WM_RBUTTONUP);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(menu->isVisible());

  tray->OnPopup = nullptr;
  shell.Mouse(WM_RBUTTONUP);
  // With no OnPopup the menu shows, and its PopupComponent property names the tray as the sender.
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->property("PopupComponent").value<QObject*>(), tray.get());
  menu->hide();

  // A menu set not to pop up by itself is left alone; OnPopup is not even asked.
  menu->setProperty("AutoPopup", false);
  // While AutoPopup is false this handler is never called, so asked stays at 1.
  tray->OnPopup = [&](QObject*, bool&) { ++asked; };
  shell.Mouse(WM_RBUTTONUP);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(TrayIconTest, DestroyedMenuIsForgottenAndARightClickThenDoesNothing)
{
  ShowLikeTheMainWindow();
  int asked = 0;
  tray->OnPopup = [&](QObject*, bool&) { ++asked; };
  // Deleting the menu must clear the tray's reference, so PopupMenu() returns null and a right
  // click does not call OnPopup.
  delete menu.data();
  EXPECT_EQ(tray->PopupMenu(), nullptr);
  shell.Mouse(WM_RBUTTONUP);
  EXPECT_EQ(asked, 0);

  // No menu at all: nothing either.
  TTrayIcon bare(nullptr, &shell);
  bare.SetIconID(3);
  bare.SetVisible(true);
  shell.Mouse(WM_RBUTTONUP, 3);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(TrayIconTest, OnPopupMayDestroyTheMenu)
{
  ShowLikeTheMainWindow();
  // The handler deletes the menu while the popup is in progress. The tray must then show nothing
  // and report no menu.
  tray->OnPopup = [&](QObject*, bool&) { delete menu.data(); };
  shell.Mouse(WM_RBUTTONUP);
  EXPECT_EQ(tray->PopupMenu(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(TrayIconTest, ReplacedMenuNoLongerTiesTheIconToTheOldOne)
{
  ShowLikeTheMainWindow();
  auto* other = new QMenu;
  other->addAction(QStringLiteral("E&xit"));
  // Setting a new menu must cut the tie to the old one, or the old menu's deletion below would
  // clear the new one.
  tray->SetPopupMenu(other);
  delete menu.data();          // the old menu going away must not clear the new one
  EXPECT_EQ(tray->PopupMenu(), other);
  shell.Mouse(WM_RBUTTONUP);
  EXPECT_TRUE(other->isVisible());
  delete other;
}

TEST_F(TrayIconTest, DestroyingTheIconRemovesItFromTheNotificationArea)
{
  ShowLikeTheMainWindow();
  const TTrayWindow* window = tray->Window();
  // Destroying a visible icon sends one delete that names its own window and leaves Held empty.
  tray.reset();
  ASSERT_EQ(shell.Calls.size(), 1u);
  EXPECT_EQ(shell.Calls[0].What, FakeTrayShell::DeleteCall);
  EXPECT_EQ(shell.Calls[0].Data.Window, window);
  EXPECT_TRUE(shell.Held.empty());

  // Owned by a component: it goes with its owner. Hidden: nothing to remove.
  auto* owner = new QObject;
  auto* owned = new TTrayIcon(owner, &shell);
  owned->SetVisible(true);
  // The hidden icon was never added, so deleting the owner sends one delete, for the owned visible
  // icon only.
  auto* hidden = new TTrayIcon(owner, &shell);
  (void)hidden;
  shell.Calls.clear();
  delete owner;
  ASSERT_EQ(shell.Calls.size(), 1u);
  EXPECT_EQ(shell.Calls[0].What, FakeTrayShell::DeleteCall);
  EXPECT_TRUE(shell.Held.empty());
}

TEST_F(TrayIconTest, ChangedIdentifierIsSentAndOnlyItsCallbacksCount)
{
  tray->SetIconID(5);
  tray->SetVisible(true);
  int dblClicks = 0;
  tray->OnDblClick = [&](QObject*) { ++dblClicks; };
  shell.Mouse(WM_LBUTTONDBLCLK, 5);
  EXPECT_EQ(dblClicks, 1);
  // After SetIconID(5), callbacks for identifier 0 are ignored and dblClicks stays at 1.
  EXPECT_EQ(tray->Window()->WndProc(1025, 0, WM_LBUTTONDBLCLK), 0);
  EXPECT_EQ(dblClicks, 1);
}

} // namespace
