// The main window on a laptop: the network's coming and going and the machine's sleep, as the
// tests' own NetworkManager and logind on a private system bus tell them; and a wall clock that
// jumps ahead, as after a sleep that nobody announced.
#include "CommandsFixture.h"
#include "FormFixture.h"

#include "app/TX_Consts.h"
#include "fakes/FakeSystemServices.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkInformation>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

testing::Environment* const ServicesStarted = testing::AddGlobalTestEnvironment(new FakeSystemServicesFirst);

const std::vector<ServerMessage> ThreeMessages = {WithID("<a@x>"), WithID("<b@x>"), WithID("<c@x>")};
const std::vector<ServerMessage> FourMessages = {WithID("<a@x>"), WithID("<b@x>"), WithID("<c@x>"), WithID("<d@x>")};

// Whether Qt's network backend (as the program reads it) says the network is there.
bool NetworkUp()
{
  const QNetworkInformation* network = QNetworkInformation::instance();
  return network && network->reachability() == QNetworkInformation::Reachability::Online;
}

class NetworkTest : public FormTest {
protected:
  void SetUp() override
  {
    FakeSystemServices& services = FakeSystemServices::Instance();
    ASSERT_TRUE(services.Running()) << services.Error().toStdString();
    // Each test starts online and awake, whatever the one before left.
    ASSERT_TRUE(services.PrepareForSleep(false));
    ASSERT_TRUE(services.SetState(FakeSystemServices::Connected));
    if (!QNetworkInformation::instance()) QNetworkInformation::loadBackendByName(u"networkmanager");
    ASSERT_TRUE(QNetworkInformation::instance()) << "Qt's NetworkManager backend did not load";
    ASSERT_TRUE(QTest::qWaitFor(NetworkUp, 10000));
    FormTest::SetUp();
    Form->Options().MessageBox = false;
  }

  static FakeSystemServices& Services() { return FakeSystemServices::Instance(); }

  void GoOffline()
  {
    ASSERT_TRUE(Services().SetState(FakeSystemServices::Disconnected));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Offline(); }, 10000));
  }

  QString State() const { return Form->StatusAnswer().value(QStringLiteral("state")).toString(); }
};

}  // namespace

// Offline no check starts, the tray keeps its picture and tells since when; a check by hand
// says "No network" at once. The network's return brings exactly one check within seconds,
// however often the connection flapped.
TEST_F(NetworkTest, OfflineNoCheckThenOneCheckWhenTheNetworkComesBack)
{
  WholeCheck(Server, ThreeMessages);
  Check(false);
  ASSERT_EQ(Form->StateIcon(), "MBOX3");
  const QString lastCheck = Form->StatusAnswer().value(QStringLiteral("lastCheck")).toString();

  Form->Options().MessageBox = true;
  GoOffline();
  EXPECT_EQ(Form->StateIcon(), "MBOX3");
  const QRegularExpression offline(QStringLiteral("^Offline since \\d\\d:\\d\\d \\(last checked %1\\)$").arg(lastCheck.mid(11, 5)));
  EXPECT_TRUE(offline.match(QString::fromStdString(Form->StatusText())).hasMatch()) << Form->StatusText();
  EXPECT_EQ(TrayTip(), Form->StatusText());
  EXPECT_EQ(State(), "offline");
  EXPECT_TRUE(Form->StatusAnswer().value(QStringLiteral("error")).isNull());

  // The timer's tick and a check by hand reach no server; only the check by hand says why.
  const std::size_t connections = Server.ConnectionCount();
  MsgBoxTestHook::AnswerNext(IDOK);
  Form->TimerTimer();
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
  MsgBoxTestHook::Reset();
  EXPECT_EQ(Check(true), std::vector<std::string>{SNoNetwork});
  EXPECT_EQ(Server.ConnectionCount(), connections);
  EXPECT_EQ(Form->StateIcon(), "MBOX3");
  EXPECT_EQ(Shell.Beeps, 1);  // the first check's

  // Back, after flapping: one check, with its news.
  WholeCheck(Server, FourMessages);
  Form->Options().MessageBox = false;
  // Each change reaches the window before the next one comes.
  for (int flap = 0; flap < 3; ++flap) {
    ASSERT_TRUE(Services().SetState(FakeSystemServices::Connected));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Offline(); }, 10000));
    QTest::qWait(300);
    ASSERT_TRUE(Services().SetState(FakeSystemServices::Disconnected));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Offline(); }, 10000));
  }
  EXPECT_EQ(Server.ConnectionCount(), connections);
  // Still connecting is not back yet.
  ASSERT_TRUE(Services().SetState(FakeSystemServices::Connecting));
  QTest::qWait(TTarvexForm::SettleMs + 500);
  EXPECT_TRUE(Form->Offline());
  EXPECT_EQ(Server.ConnectionCount(), connections);
  QElapsedTimer back;
  back.start();
  ASSERT_TRUE(Services().SetState(FakeSystemServices::Connected));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Server.ConnectionCount() == connections + 1 && Form->Busy() == 0; }, 5000));
  EXPECT_LT(back.elapsed(), 5000);
  QTest::qWait(TTarvexForm::SettleMs + 1000);
  EXPECT_EQ(Server.ConnectionCount(), connections + 1);
  EXPECT_EQ(Form->StatusText(), "Messages: 4");
  EXPECT_EQ(State(), "checked");
  EXPECT_EQ(Shell.Beeps, 2);
  ExpectNoServerProblems();
}

// Before the machine sleeps, a check that waits on a stalled server ends at once and leaves the
// last finished state on show, with no failure and no box; after the wake-up the program checks.
TEST_F(NetworkTest, SleepEndsACheckAtOnceAndTheWakeUpChecks)
{
  WholeCheck(Server, ThreeMessages);
  Check(false);
  ASSERT_EQ(Form->StatusText(), "Messages: 3");
  Form->Options().TimeOut = 60;

  LoggedIn(Server).Expect("STAT").Pause(60000).Line("+OK 0 0");
  const std::size_t stalled = Server.ConnectionCount();
  QTimer watch;
  bool announced = false;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const auto lines = Server.Received(stalled);
    if (!announced && !lines.empty() && lines.back() == "STAT") {
      announced = true;
      EXPECT_TRUE(Services().PrepareForSleep(true));
    }
  });
  watch.start(5);
  QElapsedTimer took;
  took.start();
  bool result = true;
  EXPECT_TRUE(Check(true, &result).empty());  // a check by hand that failed would show a box
  watch.stop();
  EXPECT_TRUE(announced);
  EXPECT_FALSE(result);
  EXPECT_LT(took.elapsed(), 20000);  // not the minute of the time-out
  EXPECT_EQ(Form->StatusText(), "Messages: 3");
  EXPECT_EQ(Form->StateIcon(), "MBOX3");
  EXPECT_EQ(State(), "checked");
  EXPECT_TRUE(Form->StatusAnswer().value(QStringLiteral("error")).isNull());
  EXPECT_EQ(Form->Busy(), 0);

  // Asleep, nothing starts.
  const std::size_t connections = Server.ConnectionCount();
  Form->TimerTimer();
  EXPECT_EQ(Server.ConnectionCount(), connections);

  WholeCheck(Server, FourMessages);
  QElapsedTimer awake;
  awake.start();
  ASSERT_TRUE(Services().PrepareForSleep(false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Server.ConnectionCount() == connections + 1 && Form->Busy() == 0; }, 5000));
  EXPECT_LT(awake.elapsed(), 5000);
  EXPECT_EQ(Form->StatusText(), "Messages: 4");
  const auto woken = Server.Received(connections);
  ASSERT_FALSE(woken.empty());
  EXPECT_EQ(woken.back(), "QUIT");
}

// A command (opening a message) that waits on a stalled server ends at once too, without the
// failure box that the settings would show for a failure.
TEST_F(NetworkTest, SleepEndsACommandAtOnceWithoutABox)
{
  WholeCheck(Server, ThreeMessages);
  Check(false);
  Form->Options().MessageBox = true;
  Form->Options().TimeOut = 60;
  Scenario& open = LoggedIn(Server);
  Confirm(open, 2, ThreeMessages[1]).Expect("RETR 2").Pause(60000).Line("+OK");
  const std::size_t stalled = Server.ConnectionCount();
  QTimer watch;
  bool announced = false;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const auto lines = Server.Received(stalled);
    if (!announced && !lines.empty() && lines.back() == "RETR 2") {
      announced = true;
      EXPECT_TRUE(Services().PrepareForSleep(true));
    }
  });
  watch.start(5);
  MsgBoxTestHook::AnswerNext(IDOK);
  QElapsedTimer took;
  took.start();
  EXPECT_FALSE(Form->RetrieveMessage(2));
  watch.stop();
  EXPECT_TRUE(announced);
  EXPECT_LT(took.elapsed(), 20000);
  EXPECT_EQ(MsgBoxTestHook::Pending(), 1);  // no box came
  MsgBoxTestHook::Reset();
  EXPECT_EQ(Form->StatusText(), "Messages: 3");
  EXPECT_EQ(Form->StateIcon(), "MBOX3");
  EXPECT_EQ(Form->Busy(), 0);

  // Awake: the check that follows.
  WholeCheck(Server, ThreeMessages);
  ASSERT_TRUE(Services().PrepareForSleep(false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Server.ConnectionCount() == stalled + 2 && Form->Busy() == 0; }, 5000));
}

// A wake-up that nobody announced: the wall clock ran ahead of the monotonic one by more than
// the interval between two looks at it. Less than the interval is no wake-up.
class ClockTest : public NetworkTest {
protected:
  void SetUp() override
  {
    MinuteMs = 50;
    WallClock = [this] { return QDateTime::currentMSecsSinceEpoch() + Ahead; };
    NetworkTest::SetUp();
    Form->Options().CheckInterval = 200;  // 10 s here
    Form->SetupTimer();
  }
  qint64 Ahead = 0;
};

TEST_F(ClockTest, AWallClockJumpOfMoreThanTheIntervalCountsAsAWakeUp)
{
  Ahead += 5000;  // half the interval: a clock set, no sleep
  QTest::qWait(3000);
  EXPECT_EQ(Server.ConnectionCount(), 0u);

  WholeCheck(Server, ThreeMessages);
  QElapsedTimer jumped;
  jumped.start();
  Ahead += 11000;
  EXPECT_TRUE(QTest::qWaitFor([&] { return Server.ConnectionCount() == 1u && Form->Busy() == 0; }, 5000));
  EXPECT_LT(jumped.elapsed(), 5000);  // well before the interval's own tick
  EXPECT_EQ(Form->MailBox().Count(), 3);
  ExpectNoServerProblems();
}
