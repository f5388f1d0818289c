// The real main window against servers that are broken or hostile: each misbehaviour ends the
// check or the command with a text that tells the stage (and the reason where the program knows
// it), within the time-out, with the memory it holds bounded, the window answering throughout,
// and the next check against a sound server working.
#include "FormFixture.h"

#include "app/TX_Consts.h"
#include "platform/SingleInstance.h"
#include "fakes/HostilePop3Server.h"
#include "fakes/ModelPop3Server.h"
#include "support/StatusProbe.h"
#include "pop3/Pop3Prot.h"
#include "pop3/TX_POP3.h"

#include <QElapsedTimer>
#include <QDateTime>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif
#include <set>
#include <sstream>

namespace {

// The checks' time-out: short, as rows wait it out. Retrieving tens of MiB in a sanitizer build
// on a busy machine takes longer, so those rows have a time-out of their own.
constexpr int TimeOutSeconds = 3;
constexpr int RetrTimeOutSeconds = 20;
constexpr std::size_t MiB = 1024 * 1024;

std::string MessageText(const std::string& Id, const std::string& ExtraHeader = {})
{
  return "From: Sender " + Id + "\r\nSubject: About " + Id + "\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n" +
         ExtraHeader + "Message-ID: " + Id + "\r\n\r\nBody of " + Id + "\r\n";
}

// The bytes the process's allocations hold now (freed memory that a sanitizer keeps in
// quarantine not counted).
std::int64_t AllocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

std::string Bytes(std::size_t Count, char Fill)
{
  return std::string(Count, Fill);
}

// Watches the event loop while an operation runs: the longest time between two turns, the
// states a status request answered meanwhile, and the most memory allocated at a turn beyond
// what was allocated at the start.
class Responsiveness {
public:
  explicit Responsiveness(TTarvexForm& Form) : FBaseline(AllocatedBytes())
  {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this, &Form] {
      FLongest = std::max(FLongest, FSince.restart());
      FStates.insert(Form.StatusAnswer().value(QStringLiteral("state")).toString().toStdString());
      FGrowth = std::max(FGrowth, AllocatedBytes() - FBaseline);
    });
    FSince.start();
    FTimer.start();
  }
  qint64 LongestGapMs() { return std::max(FLongest, FSince.elapsed()); }
  const std::set<std::string>& States() const { return FStates; }
  std::int64_t GrowthBytes() const { return FGrowth; }

private:
  QTimer FTimer;
  QElapsedTimer FSince;
  qint64 FLongest = 0;
  std::set<std::string> FStates;
  std::int64_t FBaseline;
  std::int64_t FGrowth = 0;
};

class HostileServerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    MsgBoxTestHook::Reset();
    ResetTerminate();
    auto options = TestServerOptions(Sound.Port());  // each check points it at its own server first
    options->TimeOut = TimeOutSeconds;
    options->Security = 1;  // the default: STLS when the server offers it
    options->ShowNotification = false;
    TTarvexFormParts parts;
    parts.TrayShell = &Tray;
    parts.Shell = &Shell;
    parts.Options = std::move(options);
    parts.FetchWay = TFetchWay::Fastest;  // the program's own way
    parts.ExecuteOptions = [](TOptions&) { return false; };
    Form = std::make_unique<TTarvexForm>(std::move(parts));
    ASSERT_TRUE(Form->FormCreate());
    Sound.messages = {{MessageText("<s1@x>"), "s1"}, {MessageText("<s2@x>"), "s2"}};
  }
  void TearDown() override
  {
    Form.reset();
    MsgBoxTestHook::Reset();
    ResetTerminate();
  }

  struct Row {
    const char* name;
    std::function<void(HostilePop3Server&)> setup;
    bool openMessage;     // a sound check first, then message 1 is opened and misbehaves
    std::string status;   // the status text at the end
    int timeOuts;         // how many time-outs the row may wait out
    std::size_t heldBound;  // the most reply bytes the program may hold at once
  };

  void Run(const std::vector<Row>& Rows, int TimeOut = TimeOutSeconds)
  {
    Form->Options().TimeOut = TimeOut;
    for (std::size_t at = 0, tries = 0; at < Rows.size(); ++at) {
      const Row& row = Rows[at];
      SCOPED_TRACE(row.name);
      HostilePop3Server server;
      server.messages = {MessageText("<a@x>"), MessageText("<b@x>"), MessageText("<c@x>")};
      row.setup(server);
      Form->Options().Port = server.Port();
      if (row.openMessage) {
        ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
      }

      TCustomPop3Cli::ResetPeakHeldBytes();
      QElapsedTimer clock;
      clock.start();
      std::optional<StatusProbe> probe;
      if (!row.openMessage) probe.emplace(5000, true);
      Responsiveness window(*Form);
      const bool done = row.openMessage ? Form->RetrieveMessage(1) : Form->CheckMail(false);
      const std::int64_t elapsed = clock.elapsed();
      if (probe) probe->Stop();

      const bool success = row.status.rfind("Messages:", 0) == 0;
      EXPECT_EQ(done, success);
      EXPECT_EQ(Form->StatusText(), row.status);
      EXPECT_EQ(TrayTip(), row.status.substr(0, 63));  // the tray's tip holds 63 bytes
      EXPECT_EQ(Form->StateIcon(), success ? "MBOX3" : "MBOX0E");
      EXPECT_EQ(Form->Busy(), 0);
      if (!row.openMessage) {
        if (elapsed > 200) EXPECT_TRUE(window.States().count("checking")) << "no status request answered during the check";
        const QJsonObject answer = Form->StatusAnswer();
        EXPECT_EQ(answer.value(QStringLiteral("state")).toString().toStdString(), success ? "checked" : "failed");
        if (!success) {
          EXPECT_EQ(answer.value(QStringLiteral("error")).toString().toStdString(), row.status);
        }
      }
      // Not hanging: within the time-outs the row may take, with a generous margin.
      EXPECT_LT(elapsed, (std::max(row.timeOuts, 1) * TimeOut + 10) * 1000) << elapsed << " ms";
      // The window answered throughout: the event loop never stood still for long (a guard
      // against a hang), and a status request during a check waited 100 ms at most.
      EXPECT_LT(window.LongestGapMs(), 3000) << "the event loop stood still";
      if (probe) {
        // A wait that the machine's other work made long does not come again: the row runs once
        // more, and only a second long wait fails it.
        if (probe->LongestMs() > 100 && tries == 0) {
          std::printf("%-40s status wait %lld ms: once more\n", row.name, static_cast<long long>(probe->LongestMs()));
          ++tries;
          --at;
          Form->Options().Port = Sound.Port();
          Form->CheckMail(false);
          continue;
        }
        tries = 0;
        EXPECT_LE(probe->LongestMs(), 100) << "a status request waited that long";
        if (elapsed > 200) EXPECT_GT(probe->Answered(), 0);
      }
      // Memory: the program's own count of reply bytes held, and what the process allocated
      // beyond its start, within twice the reply's bound.
      EXPECT_LE(TCustomPop3Cli::PeakHeldBytes(), row.heldBound);
      const std::int64_t growth = window.GrowthBytes();
      std::printf("%-40s %6lld ms, longest pause %4lld ms, status wait %4lld ms, held %7zu KiB, growth %7lld KiB\n",
                  row.name, static_cast<long long>(elapsed), static_cast<long long>(window.LongestGapMs()),
                  static_cast<long long>(probe ? probe->LongestMs() : 0), TCustomPop3Cli::PeakHeldBytes() / 1024,
                  static_cast<long long>(growth / 1024));
      EXPECT_LE(growth, static_cast<std::int64_t>(2 * row.heldBound)) << growth / 1024 << " KiB";

      // The next check against a sound server.
      Form->Options().Port = Sound.Port();
      EXPECT_TRUE(Form->CheckMail(false));
      EXPECT_EQ(Form->StatusText(), "Messages: 2");
      EXPECT_EQ(Form->MailBox().Count(), 2);
    }
  }

  std::string TrayTip() const { return Tray.Held.empty() ? std::string() : Tray.Held.begin()->second.TipText(); }

  FakeTrayShell Tray;
  QuietShell Shell;
  ModelPop3Server Sound;
  std::unique_ptr<TTarvexForm> Form;
};

// Answers one command itself: the reply's first part, then what the server does next.
HostilePop3Server::Hook On(const std::string& Word, std::function<void(HostilePop3Server&, QTcpSocket*)> Do)
{
  return [Word, Do](HostilePop3Server& server, QTcpSocket* socket, const std::string& line) {
    if (line.substr(0, line.find(' ')) != Word) return false;
    Do(server, socket);
    return true;
  };
}

const std::string Failed = std::string(SCheckFailed);
const std::string ConnectFailed = std::string(SConnectFailed);
const std::string TooLong = ": reply longer than ";
const std::string NotPop3 = ": the server sent a reply that is not POP3";

}  // namespace

TEST_F(HostileServerTest, EveryMisbehaviourOfACheckEndsCleanly)
{
  const std::string longLine = Bytes(200 * 1000, 'x');
  Run({
      {"silent", [](HostilePop3Server& s) { s.greeting.clear(); }, false, ConnectFailed + ": timed out", 1, 1 * MiB},
      {"negative greeting", [](HostilePop3Server& s) { s.greeting = "-ERR go away"; }, false,
       ConnectFailed + ": the server said: go away", 0, 1 * MiB},
      {"endless line",
       [](HostilePop3Server& s) {
         s.onConnect = [](HostilePop3Server& server, QTcpSocket* socket) {
           server.Stream(socket, "+OK " + Bytes(64 * 1024, 'a'), -1);
         };
       },
       false, ConnectFailed + TooLong + "4 MiB", 0, 6 * MiB},
      {"endless header reply",
       [](HostilePop3Server& s) {
         s.hook = On("TOP", [](HostilePop3Server& server, QTcpSocket* socket) {
           server.Write(socket, "+OK\r\n");
           server.Stream(socket, "X-Filler: " + Bytes(100, 'f') + "\r\n", -1);
         });
       },
       false, Failed + TooLong + "1 MiB", 0, 3 * MiB},
      {"drip",
       [](HostilePop3Server& s) {
         s.hook = On("TOP", [](HostilePop3Server& server, QTcpSocket* socket) {
           server.Write(socket, "+OK\r\n");
           server.Drip(socket, "X-Drip: slow\r\n", 50);
         });
       },
       false, Failed + ": timed out", 1, 1 * MiB},
      {"NUL bytes",
       [](HostilePop3Server& s) {
         s.greeting = std::string("+OK hello\0world", 15);
         s.messages[1] = MessageText("<b@x>", std::string("X-Nul: a\0b\0c\r\n", 14));
       },
       false, "Messages: 3", 0, 1 * MiB},
      {"a 200 KB line", [&](HostilePop3Server& s) { s.messages[2] = MessageText("<c@x>", "X-Long: " + longLine + "\r\n"); },
       false, "Messages: 3", 0, 2 * MiB},
      {"garbage",
       [](HostilePop3Server& s) {
         s.hook = On("STAT", [](HostilePop3Server& server, QTcpSocket* socket) {
           server.Write(socket, std::string("\x97\x03garbage\xff\r\n\x80\x81\n\r\r\x00\x01junk\r\n", 25));
         });
       },
       false, Failed + NotPop3, 0, 1 * MiB},
      {"bare LF", [](HostilePop3Server& s) { s.eol = "\n"; }, false, "Messages: 3", 0, 1 * MiB},
      {"LIST refused",
       [](HostilePop3Server& s) {
         s.hook = On("LIST", [](HostilePop3Server& server, QTcpSocket* socket) { server.Write(socket, "-ERR no\r\n"); });
       },
       false, Failed + ": the server said: no", 0, 1 * MiB},
      {"STAT claiming 2,147,483,647", [](HostilePop3Server& s) { s.stat = "+OK 2147483647 300"; }, false,
       Failed + ": the server said: no such command or message", 0, 1 * MiB},
      {"CAPA never answered", [](HostilePop3Server& s) { s.answersCapa = false; }, false,
       "Messages: 3 (checked one command at a time: the server did not answer CAPA)", 2, 1 * MiB},
      {"PIPELINING liar",
       [](HostilePop3Server& s) {
         s.capabilities.push_back("PIPELINING");
         s.firstOfBurstOnly = true;
       },
       false, "Messages: 3 (checked one command at a time: the server did not answer commands sent together)", 2,
       1 * MiB},
  });
}

// STAT as RFC 1939 writes it and as servers bend it: the count is the first number, words may
// follow it; a reply that does not begin with a count fails. A reply to USER or PASS that is no
// status line at all is no refused login.
TEST_F(HostileServerTest, StatRepliesAndRepliesThatAreNoPop3)
{
  const auto reply = [](const char* Word, std::string Line) {
    return [Word, Line](HostilePop3Server& s) {
      s.hook = On(Word, [Line](HostilePop3Server& server, QTcpSocket* socket) { server.Write(socket, Line); });
    };
  };
  const auto stat = [](const char* Line) { return [Line](HostilePop3Server& s) { s.stat = Line; }; };
  Run({
      {"STAT as RFC 1939 writes it", stat("+OK 3 321"), false, "Messages: 3", 0, 1 * MiB},
      {"STAT with words after the count", stat("+OK 3 messages (321 octets)"), false, "Messages: 3", 0, 1 * MiB},
      {"STAT with more after both numbers", stat("+OK 3 321 and then some"), false, "Messages: 3", 0, 1 * MiB},
      {"STAT with the count alone", stat("+OK 3"), false, "Messages: 3", 0, 1 * MiB},
      {"STAT with a tab", stat("+OK\t3\t321"), false, "Messages: 3", 0, 1 * MiB},
      {"STAT without numbers", stat("+OK"), false, Failed, 0, 1 * MiB},
      {"STAT with words", stat("+OK three messages here"), false, Failed, 0, 1 * MiB},
      {"STAT with words before the count", stat("+OK mailbox has 3 messages"), false, Failed, 0, 1 * MiB},
      {"STAT with a count glued to a word", stat("+OK 3messages 321"), false, Failed, 0, 1 * MiB},
      {"STAT with a negative count", stat("+OK -3 321"), false, Failed, 0, 1 * MiB},
      {"STAT past 32 bits", stat("+OK 4294967299 321"), false, Failed, 0, 1 * MiB},
      {"garbage for USER", reply("USER", "\x97garbage\xff\r\n"), false, Failed + NotPop3, 0, 1 * MiB},
      {"an HTTP reply for USER", reply("USER", "HTTP/1.1 400 Bad Request\r\n"), false, Failed + NotPop3, 0, 1 * MiB},
      {"garbage for PASS", reply("PASS", "\x80\x81junk\r\n"), false, Failed + NotPop3, 0, 1 * MiB},
      {"an empty line for PASS", reply("PASS", "\r\n"), false, Failed + NotPop3, 0, 1 * MiB},
      {"garbage greeting", [](HostilePop3Server& s) { s.greeting = "SSH-2.0-OpenSSH_9.2"; }, false,
       ConnectFailed + NotPop3, 0, 1 * MiB},
  });
}

// A connection that cannot be made says why, where the program knows it.
TEST_F(HostileServerTest, ConnectionFailuresSayWhy)
{
  // A listener whose queue of connections is full: the system drops further connection
  // requests, and a connect waits until the time-out, as for an address nothing answers.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string fullPort = std::to_string(ntohs(address.sin_port));
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(filler);
  }
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const std::string closedPort = std::to_string(closed.serverPort());
  closed.close();

  const struct {
    const char* name;
    std::string port;
    std::string status;
  } cases[] = {
      {"nothing answers", fullPort, ConnectFailed + ": timed out"},
      {"nothing listens", closedPort, ConnectFailed + ": connection refused"},
      {"port 99999", "99999", ConnectFailed + ": port out of range"},
      {"port 65536", "65536", ConnectFailed + ": port out of range"},
      {"port 0", "0", ConnectFailed + ": port out of range"},
      {"port of twenty digits", "99999999999999999999", ConnectFailed + ": port out of range"},
  };
  Form->Options().TimeOut = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form->Options().Port = c.port;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Form->CheckMail(false));
    EXPECT_EQ(Form->StatusText(), c.status);
    EXPECT_EQ(Form->StatusAnswer().value(QStringLiteral("error")).toString().toStdString(), c.status);
    EXPECT_EQ(Form->StateIcon(), "MBOX0E");
    EXPECT_LT(clock.elapsed(), 10000);
  }
  for (const int filler : fillers) ::close(filler);
  ::close(listener);
}

// The commands a server received from the given one on.
std::vector<std::string> CommandsFrom(const HostilePop3Server& Server, std::size_t First)
{
  const std::vector<std::string> all = Server.Commands();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(First, all.size())), all.end()};
}

// A quick way that breaks once is a passing fault: the check is asked again the same way on a
// new connection, and nothing is remembered. The same break twice in a row, with a check one
// command at a time that then succeeds, is remembered, said in the status, still by unique ids,
// and tried again once it has had its week or its checks.
TEST_F(HostileServerTest, OnlyABreakSeenTwiceIsRememberedAndOnlyForAWhile)
{
  const struct {
    const char* name;
    bool capa;  // the break: CAPA unanswered, else commands sent together left unanswered
    std::string reason;
  } kinds[] = {
      {"CAPA unanswered", true, "the server did not answer CAPA"},
      {"pipelining", false, "the server did not answer commands sent together"},
  };
  Form->Options().TimeOut = 1;  // each break waits it out
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const auto breaking = [&](HostilePop3Server& server, int Faulty) {
      server.messages = {MessageText("<a@x>"), MessageText("<b@x>")};
      server.faultyConnections = Faulty;
      if (kind.capa) {
        server.answersCapa = false;
      } else {
        server.capabilities.push_back("PIPELINING");
        server.firstOfBurstOnly = true;
      }
      Form->Options().Port = server.Port();
    };

    // Once: the second connection is asked the quick way and answers; nothing is remembered.
    {
      HostilePop3Server once;
      breaking(once, 1);
      ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
      EXPECT_EQ(once.Connections(), 2);
      EXPECT_EQ(Form->Options().ServerQuirkList, "");
      EXPECT_EQ(Form->StatusText(), "Messages: 2");
      EXPECT_EQ(Form->StatusAnswer().value(QStringLiteral("slow")), QJsonValue());
      const std::vector<std::string> second = CommandsFrom(once, 0);
      EXPECT_EQ(std::count(second.begin(), second.end(), "CAPA"), 2);
    }

    // Every time: twice the quick way, then one command at a time, which is remembered.
    HostilePop3Server server;
    breaking(server, -1);
    ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText() << ::testing::PrintToString(server.Commands());
    EXPECT_EQ(server.Connections(), 3);
    const int quirks = Form->Options().ServerQuirks("127.0.0.1", server.Port());
    EXPECT_EQ(quirks, kind.capa ? TOptions::QuirkOneAtATime | TOptions::QuirkNoCapa
                                : TOptions::QuirkOneAtATime | TOptions::QuirkBurstUnanswered);
    EXPECT_EQ(Form->Options().ServerQuirks(" 127.0.0.1 ", server.Port()), quirks);  // blanks are no part of the name
    const std::string slow = "Messages: 2 (checked one command at a time: " + kind.reason + ")";
    EXPECT_EQ(Form->StatusText(), slow);
    EXPECT_EQ(Form->StatusAnswer().value(QStringLiteral("slow")).toString().toStdString(), kind.reason);

    // The next checks go one command at a time at once: no time-out, no CAPA where it went
    // unanswered, and still by unique ids.
    for (int check = 2; check <= TOptions::QuirkChecks; ++check) {
      const std::size_t before = server.Commands().size();
      QElapsedTimer clock;
      clock.start();
      ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
      if (check > 3) continue;  // the rest only count
      EXPECT_LT(clock.elapsed(), TimeOutSeconds * 1000);
      EXPECT_EQ(Form->StatusText(), slow);
      const std::vector<std::string> commands = CommandsFrom(server, before);
      EXPECT_EQ(std::count(commands.begin(), commands.end(), "CAPA"), kind.capa ? 0 : 1);
      EXPECT_EQ(std::count(commands.begin(), commands.end(), "UIDL"), 1);
      EXPECT_EQ(commands.back(), "QUIT");
    }
    EXPECT_EQ(server.Connections(), 3 + TOptions::QuirkChecks - 1);
    // After its fiftieth check the quick way is tried again: here it breaks twice once more (two
    // new messages, so that there are commands to send together).
    server.messages.push_back(MessageText("<c@x>"));
    server.messages.push_back(MessageText("<d@x>"));
    ASSERT_TRUE(Form->CheckMail(false));
    EXPECT_EQ(server.Connections(), 3 + TOptions::QuirkChecks - 1 + 3);
    const std::string slowFour = "Messages: 4 (checked one command at a time: " + kind.reason + ")";
    EXPECT_EQ(Form->StatusText(), slowFour);

    // A week after it was found, the same: here the server has mended its ways.
    server.faultyConnections = 0;
    const std::string entry = Form->Options().ServerQuirkList;
    const std::size_t comma = entry.find(',');
    const long long weekAgo = QDateTime::currentSecsSinceEpoch() - TOptions::QuirkSeconds;
    Form->Options().ServerQuirkList = entry.substr(0, comma + 1) + std::to_string(weekAgo) + ",1";
    const int connections = server.Connections();
    server.messages.push_back(MessageText("<e@x>"));
    server.messages.push_back(MessageText("<f@x>"));
    ASSERT_TRUE(Form->CheckMail(false));
    EXPECT_EQ(server.Connections(), connections + 1);
    EXPECT_EQ(Form->Options().ServerQuirkList, "");
    EXPECT_EQ(Form->StatusText(), "Messages: 6");
    EXPECT_EQ(Form->StatusAnswer().value(QStringLiteral("slow")), QJsonValue());
  }
}

// Before a check was remembered this way, an entry held the flags alone: it still counts.
TEST_F(HostileServerTest, AnEntryOfTheOlderFormIsStillRead)
{
  HostilePop3Server server;
  server.messages = {MessageText("<a@x>")};
  server.capabilities.push_back("PIPELINING");
  server.firstOfBurstOnly = true;
  Form->Options().Port = server.Port();
  Form->Options().ServerQuirkList = "127.0.0.1:" + server.Port() + "=1";
  ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(Form->StatusText(), "Messages: 1 (checked one command at a time: the server lost replies to commands sent together)");
  EXPECT_EQ(Form->Options().ServerQuirks("127.0.0.1", server.Port()), TOptions::QuirkOneAtATime);
}

TEST_F(HostileServerTest, EveryMisbehaviourOfRetrEndsCleanly)
{
  const std::string line = Bytes(998, 'm') + "\r\n";
  const std::int64_t hugeLines = static_cast<std::int64_t>(70 * MiB / line.size());
  const auto retr = [](std::function<void(HostilePop3Server&, QTcpSocket*)> Do) {
    return [Do](HostilePop3Server& s) { s.hook = On("RETR", Do); };
  };
  const std::string openFailed = SOpenFailed;
  Run({
      {"endless body",
       retr([line](HostilePop3Server& server, QTcpSocket* socket) {
         server.Write(socket, "+OK\r\n");
         server.Stream(socket, line, -1);
       }),
       true, openFailed + TooLong + "64 MiB", 0, 66 * MiB},
      {"close in the middle of RETR",
       retr([](HostilePop3Server& server, QTcpSocket* socket) {
         server.Write(socket, "+OK\r\nFrom: a\r\n\r\nhalf a bo");
         socket->disconnectFromHost();
       }),
       true, openFailed, 0, 1 * MiB},
      {"huge message with a true LIST size",
       [&](HostilePop3Server& s) {
         s.listSizes[1] = hugeLines * static_cast<std::int64_t>(line.size());
         s.hook = On("RETR", [&](HostilePop3Server& server, QTcpSocket* socket) {
           server.Write(socket, "+OK\r\n" + MessageText("<a@x>"));
           server.Stream(socket, line, hugeLines, ".\r\n");
         });
       },
       true, "Messages: 3", 0, 72 * MiB},
      {"huge message with a lying LIST size",
       [&](HostilePop3Server& s) {
         s.hook = On("RETR", [&](HostilePop3Server& server, QTcpSocket* socket) {
           server.Write(socket, "+OK\r\n" + MessageText("<a@x>"));
           server.Stream(socket, line, hugeLines, ".\r\n");
         });
       },
       true, openFailed + TooLong + "64 MiB", 0, 66 * MiB},
  }, RetrTimeOutSeconds);
}
