// The real program, run as a program, against the test Dovecot, on a private system bus with the
// tests' own NetworkManager and logind: started offline it does not check and says so; when the
// network comes back it checks within seconds; after the machine wakes up it checks again.
#include "TestServers.h"

#include "fakes/FakeSystemServices.h"
#include "settings/TX_Options.h"
#include "support/RealProgram.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest/QtTest>

#include <csignal>

#include <signal.h>

namespace {

testing::Environment* const ServicesStarted = testing::AddGlobalTestEnvironment(new FakeSystemServicesFirst);

QString State()
{
  return ProgramStatus().value(QStringLiteral("state")).toString();
}

}  // namespace

TEST(LaptopProgram, ChecksWhenTheNetworkComesBackAndWhenTheMachineWakesUp)
{
  ASSERT_FALSE(DovecotPort().empty()) << "the test Dovecot is not running (run through ctest)";
  FakeSystemServices& services = FakeSystemServices::Instance();
  ASSERT_TRUE(services.Running()) << services.Error().toStdString();
  SeedMaildir("bob");
  const int seeded = static_cast<int>(Fixtures().size());
  StoreDovecotProgramSettings("bob");
  ASSERT_TRUE(services.PrepareForSleep(false));
  ASSERT_TRUE(services.SetState(FakeSystemServices::Disconnected));

  QProcess program;
  StartProgram(program);

  // Offline from the start: no check, not at start-up either.
  QJsonObject status = ProgramStatus();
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
  status = ProgramStatus();
  EXPECT_EQ(status.value(QStringLiteral("count")).toInt(), seeded);
  const QString firstCheck = status.value(QStringLiteral("lastCheck")).toString();
  EXPECT_FALSE(firstCheck.isEmpty());

  // Sleep and wake-up: another check within seconds of waking.
  QTest::qWait(1100);  // the next check's time differs in its seconds
  ASSERT_TRUE(services.PrepareForSleep(true));
  QTest::qWait(500);
  EXPECT_EQ(ProgramStatus().value(QStringLiteral("lastCheck")).toString(), firstCheck);
  QElapsedTimer awake;
  awake.start();
  ASSERT_TRUE(services.PrepareForSleep(false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ProgramStatus().value(QStringLiteral("lastCheck")).toString() != firstCheck; }, 5000));
  EXPECT_LT(awake.elapsed(), 5000);
  EXPECT_EQ(State(), "checked");

  EndProgram(program, SIGTERM, "SIGTERM");
}
