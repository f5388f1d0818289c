#include "tray/TX_DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <utility>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

const QString DefaultAction = QStringLiteral("default");
const QString OwnAction = QStringLiteral("open");

QDBusMessage Call(const QString& Method)
{
  return QDBusMessage::createMethodCall(Service, Path, Interface, Method);
}

} // namespace

TDesktopNotifier::TDesktopNotifier(QObject* Parent) : TDesktopNotifier(QDBusConnection::sessionBus(), Parent) {}

TDesktopNotifier::TDesktopNotifier(const QDBusConnection& Bus, QObject* Parent) : QObject(Parent), FBus(Bus)
{
  if (!FBus.isConnected()) return;
  // Signals of the service, whoever owns its name now or later.
  FBus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
               SLOT(ActionInvoked(uint, QString)));
  FBus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint)));
}

void TDesktopNotifier::Show(const QString& Title, const QString& Body, std::function<void()> OnClick)
{
  Show(Title, Body, std::move(OnClick), {}, {});
}

void TDesktopNotifier::Show(const QString& Title, const QString& Body, std::function<void()> OnClick,
                            const QString& ActionLabel, std::function<void()> OnAction)
{
  FOnClick = std::move(OnClick);
  FOnAction = std::move(OnAction);
  FWaiting = TRequest{Title, Body, FOnAction ? ActionLabel : QString()};
  FWithdraw = false;
  SendNext();
}

void TDesktopNotifier::Withdraw()
{
  FWaiting.reset();
  FOnClick = nullptr;
  FOnAction = nullptr;
  if (FBusy) {
    FWithdraw = true;  // once the service has told the id
    return;
  }
  if (FId == 0 || !FBus.isConnected()) return;
  QDBusMessage message = Call(QStringLiteral("CloseNotification"));
  message << FId;
  FId = 0;
  FBus.asyncCall(message, CallTimeoutMs);  // nothing to learn from the answer
}

bool TDesktopNotifier::Inhibited()
{
  if (!FBus.isConnected()) return false;
  QDBusMessage get =
      QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << Interface << QStringLiteral("Inhibited");
  const QDBusMessage reply = FBus.call(get, QDBus::BlockWithGui, InhibitedTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
  return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

QString TDesktopNotifier::MarkupEscaped(const QString& Text)
{
  QString escaped;
  escaped.reserve(Text.size());
  for (const QChar c : Text) {
    switch (c.unicode()) {
    case '&': escaped += QLatin1String("&amp;"); break;
    case '<': escaped += QLatin1String("&lt;"); break;
    case '>': escaped += QLatin1String("&gt;"); break;
    default: escaped += c;
    }
  }
  return escaped;
}

void TDesktopNotifier::SendNext()
{
  if (FBusy || !FWaiting) return;
  if (!FBus.isConnected()) {
    FWaiting.reset();  // no session bus: no notifications
    return;
  }
  FSending = std::move(*FWaiting);
  FWaiting.reset();
  FBusy = true;
  // Whether the service reads markup in the body decides how the body is sent.
  auto* call = new QDBusPendingCallWatcher(FBus.asyncCall(Call(QStringLiteral("GetCapabilities")), CallTimeoutMs), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &TDesktopNotifier::CapabilitiesAnswered);
}

void TDesktopNotifier::CapabilitiesAnswered(QDBusPendingCallWatcher* Call)
{
  Call->deleteLater();
  const QDBusPendingReply<QStringList> reply = *Call;
  if (reply.isError()) {
    // No service, no notifications. A service that only fails to list what it can do still
    // gets the plain text.
    const QString error = reply.error().name();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
      Done();
      return;
    }
    Notify({});
    return;
  }
  Notify(reply.value());
}

QStringList TDesktopNotifier::Actions(const QStringList& Capabilities) const
{
  QStringList actions{DefaultAction, tr("Show Tarvex")};
  if (!FSending.ActionLabel.isEmpty() && Capabilities.contains(QLatin1String("actions")))
    actions << OwnAction << FSending.ActionLabel;
  return actions;
}

void TDesktopNotifier::Notify(const QStringList& Capabilities)
{
  const bool markup = Capabilities.contains(QLatin1String("body-markup"));
  QVariantMap hints;
  hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));  // normal
  // The installed desktop entry (tarvex.desktop): lets the desktop show our name and icon.
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tarvex"));
  QDBusMessage message = Call(QStringLiteral("Notify"));
  message << QStringLiteral("Tarvex")                                   // app_name
          << FId                                                        // replaces_id
          << QStringLiteral("mail-unread")                              // app_icon
          << FSending.Title                                             // summary, never markup
          << (markup ? MarkupEscaped(FSending.Body) : FSending.Body)    // body
          << Actions(Capabilities)                                      // actions: key, label
          << hints << qint32(-1);                                       // expire_timeout: the server's
  auto* call = new QDBusPendingCallWatcher(FBus.asyncCall(message, CallTimeoutMs), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &TDesktopNotifier::NotifyAnswered);
}

void TDesktopNotifier::NotifyAnswered(QDBusPendingCallWatcher* Call)
{
  Call->deleteLater();
  const QDBusPendingReply<uint> reply = *Call;
  if (!reply.isError()) FId = reply.value();
  Done();
}

void TDesktopNotifier::Done()
{
  FBusy = false;
  if (FWithdraw) {
    FWithdraw = false;
    Withdraw();
  }
  SendNext();
  if (!FBusy) emit Idle();
}

void TDesktopNotifier::ActionInvoked(uint Id, const QString& ActionKey)
{
  // Other programs' notifications are reported to every listener: only ours counts.
  if (Id == 0 || Id != FId) return;
  // The handler may show the next notification.
  const std::function<void()> handler = ActionKey == DefaultAction ? FOnClick : ActionKey == OwnAction ? FOnAction : nullptr;
  if (handler) handler();
}

void TDesktopNotifier::NotificationClosed(uint Id, uint)
{
  // Gone from the screen: the next notification is a new one, nothing left to replace.
  if (Id != 0 && Id == FId) FId = 0;
}
