#include "platform/SystemWatch.h"

#include <QDBusConnection>
#include <QNetworkInformation>

namespace {

const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");

// The NetworkManager backend by name: another backend (GLib's) would answer for the machine's
// own view of its links whatever the system bus says.
QNetworkInformation* NetworkInformation()
{
  if (!QNetworkInformation::instance()) QNetworkInformation::loadBackendByName(u"networkmanager");
  return QNetworkInformation::instance();
}

}  // namespace

TSystemWatch::TSystemWatch(QObject* Parent) : QObject(Parent)
{
  if (QNetworkInformation* network = NetworkInformation()) {
    FNetworkKnown = true;
    connect(network, &QNetworkInformation::reachabilityChanged, this, &TSystemWatch::ReachabilityChanged);
    ReachabilityChanged();
  }
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected())
    bus.connect(LoginService, LoginPath, LoginManager, QStringLiteral("PrepareForSleep"), this,
                SLOT(PrepareForSleep(bool)));
}

TSystemWatch::~TSystemWatch()
{
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected())
    bus.disconnect(LoginService, LoginPath, LoginManager, QStringLiteral("PrepareForSleep"), this,
                   SLOT(PrepareForSleep(bool)));
}

void TSystemWatch::ReachabilityChanged()
{
  const QNetworkInformation* network = QNetworkInformation::instance();
  // A state on the way (connecting, NetworkManager asleep) changes nothing: the network counts
  // as back once it is connected again.
  if (network && network->reachability() == QNetworkInformation::Reachability::Unknown) return;
  const bool online = !network || network->reachability() != QNetworkInformation::Reachability::Disconnected;
  if (online == FOnline) return;
  FOnline = online;
  emit OnlineChanged(online);
}

void TSystemWatch::PrepareForSleep(bool Before)
{
  if (Before == FAsleep) return;
  FAsleep = Before;
  if (Before)
    emit Sleeping();
  else
    emit Woken();
}
