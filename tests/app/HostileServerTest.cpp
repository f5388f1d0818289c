// The real main window against servers that are broken or hostile: each misbehaviour ends the
// check or the command with a text that tells the stage (and the reason where the program knows
// it), within the time-out, with the memory it holds bounded, the window answering throughout,
// and the next check against a sound server working.
#include "FormFixture.h"

#include "app/TX_Consts.h"
#include "fakes/HostilePop3Server.h"
#include "fakes/ModelPop3Server.h"
#include "pop3/Pop3Prot.h"
#include "pop3/TX_POP3.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <fstream>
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

// A field of /proc/self/status in bytes.
std::int64_t ProcessStatus(const std::string& Field)
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(Field + ":", 0) == 0) return std::stoll(line.substr(Field.size() + 1)) * 1024;
  return -1;
}

// Starts the peak resident size afresh from the present one.
void ResetPeakResident()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::string Bytes(std::size_t Count, char Fill)
{
  return std::string(Count, Fill);
}

// Watches the event loop while an operation runs: the longest time between two turns, and the
// states a status request answered meanwhile.
class Responsiveness {
public:
  explicit Responsiveness(TTarvexForm& Form)
  {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this, &Form] {
      FLongest = std::max(FLongest, FSince.restart());
      FStates.insert(Form.StatusAnswer().value(QStringLiteral("state")).toString().toStdString());
    });
    FSince.start();
    FTimer.start();
  }
  qint64 LongestGapMs() { return std::max(FLongest, FSince.elapsed()); }
  const std::set<std::string>& States() const { return FStates; }

private:
  QTimer FTimer;
  QElapsedTimer FSince;
  qint64 FLongest = 0;
  std::set<std::string> FStates;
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
    for (const Row& row : Rows) {
      SCOPED_TRACE(row.name);
      HostilePop3Server server;
      server.messages = {MessageText("<a@x>"), MessageText("<b@x>"), MessageText("<c@x>")};
      row.setup(server);
      Form->Options().Port = server.Port();
      if (row.openMessage) {
        ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
      }

      TCustomPop3Cli::ResetPeakHeldBytes();
      ResetPeakResident();
      const std::int64_t residentBefore = ProcessStatus("VmRSS");
      QElapsedTimer clock;
      clock.start();
      Responsiveness window(*Form);
      const bool done = row.openMessage ? Form->RetrieveMessage(1) : Form->CheckMail(false);
      const std::int64_t elapsed = clock.elapsed();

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
      // The window answered throughout (a bound far above the program's own, for sanitizer
      // builds on a machine shared with other work).
      EXPECT_LT(window.LongestGapMs(), 3000) << "the event loop stood still";
      // Memory: the program's own count of reply bytes held, and the process's resident size.
      EXPECT_LE(TCustomPop3Cli::PeakHeldBytes(), row.heldBound);
      const std::int64_t growth = ProcessStatus("VmHWM") - residentBefore;
      std::printf("%-40s %6lld ms, longest pause %4lld ms, held %7zu KiB, resident growth %5lld MiB\n", row.name,
                  static_cast<long long>(elapsed), static_cast<long long>(window.LongestGapMs()),
                  TCustomPop3Cli::PeakHeldBytes() / 1024, static_cast<long long>(growth / std::int64_t(MiB)));
      EXPECT_LT(growth, static_cast<std::int64_t>(row.heldBound * 6 + 256 * MiB)) << growth / MiB << " MiB";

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
       false, Failed, 0, 1 * MiB},
      {"bare LF", [](HostilePop3Server& s) { s.eol = "\n"; }, false, "Messages: 3", 0, 1 * MiB},
      {"STAT without numbers", [](HostilePop3Server& s) { s.stat = "+OK"; }, false, Failed, 0, 1 * MiB},
      {"STAT with words", [](HostilePop3Server& s) { s.stat = "+OK three messages here"; }, false, Failed, 0, 1 * MiB},
      {"LIST refused",
       [](HostilePop3Server& s) {
         s.hook = On("LIST", [](HostilePop3Server& server, QTcpSocket* socket) { server.Write(socket, "-ERR no\r\n"); });
       },
       false, Failed + ": the server said: no", 0, 1 * MiB},
      {"STAT claiming 2,147,483,647", [](HostilePop3Server& s) { s.stat = "+OK 2147483647 300"; }, false,
       Failed + ": the server said: no such command or message", 0, 1 * MiB},
      {"CAPA never answered", [](HostilePop3Server& s) { s.answersCapa = false; }, false, "Messages: 3", 1, 1 * MiB},
      {"PIPELINING liar",
       [](HostilePop3Server& s) {
         s.capabilities.push_back("PIPELINING");
         s.firstOfBurstOnly = true;
       },
       false, "Messages: 3", 1, 1 * MiB},
  });
}

TEST_F(HostileServerTest, ServersThatBreakTheQuickWaysAreRememberedAndAskedThePlainWay)
{
  for (const bool capa : {false, true}) {
    HostilePop3Server server;
    server.messages = {MessageText("<a@x>"), MessageText("<b@x>")};
    server.answersCapa = capa;
    if (capa) {
      server.capabilities.push_back("PIPELINING");
      server.firstOfBurstOnly = true;
    }
    Form->Options().Port = server.Port();
    ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText() << ::testing::PrintToString(server.Commands());
    const int quirks = Form->Options().ServerQuirks("127.0.0.1", server.Port());
    EXPECT_EQ(quirks, capa ? TOptions::QuirkOneAtATime : TOptions::QuirkOneAtATime | TOptions::QuirkNoCapa);
    EXPECT_EQ(Form->Options().ServerQuirks(" 127.0.0.1 ", server.Port()), quirks);  // blanks are no part of the name
    EXPECT_EQ(Form->Options().ServerQuirks("127.0.0.1", Sound.Port()), 0);

    // The next check goes the plain way at once: no time-out, no CAPA where it went unanswered.
    const std::size_t before = server.Commands().size();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
    EXPECT_LT(clock.elapsed(), TimeOutSeconds * 1000);
    const std::vector<std::string> commands(server.Commands().begin() + static_cast<std::ptrdiff_t>(before),
                                            server.Commands().end());
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CAPA"), capa ? 1 : 0);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "UIDL"), 0);
    EXPECT_EQ(commands.back(), "QUIT");
  }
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
