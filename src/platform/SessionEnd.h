#pragma once
// The end of the desktop session as the program hears it: SIGTERM (systemd user sessions, most
// Wayland sessions), SIGINT (Ctrl+C in a terminal), SIGHUP (the terminal went away) and the
// session manager's request to save before the session ends. Each arrives as the signal Ended
// from the event loop: the signal handler itself only writes one byte to a pipe that a socket
// notifier reads, so nothing unsafe runs inside it.
#include <QObject>

class QSessionManager;
class QSocketNotifier;

class TSessionEnd : public QObject {
  Q_OBJECT

public:
  // Catches the three signals for the life of the object (one object per process); the old
  // handlers come back when it goes.
  explicit TSessionEnd(QObject* Parent = nullptr);
  ~TSessionEnd() override;
  TSessionEnd(const TSessionEnd&) = delete;
  TSessionEnd& operator=(const TSessionEnd&) = delete;

  // Whether the signals are caught (a pipe could be made).
  bool Active() const { return FNotifier != nullptr; }

signals:
  // Signal: the number of the signal that came, or 0 for the session manager's request.
  void Ended(int Signal);

private:
  void ReadSignals();

  QSocketNotifier* FNotifier = nullptr;
};
