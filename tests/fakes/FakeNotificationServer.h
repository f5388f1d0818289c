#pragma once
// A desktop notification service (org.freedesktop.Notifications) for tests, on a connection of
// its own to the session bus (see PrivateSessionBus.h), so that every call of the program under
// test really crosses the bus. It records each Notify call, answers with ids as a real service
// does (a replaced notification keeps its id), and plays the user's doing: a click on a
// notification's action, a notification closed. It can also answer every Notify with an error.
// Only for test programs that link Qt's D-Bus module.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <set>
#include <vector>

class FakeNotificationServer : public QDBusVirtualObject {
public:
  struct Notification {
    QString AppName;
    uint ReplacesId = 0;
    QString AppIcon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int ExpireTimeout = 0;
    uint Id = 0;  // the id the service answered with (0 for a refused one)
  };

  static constexpr const char* Service = "org.freedesktop.Notifications";
  static constexpr const char* Path = "/org/freedesktop/Notifications";

  explicit FakeNotificationServer(QStringList Capabilities = {QStringLiteral("body"), QStringLiteral("actions")})
    : FCapabilities(std::move(Capabilities)),
      FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notification-service")))
  {}
  ~FakeNotificationServer() override
  {
    Stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-service"));
  }

  // Takes the service's name on the bus; false when that fails.
  bool Start()
  {
    if (!FBus.isConnected()) return false;
    if (!FBus.registerVirtualObject(QLatin1String(Path), this)) return false;
    FRegistered = true;
    return FBus.registerService(QLatin1String(Service));
  }
  // Gives the name up again: the bus then has no notification service.
  void Stop()
  {
    if (!FRegistered) return;
    FBus.unregisterService(QLatin1String(Service));
    FBus.unregisterObject(QLatin1String(Path));
    FRegistered = false;
  }

  // The user clicks an action of a notification (the default action is the notification itself).
  void InvokeAction(uint Id, const QString& Key)
  {
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(Path), QLatin1String(Service),
                                                     QStringLiteral("ActionInvoked"));
    signal << Id << Key;
    FBus.send(signal);
  }
  // The notification goes away (reason 2: dismissed by the user).
  void Close(uint Id, uint Reason = 2)
  {
    FOpen.erase(Id);
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(Path), QLatin1String(Service),
                                                     QStringLiteral("NotificationClosed"));
    signal << Id << Reason;
    FBus.send(signal);
  }

  std::vector<Notification> Notifications;  // every Notify call, in order
  bool RefuseNotify = false;                // answer Notify with an error
  // The desktop's "do not disturb": the property Inhibited, which a service may lack.
  bool Inhibited = false;
  bool HasInhibited = true;
  std::vector<uint> ClosedByCaller;  // the ids CloseNotification was called with

  QString introspect(const QString&) const override
  {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\">"
        "<method name=\"GetCapabilities\"><arg direction=\"out\" type=\"as\"/></method>"
        "<method name=\"Notify\"><arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"u\"/>"
        "<arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"s\"/>"
        "<arg direction=\"in\" type=\"as\"/><arg direction=\"in\" type=\"a{sv}\"/><arg direction=\"in\" type=\"i\"/>"
        "<arg direction=\"out\" type=\"u\"/></method>"
        "<method name=\"CloseNotification\"><arg direction=\"in\" type=\"u\"/></method>"
        "<method name=\"GetServerInformation\"><arg direction=\"out\" type=\"s\"/><arg direction=\"out\" type=\"s\"/>"
        "<arg direction=\"out\" type=\"s\"/><arg direction=\"out\" type=\"s\"/></method>"
        "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
        "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
        "<property name=\"Inhibited\" type=\"b\" access=\"read\"/>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
  {
    if (Message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString member = Message.member();
    const QList<QVariant> args = Message.arguments();
    if (member == QLatin1String("GetCapabilities")) {
      Connection.send(Message.createReply(QVariant(FCapabilities)));
    } else if (member == QLatin1String("GetServerInformation")) {
      Connection.send(Message.createReply(
          QList<QVariant>{QStringLiteral("fake"), QStringLiteral("tests"), QStringLiteral("1"), QStringLiteral("1.2")}));
    } else if (Message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get") &&
               args.size() == 2 && args[1].toString() == QLatin1String("Inhibited") && HasInhibited) {
      Connection.send(Message.createReply(QVariant::fromValue(QDBusVariant(Inhibited))));
    } else if (Message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
      Connection.send(Message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), member));
    } else if (member == QLatin1String("CloseNotification") && args.size() == 1) {
      ClosedByCaller.push_back(args[0].toUInt());
      Close(args[0].toUInt(), 3);
      Connection.send(Message.createReply());
    } else if (member == QLatin1String("Notify") && args.size() == 8) {
      Notification n;
      n.AppName = args[0].toString();
      n.ReplacesId = args[1].toUInt();
      n.AppIcon = args[2].toString();
      n.Summary = args[3].toString();
      n.Body = args[4].toString();
      n.Actions = args[5].toStringList();
      n.Hints = qdbus_cast<QVariantMap>(args[6]);
      n.ExpireTimeout = args[7].toInt();
      if (RefuseNotify) {
        Notifications.push_back(n);
        Connection.send(Message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                 QStringLiteral("refused")));
        return true;
      }
      // A notification still open keeps its id when replaced; otherwise a new one is made.
      n.Id = n.ReplacesId != 0 && FOpen.count(n.ReplacesId) ? n.ReplacesId : FNextId++;
      FOpen.insert(n.Id);
      Notifications.push_back(n);
      Connection.send(Message.createReply(QVariant::fromValue(n.Id)));
    } else {
      Connection.send(Message.createErrorReply(QDBusError::UnknownMethod, member));
    }
    return true;
  }

private:
  QStringList FCapabilities;
  QDBusConnection FBus;
  std::set<uint> FOpen;
  uint FNextId = 1;
  bool FRegistered = false;
};
