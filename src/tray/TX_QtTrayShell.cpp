#include "tray/TX_QtTrayShell.h"

#include "tray/TX_DesktopNotifier.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// How often to look for an XEmbed tray while a record waits for one. The tray announces itself
// only to clients that listen on the root window, which Qt does not give us; one query a second
// while waiting costs nothing.
constexpr int XEmbedPollMs = 1000;

// Whether Qt made the process's icons StatusNotifierItems: it looks for a host once, when the
// first icon is made, and keeps to its answer.
enum class TIconKind { Unknown, XEmbed, StatusNotifier };
TIconKind gIconKind = TIconKind::Unknown;

// The X screen the program runs on: the number after the dot of DISPLAY (":0.1"), else 0.
int ScreenNumber()
{
  const QByteArray display = qgetenv("DISPLAY");
  const qsizetype colon = display.lastIndexOf(':');
  const qsizetype dot = display.lastIndexOf('.');
  if (colon < 0 || dot < colon) return 0;
  bool ok = false;
  const int screen = display.mid(dot + 1).toInt(&ok);
  return ok && screen >= 0 ? screen : 0;
}

} // namespace

TQtTrayShell::TQtTrayShell(QObject* Parent) : QObject(Parent), FXEmbedPoll(new QTimer(this))
{
  FXEmbedPoll->setInterval(XEmbedPollMs);
  connect(FXEmbedPoll, &QTimer::timeout, this, &TQtTrayShell::TrayHostChanged);
}

TQtTrayShell::~TQtTrayShell()
{
  for (auto& [key, entry] : FEntries) delete entry.Icon;
}

void TQtTrayShell::SetHostProbe(std::function<bool()> Probe)
{
  FHostProbe = std::move(Probe);
}

bool TQtTrayShell::HostAvailable() const
{
  if (FHostProbe) return FHostProbe();
  return ProbeDBus() || ProbeXEmbed();
}

bool TQtTrayShell::StatusNotifierItems()
{
  return gIconKind == TIconKind::StatusNotifier;
}

bool TQtTrayShell::ProbeDBus() const
{
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!bus.interface()->isServiceRegistered(WatcherService).value()) return false;
  // Qt uses the watcher only once a host has registered with it.
  QDBusInterface watcher(WatcherService, WatcherPath, WatcherService, bus);
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool TQtTrayShell::ProbeXEmbed() const
{
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(ScreenNumber());
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  if (!owner) return false;
  const bool found = owner->owner != XCB_WINDOW_NONE;
  free(owner);
  return found;
}

void TQtTrayShell::WatchForHost()
{
  if (FHostProbe) return;   // tests call TrayHostChanged themselves
  if (!FWatchingDBus) {
    FWatchingDBus = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      auto* watcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
      connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TQtTrayShell::TrayHostChanged);
      bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(TrayHostChanged()));
    }
  }
  const bool waiting = std::any_of(FEntries.begin(), FEntries.end(), [](const auto& e) { return !e.second.Icon; });
  if (waiting && QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (!FXEmbedPoll->isActive()) FXEmbedPoll->start();
  } else {
    FXEmbedPoll->stop();
  }
}

void TQtTrayShell::TrayHostChanged()
{
  const bool available = HostAvailable();
  if (available)
    for (auto& [key, entry] : FEntries)
      if (!entry.Icon) Show(entry);
  WatchForHost();
  if (available != FLastAvailable) {
    FLastAvailable = available;
    emit HostAvailableChanged(available);
  }
}

bool TQtTrayShell::Add(const TNotifyIconData& Data)
{
  const TKey key{Data.Window, Data.ID};
  if (!Data.Window || FEntries.count(key)) return false;
  TEntry& entry = FEntries[key];
  entry.Data = Data;
  FLastAvailable = HostAvailable();
  if (FLastAvailable) Show(entry);
  WatchForHost();
  return true;
}

bool TQtTrayShell::Modify(const TNotifyIconData& Data)
{
  const auto it = FEntries.find(TKey{Data.Window, Data.ID});
  if (it == FEntries.end()) return false;
  it->second.Data = Data;
  if (it->second.Icon) Apply(it->second);
  return true;
}

bool TQtTrayShell::Delete(const TNotifyIconData& Data)
{
  const auto it = FEntries.find(TKey{Data.Window, Data.ID});
  if (it == FEntries.end()) return false;
  if (QSystemTrayIcon* icon = it->second.Icon) {
    icon->hide();
    icon->disconnect(this);
    // The record may go away from inside the icon's own click handler.
    icon->deleteLater();
  }
  FEntries.erase(it);
  WatchForHost();
  return true;
}

void TQtTrayShell::SetMenu(const TNotifyIconData& Data, QMenu* Menu)
{
  const auto it = FEntries.find(TKey{Data.Window, Data.ID});
  if (it == FEntries.end()) return;
  it->second.Menu = Menu;
  if (it->second.Icon && StatusNotifierItems()) it->second.Icon->setContextMenu(Menu);
}

void TQtTrayShell::ShowNotification(const QString& Title, const QString& Body, std::function<void()> OnClick,
                                    const QString& ActionLabel, std::function<void()> OnAction)
{
  Notifier().Show(Title, Body, std::move(OnClick), ActionLabel, std::move(OnAction));
}

void TQtTrayShell::WithdrawNotification()
{
  Notifier().Withdraw();
}

bool TQtTrayShell::NotificationsInhibited()
{
  return Notifier().Inhibited();
}

TDesktopNotifier& TQtTrayShell::Notifier()
{
  if (!FNotifier) FNotifier = new TDesktopNotifier(this);
  return *FNotifier;
}

QSystemTrayIcon* TQtTrayShell::SystemTrayIcon(const TTrayWindow* Window, int ID) const
{
  const auto it = FEntries.find(TKey{Window, ID});
  return it == FEntries.end() ? nullptr : it->second.Icon;
}

bool TQtTrayShell::Holds(const TTrayWindow* Window, int ID) const
{
  return FEntries.count(TKey{Window, ID}) != 0;
}

QString TQtTrayShell::TipText(const std::string& Tip)
{
  // A multi-byte character that the length limit cut short is dropped, not shown as garbage.
  std::size_t end = Tip.size();
  std::size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(Tip[lead - 1]) & 0xC0) == 0x80 && end - lead < 3) --lead;
  if (lead > 0) {
    const unsigned char first = static_cast<unsigned char>(Tip[lead - 1]);
    const std::size_t have = end - lead + 1;
    const std::size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (first >= 0xC0 && have < need) end = lead - 1;
  }
  return QString::fromUtf8(Tip.data(), static_cast<qsizetype>(end));
}

void TQtTrayShell::Apply(TEntry& Entry)
{
  const TNotifyIconData& data = Entry.Data;
  if (data.Flags & TrayMsg::NIF_ICON) Entry.Icon->setIcon(data.Icon);
  if (data.Flags & TrayMsg::NIF_TIP) Entry.Icon->setToolTip(TipText(data.TipText()));
  NameXEmbedIcon(Entry);
}

void TQtTrayShell::NameXEmbedIcon(const TEntry& Entry)
{
  // The icon that Qt embeds in an XEmbed tray is a small window of its own with the tip as its
  // tooltip and nothing a screen reader could read: it gets the tip, after the program's name,
  // as its accessible name (a StatusNotifierItem carries the tip itself).
  if (StatusNotifierItems() || !Entry.Icon->isVisible()) return;
  const QString tip = Entry.Icon->toolTip();
  const QString name = QGuiApplication::applicationDisplayName() + QStringLiteral(": ") + tip;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->inherits("QSystemTrayIconSys") && window->toolTip() == tip && window->accessibleName() != name)
      window->setAccessibleName(name);
}

void TQtTrayShell::Show(TEntry& Entry)
{
  const TKey key{Entry.Data.Window, Entry.Data.ID};
  // Qt chooses the kind of icon when it makes the first one, by the same test as ProbeDBus.
  if (gIconKind == TIconKind::Unknown) gIconKind = ProbeDBus() ? TIconKind::StatusNotifier : TIconKind::XEmbed;
  Entry.Icon = new QSystemTrayIcon();
  Apply(Entry);
  // A StatusNotifierItem host gets the menu and opens it itself. An XEmbed tray gets none: a
  // right click comes back as a callback, and the tray icon decides whether its menu pops up.
  if (StatusNotifierItems() && Entry.Menu) Entry.Icon->setContextMenu(Entry.Menu);
  connect(Entry.Icon, &QSystemTrayIcon::activated, this,
          [this, key](QSystemTrayIcon::ActivationReason reason) { Activated(key, reason); });
  Entry.Icon->show();
  NameXEmbedIcon(Entry);
}

void TQtTrayShell::Activated(TKey Key, QSystemTrayIcon::ActivationReason Reason)
{
  const auto it = FEntries.find(Key);
  if (it == FEntries.end()) return;
  const TNotifyIconData& data = it->second.Data;
  if (!(data.Flags & TrayMsg::NIF_MESSAGE)) return;
  int mouse = 0;
  switch (Reason) {
  case QSystemTrayIcon::Trigger:
    // A host's activation is its only click: the icon's main action, the double click.
    mouse = StatusNotifierItems() ? TrayMsg::WM_LBUTTONDBLCLK : TrayMsg::WM_LBUTTONUP;
    break;
  case QSystemTrayIcon::DoubleClick: mouse = TrayMsg::WM_LBUTTONDBLCLK; break;
  case QSystemTrayIcon::Context: mouse = TrayMsg::WM_RBUTTONUP; break;
  case QSystemTrayIcon::MiddleClick: mouse = TrayMsg::WM_MBUTTONUP; break;
  default: return;
  }
  TTrayWindow* window = data.Window;
  const unsigned message = data.CallbackMessage;
  const int id = data.ID;
  window->WndProc(message, id, mouse);
}

TQtTrayShell& QtTrayShell()
{
  // Parented to the application, so that its icons go before the application does.
  static QPointer<TQtTrayShell> shell;
  if (!shell) shell = new TQtTrayShell(QCoreApplication::instance());
  return *shell;
}
