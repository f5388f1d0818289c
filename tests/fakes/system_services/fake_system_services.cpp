// NetworkManager and logind for tests, on the system bus that DBUS_SYSTEM_BUS_ADDRESS names (a
// private one of the tests'): org.freedesktop.NetworkManager with the properties that Qt's
// NetworkManager backend reads (State, Connectivity, PrimaryConnection, through
// org.freedesktop.DBus.Properties, and their PropertiesChanged), and org.freedesktop.login1
// whose Manager sends PrepareForSleep. A process of its own, so that a blocking call of the
// program under test never waits on its own thread.
//
// Started with --state N (NetworkManager's state; 70 connected, 20 disconnected) and optionally
// --no-network-manager or --no-logind. It prints "ready" once its names are taken, then reads
// commands from its standard input, one a line, and answers each with "ok":
//   state N      NetworkManager's state becomes N (PropertiesChanged and StateChanged)
//   sleep 1|0    logind's PrepareForSleep(true) before sleep, PrepareForSleep(false) after it
//   quit         ends
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// The service names, object paths and interfaces the fakes take and speak on; Properties is the
// standard interface for property reads and PropertiesChanged.
const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// Serves NetworkManager's root object as a virtual object. FState is the only stored value, and
// every property is derived from it on each request.
class NetworkManager : public QDBusVirtualObject {
public:
  explicit NetworkManager(uint State) : FState(State) {}

  // Any state of 70 or above maps to full connectivity, so 70 gives 4 and 20 gives 1. The map is
  // rebuilt on each call, so Get and GetAll always reflect FState.
  QVariantMap All() const
  {
    // Connectivity: 4 full, 1 none; no active connection behind the state.
    return {{QStringLiteral("State"), QVariant::fromValue<uint>(FState)},
            {QStringLiteral("Connectivity"), QVariant::fromValue<uint>(FState >= 70 ? 4u : 1u)},
            {QStringLiteral("PrimaryConnection"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))},
            {QStringLiteral("NetworkingEnabled"), true}};
  }

  void SetState(uint State)
  {
    FState = State;
    // The arguments follow PropertiesChanged's signature: the interface name, the changed values
    // and an empty list of invalidated names. Only State and Connectivity are sent, since the
    // other values never change.
    QDBusMessage changed = QDBusMessage::createSignal(NmPath, Properties, QStringLiteral("PropertiesChanged"));
    changed << NmService
            << QVariantMap{{QStringLiteral("State"), QVariant::fromValue<uint>(FState)},
                           {QStringLiteral("Connectivity"), QVariant::fromValue<uint>(FState >= 70 ? 4u : 1u)}}
            << QStringList{};
    QDBusConnection::systemBus().send(changed);
    // StateChanged is sent as well, for clients that listen to NetworkManager's own signal instead
    // of the properties interface.
    QDBusMessage old = QDBusMessage::createSignal(NmPath, NmService, QStringLiteral("StateChanged"));
    old << FState;
    QDBusConnection::systemBus().send(old);
  }

  // Describes only the NetworkManager interface, whatever path is asked for.
  QString introspect(const QString&) const override
  {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.NetworkManager\">"
        "<property name=\"State\" type=\"u\" access=\"read\"/>"
        "<property name=\"Connectivity\" type=\"u\" access=\"read\"/>"
        "<property name=\"PrimaryConnection\" type=\"o\" access=\"read\"/>"
        "<property name=\"NetworkingEnabled\" type=\"b\" access=\"read\"/>"
        "<signal name=\"StateChanged\"><arg type=\"u\"/></signal>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
  {
    // Returning false leaves signals and replies to other handlers; every method call below is
    // answered, so each one returns true.
    if (Message.type() != QDBusMessage::MethodCallMessage) return false;
    const QList<QVariant> args = Message.arguments();
    if (Message.interface() == Properties && Message.member() == QLatin1String("GetAll")) {
      Connection.send(Message.createReply(QVariant(All())));
    } else if (Message.interface() == Properties && Message.member() == QLatin1String("Get") && args.size() == 2 &&
               All().contains(args[1].toString())) {
      // The value is wrapped in QDBusVariant so the reply's type is a variant, as Get's signature
      // requires.
      Connection.send(Message.createReply(QVariant::fromValue(QDBusVariant(All().value(args[1].toString())))));
    } else if (Message.member() == QLatin1String("state")) {
      Connection.send(Message.createReply(QVariant::fromValue<uint>(FState)));
    } else {
      Connection.send(Message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), Message.member()));
    }
    return true;
  }

private:
  uint FState;
};

// Serves logind's manager path only to emit PrepareForSleep; it implements no methods.
class Login : public QDBusVirtualObject {
public:
  void PrepareForSleep(bool Before)
  {
    QDBusMessage signal = QDBusMessage::createSignal(LoginPath, LoginManager, QStringLiteral("PrepareForSleep"));
    signal << Before;
    QDBusConnection::systemBus().send(signal);
  }
  QString introspect(const QString&) const override
  {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.login1.Manager\">"
        "<signal name=\"PrepareForSleep\"><arg type=\"b\"/></signal>"
        "</interface>");
  }
  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
  {
    if (Message.type() != QDBusMessage::MethodCallMessage) return false;
    // Every method call gets UnknownMethod, with the member name as the message.
    Connection.send(Message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), Message.member()));
    return true;
  }
};

// Writes one line and flushes it, since standard output is block-buffered on a pipe and the test
// waits for each line.
void Say(const char* Text)
{
  std::fputs(Text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  // --state without a following value leaves 70, and a value that is not a number gives 0.
  uint state = 70;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--state")); at >= 0 && at + 1 < arguments.size())
    state = arguments[at + 1].toUInt();
  const bool withNetworkManager = !arguments.contains(QStringLiteral("--no-network-manager"));
  const bool withLogin = !arguments.contains(QStringLiteral("--no-logind"));

  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "no system bus: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  NetworkManager networkManager(state);
  Login login;
  // The object is registered before the name is taken, so a client that reacts to the name finds
  // the object; either failure ends the process.
  if (withNetworkManager && !(bus.registerVirtualObject(NmPath, &networkManager) && bus.registerService(NmService))) {
    std::fprintf(stderr, "cannot take %s\n", qPrintable(NmService));
    return 1;
  }
  if (withLogin && !(bus.registerVirtualObject(LoginPath, &login) && bus.registerService(LoginService))) {
    std::fprintf(stderr, "cannot take %s\n", qPrintable(LoginService));
    return 1;
  }
  // Printed only after every requested name is held, so the test may start its client once it
  // reads this.
  Say("ready");

  std::string pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  // A read may deliver a partial line or several lines at once; pending keeps the rest until its
  // newline comes.
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero means end of file, which happens when the test has closed the pipe.
    if (n <= 0) {
      app.quit();  // the test went away
      return;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      // trimmed removes a trailing CR and surrounding spaces, so "state 20\r" still matches.
      const QString line = QString::fromStdString(pending.substr(0, end)).trimmed();
      pending.erase(0, end + 1);
      const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (words.size() == 2 && words[0] == QLatin1String("state")) {
        networkManager.SetState(words[1].toUInt());
      } else if (words.size() == 2 && words[0] == QLatin1String("sleep")) {
        login.PrepareForSleep(words[1] == QLatin1String("1"));
      } else if (words.size() == 1 && words[0] == QLatin1String("quit")) {
        Say("ok");
        app.quit();
        return;
      } else {
        // Skips the round trip and the ok, so an unknown line gets exactly one answer.
        Say("unknown command");
        continue;
      }
      // A blocking call to the bus daemon on the same connection. Its reply comes back only after
      // the daemon has read the signals queued ahead of it, so a test that reads "ok" knows they
      // are out.
      bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));  // sent before "ok"
      Say("ok");
    }
  });
  return app.exec();
}
