// The timer after failures, with a shortened minute: a check that failed for the network or the
// server is retried after 1, 2, 4, 8 ... minutes, never later than the interval, and the
// interval's rhythm comes back after a success; a refused login pauses the timer's checks until
// a check by hand, new settings or a new sign-in. The process has a system bus without
// NetworkManager or logind: the program behaves as it always did there.
#include "FormFixture.h"

#include "app/TX_Consts.h"
#include "fakes/PrivateSessionBus.h"

#include <QSignalSpy>
#include <QtTest/QtTest>

#include <functional>

namespace {

class SystemBusFirst : public testing::Environment {
public:
  void SetUp() override { PrivateSessionBus::System(); }
};
testing::Environment* const SystemBusStarted = testing::AddGlobalTestEnvironment(new SystemBusFirst);

const std::vector<ServerMessage> TwoMessages = {WithID("<a@x>"), WithID("<b@x>")};

// A connection whose login the server refuses with this reply to PASS (or to USER).
Scenario& RefusedLogin(ScriptedPop3Server& Server, const std::string& Reply, bool AtUser = false)
{
  Scenario& session = Server.AddConnection().Line("+OK ready").Expect("USER alice");
  if (AtUser) return session.Line(Reply).Expect("QUIT").Line("+OK");
  return session.Line("+OK").Expect("PASS secret").Line(Reply).Expect("QUIT").Line("+OK");
}

class RetryTest : public FormTest {
protected:
  static constexpr int Minute = 40;  // ms
  void SetUp() override
  {
    MinuteMs = Minute;
    FormTest::SetUp();
    Form->Options().MessageBox = false;
    Form->Options().MessageBeep = false;
    Form->Options().TimeOut = 5;
  }

  // Starts the timer's rhythm afresh with this interval (in minutes of the test).
  void Rhythm(int Minutes)
  {
    Form->Options().Checking = true;
    Form->Options().CheckInterval = Minutes;
    Form->SetupTimer();
  }

  // Waits until Count checks have ended; their next steps in minutes (0: the timer waits).
  std::vector<int> Steps(QSignalSpy& Spy, int Count)
  {
    EXPECT_TRUE(QTest::qWaitFor([&] { return Spy.count() >= Count; }, 30000)) << Spy.count() << " of " << Count;
    std::vector<int> steps;
    for (const QList<QVariant>& signal : Spy) steps.push_back(signal.at(0).toInt() / Minute);
    return steps;
  }
};

}  // namespace

TEST_F(RetryTest, FailuresAreRetriedSoonerAndSoonerNeverLaterThanTheInterval)
{
  const struct {
    const char* name;
    std::function<void(ScriptedPop3Server&)> failing;  // one failing check
  } rows[] = {
      {"the server closes at once", [](ScriptedPop3Server& s) { s.AddConnection().Close(); }},
      {"the greeting refused", [](ScriptedPop3Server& s) { s.AddConnection().Line("-ERR not now"); }},
      {"STAT refused",
       [](ScriptedPop3Server& s) { LoggedIn(s).Expect("STAT").Line("-ERR locked").Expect("QUIT").Line("+OK"); }},
      // Refusals of the login that a later try may pass: no refused password.
      {"[SYS/TEMP] at the login", [](ScriptedPop3Server& s) { RefusedLogin(s, "-ERR [SYS/TEMP] try again later"); }},
      {"[IN-USE] at the login", [](ScriptedPop3Server& s) { RefusedLogin(s, "-ERR [IN-USE] mailbox locked"); }},
      {"[LOGIN-DELAY] without a time", [](ScriptedPop3Server& s) { RefusedLogin(s, "-ERR [LOGIN-DELAY] too soon"); }},
  };
  for (const auto& row : rows) {
    ScriptedPop3Server server;
    Form->Options().Port = server.Port();
    for (int k = 0; k < 6; ++k) row.failing(server);
    WholeCheck(server, TwoMessages);
    WholeCheck(server, TwoMessages);
    QSignalSpy spy(Form.get(), &TTarvexForm::CheckScheduled);
    Rhythm(10);
    // Six failures, then two successes: the rhythm of 10 minutes again.
    EXPECT_EQ(Steps(spy, 8), (std::vector<int>{1, 2, 4, 8, 10, 10, 10, 10})) << row.name;
    Form->Options().Checking = false;
    Form->SetupTimer();
    EXPECT_EQ(server.ConnectionCount(), 8u) << row.name;
    EXPECT_EQ(Form->MailBox().Count(), 2) << row.name;
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << row.name << ": " << problem;
  }
}

// A refused password is tried once: over ten of the timer's intervals the server sees one
// login. The state and the tray say why the checks wait; each way back lets the timer run again.
TEST_F(RetryTest, ARefusedLoginPausesTheTimerUntilTheUserActs)
{
  // Each refusal with one way back.
  const struct {
    const char* name;
    const char* reply;
    const char* said;  // the server's words as the state tells them
    bool atUser;
    std::function<void(TTarvexForm&)> resume;
  } ways[] = {
      {"PASS refused without a code, then a check by hand", "-ERR no such user or wrong password",
       "no such user or wrong password", false,
       [](TTarvexForm& Form) { Form.findChild<QAction*>(QStringLiteral("MailCheckItem"))->trigger(); }},
      {"PASS refused with [AUTH], then new settings", "-ERR [AUTH] invalid credentials", "invalid credentials", false,
       [](TTarvexForm& Form) { Form.MailOptionsItemClick(); }},
      {"USER refused, then a new sign-in", "-ERR unknown user", "unknown user", true, [](TTarvexForm& Form) { Form.ResumeChecks(); }},
  };
  Dialog = [](TOptions&) { return true; };  // the Options dialog closed with OK
  for (const auto& way : ways) {
    ScriptedPop3Server server;
    Form->Options().Port = server.Port();
    RefusedLogin(server, way.reply, way.atUser);
    QSignalSpy spy(Form.get(), &TTarvexForm::CheckScheduled);
    Rhythm(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 10000)) << way.name;
    QTest::qWait(10 * 2 * Minute + 200);
    EXPECT_EQ(server.ConnectionCount(), 1u) << way.name;
    EXPECT_EQ(spy.count(), 1) << way.name;
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0) << way.name;
    EXPECT_TRUE(Form->ChecksPaused()) << way.name;
    // The pause first, then what the server said.
    const std::string paused = std::string(SChecksPaused) + "; the server said: " + way.said;
    EXPECT_EQ(Form->StatusText(), paused) << way.name;
    EXPECT_EQ(TrayTip(), paused.substr(0, 63)) << way.name;
    EXPECT_EQ(Form->StateIcon(), "MBOX0E") << way.name;
    EXPECT_EQ(Form->StatusAnswer().value(QStringLiteral("state")).toString(), "failed") << way.name;
    EXPECT_EQ(Form->StatusAnswer().value(QStringLiteral("error")).toString().toStdString(), paused) << way.name;

    // The way back: the timer's checks come again.
    WholeCheck(server, TwoMessages);
    WholeCheck(server, TwoMessages);
    MsgBoxTestHook::AnswerNext(IDOK);  // a check by hand shows its box
    way.resume(*Form);
    MsgBoxTestHook::Reset();
    EXPECT_FALSE(Form->ChecksPaused()) << way.name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.ConnectionCount() == 3u && Form->Busy() == 0; }, 10000)) << way.name;
    EXPECT_EQ(Form->MailBox().Count(), 2) << way.name;
    Form->Options().Checking = false;
    Form->SetupTimer();
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << way.name << ": " << problem;
  }
}

// A server that asks for time between logins gets it: the next check comes no sooner, and the
// refusal pauses nothing.
TEST_F(RetryTest, ALoginDelayIsWaitedOut)
{
  RefusedLogin(Server, "-ERR [LOGIN-DELAY 180] wait a little");
  WholeCheck(Server, TwoMessages);
  QSignalSpy spy(Form.get(), &TTarvexForm::CheckScheduled);
  QElapsedTimer since;
  Rhythm(10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 10000));
  since.start();
  EXPECT_FALSE(Form->ChecksPaused());
  EXPECT_EQ(spy.at(0).at(0).toInt(), 3 * Minute);  // 180 seconds
  ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, 10000));
  EXPECT_GE(since.elapsed(), 3 * Minute - 10);
  EXPECT_EQ(Steps(spy, 2), (std::vector<int>{3, 10}));
  EXPECT_EQ(Server.ConnectionCount(), 2u);
  EXPECT_EQ(Form->MailBox().Count(), 2);
  ExpectNoServerProblems();
}

// Where the timer does not run (checking switched off), nothing is paused and nothing retried:
// the failure shows as it always did.
TEST_F(RetryTest, WithoutTheTimerNothingIsRetriedOrPaused)
{
  Form->Options().Checking = false;
  Form->SetupTimer();
  RefusedLogin(Server, "-ERR no");
  Server.AddConnection().Close();
  QSignalSpy spy(Form.get(), &TTarvexForm::CheckScheduled);
  Check(false);
  EXPECT_EQ(Form->StatusText(), std::string(SAuthFailed) + ": the server said: no");
  EXPECT_FALSE(Form->ChecksPaused());
  Check(false);
  EXPECT_EQ(Form->StatusText(), SConnectFailed);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 0);
  EXPECT_FALSE(Form->Offline());  // no NetworkManager on this bus: never offline
  ExpectNoServerProblems();
}
