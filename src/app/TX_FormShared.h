// What the source files of the main window share: the list's columns, and the holds that a
// check and a command take on FBusy and on their POP3 session, ended on every way out.
#pragma once

#include "pop3/TX_POP3.h"

#include <functional>
#include <memory>
#include <string>

class TMailMessage;

namespace form_detail {

// Ends the guard of a modal dialog (TTarvexForm::BeginModal) however the dialog ends.
template <class TForm>
class TModalHold {
public:
  explicit TModalHold(TForm& Form) : FForm(Form) {}
  ~TModalHold() { FForm.EndModal(); }
  TModalHold(const TModalHold&) = delete;
  TModalHold& operator=(const TModalHold&) = delete;

private:
  TForm& FForm;
};

// The Message-ID by which the new-mail notification finds a message again; false when it cannot
// be read (a field that does not decode).
bool AnnouncedId(const TMailMessage& Message, std::string& Id);

inline constexpr int MailViewColumns = 4;
inline constexpr int MailViewWidths[MailViewColumns] = {250, 250, 120, 65};

// Ends the hold of a check on FBusy however the check ends. Changed runs after each change of
// FBusy (the enabling of the menu items follows it).
class TBusyHold {
public:
  explicit TBusyHold(int& Busy, std::function<void()> Changed = {}) : FBusy(Busy), FChanged(std::move(Changed))
  {
    ++FBusy;
    if (FChanged) FChanged();
  }
  ~TBusyHold() { Release(); }
  void Release()
  {
    if (!FHeld) return;
    --FBusy;
    FHeld = false;
    if (FChanged) FChanged();
  }
  TBusyHold(const TBusyHold&) = delete;
  TBusyHold& operator=(const TBusyHold&) = delete;

private:
  int& FBusy;
  std::function<void()> FChanged;
  bool FHeld = true;
};

// A session that is sent QUIT and freed however the check ends.
class TSessionHold {
public:
  TSessionHold() : FSession(std::make_unique<TPOP3Session>()) {}
  ~TSessionHold() { Close(); }
  TSessionHold(const TSessionHold&) = delete;
  TSessionHold& operator=(const TSessionHold&) = delete;

  TPOP3Session& operator*() const { return *FSession; }
  TPOP3Session* operator->() const { return FSession.get(); }
  void Close()
  {
    if (!FSession) return;
    FSession->Quit();  // never raises
    FSession.reset();
  }

private:
  std::unique_ptr<TPOP3Session> FSession;
};

}  // namespace form_detail
