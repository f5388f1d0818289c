// The real program ended as a desktop session ends it: SIGTERM (systemd user sessions, most
// Wayland sessions), SIGINT (Ctrl+C) and SIGHUP (the terminal closed). Each ends it as Exit does:
// the settings file afterwards holds the window as hidden and every value of the window.
#include "FormFixture.h"

#include <QProcess>
#include <QtTest/QtTest>

#include <csignal>

#include <signal.h>

namespace {

const char* const WindowValueNames[] = {"Left",       "Top",        "Width",   "Height",    "State",
                                        "SortColumn", "SortDirect", "CharSet", "StatusBar", "Column0",
                                        "Column1",    "Column2",    "Column3"};

QProcessEnvironment ProgramEnvironment()
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // No session bus, so no tray: the window shows, as the settings say anyway.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
  environment.insert(QStringLiteral("LSAN_OPTIONS"),
                     QStringLiteral("suppressions=" TARVEX_LSAN_SUPPRESSIONS ":print_suppressions=0"));
  return environment;
}

// Whether the running copy answers a status request.
bool Answers()
{
  QProcess status;
  status.setProcessEnvironment(ProgramEnvironment());
  status.start(QStringLiteral(TARVEX_PROGRAM), {QStringLiteral("--status")});
  return status.waitForFinished(30000) && status.exitStatus() == QProcess::NormalExit && status.exitCode() == 0;
}

}  // namespace

TEST(SessionEndTest, TermIntAndHupEndTheProgramAsExitDoes)
{
  const struct {
    const char* Name;
    int Signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    QFile::remove(RegistryStore().FileName());
    StoreServerSettings("1");  // never asked: no check at start nor on the timer
    StoreValues({{"CheckOnStartup", "0"}, {"Checking", "0"}, {"Visible", "1"}});

    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment());
    program.start(QStringLiteral(TARVEX_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000)) << c.Name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() != QProcess::Running || Answers(); }, 60000)) << c.Name;
    ASSERT_EQ(program.state(), QProcess::Running) << c.Name << ": " << program.readAllStandardError().toStdString();

    ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), c.Signal), 0) << c.Name;
    ASSERT_TRUE(program.waitForFinished(60000)) << c.Name;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.Name;
    EXPECT_EQ(program.exitCode(), 0) << c.Name << ": " << program.readAllStandardError().toStdString();

    EXPECT_EQ(StoredValue("Visible"), "0") << c.Name;
    EXPECT_EQ(StoredValue("Host"), "127.0.0.1") << c.Name;
    for (const char* name : WindowValueNames) EXPECT_NE(StoredValue(name), "(missing)") << c.Name << " " << name;
    EXPECT_EQ(StoredValue("Width"), "650") << c.Name;
    EXPECT_EQ(StoredValue("Column1"), "250") << c.Name;
  }
}
