// The real program, in a process of its own, against servers that misbehave (on a thread of the
// test's own): what its first check ends in, as `tarvex --status --json` tells it; and SIGTERM
// while a check waits for a server that does not answer.
#include "FormFixture.h"
#include "fakes/HostilePop3Server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include <csignal>
#include <functional>

#include <signal.h>

namespace {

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

// The running copy's state, as `tarvex --status --json` prints it; empty when it does not answer.
QJsonObject Status()
{
  QProcess status;
  status.setProcessEnvironment(ProgramEnvironment());
  status.start(QStringLiteral(TARVEX_PROGRAM), {QStringLiteral("--status"), QStringLiteral("--json")});
  if (!status.waitForFinished(30000) || status.exitCode() != 0) return {};
  return QJsonDocument::fromJson(status.readAllStandardOutput()).object();
}

std::string Text(const QJsonObject& Object, const char* Name)
{
  return Object.value(QLatin1String(Name)).toString().toStdString();
}

std::string MessageText(const std::string& Id)
{
  return "From: Sender " + Id + "\r\nSubject: About " + Id + "\r\nMessage-ID: " + Id + "\r\n\r\nBody\r\n";
}

HostilePop3Server::Hook On(const std::string& Word, std::function<void(HostilePop3Server&, QTcpSocket*)> Do)
{
  return [Word, Do](HostilePop3Server& server, QTcpSocket* socket, const std::string& line) {
    if (line.substr(0, line.find(' ')) != Word) return false;
    Do(server, socket);
    return true;
  };
}

// Settings for a program whose first check goes to the port given, with no box, sound or
// notification, and no timer.
void StoreHostileSettings(const std::string& Port, const std::string& TimeOut)
{
  QFile::remove(RegistryStore().FileName());
  StoreServerSettings(Port);
  StoreValues({{"CheckOnStartup", "1"}, {"Checking", "0"}, {"MessageBox", "0"}, {"MessageBeep", "0"},
               {"ShowNotification", "0"}, {"Visible", "1"}, {"TimeOut", TimeOut}});
}

// Ends the program with SIGTERM: it must end at once with 0.
void Terminate(QProcess& Program, const char* Name)
{
  ASSERT_EQ(kill(static_cast<pid_t>(Program.processId()), SIGTERM), 0) << Name;
  ASSERT_TRUE(Program.waitForFinished(60000)) << Name;
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Name;
  EXPECT_EQ(Program.exitCode(), 0) << Name << ": " << Program.readAllStandardError().toStdString();
}

}  // namespace

TEST(HostileProgramTest, TheRealProgramTellsWhatEachMisbehaviourEndedIn)
{
  const std::string notPop3 = "the server sent a reply that is not POP3";
  const struct {
    const char* name;
    std::function<void(HostilePop3Server&)> setup;
    std::string port;   // empty: the server's
    std::string state;  // "checked" or "failed"
    std::string status;
  } rows[] = {
      {"STAT with words after the count", [](HostilePop3Server& s) { s.stat = "+OK 3 messages (321 octets)"; }, "",
       "checked", "Messages: 3"},
      {"STAT without a count", [](HostilePop3Server& s) { s.stat = "+OK"; }, "", "failed", "Checking failed"},
      {"garbage for USER",
       [](HostilePop3Server& s) {
         s.hook = On("USER", [](HostilePop3Server& server, QTcpSocket* socket) { server.Write(socket, "\x97junk\r\n"); });
       },
       "", "failed", "Checking failed: " + notPop3},
      {"an endless header reply",
       [](HostilePop3Server& s) {
         s.hook = On("TOP", [](HostilePop3Server& server, QTcpSocket* socket) {
           server.Write(socket, "+OK\r\n");
           server.Stream(socket, "X-Filler: " + std::string(100, 'f') + "\r\n", -1);
         });
       },
       "", "failed", "Checking failed: reply longer than 1 MiB"},
      {"CAPA never answered", [](HostilePop3Server& s) { s.answersCapa = false; }, "", "checked",
       "Messages: 3 (checked one command at a time: the server did not answer CAPA)"},
      {"a port out of range", [](HostilePop3Server&) {}, "99999", "failed",
       "Connecting to server failed: port out of range"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HostilePop3Server server;
    server.messages = {MessageText("<a@x>"), MessageText("<b@x>"), MessageText("<c@x>")};
    row.setup(server);
    StoreHostileSettings(row.port.empty() ? server.Port() : row.port, "1");

    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment());
    program.start(QStringLiteral(TARVEX_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    QJsonObject status;
    const bool ended = QTest::qWaitFor(
        [&] {
          if (program.state() != QProcess::Running) return true;
          status = Status();
          const std::string state = Text(status, "state");
          return state == "checked" || state == "failed";
        },
        90000);
    ASSERT_TRUE(ended && program.state() == QProcess::Running) << program.readAllStandardError().toStdString();
    EXPECT_EQ(Text(status, "state"), row.state);
    EXPECT_EQ(Text(status, "status"), row.status);
    if (row.state == "failed") {
      EXPECT_EQ(Text(status, "error"), row.status);
    }
    Terminate(program, row.name);
  }
}

// SIGTERM while the check waits for a server that says nothing after the login: the program
// ends at once, as Exit does, with its settings saved, and never shows the check's failure.
TEST(HostileProgramTest, SigtermDuringACheckEndsTheProgramAtOnce)
{
  HostilePop3Server server;
  server.messages = {MessageText("<a@x>")};
  server.hook = On("STAT", [](HostilePop3Server&, QTcpSocket*) {});  // never answered
  StoreHostileSettings(server.Port(), "600");

  QProcess program;
  program.setProcessEnvironment(ProgramEnvironment());
  program.start(QStringLiteral(TARVEX_PROGRAM), QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));
  const auto stat = [&] {
    const std::vector<std::string> commands = server.Commands();
    return std::find(commands.begin(), commands.end(), "STAT") != commands.end();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() != QProcess::Running || stat(); }, 90000));
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  EXPECT_EQ(Text(Status(), "state"), "checking");

  QElapsedTimer clock;
  clock.start();
  Terminate(program, "SIGTERM during the check");
  // At once: not after the check's time-out of ten minutes (the bound is generous).
  EXPECT_LT(clock.elapsed(), 60000);
  EXPECT_EQ(StoredValue("Visible"), "0");
  EXPECT_NE(StoredValue("Width"), "(missing)");
  EXPECT_EQ(StoredValue("Host"), "127.0.0.1");
}
