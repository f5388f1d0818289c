// The desktop notification that a check with new mail shows: its texts, when it comes and when
// not, and its click. First through the recording tray shell, then for real over a private
// session bus to a notification service of the test's own.
#include "CommandsFixture.h"
#include "FormFixture.h"

#include "app/TX_Consts.h"
#include "fakes/FakeNotificationServer.h"
#include "fakes/PrivateSessionBus.h"
#include "tray/TX_DesktopNotifier.h"
#include "tray/TX_QtTrayShell.h"

#include <QDBusPendingCallWatcher>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

// Messages <m1@x> .. <mN@x> as WithID makes them ("Sender <mK@x>", "About <mK@x>").
std::vector<ServerMessage> Messages(int Count)
{
  std::vector<ServerMessage> messages;
  for (int k = 1; k <= Count; ++k) messages.push_back(WithID("<m" + std::to_string(k) + "@x>"));
  return messages;
}

QString Line(int K)
{
  const QString id = QStringLiteral("<m%1@x>").arg(K);
  return QStringLiteral("Sender %1 \u2014 About %1").arg(id);
}

QString Lines(std::initializer_list<int> Ks, const QString& More = {})
{
  QStringList lines;
  for (int k : Ks) lines.append(Line(k));
  if (!More.isEmpty()) lines.append(More);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

using NotificationTest = FormTest;

TEST_F(NotificationTest, ListsTheNewestNewMessagesAndHowManyMore)
{
  WholeCheck(Server, Messages(7));
  WholeCheck(Server, Messages(7));
  WholeCheck(Server, Messages(8));

  EXPECT_EQ(Check(false), std::vector<std::string>{SNewMail});
  ASSERT_EQ(Tray.Notifications.size(), 1u);
  EXPECT_EQ(Tray.Notifications[0].Title, QStringLiteral("You have new mail."));
  EXPECT_EQ(Tray.Notifications[0].Body, Lines({7, 6, 5, 4, 3}, QStringLiteral("and 2 more")));

  // Nothing new: no notification, also on a manual check.
  EXPECT_EQ(Check(true), std::vector<std::string>{SNoNewMail});
  EXPECT_EQ(Tray.Notifications.size(), 1u);

  // One new among known ones: that one alone.
  Check(false);
  ASSERT_EQ(Tray.Notifications.size(), 2u);
  EXPECT_EQ(Tray.Notifications[1].Body, Lines({8}));
  EXPECT_EQ(Shell.Beeps, 2);
  ExpectNoServerProblems();
}

TEST_F(NotificationTest, TheLinesShowSenderAndSubjectAsTheListDoes)
{
  const std::string date = "Mon, 14 Dec 2026 09:00:00 +0000";
  WholeCheck(Server, {{MakeHeaders("Alice <alice@example.org>", "=?UTF-8?B?R3LDvMOfZQ==?=", date, "<a@x>")},
                      {MakeHeaders("=?UTF-8?Q?Bj=C3=B6rn?= <bjorn@example.org>", "", date, "<b@x>")},
                      {MakeHeaders("", "Tab\there", date, "<c@x>")}});
  LoggedIn(Server)
      .Expect("STAT")
      .Line("+OK 1 0")
      .Expect("TOP 1 0")
      .Line("+OK")
      .Send(MakeHeaders("Ivan <ivan@example.ru>", "\xF0\xD2\xC9\xD7\xC5\xD4", date, "<k@x>") + "\r\n.\r\n")
      .Expect("LIST 1")
      .Line("+OK 1 100")
      .Expect("QUIT")
      .Line("+OK");

  Check(false);
  ASSERT_EQ(Tray.Notifications.size(), 1u);
  EXPECT_EQ(Tray.Notifications[0].Body, QStringLiteral("Tab here\n"
                                                       "Bj\u00f6rn <bjorn@example.org>\n"
                                                       "Alice <alice@example.org> \u2014 Gr\u00fc\u00dfe"));

  // Converted from the list's code page as the list shows it.
  Form->SetCharSet(2);  // KOI8-R
  Check(false);
  ASSERT_EQ(Tray.Notifications.size(), 2u);
  EXPECT_EQ(Tray.Notifications[1].Body, QStringLiteral("Ivan <ivan@example.ru> \u2014 \u041f\u0440\u0438\u0432\u0435\u0442"));
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Tray.Notifications[1].Body,
            RowText(0, 0) + QStringLiteral(" \u2014 ") + RowText(0, 1));
  ExpectNoServerProblems();
}

TEST_F(NotificationTest, ComesWhereTheSoundComesAndOnlyWhenSwitchedOn)
{
  const std::vector<ServerMessage> three = Messages(3);
  const struct {
    const char* name;
    bool setting;
    std::function<void(ScriptedPop3Server&)> script;
    std::vector<QString> bodies;  // the notifications shown
    int beeps;
  } cases[] = {
      {"new mail, switched off", false, [&](ScriptedPop3Server& s) { WholeCheck(s, three); }, {}, 1},
      {"the fetch fails after a new message", true,
       [&](ScriptedPop3Server& s) {
         Scenario& session = LoggedIn(s).Expect("STAT").Line("+OK 3 0");
         Fetch(session, 1, three[0]).Expect("TOP 2 0").Line("-ERR gone").Expect("QUIT").Line("+OK");
       },
       {Lines({1})},
       1},
      {"the count fails", true,
       [](ScriptedPop3Server& s) { LoggedIn(s).Expect("STAT").Line("-ERR locked").Expect("QUIT").Line("+OK"); },
       {},
       0},
      {"the login fails", true,
       [](ScriptedPop3Server& s) {
         s.AddConnection().Line("+OK").Expect("USER alice").Line("+OK").Expect("PASS secret").Line("-ERR no")
             .Expect("QUIT").Line("+OK");
       },
       {},
       0},
  };
  for (const auto& c : cases) {
    ScriptedPop3Server server;
    Form = nullptr;
    Tray.Notifications.clear();
    SetUp();
    Form->Options().Port = server.Port();
    Form->Options().ShowNotification = c.setting;
    c.script(server);
    Check(false);
    std::vector<QString> bodies;
    for (const auto& n : Tray.Notifications) bodies.push_back(n.Body);
    EXPECT_EQ(bodies, c.bodies) << c.name;
    EXPECT_EQ(Shell.Beeps, c.beeps) << c.name;
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << c.name << ": " << problem;
  }
}

TEST_F(NotificationTest, AQuitRequestDuringTheCheckSilencesIt)
{
  Scenario& session = LoggedIn(Server).Expect("STAT").Line("+OK 1 0");
  Fetch(session, 1, Messages(1)[0]).Expect("QUIT").Pause(2000).Line("+OK");
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const auto lines = Server.Received(0);
    if (!lines.empty() && lines.back() == "QUIT" && !Terminating()) RequestTerminate();
  });
  watch.start(5);
  EXPECT_TRUE(Form->CheckMail(false));
  EXPECT_TRUE(Tray.Notifications.empty());
  EXPECT_EQ(Shell.Beeps, 0);
}

TEST_F(NotificationTest, AClickShowsTheWindow)
{
  WholeCheck(Server, Messages(2));
  Form->hide();
  Check(false);
  ASSERT_EQ(Tray.Notifications.size(), 1u);
  ASSERT_FALSE(Form->isVisible());
  Tray.ClickNotification();
  EXPECT_TRUE(Form->isVisible());

  // A click that comes after the window has gone does nothing.
  Form = nullptr;
  Tray.ClickNotification();
}

// While the desktop asks for quiet, a check that the user did not ask for plays no sound and
// opens no box; the notification is still sent, for the desktop to keep. A check by hand still
// answers with its box.
TEST_F(NotificationTest, WhileTheDesktopAsksForQuietNoSoundAndNoBox)
{
  Tray.Inhibited = true;
  WholeCheck(Server, Messages(2));
  EXPECT_TRUE(Check(false).empty());
  EXPECT_EQ(Shell.Beeps, 0);
  ASSERT_EQ(Tray.Notifications.size(), 1u);
  EXPECT_EQ(Form->StatusText(), "Messages: 2");
  EXPECT_EQ(Form->MailBox().Count(), 2);

  WholeCheck(Server, Messages(3));
  EXPECT_EQ(Check(true), std::vector<std::string>{SNewMail});
  EXPECT_EQ(Shell.Beeps, 0);
  EXPECT_EQ(Tray.Notifications.size(), 2u);

  // Quiet no more: sound and box as the settings say.
  Tray.Inhibited = false;
  WholeCheck(Server, Messages(4));
  EXPECT_EQ(Check(false), std::vector<std::string>{SNewMail});
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(Tray.Notifications.size(), 3u);
  ExpectNoServerProblems();
}

namespace {

using NotificationLeadsTest = CommandsTest;

}  // namespace

// The notification's click shows the window with the new messages selected and the first of
// them in view; its "Open" opens the newest of them; a later check that finds them all gone
// takes the notification back.
TEST_F(NotificationLeadsTest, TheClickSelectsTheNewMessagesAndOpenOpensTheNewest)
{
  std::vector<ServerMessage> known = Messages(60);
  std::vector<ServerMessage> withNew = known;
  withNew.push_back(WithID("<new1@x>"));
  withNew.push_back(WithID("<new2@x>"));
  Fill(known);
  Form->Options().MessageBox = false;
  Form->resize(600, 300);
  Form->show();
  WholeCheck(Server, withNew);
  Check(false);
  ASSERT_EQ(Tray.Notifications.size(), 2u);
  EXPECT_EQ(Tray.Notifications[1].ActionLabel, QStringLiteral("Open"));

  // Sorted by date the list keeps the server's order: the new ones are far down.
  View().scrollToTop();
  View().clearSelection();
  Form->hide();
  Tray.ClickNotification();
  EXPECT_TRUE(Form->isVisible());
  std::vector<std::string> selected;
  for (const int row : list_rows::SelectedRows(View())) selected.push_back(Form->RowMessage(row)->GetMessageID());
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"<new1@x>", "<new2@x>"}));
  const QModelIndex current = View().currentIndex();
  ASSERT_TRUE(current.isValid());
  EXPECT_TRUE(RowSelected(current.row()));
  const QRect row = View().visualRect(current);
  EXPECT_TRUE(row.top() >= 0 && row.bottom() <= View().viewport()->rect().bottom()) << "not scrolled into view";

  // "Open": the newest new message, number 62.
  Scenario& open = LoggedIn(Server);
  Confirm(open, 62, withNew[61]);
  Quit(Retr(open, 62, WholeText(withNew[61], "the newest\r\n")));
  Tray.InvokeNotificationAction();
  ASSERT_EQ(SourceForms().size(), 1u);
  EXPECT_TRUE(Form->MailBox().Items(Form->MailBox().IndexOfNumber(62)).Retrieved());

  // Still there: the notification stays. All gone: it is taken back.
  WholeCheck(Server, withNew);
  Check(false);
  EXPECT_EQ(Tray.Withdrawals, 0);
  WholeCheck(Server, known);
  Check(false);
  EXPECT_EQ(Tray.Withdrawals, 1);
  EXPECT_EQ(Tray.Notifications.size(), 2u);
  ExpectNoServerProblems();
}

// --- Over the session bus ----------------------------------------------------------------------

namespace {

// The main window on the desktop's tray shell (the real notifier), with a private session bus
// that has a notification service of the test's own.
class BusNotificationTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    MsgBoxTestHook::Reset();
    ResetTerminate();
    ASSERT_TRUE(PrivateSessionBus::Instance().Running()) << PrivateSessionBus::Instance().Error();
    auto options = TestServerOptions(Server.Port());
    options->MessageBeep = true;  // the sound goes to the recording shell, and is counted
    TTarvexFormParts parts;
    parts.TrayShell = &QtTrayShell();  // the desktop's shell; no tray host is needed here
    parts.Shell = &Shell;
    parts.Options = std::move(options);
    parts.FetchWay = TFetchWay::OneAtATime;
    Form = std::make_unique<TTarvexForm>(std::move(parts));
    ASSERT_TRUE(Form->FormCreate());
  }
  void TearDown() override
  {
    Form.reset();
    MsgBoxTestHook::Reset();
    ResetTerminate();
  }

  // A check; then waits until the notifier has nothing under way.
  void Check()
  {
    MsgBoxTestHook::AnswerNext(IDOK);
    Form->CheckMail(false);
    MsgBoxTestHook::Reset();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QtTrayShell().Notifier().Busy(); }, 20000));
  }

  // Waits until everything the service sent so far has reached the program.
  static void RoundTrip()
  {
    QDBusPendingCallWatcher call(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        FakeNotificationServer::Service, FakeNotificationServer::Path, FakeNotificationServer::Service,
        QStringLiteral("GetServerInformation"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 20000));
    QCoreApplication::processEvents();
  }

  ScriptedPop3Server Server;
  QuietShell Shell;
  std::unique_ptr<TTarvexForm> Form;
};

}  // namespace

TEST_F(BusNotificationTest, OneNotificationPerCheckWithNewMailAndItsClick)
{
  FakeNotificationServer service({QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
  ASSERT_TRUE(service.Start());
  WholeCheck(Server, Messages(7));
  WholeCheck(Server, Messages(7));
  WholeCheck(Server, Messages(8));
  WholeCheck(Server, Messages(9));
  WholeCheck(Server, Messages(10));
  Form->hide();

  Check();
  ASSERT_EQ(service.Notifications.size(), 1u);
  const FakeNotificationServer::Notification first = service.Notifications[0];
  EXPECT_EQ(first.Summary, QStringLiteral("You have new mail."));
  // The service reads markup: the addresses are escaped so that they show.
  EXPECT_EQ(first.Body, Lines({7, 6, 5, 4, 3}, QStringLiteral("and 2 more"))
                            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
                            .replace(QLatin1Char('>'), QLatin1String("&gt;")));
  EXPECT_TRUE(first.Actions.contains(QStringLiteral("default")));

  Check();  // nothing new
  Check();  // <m8@x>, in place of the first notification
  ASSERT_EQ(service.Notifications.size(), 2u);
  EXPECT_EQ(service.Notifications[1].Body, QStringLiteral("Sender &lt;m8@x&gt; \u2014 About &lt;m8@x&gt;"));
  EXPECT_EQ(service.Notifications[1].ReplacesId, first.Id);
  EXPECT_EQ(service.Notifications[1].Id, first.Id);

  Form->Options().ShowNotification = false;
  Check();  // <m9@x>, switched off
  Form->Options().ShowNotification = true;
  Check();  // <m10@x>: the next notification is this check's
  ASSERT_EQ(service.Notifications.size(), 3u);
  EXPECT_EQ(service.Notifications[2].Body, QStringLiteral("Sender &lt;m10@x&gt; \u2014 About &lt;m10@x&gt;"));
  EXPECT_EQ(Shell.Beeps, 4);

  // Clicks on other notifications do nothing; a click on ours shows the window.
  service.InvokeAction(first.Id + 1, QStringLiteral("default"));
  RoundTrip();
  EXPECT_FALSE(Form->isVisible());
  service.InvokeAction(service.Notifications[2].Id, QStringLiteral("default"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->isVisible(); }, 20000));
  for (const std::string& problem : Server.Problems()) ADD_FAILURE() << problem;
}

TEST_F(BusNotificationTest, WithoutANotificationServiceTheCheckRunsAsBefore)
{
  WholeCheck(Server, Messages(2));
  Form->Options().MessageBox = true;
  MsgBoxTestHook::AnswerNext(IDOK);
  EXPECT_TRUE(Form->CheckMail(false));
  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("You have new mail."));
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(Form->StatusText(), "Messages: 2");
  // The request to the absent service ends by itself.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QtTrayShell().Notifier().Busy(); }, 20000));
  for (const std::string& problem : Server.Problems()) ADD_FAILURE() << problem;
}

// The desktop's "do not disturb" as the notification service tells it (its Inhibited property);
// the "Open" action and the withdrawal over the bus.
TEST_F(BusNotificationTest, InhibitedServiceOpenActionAndWithdrawal)
{
  FakeNotificationServer service;
  ASSERT_TRUE(service.Start());
  service.Inhibited = true;
  Form->Options().MessageBox = true;
  WholeCheck(Server, Messages(2));
  Check();
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
  EXPECT_EQ(Shell.Beeps, 0);
  ASSERT_EQ(service.Notifications.size(), 1u);
  EXPECT_EQ(service.Notifications[0].Actions,
            (QStringList{QStringLiteral("default"), QStringLiteral("Show Tarvex"), QStringLiteral("open"), QStringLiteral("Open")}));

  service.Inhibited = false;
  WholeCheck(Server, Messages(3));
  MsgBoxTestHook::AnswerNext(IDOK);
  Form->CheckMail(false);
  EXPECT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);
  MsgBoxTestHook::Reset();
  EXPECT_EQ(Shell.Beeps, 1);
  ASSERT_TRUE(QTest::qWaitFor([] { return !QtTrayShell().Notifier().Busy(); }, 20000));
  ASSERT_EQ(service.Notifications.size(), 2u);

  // "Open" on ours: message 3, the newest new one.
  Scenario& open = LoggedIn(Server);
  Confirm(open, 3, Messages(3)[2]);
  Quit(Retr(open, 3, WholeText(Messages(3)[2], "body\r\n")));
  service.InvokeAction(service.Notifications[1].Id, QStringLiteral("open"));
  EXPECT_TRUE(QTest::qWaitFor([] { return SourceForms().size() == 1u; }, 20000));
  for (TSourceForm* form : SourceForms()) form->close();

  // The new message gone: the notification is closed.
  Form->Options().MessageBox = false;
  WholeCheck(Server, Messages(2));
  Check();
  EXPECT_TRUE(QTest::qWaitFor([&] { return service.ClosedByCaller.size() == 1u; }, 20000));
  EXPECT_EQ(service.ClosedByCaller, std::vector<uint>{service.Notifications[1].Id});
  for (const std::string& problem : Server.Problems()) ADD_FAILURE() << problem;
}

// A service without the property is never taken for one that asks for quiet.
TEST_F(BusNotificationTest, AServiceWithoutInhibitedLetsTheSoundPlay)
{
  FakeNotificationServer service;
  service.HasInhibited = false;
  ASSERT_TRUE(service.Start());
  WholeCheck(Server, Messages(1));
  Check();
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(service.Notifications.size(), 1u);
  for (const std::string& problem : Server.Problems()) ADD_FAILURE() << problem;
}
