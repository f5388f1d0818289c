// The real program, run as a program, against the test Dovecot, on a private system bus with the
// tests' own NetworkManager and logind: started offline it does not check and says so; when the
// network comes back it checks within seconds; after the machine wakes up it checks again.
#include "TestServers.h"

#include "fakes/FakeSystemServices.h"
#include "settings/TX_Options.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest/QtTest>

#include <csignal>

#include <signal.h>

namespace {

testing::Environment* const ServicesStarted = testing::AddGlobalTestEnvironment(new FakeSystemServicesFirst);

QProcessEnvironment ProgramEnvironment()
{
  // The system bus is the private one with the tests' services (set by the test process); no
  // session bus, so no tray: the window shows, which does no harm on the offscreen platform.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
  environment.insert(QStringLiteral("LSAN_OPTIONS"),
                     QStringLiteral("suppressions=" TARVEX_LSAN_SUPPRESSIONS ":print_suppressions=0"));
  return environment;
}

// What the running copy answers to --status --json; empty while none answers.
QJsonObject Status()
{
  QProcess status;
  status.setProcessEnvironment(ProgramEnvironment());
  status.start(QStringLiteral(TARVEX_PROGRAM), {QStringLiteral("--status"), QStringLiteral("--json")});
  if (!status.waitForFinished(30000) || status.exitStatus() != QProcess::NormalExit || status.exitCode() != 0) return {};
  return QJsonDocument::fromJson(status.readAllStandardOutput()).object();
}

QString State()
{
  return Status().value(QStringLiteral("state")).toString();
}

}  // namespace

TEST(LaptopProgram, ChecksWhenTheNetworkComesBackAndWhenTheMachineWakesUp)
{
  const std::string port = DovecotPort();
  ASSERT_FALSE(port.empty()) << "the test Dovecot is not running (run through ctest)";
  FakeSystemServices& services = FakeSystemServices::Instance();
  ASSERT_TRUE(services.Running()) << services.Error().toStdString();
  SeedMaildir("bob");
  const int seeded = static_cast<int>(Fixtures().size());
  {
    TOptions options;
    options.Host = "127.0.0.1";
    options.Port = port;
    options.UserName = "bob";
    options.Password = "secret";
    options.Security = 0;
    options.TimeOut = 10;
    options.CheckOnStartup = true;
    options.Checking = true;
    options.CheckInterval = 60;
    options.MessageBox = false;
    options.MessageBeep = false;
    options.ShowNotification = false;
    options.Save();
  }
  ASSERT_TRUE(services.PrepareForSleep(false));
  ASSERT_TRUE(services.SetState(FakeSystemServices::Disconnected));

  QProcess program;
  program.setProcessEnvironment(ProgramEnvironment());
  program.start(QStringLiteral(TARVEX_PROGRAM), QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() != QProcess::Running || !Status().isEmpty(); }, 60000));
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

  // Offline from the start: no check, not at start-up either.
  QJsonObject status = Status();
  EXPECT_EQ(status.value(QStringLiteral("state")).toString(), "offline");
  EXPECT_TRUE(status.value(QStringLiteral("lastCheck")).isNull());
  EXPECT_TRUE(status.value(QStringLiteral("status")).toString().startsWith(QStringLiteral("Offline since "))) << status.value(QStringLiteral("status")).toString().toStdString();
  QTest::qWait(3000);
  EXPECT_EQ(State(), "offline");

  // The network comes back: one check within seconds.
  QElapsedTimer back;
  back.start();
  ASSERT_TRUE(services.SetState(FakeSystemServices::Connected));
  EXPECT_TRUE(QTest::qWaitFor([] { return State() == QLatin1String("checked"); }, 5000));
  EXPECT_LT(back.elapsed(), 5000);
  status = Status();
  EXPECT_EQ(status.value(QStringLiteral("count")).toInt(), seeded);
  const QString firstCheck = status.value(QStringLiteral("lastCheck")).toString();
  EXPECT_FALSE(firstCheck.isEmpty());

  // Sleep and wake-up: another check within seconds of waking.
  QTest::qWait(1100);  // the next check's time differs in its seconds
  ASSERT_TRUE(services.PrepareForSleep(true));
  QTest::qWait(500);
  EXPECT_EQ(Status().value(QStringLiteral("lastCheck")).toString(), firstCheck);
  QElapsedTimer awake;
  awake.start();
  ASSERT_TRUE(services.PrepareForSleep(false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Status().value(QStringLiteral("lastCheck")).toString() != firstCheck; }, 5000));
  EXPECT_LT(awake.elapsed(), 5000);
  EXPECT_EQ(State(), "checked");

  ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}
