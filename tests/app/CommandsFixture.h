// The main window with a mailbox from a first check, ready for the commands on its messages:
// scenarios for retrieving and deleting, row selection, and what the tray was told meanwhile.
#pragma once

#include "FormFixture.h"

#include "windows/TX_Source.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>

// A whole message as the server holds it: the check's header lines, an empty line and a body.
inline std::string WholeText(const ServerMessage& Message, const std::string& Body)
{
  return HeaderText(Message) + Body;
}

// RETR n answered with the text (its lines already end in CR LF; none begins with a dot).
inline Scenario& Retr(Scenario& Session, int Number, const std::string& Text)
{
  return Session.Expect("RETR " + std::to_string(Number)).Line("+OK").Send(Text + ".\r\n");
}

// A command's first step: TOP n 0 answered with the header lines the check read, which tells the
// command that n still names that message (the scripted checks read no unique ids).
inline Scenario& Confirm(Scenario& Session, int Number, const ServerMessage& Message)
{
  return Session.Expect("TOP " + std::to_string(Number) + " 0").Line("+OK").Send(HeaderText(Message) + ".\r\n");
}

inline Scenario& Quit(Scenario& Session)
{
  return Session.Expect("QUIT").Line("+OK bye");
}

class CommandsTest : public FormTest {
protected:
  void TearDown() override
  {
    // Source windows are top-level windows of their own that destroy themselves when closed.
    for (TSourceForm* form : SourceForms()) form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FormTest::TearDown();
  }

  // A first check that fills the list with these messages (numbered 1.. in this order).
  void Fill(const std::vector<ServerMessage>& Messages)
  {
    WholeCheck(Server, Messages);
    Check(false);
    ASSERT_EQ(Form->MailBox().Count(), static_cast<int>(Messages.size()));
    MarkTray();
  }

  // Forgets what the tray was told so far; Tips() then lists what follows.
  void MarkTray()
  {
    Tray.Calls.clear();
    FMarkedTip = TrayTip();
  }

  // Selects exactly the rows of the messages with these server numbers.
  void Select(std::initializer_list<int> Numbers)
  {
    View().clearSelection();
    for (int row = 0; row < RowCount(); ++row) {
      const TMailMessage* message = Form->RowMessage(row);
      if (message && std::find(Numbers.begin(), Numbers.end(), message->Number()) != Numbers.end()) {
        SelectRow(row);
        list_rows::SetCurrentRow(View(), row);
      }
    }
  }

  // The tray tips set since the list was filled (or MarkTray), each change once.
  std::vector<std::string> Tips() const
  {
    std::vector<std::string> tips;
    std::string last = FMarkedTip;
    for (const FakeTrayShell::Call& call : Tray.Calls)
      if (call.Data.TipText() != last) tips.push_back(last = call.Data.TipText());
    return tips;
  }

  QAction& Item(const char* Name) const { return *Form->findChild<QAction*>(QLatin1String(Name)); }

  // Message-IDs and server numbers of the mailbox, in its order.
  std::vector<std::pair<std::string, int>> Numbered() const
  {
    std::vector<std::pair<std::string, int>> list;
    for (int i = 0; i < Form->MailBox().Count(); ++i)
      list.emplace_back(Form->MailBox().Items(i).GetMessageID(), Form->MailBox().Items(i).Number());
    return list;
  }

  QTemporaryDir Folder;

private:
  std::string FMarkedTip;
};
