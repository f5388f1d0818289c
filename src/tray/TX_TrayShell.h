#pragma once
// The notification-area shell as the tray icon sees it: a place that holds icon records, each
// known by its callback window and identifier, and that reports mouse actions over an icon back
// to that window. TQtTrayShell (TX_QtTrayShell.h) is the real one; tests use a recording fake.
#include <QIcon>

#include <QString>

class QMenu;

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The shell's numbers, kept in a namespace of their own so that they meet no other unit's.
namespace TrayMsg {

// Flags of a record: which fields are valid.
constexpr unsigned NIF_MESSAGE = 1;
constexpr unsigned NIF_ICON = 2;
constexpr unsigned NIF_TIP = 4;

// The message number the tray icon asks the shell to call it back with (the first user message).
constexpr unsigned TrayCallbackMessage = 1025;

// Mouse messages the shell reports as the second parameter of a callback.
constexpr int WM_MOUSEMOVE = 512;
constexpr int WM_LBUTTONDOWN = 513;
constexpr int WM_LBUTTONUP = 514;
constexpr int WM_LBUTTONDBLCLK = 515;
constexpr int WM_RBUTTONDOWN = 516;
constexpr int WM_RBUTTONUP = 517;
constexpr int WM_RBUTTONDBLCLK = 518;
constexpr int WM_MBUTTONDOWN = 519;
constexpr int WM_MBUTTONUP = 520;

} // namespace TrayMsg

// The receiver of the shell's callbacks; stands for the tray icon's hidden window.
class TTrayWindow
{
public:
  virtual ~TTrayWindow() = default;
  // Message, first and second parameter; the result is the message's result.
  virtual std::intptr_t WndProc(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam) = 0;
};

// The record handed to the shell. The tip holds at most 63 bytes and a terminating zero.
struct TNotifyIconData
{
  TTrayWindow* Window = nullptr;
  int ID = 0;
  unsigned Flags = 0;
  unsigned CallbackMessage = 0;
  QIcon Icon;
  std::array<char, 64> Tip{};

  std::string TipText() const { return std::string(Tip.data()); }
};

class TTrayShell
{
public:
  virtual ~TTrayShell() = default;
  // NIM_ADD, NIM_MODIFY and NIM_DELETE; each answers whether the shell did it.
  virtual bool Add(const TNotifyIconData& Data) = 0;
  virtual bool Modify(const TNotifyIconData& Data) = 0;
  virtual bool Delete(const TNotifyIconData& Data) = 0;

  // The menu of a record, for a notification area that shows menus itself: a StatusNotifierItem
  // host reads the menu over D-Bus and opens it where the desktop wants it. Null takes it away. A
  // shell whose area reports the right button instead (XEmbed) keeps no menu: the tray icon pops
  // its menu up itself then. The default ignores it.
  virtual void SetMenu(const TNotifyIconData& Data, QMenu* Menu)
  {
    (void)Data;
    (void)Menu;
  }

  // A desktop notification: a title and a plain-text body whose lines are separated by "\n".
  // It takes the place of the one this program showed before, if that is still up. OnClick runs
  // when the user clicks it; OnAction when the user picks its action labelled ActionLabel (where
  // the desktop shows actions; none without a label). Returns at once; a desktop that shows no
  // notifications shows none, and nothing is reported. A shell without notifications (the
  // default) ignores the call.
  virtual void ShowNotification(const QString& Title, const QString& Body, std::function<void()> OnClick,
                                const QString& ActionLabel = {}, std::function<void()> OnAction = {})
  {
    (void)Title;
    (void)Body;
    (void)OnClick;
    (void)ActionLabel;
    (void)OnAction;
  }
  // Takes the notification shown last back, if it is still up.
  virtual void WithdrawNotification() {}
  // Whether the desktop asks for quiet ("do not disturb"): its notification service says that
  // notifications are inhibited. False where nobody says so.
  virtual bool NotificationsInhibited() { return false; }
};
