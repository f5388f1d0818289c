#pragma once
// TTrayIcon: keeps one icon in the notification area. It hands its record (callback window,
// identifier, picture, tooltip) to a tray shell when it is made visible, sends every change of the
// picture or the tooltip at once while visible, removes the record when hidden or destroyed, and
// turns the shell's mouse callbacks into OnClick, OnDblClick and the popup menu.
#include "tray/TX_TrayShell.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TTrayIcon : public QObject
{
  Q_OBJECT

public:
  using TNotifyEvent = std::function<void(QObject* Sender)>;
  using TTrayPopupEvent = std::function<void(QObject* Sender, bool& AllowPopup)>;

  // Shell: where the record goes; not owned. Without one, the desktop's notification area
  // (QtTrayShell()).
  explicit TTrayIcon(QObject* AOwner, TTrayShell* Shell = nullptr);
  ~TTrayIcon() override;

  const QIcon& Icon() const { return FIcon; }
  // Copies the picture; counts as a change even when it is the same picture.
  void SetIcon(const QIcon& Value);

  int IconID() const { return FIconID; }
  void SetIconID(int Value);

  // The tooltip is the part of the hint before its first "|", at most 63 bytes.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);

  // Not owned; forgotten when the menu is destroyed. A menu whose dynamic property "AutoPopup"
  // is false does not pop up from the icon.
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* Value);

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TTrayPopupEvent OnPopup;

  // The record as the last UpdateIcon left it.
  const TNotifyIconData& Data() const { return FData; }
  // The receiver of the shell's callbacks.
  TTrayWindow* Window() const;

  // The tooltip the record carries for a hint: the text before the first bar, cut to 63 bytes.
  static std::string ShortHint(const std::string& Hint);

protected:
  // Told when a component this one refers to is destroyed.
  virtual void Notification(QObject* AComponent);
  virtual bool DoPopup();
  virtual void Click();
  virtual void DblClick();
  virtual void PopupAtCursor();

  void IconChanged();
  void UpdateIcon();
  // Hands the popup menu to the shell while visible, for a notification area that opens menus
  // itself (a menu whose "AutoPopup" is false is not handed over).
  void UpdateMenu();
  std::intptr_t WndProc(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam);

private:
  class THiddenWindow;

  std::unique_ptr<THiddenWindow> FWindow;
  TNotifyIconData FData;
  bool FVisible = false;
  QIcon FIcon;
  int FIconID = 0;
  std::string FHint;
  QMenu* FPopupMenu = nullptr;
  // The menu as the object whose destruction is announced: a widget announces it while its
  // own part is already being torn down, so it is compared as a plain object.
  QObject* FPopupMenuObject = nullptr;
  QMetaObject::Connection FPopupMenuNotice;
  TTrayShell* FShell;
  // Set when the shell is the desktop's, which goes with the application.
  QPointer<QObject> FDesktopShell;
  bool FUsesDesktopShell = false;

  TTrayShell* Shell() const;
};
