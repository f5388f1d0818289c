// The real program, in a process of its own, against servers that misbehave (on a thread of the
// test's own): what its first check ends in, as `tarvex --status --json` tells it; and SIGTERM
// while a check waits for a server that does not answer.
#include "FormFixture.h"
#include "fakes/HostilePop3Server.h"
#include "support/RealProgram.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <functional>

#include <signal.h>

namespace {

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
    std::string host = {};  // empty: 127.0.0.1; else looked up by a DNS server of the test's own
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
      {"a name that does not resolve", [](HostilePop3Server&) {}, "", "failed",
       "Connecting to server failed: host not found", "nowhere.invalid"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HostilePop3Server server;
    server.messages = {MessageText("<a@x>"), MessageText("<b@x>"), MessageText("<c@x>")};
    row.setup(server);
    StoreHostileSettings(row.port.empty() ? server.Port() : row.port, "1");
    QStringList wrapper;
    QTemporaryDir lookups;
    const QString queries = lookups.filePath(QStringLiteral("queries"));
    if (!row.host.empty()) {
      StoreValues({{"Host", row.host}});
      // Lookups in a network of the program's own, answered "no such name" there: nothing goes
      // to the machine's resolver.
      wrapper = QStringList{QStringLiteral(TARVEX_PYTHON), QStringLiteral(TARVEX_PRIVATE_RESOLVER), queries};
    }

    QProcess program;
    StartProgram(program, wrapper);
    QJsonObject status;
    const bool ended = QTest::qWaitFor(
        [&] {
          if (program.state() != QProcess::Running) return true;
          status = ProgramStatus();
          const std::string state = StatusValue(status, "state");
          return state == "checked" || state == "failed";
        },
        90000);
    ASSERT_TRUE(ended && program.state() == QProcess::Running) << program.readAllStandardError().toStdString();
    EXPECT_EQ(StatusValue(status, "state"), row.state);
    EXPECT_EQ(StatusValue(status, "status"), row.status);
    if (row.state == "failed") {
      EXPECT_EQ(StatusValue(status, "error"), row.status);
    }
    EndProgram(program, SIGTERM, row.name);
    if (!row.host.empty()) {
      QFile asked(queries);
      ASSERT_TRUE(asked.open(QIODevice::ReadOnly)) << "the name was never looked up";
      EXPECT_TRUE(asked.readAll().split('\n').contains(QByteArray::fromStdString(row.host)));
    }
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
  EXPECT_EQ(StatusValue(ProgramStatus(), "state"), "checking");

  QElapsedTimer clock;
  clock.start();
  EndProgram(program, SIGTERM, "SIGTERM during the check");
  // At once: not after the check's time-out of ten minutes (the bound is generous).
  EXPECT_LT(clock.elapsed(), 60000);
  EXPECT_EQ(StoredValue("Visible"), "0");
  EXPECT_NE(StoredValue("Width"), "(missing)");
  EXPECT_EQ(StoredValue("Host"), "127.0.0.1");
}
