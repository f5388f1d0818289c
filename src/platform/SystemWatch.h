#pragma once
// The machine as a program that talks to a server sees it: whether the network can be reached
// (NetworkManager, read through QNetworkInformation) and when the machine goes to sleep and wakes
// up again (logind's PrepareForSleep on the system bus).
//
// Where NetworkManager does not run, the network counts as reachable and never changes; where
// logind does not run, no sleep is ever heard. The program then behaves as it always did.
#include <QObject>

class TSystemWatch : public QObject {
  Q_OBJECT

public:
  explicit TSystemWatch(QObject* Parent = nullptr);
  ~TSystemWatch() override;
  TSystemWatch(const TSystemWatch&) = delete;
  TSystemWatch& operator=(const TSystemWatch&) = delete;

  // False only while the network is known to be down (NetworkManager says disconnected); a
  // network that is only partly there (local, site), or whose state nobody reports, counts as
  // reachable: a server on the local network may still answer. States on the way (connecting,
  // NetworkManager asleep) leave it as it was.
  bool Online() const { return FOnline; }
  // Whether NetworkManager reports the network's state at all.
  bool NetworkKnown() const { return FNetworkKnown; }
  // Between the announcement of sleep and the wake-up.
  bool Asleep() const { return FAsleep; }

signals:
  void OnlineChanged(bool Online);
  // The machine is about to sleep: connections are about to die.
  void Sleeping();
  // The machine woke up.
  void Woken();

private slots:
  void PrepareForSleep(bool Before);

private:
  void ReachabilityChanged();

  bool FOnline = true;
  bool FNetworkKnown = false;
  bool FAsleep = false;
};
