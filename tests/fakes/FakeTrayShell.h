#pragma once
// A tray shell that records every request, keeps the records it holds like the real one, and
// lets a test play the shell's mouse callbacks back to the icon's window.
#include "tray/TX_TrayShell.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class FakeTrayShell : public TTrayShell
{
public:
  enum Kind { AddCall, ModifyCall, DeleteCall };
  struct Call
  {
    Kind What;
    TNotifyIconData Data;
  };

  bool Add(const TNotifyIconData& Data) override { return Record(AddCall, Data); }
  bool Modify(const TNotifyIconData& Data) override { return Record(ModifyCall, Data); }
  bool Delete(const TNotifyIconData& Data) override { return Record(DeleteCall, Data); }

  // Notifications are recorded; the last one's handlers are kept for ClickNotification and
  // InvokeNotificationAction.
  struct Notification
  {
    QString Title;
    QString Body;
    QString ActionLabel;
  };
  void ShowNotification(const QString& Title, const QString& Body, std::function<void()> OnClick,
                        const QString& ActionLabel = {}, std::function<void()> OnAction = {}) override
  {
    Notifications.push_back({Title, Body, ActionLabel});
    NotificationClick = std::move(OnClick);
    NotificationAction = std::move(OnAction);
  }
  void WithdrawNotification() override
  {
    ++Withdrawals;
    NotificationClick = nullptr;
    NotificationAction = nullptr;
  }
  bool NotificationsInhibited() override
  {
    ++InhibitedAsked;
    return Inhibited;
  }
  // The user clicks the notification shown last.
  void ClickNotification()
  {
    if (NotificationClick) NotificationClick();
  }
  // The user picks the action of the notification shown last.
  void InvokeNotificationAction()
  {
    if (NotificationAction) NotificationAction();
  }

  // Sends a mouse message over the icon the shell holds for (Window, ID), as the shell would.
  void Mouse(int MouseMessage, int ID = 0)
  {
    for (const auto& [key, data] : Held)
      if (key.second == ID) {
        TTrayWindow* window = data.Window;
        const unsigned message = data.CallbackMessage;
        window->WndProc(message, ID, MouseMessage);   // may change Held
        return;
      }
  }

  std::vector<Call> Calls;
  std::vector<Notification> Notifications;
  std::function<void()> NotificationClick;
  std::function<void()> NotificationAction;
  int Withdrawals = 0;
  bool Inhibited = false;  // the desktop asks for quiet
  int InhibitedAsked = 0;
  std::map<std::pair<const TTrayWindow*, int>, TNotifyIconData> Held;

private:
  bool Record(Kind What, const TNotifyIconData& Data)
  {
    Calls.push_back({What, Data});
    const auto key = std::make_pair(static_cast<const TTrayWindow*>(Data.Window), Data.ID);
    const bool holds = Held.count(key) != 0;
    switch (What) {
    case AddCall:
      if (holds) return false;
      Held[key] = Data;
      return true;
    case ModifyCall:
      if (!holds) return false;
      Held[key] = Data;
      return true;
    case DeleteCall:
      return Held.erase(key) != 0;
    }
    return false;
  }
};
