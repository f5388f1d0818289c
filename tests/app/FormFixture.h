// The real main window, started up, with a recording tray shell, a quiet sound and reader, and
// settings made on the spot that point at a scripted POP3 server in this process (no check at
// start-up). Message boxes are answered by the box's test hook and recorded.
#pragma once

#include "app/MailFetch.h"
#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "fakes/ScriptedPop3Server.h"
#include "mail/TX_Mail.h"
#include "platform/DesktopShell.h"
#include "platform/RegistryStore.h"
#include "platform/Terminate.h"
#include "windows/TX_MsgBox.h"

#include "ListRows.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Records what the window asks of the desktop instead of doing it.
class QuietShell : public TShellServices {
public:
  void PlayMailBeep() override { ++Beeps; }
  void OpenReader(const std::string& FileName) override { Readers.push_back(FileName); }
  int Beeps = 0;
  std::vector<std::string> Readers;
};

// One message as the server holds it: its header lines (without the empty line) and size.
struct ServerMessage {
  std::string Headers;
  int Size = 100;
};

// Header lines with the fields the list shows; an empty Message-ID leaves the field out.
inline std::string MakeHeaders(const std::string& From, const std::string& Subject, const std::string& Date,
                               const std::string& MessageID)
{
  std::string text = "From: " + From + "\r\nSubject: " + Subject + "\r\nDate: " + Date + "\r\n";
  if (!MessageID.empty()) text += "Message-ID: " + MessageID + "\r\n";
  return text;
}

inline ServerMessage WithID(const std::string& MessageID, int Size = 100)
{
  return {MakeHeaders("Sender " + MessageID, "About " + MessageID, "Mon, 14 Dec 2026 09:00:00 +0000", MessageID),
          Size};
}

// The header text the window keeps for a message: its lines and the empty line, each with CR LF.
inline std::string HeaderText(const ServerMessage& Message)
{
  return Message.Headers + "\r\n";
}

using Scenario = ScriptedPop3Server::Scenario;

// Greeting, USER and PASS of "alice" accepted.
inline Scenario& LoggedIn(ScriptedPop3Server& Server)
{
  return Server.AddConnection()
      .Line("+OK ready")
      .Expect("USER alice")
      .Line("+OK")
      .Expect("PASS secret")
      .Line("+OK logged in");
}

// TOP n 0 and LIST n of one message.
inline Scenario& Fetch(Scenario& Session, int Number, const ServerMessage& Message)
{
  const std::string n = std::to_string(Number);
  return Session.Expect("TOP " + n + " 0")
      .Line("+OK")
      .Send(HeaderText(Message) + ".\r\n")
      .Expect("LIST " + n)
      .Line("+OK " + n + " " + std::to_string(Message.Size));
}

// A whole check of the server's messages, ending with QUIT.
inline Scenario& WholeCheck(ScriptedPop3Server& Server, const std::vector<ServerMessage>& Messages)
{
  Scenario& session = LoggedIn(Server).Expect("STAT").Line("+OK " + std::to_string(Messages.size()) + " 0");
  for (std::size_t i = 0; i < Messages.size(); ++i) Fetch(session, static_cast<int>(i) + 1, Messages[i]);
  return session.Expect("QUIT").Line("+OK bye");
}

// Points Options at a test server on this machine, listening on Port: user "alice" with password
// "secret", plain POP3 (the test servers speak no TLS), and a time-out short enough for a test.
inline void PointAtTestServer(TOptions& Options, const std::string& Port)
{
  Options.Host = "127.0.0.1";
  Options.Port = Port;
  Options.UserName = "alice";
  Options.Password = "secret";
  Options.TimeOut = 5;
  Options.Security = 0;
}

// Settings made on the spot for a window over a test server: no check at start-up, no message
// box and no sound on new mail. A test turns on what it watches.
inline std::unique_ptr<TOptions> TestServerOptions(const std::string& Port)
{
  auto options = std::make_unique<TOptions>();
  PointAtTestServer(*options, Port);
  options->MessageBox = false;
  options->MessageBeep = false;
  options->CheckOnStartup = false;
  return options;
}

class FormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    MsgBoxTestHook::Reset();
    ResetTerminate();
    Shell.Beeps = 0;
    Shell.Readers.clear();
    auto options = TestServerOptions(Server.Port());
    options->MessageBox = true;
    options->MessageBeep = true;
    options->ShowReader = false;
    options->MailReader = "/usr/local/bin/reader";
    TTarvexFormParts parts;
    parts.TrayShell = &Tray;
    parts.Shell = &Shell;
    parts.Options = std::move(options);
    parts.FetchWay = Way;
    parts.ExecuteOptions = [this](TOptions& Options) {
      ++OptionsRuns;
      return Dialog ? Dialog(Options) : false;
    };
    parts.MinuteMs = MinuteMs;
    parts.WallClock = WallClock;
    Form = std::make_unique<TTarvexForm>(std::move(parts));
    ASSERT_TRUE(Form->FormCreate());
  }
  void TearDown() override
  {
    Form.reset();
    MsgBoxTestHook::Reset();
    ResetTerminate();
  }

  // Runs one check with an answer ready for one message box; returns the texts of the boxes
  // shown (none or one).
  std::vector<std::string> Check(bool Manual, bool* Result = nullptr)
  {
    MsgBoxTestHook::AnswerNext(IDOK);
    const bool result = Form->CheckMail(Manual);
    if (Result) *Result = result;
    std::vector<std::string> boxes;
    for (const TMsgBoxRequest& request : MsgBoxTestHook::TakeRequests()) {
      EXPECT_EQ(request.Caption, QStringLiteral("Tarvex 1.7"));
      EXPECT_EQ(request.Flags, MB_ICONWARNING);
      boxes.push_back(request.Text.toStdString());
    }
    MsgBoxTestHook::Reset();
    return boxes;
  }

  void ExpectNoServerProblems() const
  {
    for (const std::string& problem : Server.Problems()) ADD_FAILURE() << problem;
  }

  QTreeView& View() const { return *Form->findChild<QTreeView*>(QStringLiteral("MailView")); }
  int RowCount() const { return list_rows::RowCount(View()); }
  QString RowText(int Row, int Column) const { return list_rows::RowText(View(), Row, Column); }
  void SelectRow(int Row) const { list_rows::SelectRow(View(), Row); }
  bool RowSelected(int Row) const { return list_rows::RowSelected(View(), Row); }
  // The list as the keyboard reaches it: its window shown and active, where the keys of the
  // menu items act.
  QTreeView& KeyboardView() const
  {
    Form->show();
    Form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    return View();
  }

  // Column texts of every row, top to bottom.
  std::vector<std::string> Column(int Index) const
  {
    std::vector<std::string> texts;
    for (int row = 0; row < RowCount(); ++row) texts.push_back(RowText(row, Index).toStdString());
    return texts;
  }

  // Message-IDs of the window's mailbox, in its order.
  std::vector<std::string> MailBoxIDs() const
  {
    std::vector<std::string> ids;
    for (int i = 0; i < Form->MailBox().Count(); ++i) ids.push_back(Form->MailBox().Items(i).GetMessageID());
    return ids;
  }

  // The text the tray shell holds as the icon's tooltip.
  std::string TrayTip() const
  {
    return Tray.Held.empty() ? std::string() : Tray.Held.begin()->second.TipText();
  }

  ScriptedPop3Server Server;
  // How the window's checks read the mailbox: the scripted scenarios expect TOP n 0 and LIST n
  // in turn; a test against a model server may choose the program's own, fastest way.
  TFetchWay Way = TFetchWay::OneAtATime;
  FakeTrayShell Tray;
  QuietShell Shell;
  int OptionsRuns = 0;
  std::function<bool(TOptions&)> Dialog;  // the user's doing in the Options dialog
  // The window's minute and wall clock (a test of the timer shortens the one and moves the other).
  int MinuteMs = 60000;
  std::function<qint64()> WallClock;
  std::unique_ptr<TTarvexForm> Form;
};

// --- The settings key as the program finds it at start and leaves it at the end --------------

// Writes these values into the settings key, as text.
inline void StoreValues(const std::map<std::string, std::string>& Values)
{
  RegistryStore store;
  store.OpenKey(true);
  for (const auto& [name, value] : Values) store.WriteString(name, value);
  store.Flush();
}

// Stores a value that is no single string: a list, as a hand-edited "Name=a, b" reads.
inline void StoreWrongType(const char* Name)
{
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarvex"), QStringLiteral("1.0"));
  settings.setValue(QLatin1String(Name), QStringList{QStringLiteral("a"), QStringLiteral("b")});
}

// A value of the settings key; "(missing)" when it is not there.
inline std::string StoredValue(const std::string& Name)
{
  RegistryStore store;
  store.OpenKey(true);
  return store.ValueExists(Name) ? store.ReadString(Name) : std::string("(missing)");
}

// The settings file's bytes ("" when there is none).
inline QByteArray StoreFileBytes()
{
  QFile file(RegistryStore().FileName());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server settings of a user who has set up the program, pointing at Port.
inline void StoreServerSettings(const std::string& Port)
{
  TOptions options;
  PointAtTestServer(options, Port);
  options.Save();
}

// The window as the program starts it: settings read from the key (nothing made on the spot), a
// recording tray shell, and an Options dialog that the test plays.
class StartUpTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    MsgBoxTestHook::Reset();
    ResetTerminate();
  }
  void TearDown() override
  {
    Form.reset();
    MsgBoxTestHook::Reset();
    ResetTerminate();
  }

  // Builds the window; FormCreate is the test's to call.
  TTarvexForm& MakeForm()
  {
    TTarvexFormParts parts;
    parts.TrayShell = &Tray;
    parts.Shell = &Shell;
    parts.ExecuteOptions = [this](TOptions& Options) {
      ++OptionsRuns;
      return Dialog ? Dialog(Options) : false;
    };
    parts.TrayHostAvailable = [this] { return TrayHost; };
    parts.FetchWay = TFetchWay::OneAtATime;
    Form = std::make_unique<TTarvexForm>(std::move(parts));
    return *Form;
  }

  // Ends the program the way Exit does: the event loop is told to end, then the window goes.
  void Exit()
  {
    Form->findChild<QAction*>(QStringLiteral("TrayExitItem"))->trigger();
    EXPECT_TRUE(Terminating());
    Form.reset();
    ResetTerminate();
  }

  void ExpectNoServerProblems() const
  {
    for (const std::string& problem : Server.Problems()) ADD_FAILURE() << problem;
  }

  ScriptedPop3Server Server;
  // How the window's checks read the mailbox: the scripted scenarios expect TOP n 0 and LIST n
  // in turn; a test against a model server may choose the program's own, fastest way.
  TFetchWay Way = TFetchWay::OneAtATime;
  FakeTrayShell Tray;
  QuietShell Shell;
  bool TrayHost = true;
  int OptionsRuns = 0;
  std::function<bool(TOptions&)> Dialog;  // the user's doing in the Options dialog
  std::unique_ptr<TTarvexForm> Form;
};
