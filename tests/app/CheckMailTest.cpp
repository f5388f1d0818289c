// The mail check of the real main window against a scripted POP3 server: what is new, what the
// tray, the status bar and the list show, which notifications follow, and the failures.
#include "FormFixture.h"
#include "fakes/ModelPop3Server.h"
#include "windows/TX_Source.h"

#include "app/TX_Consts.h"
#include "tray/TX_Tray.h"

#include "TarvexResources.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

const std::vector<ServerMessage> ThreeMessages = {WithID("<a@x>"), WithID("<b@x>"), WithID("<c@x>")};

std::string StatusBarText(const TTarvexForm& form)
{
  return form.findChild<QLabel*>(QStringLiteral("StatusBarText"))->text().toStdString();
}

}  // namespace

TEST_F(FormTest, FirstCheckReportsNewMailAndTheSecondNone)
{
  Form->Options().ShowReader = true;
  WholeCheck(Server, ThreeMessages);
  WholeCheck(Server, ThreeMessages);
  WholeCheck(Server, ThreeMessages);

  bool result = false;
  EXPECT_EQ(Check(false, &result), std::vector<std::string>{SNewMail});
  EXPECT_TRUE(result);
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(Shell.Readers, std::vector<std::string>{"/usr/local/bin/reader"});
  EXPECT_EQ(Form->StatusText(), "Messages: 3");
  EXPECT_EQ(StatusBarText(*Form), "Messages: 3");
  EXPECT_EQ(TrayTip(), "Messages: 3");
  EXPECT_EQ(Form->StateIcon(), "MBOX3");
  EXPECT_EQ(MailBoxIDs(), (std::vector<std::string>{"<a@x>", "<b@x>", "<c@x>"}));
  EXPECT_EQ(Form->MailBox().Items(1).Text(), HeaderText(ThreeMessages[1]));
  EXPECT_EQ(RowCount(), 3);

  // The same messages again: a manual check says so, a timer check says nothing.
  EXPECT_EQ(Check(true), std::vector<std::string>{SNoNewMail});
  Form->Options().MessageBox = false;
  EXPECT_TRUE(Check(false).empty());
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(Shell.Readers.size(), 1u);
  EXPECT_EQ(Form->Busy(), 0);
  ExpectNoServerProblems();
}

TEST_F(FormTest, TheTrayShellGetsTheCountPictureAndHint)
{
  WholeCheck(Server, ThreeMessages);
  Check(false);
  ASSERT_EQ(Tray.Held.size(), 1u);
  const TNotifyIconData& held = Tray.Held.begin()->second;
  EXPECT_EQ(held.TipText(), "Messages: 3");
  EXPECT_EQ(held.Icon.pixmap(16).toImage(), TarvexIcon("MBOX3").pixmap(16).toImage());
  ExpectNoServerProblems();
}

TEST_F(FormTest, AnEmptyMailboxEmptiesTheList)
{
  WholeCheck(Server, ThreeMessages);
  WholeCheck(Server, {});
  WholeCheck(Server, {});
  Check(false);
  ASSERT_EQ(RowCount(), 3);

  EXPECT_EQ(Check(true), std::vector<std::string>{SNoNewMail});
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(Form->MailBox().Count(), 0);
  EXPECT_EQ(Form->StateIcon(), "MBOX0");
  EXPECT_EQ(Form->StatusText(), "Messages: 0");
  EXPECT_TRUE(Check(false).empty());  // a timer check of nothing new shows nothing
  ExpectNoServerProblems();
}

TEST_F(FormTest, TheCountChoosesThePicture)
{
  const struct {
    int count;
    const char* icon;
  } cases[] = {{1, "MBOX1"}, {9, "MBOX9"}, {10, "MBOX99"}, {11, "MBOX99"}};
  for (const auto& c : cases) {
    ScriptedPop3Server server;
    Form->Options().Port = server.Port();
    std::vector<ServerMessage> messages;
    for (int i = 0; i < c.count; ++i) messages.push_back(WithID("<" + std::to_string(i) + "@x>"));
    WholeCheck(server, messages);
    Check(false);
    EXPECT_EQ(Form->StateIcon(), c.icon) << c.count;
    EXPECT_EQ(Form->StatusText(), "Messages: " + std::to_string(c.count));
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
  }
}

// What counts as new: a Message-ID that no message of the previous mailbox has, compared
// without regard to letter case; an empty one (no field) matches the first empty one.
TEST_F(FormTest, NewMeansAMessageIDThePreviousMailboxLacks)
{
  const auto noID = [](const std::string& subject) {
    return ServerMessage{MakeHeaders("x@y", subject, "Mon, 14 Dec 2026 09:00:00 +0000", ""), 50};
  };
  const struct {
    const char* name;
    std::vector<ServerMessage> first, second;
    bool news;
  } cases[] = {
      {"one deleted on the server", ThreeMessages, {WithID("<a@x>"), WithID("<c@x>")}, false},
      {"one added", ThreeMessages, {WithID("<a@x>"), WithID("<b@x>"), WithID("<c@x>"), WithID("<d@x>")}, true},
      {"case of the ID differs", ThreeMessages, {WithID("<A@X>"), WithID("<b@x>"), WithID("<C@x>")}, false},
      {"two without an ID after one without", {WithID("<a@x>"), noID("one")}, {noID("two"), noID("three")}, false},
      {"one without an ID, none before", ThreeMessages, {WithID("<a@x>"), noID("new")}, true},
  };
  for (const auto& c : cases) {
    ScriptedPop3Server server;
    Form = nullptr;
    SetUp();
    Form->Options().Port = server.Port();
    WholeCheck(server, c.first);
    WholeCheck(server, c.second);
    Check(false);
    const int beeps = Shell.Beeps;
    const auto boxes = Check(false);
    EXPECT_EQ(Shell.Beeps - beeps, c.news ? 1 : 0) << c.name;
    EXPECT_EQ(boxes, c.news ? std::vector<std::string>{SNewMail} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(Form->MailBox().Count(), static_cast<int>(c.second.size())) << c.name;
    EXPECT_EQ(Form->StatusText(), "Messages: " + std::to_string(c.second.size())) << c.name;
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << c.name << ": " << problem;
  }
}

TEST_F(FormTest, ARetrievedTextStaysWithItsOwnMessage)
{
  WholeCheck(Server, ThreeMessages);
  // <b@x> now comes first on the server, followed by another message whose Message-ID differs
  // from it in letter case only (not news, but not the same message); <c@x> is gone.
  WholeCheck(Server, {WithID("<b@x>"), WithID("<B@x>"), WithID("<a@x>")});
  WholeCheck(Server, {WithID("<a@x>")});
  Check(false);
  const std::string whole = HeaderText(ThreeMessages[1]) + "The body.\r\n";
  TMailMessage& b = Form->MailBox().Items(1);
  b.SetText(whole);
  b.SetRetrieved(true);
  Form->MailBox().Items(2).SetRetrieved(true);

  EXPECT_TRUE(Check(false).empty());  // nothing new
  ASSERT_EQ(Form->MailBox().Count(), 3);
  EXPECT_EQ(Form->MailBox().Items(0).Number(), 1);
  EXPECT_EQ(Form->MailBox().Items(0).Text(), whole);
  EXPECT_TRUE(Form->MailBox().Items(0).Retrieved());
  EXPECT_EQ(Form->MailBox().Items(1).Text(), HeaderText(WithID("<B@x>")));
  EXPECT_FALSE(Form->MailBox().Items(1).Retrieved());
  EXPECT_EQ(Form->MailBox().Items(2).Text(), HeaderText(ThreeMessages[0]));
  EXPECT_FALSE(Form->MailBox().Items(2).Retrieved());

  // A message that left the server takes its text with it.
  Check(false);
  ASSERT_EQ(Form->MailBox().Count(), 1);
  EXPECT_FALSE(Form->MailBox().Items(0).Retrieved());
  ExpectNoServerProblems();
}

// Every failure leaves the mailbox and the list as they were and shows the error picture; only
// failures after the login can end in a box, and only a new message fetched before the failure
// sounds. The same, whichever way the check reads the mailbox: one command at a time, or the
// program's own way (pipelined, and by unique id where the server offers UIDL).
TEST_F(FormTest, FailuresLeaveTheMailboxAndTell)
{
  const auto mail = [](const std::string& MessageID) {
    return ModelPop3Server::Message{HeaderText(WithID(MessageID)) + "body\r\n", "uid" + MessageID};
  };
  const std::vector<std::string> withUidl = {"TOP", "UIDL", "PIPELINING", "USER"};
  const std::vector<std::string> withoutUidl = {"TOP", "PIPELINING", "USER"};  // every message asked for
  struct Case {
    const char* name;
    std::vector<std::string> mailbox;  // the Message-IDs on the server at the failing check
    std::vector<std::string> capabilities;
    const char* greeting;
    const char* refuse;   // the command line the server refuses
    const char* closeAt;  // the command line the server closes the connection at instead
    bool emptyHost;
    const char* status;
    bool box;   // "<status>." on a manual check
    bool beep;
  };
  const Case cases[] = {
      {"no server configured", {"<a@x>", "<b@x>"}, withUidl, "+OK", "", "", true, SConnectFailed, false, false},
      {"greeting refused", {"<a@x>", "<b@x>"}, withUidl, "-ERR go away", "", "", false,
       "Connecting to server failed: the server said: go away", false, false},
      // The timer runs: its checks wait for the user now.
      {"password refused", {"<a@x>", "<b@x>"}, withUidl, "+OK", "PASS secret", "", false,
       "Login refused; checks paused until the settings change; the server said: refused", false, false},
      {"STAT refused", {"<a@x>", "<b@x>"}, withUidl, "+OK", "STAT", "", false, "Checking failed: the server said: refused",
       true, false},
      {"TOP of a known message refused", {"<a@x>", "<b@x>", "<c@x>"}, withoutUidl, "+OK", "TOP 2 0", "", false,
       "Checking failed: the server said: refused", true, false},
      {"LIST 4 of 6 refused after a new message", {"<new@x>", "<a@x>", "<b@x>", "<c@x>", "<d@x>", "<e@x>"},
       withoutUidl, "+OK", "LIST 4", "", false, "Checking failed: the server said: refused", true, true},
      {"connection dropped at the TOP of a new message", {"<a@x>", "<b@x>", "<c@x>"}, withUidl, "+OK", "",
       "TOP 3 0", false, SCheckFailed, true, false},
  };
  for (const TFetchWay way : {TFetchWay::OneAtATime, TFetchWay::Fastest}) {
    for (const Case& c : cases) {
      for (const bool manual : {true, false}) {
        for (const bool messageBox : {true, false}) {
          const std::string name = std::string(c.name) + (way == TFetchWay::Fastest ? ", fastest" : ", one at a time") +
                                   (manual ? ", manual" : ", timer") + (messageBox ? ", box on" : ", box off");
          ModelPop3Server server;
          server.messages = {mail("<a@x>"), mail("<b@x>")};
          Form = nullptr;
          Way = way;
          SetUp();
          Form->Options().Port = server.Port();
          Form->Options().ShowReader = true;
          Check(false);
          ASSERT_EQ(MailBoxIDs(), (std::vector<std::string>{"<a@x>", "<b@x>"})) << name;
          SelectRow(0);
          const auto before = Column(1);
          const int beeps = Shell.Beeps;
          const std::size_t readers = Shell.Readers.size();

          server.messages.clear();
          for (const std::string& id : c.mailbox) server.messages.push_back(mail(id));
          server.capabilities = c.capabilities;
          server.greeting = c.greeting;
          server.refuse = c.refuse;
          server.closeAt = c.closeAt;
          if (c.emptyHost) Form->Options().Host.clear();
          Form->Options().MessageBox = messageBox;
          const std::size_t sent = server.Commands().size();
          bool result = true;
          const auto boxes = Check(manual, &result);

          EXPECT_FALSE(result) << name;
          EXPECT_EQ(Form->StatusText(), c.status) << name;
          EXPECT_EQ(StatusBarText(*Form), c.status) << name;
          EXPECT_EQ(TrayTip(), std::string(c.status).substr(0, 63)) << name;  // as much as a tooltip holds
          EXPECT_EQ(Form->StateIcon(), "MBOX0E") << name;
          EXPECT_EQ(MailBoxIDs(), (std::vector<std::string>{"<a@x>", "<b@x>"})) << name;
          EXPECT_EQ(Column(1), before) << name;
          EXPECT_TRUE(RowSelected(0)) << name;  // the list was not touched
          const bool box = c.box && (manual || messageBox);
          EXPECT_EQ(boxes, box ? std::vector<std::string>{std::string(c.status) + "."} : std::vector<std::string>{})
              << name;
          EXPECT_EQ(Shell.Beeps - beeps, c.beep ? 1 : 0) << name;
          EXPECT_EQ(Shell.Readers.size() - readers, c.beep ? 1u : 0u) << name;
          EXPECT_EQ(Form->Busy(), 0) << name;
          // A session that got as far as a refusal is ended with QUIT.
          if (*c.refuse) {
            EXPECT_GT(server.Commands().size(), sent) << name;
            if (server.Commands().size() > sent) EXPECT_EQ(server.Commands().back(), "QUIT") << name;
          }
        }
      }
    }
  }
}

// A header field that cannot be decoded (a U word that is no uuencode) no longer stops the
// check, in any code page: the check completes and counts every message, the cell shows the
// field's raw text, the row opens and is deleted like any other, and the next check does not
// take the message for new again.
TEST_F(FormTest, AFieldThatDoesNotDecodeNoLongerStopsTheCheck)
{
  const std::string bad = "=?x?U?abc?=";  // lower-case letters are no uuencode characters
  const struct {
    const char* name;
    ServerMessage second;
    int column;  // where the raw text shows; -1 none
  } cases[] = {
      {"Message-ID", {MakeHeaders("z@x", "S", "D", bad), 10}, -1},
      {"From", {MakeHeaders(bad, "S", "D", "<bad@x>"), 10}, 0},
      {"Subject", {MakeHeaders("z@x", bad, "D", "<bad@x>"), 10}, 1},
  };
  for (const int charSet : {-1, 2}) {
    for (const auto& c : cases) {
      const std::string name = std::string(c.name) + " in code page " + std::to_string(charSet);
      ScriptedPop3Server server;
      Form = nullptr;
      SetUp();
      Form->Options().Port = server.Port();
      Form->SetCharSet(charSet);
      const std::vector<ServerMessage> messages = {ThreeMessages[0], c.second, ThreeMessages[2]};
      WholeCheck(server, messages);
      bool result = false;
      EXPECT_EQ(Check(true, &result), std::vector<std::string>{"You have new mail."}) << name;
      EXPECT_TRUE(result) << name;
      EXPECT_EQ(Form->StatusText(), "Messages: 3") << name;
      EXPECT_EQ(Form->StateIcon(), "MBOX3") << name;
      EXPECT_EQ(Form->Busy(), 0) << name;
      ASSERT_EQ(RowCount(), 3) << name;
      for (int row = 0; row < 3; ++row) EXPECT_NE(Form->RowMessage(row), nullptr) << name;
      if (c.column >= 0) {
        const std::vector<std::string> texts = Column(c.column);
        EXPECT_NE(std::find(texts.begin(), texts.end(), bad), texts.end()) << name;
      }

      // The same mailbox again: nothing is new.
      WholeCheck(server, messages);
      EXPECT_EQ(Check(true), std::vector<std::string>{"No new messages."}) << name;

      // The row opens (its whole text is fetched) and is deleted.
      // Each command first confirms that 2 still names that message (TOP 2 0, the same header lines).
      const std::string top = HeaderText(c.second) + ".\r\n";
      Scenario& retrieve = LoggedIn(server).Expect("TOP 2 0").Line("+OK").Send(top).Expect("RETR 2").Line("+OK").Send(
          HeaderText(c.second) + "body\r\n.\r\n");
      retrieve.Expect("QUIT").Line("+OK");
      EXPECT_TRUE(Form->OpenMessage(2)) << name;
      EXPECT_EQ(SourceForms().size(), 1u) << name;
      for (TSourceForm* window : SourceForms()) delete window;
      LoggedIn(server).Expect("TOP 2 0").Line("+OK").Send(top).Expect("DELE 2").Line("+OK").Expect("QUIT").Line("+OK");
      MsgBoxTestHook::AnswerNext(IDYES);
      EXPECT_TRUE(Form->DeleteMessages({2})) << name;
      EXPECT_EQ(Form->MailBox().Count(), 2) << name;
      EXPECT_EQ(RowCount(), 2) << name;
      MsgBoxTestHook::Reset();
      Form->SetCharSet(-1);  // the window stores its code page when it goes
      for (const std::string& problem : server.Problems()) ADD_FAILURE() << name << ": " << problem;
    }
  }
}

// Ticks of the timer while a check waits for the server do nothing; the next tick after it
// checks again. While the check runs, its menu items are disabled and F5 does nothing.
TEST_F(FormTest, TheTimerDuringACheckDoesNothing)
{
  LoggedIn(Server).Expect("STAT").Pause(300).Line("+OK 0 0").Expect("QUIT").Line("+OK");
  WholeCheck(Server, ThreeMessages);

  auto* timer = Form->findChild<QTimer*>(QStringLiteral("Timer"));
  auto* checkItem = Form->findChild<QAction*>(QStringLiteral("MailCheckItem"));
  auto* optionsItem = Form->findChild<QAction*>(QStringLiteral("MailOptionsItem"));
  QTreeView& view = KeyboardView();
  QSignalSpy ticks(timer, &QTimer::timeout);
  timer->start(20);
  bool enabledDuringCheck = true;
  QTimer::singleShot(100, Form.get(), [&] {
    // The items are disabled without their menus opening.
    enabledDuringCheck = checkItem->isEnabled() || optionsItem->isEnabled();
    QTest::keyClick(&view, Qt::Key_F5);
  });
  EXPECT_EQ(Check(true), std::vector<std::string>{SNoNewMail});
  EXPECT_GE(ticks.count(), 3);
  EXPECT_FALSE(enabledDuringCheck);
  EXPECT_EQ(Server.ConnectionCount(), 1u);

  timer->setSingleShot(true);
  timer->start(20);
  MsgBoxTestHook::AnswerNext(IDOK);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Server.ConnectionCount() == 2u && Form->Busy() == 0; }, 5000));
  EXPECT_EQ(Form->MailBox().Count(), 3);
  EXPECT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);  // "You have new mail."
  Form->MailMenuClick();
  EXPECT_TRUE(checkItem->isEnabled());
  ExpectNoServerProblems();
}

// A quit request that arrives while the check waits makes the waiting operation fail; the check
// then ends without any notification. The mailbox is replaced only when every message came in.
TEST_F(FormTest, AQuitRequestDuringACheckSilencesIt)
{
  const struct {
    const char* name;
    bool duringQuit;
  } cases[] = {{"while TOP 2 waits", false}, {"while QUIT waits", true}};
  for (const auto& c : cases) {
    ScriptedPop3Server server;
    Form = nullptr;
    SetUp();
    Form->Options().Port = server.Port();
    Form->Options().ShowReader = true;
    Scenario& session = LoggedIn(server).Expect("STAT").Line("+OK 2 0");
    Fetch(session, 1, ThreeMessages[0]);
    if (c.duringQuit)
      Fetch(session, 2, ThreeMessages[1]).Expect("QUIT").Pause(2000).Line("+OK");
    else
      session.Expect("TOP 2 0").Pause(2000).Line("-ERR too late");
    // The request comes as soon as the server has the command that now waits for its reply.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const auto lines = server.Received(0);
      if (!lines.empty() && lines.back() == (c.duringQuit ? "QUIT" : "TOP 2 0") && !Terminating()) RequestTerminate();
    });
    watch.start(5);
    MsgBoxTestHook::AnswerNext(IDOK);
    const bool result = Form->CheckMail(true);

    EXPECT_EQ(result, c.duringQuit) << c.name;
    EXPECT_EQ(MsgBoxTestHook::Pending(), 1) << c.name;  // no box
    EXPECT_EQ(Shell.Beeps, 0) << c.name;
    EXPECT_TRUE(Shell.Readers.empty()) << c.name;
    EXPECT_EQ(Form->MailBox().Count(), c.duringQuit ? 2 : 0) << c.name;
    EXPECT_EQ(Form->StatusText(), c.duringQuit ? "Messages: 2" : SCheckFailed) << c.name;
    EXPECT_EQ(Form->Busy(), 0) << c.name;
    MsgBoxTestHook::Reset();
    ResetTerminate();
  }
}

TEST_F(FormTest, SetupTimerArmsOnlyAnIntervalThatFits)
{
  auto* timer = Form->findChild<QTimer*>(QStringLiteral("Timer"));
  const struct {
    bool checking;
    int minutes;
    bool active;
  } cases[] = {
      {true, 5, true}, {false, 5, false}, {true, 0, false}, {true, -3, false},
      {true, 35791, true},   // 2,147,460,000 ms, the largest that fits
      {true, 35792, false},  // 2,147,520,000 ms does not
  };
  for (const auto& c : cases) {
    Form->Options().Checking = c.checking;
    Form->Options().CheckInterval = c.minutes;
    timer->start(1000000);  // whatever ran before
    Form->SetupTimer();
    EXPECT_EQ(timer->isActive(), c.active) << c.minutes;
    if (c.active) {
      EXPECT_EQ(timer->interval(), c.minutes * 60 * 1000);
      EXPECT_GT(timer->remainingTime(), c.minutes * 60 * 1000 - 5000);  // a fresh countdown
    }
  }
}

TEST_F(FormTest, MenuCheckRunsAManualCheck)
{
  WholeCheck(Server, ThreeMessages);
  auto* checkItem = Form->findChild<QAction*>(QStringLiteral("MailCheckItem"));
  MsgBoxTestHook::AnswerNext(IDOK);
  checkItem->trigger();
  EXPECT_EQ(Form->MailBox().Count(), 3);
  ASSERT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);

  // The reader item is enabled exactly when a reader is set.
  auto* readerItem = Form->findChild<QAction*>(QStringLiteral("MailReaderItem"));
  Form->MailMenuClick();
  EXPECT_TRUE(readerItem->isEnabled());
  readerItem->trigger();
  EXPECT_EQ(Shell.Readers, std::vector<std::string>{"/usr/local/bin/reader"});
  Form->Options().MailReader.clear();
  Form->MailMenuClick();
  EXPECT_FALSE(readerItem->isEnabled());
  ExpectNoServerProblems();
}
