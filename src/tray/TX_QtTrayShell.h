#pragma once
// The desktop's notification area as a tray shell, on QSystemTrayIcon: a StatusNotifierItem over
// D-Bus where a StatusNotifierWatcher with a host runs, the XEmbed system tray otherwise.
//
// A StatusNotifierItem host (KDE Plasma, most panels of today) reports a click as one activation
// and never a double click; the activation is the icon's main action there, so it comes back as
// the double click. The host also opens the menu itself, read over D-Bus (Qt's menu channel): on
// Wayland a program may not open a popup of its own at the cursor. An XEmbed tray reports the
// mouse buttons as they are, and the tray icon pops its menu up itself.
//
// A record added while no notification area exists is kept and shown as soon as one appears
// (a StatusNotifierWatcher that registers later, or an XEmbed tray that starts later). Qt decides
// once per process whether to use D-Bus, at the first QSystemTrayIcon; so no QSystemTrayIcon is
// made before a host exists, or a watcher that starts later could never be used.
#include "tray/TX_TrayShell.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <map>
#include <utility>

class QTimer;
class TDesktopNotifier;

class TQtTrayShell : public QObject, public TTrayShell
{
  Q_OBJECT

public:
  explicit TQtTrayShell(QObject* Parent = nullptr);
  ~TQtTrayShell() override;

  bool Add(const TNotifyIconData& Data) override;
  bool Modify(const TNotifyIconData& Data) override;
  bool Delete(const TNotifyIconData& Data) override;
  void SetMenu(const TNotifyIconData& Data, QMenu* Menu) override;
  // Through the desktop's notification service (TDesktopNotifier), made on first use.
  void ShowNotification(const QString& Title, const QString& Body, std::function<void()> OnClick,
                        const QString& ActionLabel = {}, std::function<void()> OnAction = {}) override;
  void WithdrawNotification() override;
  bool NotificationsInhibited() override;
  // The notifier that ShowNotification uses.
  TDesktopNotifier& Notifier();

  // Whether a notification area can take icons now.
  bool HostAvailable() const;
  // Whether this process's icons are StatusNotifierItems. Qt decides it once, when the first icon
  // is made; false before that.
  static bool StatusNotifierItems();
  // Replaces the look-up of a notification area (for tests); an empty function restores it.
  void SetHostProbe(std::function<bool()> Probe);

  // The icon shown for a record, or null while the record waits for a notification area or
  // does not exist.
  QSystemTrayIcon* SystemTrayIcon(const TTrayWindow* Window, int ID) const;
  // Whether the shell holds a record for (Window, ID), shown or waiting.
  bool Holds(const TTrayWindow* Window, int ID) const;

  // The tooltip for a tip of bytes: UTF-8, where a character cut by the 63-byte limit is dropped.
  static QString TipText(const std::string& Tip);

signals:
  // A notification area appeared or went away.
  void HostAvailableChanged(bool Available);

public slots:
  // Looks for a notification area again and shows the records that waited for one.
  void TrayHostChanged();

private:
  struct TEntry
  {
    TNotifyIconData Data;
    QSystemTrayIcon* Icon = nullptr;
    QPointer<QMenu> Menu;
  };
  using TKey = std::pair<const TTrayWindow*, int>;

  void Show(TEntry& Entry);
  static void Apply(TEntry& Entry);
  // Names the XEmbed icon for screen readers after its tip.
  static void NameXEmbedIcon(const TEntry& Entry);
  void Activated(TKey Key, QSystemTrayIcon::ActivationReason Reason);
  void WatchForHost();
  bool ProbeDBus() const;
  bool ProbeXEmbed() const;

  std::map<TKey, TEntry> FEntries;
  std::function<bool()> FHostProbe;
  QTimer* FXEmbedPoll;
  TDesktopNotifier* FNotifier = nullptr;
  bool FLastAvailable = false;
  bool FWatchingDBus = false;
};

// The process's notification area; created on first use, lives as long as the application.
TQtTrayShell& QtTrayShell();
