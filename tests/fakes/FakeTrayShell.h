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

  // Notifications are recorded; the last one's click handler is kept for ClickNotification.
  struct Notification
  {
    QString Title;
    QString Body;
  };
  void ShowNotification(const QString& Title, const QString& Body, std::function<void()> OnClick) override
  {
    Notifications.push_back({Title, Body});
    NotificationClick = std::move(OnClick);
  }
  // The user clicks the notification shown last.
  void ClickNotification()
  {
    if (NotificationClick) NotificationClick();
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
