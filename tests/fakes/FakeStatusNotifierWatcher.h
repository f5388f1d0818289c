#pragma once
// A StatusNotifierWatcher with a host registered, as a desktop panel (KDE Plasma and the like)
// runs it, on a private session bus (see PrivateSessionBus.h). It lives on a connection and a
// thread of its own: the program asks the watcher with blocking calls from its own thread, which
// a watcher on that thread could never answer. It records the items that register.
// Only for test programs that link Qt's D-Bus module.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <memory>

class FakeStatusNotifierWatcher : public QThread {
public:
  static constexpr const char* Service = "org.kde.StatusNotifierWatcher";
  static constexpr const char* Path = "/StatusNotifierWatcher";

  FakeStatusNotifierWatcher() = default;
  ~FakeStatusNotifierWatcher() override
  {
    quit();
    wait();
  }

  // Starts the thread and waits until the watcher owns its name; false when it could not.
  bool Begin()
  {
    start();
    FReady.acquire();
    return FStarted;
  }

  // The services of the items that registered, in order.
  QStringList Items() const
  {
    QMutexLocker lock(&FMutex);
    return FItems;
  }

protected:
  void run() override
  {
    {
      QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-sni-watcher"));
      TObject object(*this);
      FStarted = bus.isConnected() && bus.registerVirtualObject(QLatin1String(Path), &object) &&
                 bus.registerService(QLatin1String(Service));
      FReady.release();
      if (FStarted) exec();
      bus.unregisterService(QLatin1String(Service));
      bus.unregisterObject(QLatin1String(Path));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-sni-watcher"));
  }

private:
  class TObject : public QDBusVirtualObject {
  public:
    explicit TObject(FakeStatusNotifierWatcher& Owner) : FOwner(Owner) {}

    QString introspect(const QString&) const override
    {
      return QStringLiteral(
          "<interface name=\"org.kde.StatusNotifierWatcher\">"
          "<method name=\"RegisterStatusNotifierItem\"><arg direction=\"in\" type=\"s\"/></method>"
          "<method name=\"RegisterStatusNotifierHost\"><arg direction=\"in\" type=\"s\"/></method>"
          "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
          "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
          "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
          "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
          "<signal name=\"StatusNotifierHostRegistered\"/>"
          "</interface>");
    }

    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
    {
      if (Message.type() != QDBusMessage::MethodCallMessage) return false;
      const QString member = Message.member();
      const QList<QVariant> args = Message.arguments();
      if (member == QLatin1String("Introspect")) {
        // A virtual object is asked everything itself, introspection included.
        Connection.send(Message.createReply(QStringLiteral("<node>") + introspect(Message.path()) +
                                            QStringLiteral("</node>")));
      } else if (member == QLatin1String("RegisterStatusNotifierItem") && args.size() == 1) {
        // An item names its service, or only its path on the caller's own connection.
        QString item = args[0].toString();
        if (item.startsWith(QLatin1Char('/'))) item = Message.service() + item;
        {
          QMutexLocker lock(&FOwner.FMutex);
          FOwner.FItems << item;
        }
        Connection.send(Message.createReply());
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(Path), QLatin1String(Service),
                                                         QStringLiteral("StatusNotifierItemRegistered"));
        signal << item;
        Connection.send(signal);
      } else if (member == QLatin1String("RegisterStatusNotifierHost")) {
        Connection.send(Message.createReply());
      } else if (member == QLatin1String("Get") && args.size() == 2) {
        const QString name = args[1].toString();
        QVariant value;
        if (name == QLatin1String("IsStatusNotifierHostRegistered")) value = true;
        else if (name == QLatin1String("ProtocolVersion")) value = 0;
        else if (name == QLatin1String("RegisteredStatusNotifierItems")) value = FOwner.Items();
        if (value.isValid())
          Connection.send(Message.createReply(QVariant::fromValue(QDBusVariant(value))));
        else
          Connection.send(Message.createErrorReply(QDBusError::InvalidArgs, name));
      } else if (member == QLatin1String("GetAll")) {
        QVariantMap all{{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                        {QStringLiteral("ProtocolVersion"), 0},
                        {QStringLiteral("RegisteredStatusNotifierItems"), FOwner.Items()}};
        Connection.send(Message.createReply(QVariant(all)));
      } else {
        Connection.send(Message.createErrorReply(QDBusError::UnknownMethod, member));
      }
      return true;
    }

  private:
    FakeStatusNotifierWatcher& FOwner;
  };

  mutable QMutex FMutex;
  QStringList FItems;
  QSemaphore FReady;
  bool FStarted = false;
};
