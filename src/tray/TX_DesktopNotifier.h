#pragma once
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus).
//
// Every call to the service is asynchronous: Show returns at once, and a service that is absent,
// slow or answers with an error costs nothing visible. The notifier keeps the id the service gave
// its last notification, so that the next one replaces it instead of stacking up, and runs the
// click handler when the service reports the default action of that notification.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

class TDesktopNotifier : public QObject
{
  Q_OBJECT

public:
  // The service on the session bus.
  explicit TDesktopNotifier(QObject* Parent = nullptr);
  // The service on the given bus.
  explicit TDesktopNotifier(const QDBusConnection& Bus, QObject* Parent = nullptr);

  // Shows a notification with a plain-text body (lines separated by "\n"), replacing the one
  // shown before. A notification asked for while the previous one is still on its way is sent
  // once that has been answered; only the latest one waiting is kept.
  void Show(const QString& Title, const QString& Body, std::function<void()> OnClick);
  // The same with an action of its own besides the default one (where the service shows
  // actions): OnAction runs when the user picks the action labelled ActionLabel.
  void Show(const QString& Title, const QString& Body, std::function<void()> OnClick, const QString& ActionLabel,
            std::function<void()> OnAction);
  // Takes the notification shown last back from the screen; one still on its way is taken back
  // as soon as the service has answered it, and one waiting is not sent.
  void Withdraw();
  // Whether the service says notifications are inhibited (the desktop's "do not disturb": its
  // property Inhibited). Asked at each call, waiting at most InhibitedTimeoutMs while the events
  // go on; false where the service or the property is missing.
  bool Inhibited();
  static constexpr int InhibitedTimeoutMs = 1000;

  // The service's id of the notification shown last; 0 when there is none to replace.
  uint NotificationId() const { return FId; }
  // Whether a request to the service is under way.
  bool Busy() const { return FBusy; }

  // The body as a service that reads body markup shows it as typed: "&", "<" and ">" escaped.
  static QString MarkupEscaped(const QString& Text);

  // Milliseconds a call may wait for the service before it counts as failed.
  static constexpr int CallTimeoutMs = 10000;

signals:
  // A request to the service has been answered (or failed) and none is waiting.
  void Idle();

private slots:
  void ActionInvoked(uint Id, const QString& ActionKey);
  void NotificationClosed(uint Id, uint Reason);

private:
  struct TRequest
  {
    QString Title;
    QString Body;
    QString ActionLabel;
  };

  void SendNext();
  void CapabilitiesAnswered(QDBusPendingCallWatcher* Call);
  void Notify(const QStringList& Capabilities);
  QStringList Actions(const QStringList& Capabilities) const;
  void NotifyAnswered(QDBusPendingCallWatcher* Call);
  void Done();

  QDBusConnection FBus;
  std::optional<TRequest> FWaiting;  // the next notification to send
  TRequest FSending;                 // the one under way
  std::function<void()> FOnClick;
  std::function<void()> FOnAction;
  uint FId = 0;
  bool FBusy = false;
  bool FWithdraw = false;  // take the notification under way back once it is answered
};
