#include "tray/TX_Tray.h"

#include "tray/TX_QtTrayShell.h"

#include <QCursor>
#include <QMenu>
#include <QVariant>

#include <algorithm>
#include <cstring>

// The hidden window of the component: the shell calls it back, it hands the call to WndProc.
class TTrayIcon::THiddenWindow final : public TTrayWindow
{
public:
  explicit THiddenWindow(TTrayIcon* Owner) : FOwner(Owner) {}
  std::intptr_t WndProc(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam) override
  {
    return FOwner->WndProc(Msg, WParam, LParam);
  }

private:
  TTrayIcon* FOwner;
};

TTrayIcon::TTrayIcon(QObject* AOwner, TTrayShell* Shell)
    : QObject(AOwner), FWindow(std::make_unique<THiddenWindow>(this)), FShell(Shell)
{
  if (!FShell) {
    TQtTrayShell& desktop = QtTrayShell();
    FShell = &desktop;
    FDesktopShell = &desktop;
    FUsesDesktopShell = true;
  }
  // Fill the record once now, so that an icon made visible before any change still carries its
  // callback window and identifier.
  UpdateIcon();
}

TTrayIcon::~TTrayIcon()
{
  SetVisible(false);
  if (FPopupMenuNotice) disconnect(FPopupMenuNotice);
  FWindow.reset();
}

TTrayWindow* TTrayIcon::Window() const
{
  return FWindow.get();
}

TTrayShell* TTrayIcon::Shell() const
{
  // The desktop's shell is gone once the application is; nothing is left to remove then.
  if (FUsesDesktopShell && !FDesktopShell) return nullptr;
  return FShell;
}

std::string TTrayIcon::ShortHint(const std::string& Hint)
{
  std::string tip = Hint.substr(0, Hint.find('|'));
  if (tip.size() > 63) tip.resize(63);
  return tip;
}

void TTrayIcon::SetIcon(const QIcon& Value)
{
  FIcon = Value;
  IconChanged();
}

void TTrayIcon::SetIconID(int Value)
{
  if (Value == FIconID) return;
  FIconID = Value;
  UpdateIcon();
}

void TTrayIcon::SetHint(const std::string& Value)
{
  if (Value == FHint) return;
  FHint = Value;
  UpdateIcon();
}

void TTrayIcon::SetPopupMenu(QMenu* Value)
{
  if (FPopupMenuNotice) disconnect(FPopupMenuNotice);
  FPopupMenuNotice = {};
  FPopupMenu = Value;
  FPopupMenuObject = Value;
  if (Value)
    FPopupMenuNotice = connect(Value, &QObject::destroyed, this, [this](QObject* gone) { Notification(gone); });
  UpdateMenu();
}

void TTrayIcon::UpdateMenu()
{
  if (!FVisible) return;
  TTrayShell* shell = Shell();
  if (!shell) return;
  QMenu* menu = FPopupMenu;
  if (menu) {
    const QVariant autoPopup = menu->property("AutoPopup");
    if (autoPopup.isValid() && !autoPopup.toBool()) menu = nullptr;
  }
  shell->SetMenu(FData, menu);
}

void TTrayIcon::SetVisible(bool Value)
{
  if (Value == FVisible) return;
  FVisible = Value;
  // The shell's answer is not reported: the properties stay as they were set.
  TTrayShell* shell = Shell();
  if (!shell) return;
  if (Value) {
    shell->Add(FData);
    UpdateMenu();
  } else {
    shell->Delete(FData);
  }
}

void TTrayIcon::Notification(QObject* AComponent)
{
  if (!AComponent || AComponent != FPopupMenuObject) return;
  FPopupMenu = nullptr;
  FPopupMenuObject = nullptr;
  disconnect(FPopupMenuNotice);
  FPopupMenuNotice = {};
  UpdateMenu();
}

void TTrayIcon::IconChanged()
{
  UpdateIcon();
}

void TTrayIcon::UpdateIcon()
{
  FData = TNotifyIconData{};
  FData.Window = FWindow.get();
  FData.ID = FIconID;
  FData.Flags = TrayMsg::NIF_MESSAGE | TrayMsg::NIF_ICON | TrayMsg::NIF_TIP;
  FData.CallbackMessage = TrayMsg::TrayCallbackMessage;
  FData.Icon = FIcon;
  const std::string tip = ShortHint(FHint);
  std::memcpy(FData.Tip.data(), tip.data(), tip.size());
  if (FVisible)
    if (TTrayShell* shell = Shell()) shell->Modify(FData);
}

std::intptr_t TTrayIcon::WndProc(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam)
{
  if (Msg == TrayMsg::TrayCallbackMessage && WParam == FIconID) {
    switch (LParam) {
    case TrayMsg::WM_LBUTTONUP: Click(); break;
    case TrayMsg::WM_LBUTTONDBLCLK: DblClick(); break;
    case TrayMsg::WM_RBUTTONUP: PopupAtCursor(); break;
    default: break;
    }
    return 0;
  }
  // Everything else is left to the default handling, which does nothing here.
  return 0;
}

bool TTrayIcon::DoPopup()
{
  bool allow = true;
  if (OnPopup) OnPopup(this, allow);
  return allow;
}

void TTrayIcon::Click()
{
  if (OnClick) OnClick(this);
}

void TTrayIcon::DblClick()
{
  if (OnDblClick) OnDblClick(this);
}

void TTrayIcon::PopupAtCursor()
{
  QMenu* menu = FPopupMenu;
  if (!menu) return;
  const QVariant autoPopup = menu->property("AutoPopup");
  if (autoPopup.isValid() && !autoPopup.toBool()) return;
  if (!DoPopup()) return;
  // OnPopup may have destroyed the menu or changed it.
  menu = FPopupMenu;
  if (!menu) return;
  const QPoint at = QCursor::pos();
  // The menu can ask which component popped it up.
  menu->setProperty("PopupComponent", QVariant::fromValue<QObject*>(this));
  menu->popup(at);
  menu->activateWindow();
}
