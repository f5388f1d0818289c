// The blocking session over the real socket layer, against a scripted server in this process.
#include "fakes/FakeSocket.h"
#include "fakes/ScriptedPop3Server.h"
#include "platform/QtSocket.h"
#include "platform/Terminate.h"
#include "pop3/TX_POP3.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Scenario = ScriptedPop3Server::Scenario;

// Greeting, USER and PASS accepted.
Scenario& LoggedIn(ScriptedPop3Server& server)
{
  return server.AddConnection()
      .Line("+OK ready")
      .Expect("USER alice")
      .Line("+OK")
      .Expect("PASS secret")
      .Line("+OK logged in");
}

void OpenAndLogin(TPOP3Session& session, const ScriptedPop3Server& server, int timeout = 5)
{
  ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), timeout));
  ASSERT_TRUE(session.Login("alice", "secret"));
}

void ExpectNoProblems(const ScriptedPop3Server& server)
{
  for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
}

// A server on a thread of its own, so that its bytes arrive while this thread waits: after
// the login it answers one TOP with `lines` header lines, each sent alone about a millisecond
// after the one before.
class DrippingServer {
public:
  explicit DrippingServer(int lines)
  {
    FListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(FListener, 1) != 0 ||
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    FPort = std::to_string(ntohs(address.sin_port));
    FThread = std::thread([this, lines] { Serve(lines); });
  }
  ~DrippingServer()
  {
    shutdown(FListener, SHUT_RDWR);
    if (FThread.joinable()) FThread.join();
    close(FListener);
  }
  const std::string& Port() const { return FPort; }

private:
  void Serve(int lines)
  {
    const int client = accept(FListener, nullptr, nullptr);
    if (client < 0) return;
    const auto say = [client](const std::string& text) { return send(client, text.data(), text.size(), MSG_NOSIGNAL) > 0; };
    const auto readLine = [client] {
      std::string line;
      char c = 0;
      while (recv(client, &c, 1, 0) == 1 && c != '\n') line += c;
      return line;
    };
    bool ok = say("+OK ready\r\n");
    for (std::string line = readLine(); ok && !line.empty(); line = readLine()) {
      if (line.rfind("TOP", 0) != 0) {
        ok = say("+OK\r\n");
        continue;
      }
      ok = say("+OK\r\n");
      for (int n = 0; ok && n < lines; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ok = say("X-Line: " + std::to_string(n) + "\r\n");
      }
      ok = ok && say(".\r\n");
    }
    close(client);
  }

  int FListener = -1;
  std::string FPort;
  std::thread FThread;
};

}  // namespace

TEST(Pop3SessionOpen, GreetingDecidesTheResult)
{
  const struct {
    const char* greeting;
    bool opened;
  } cases[] = {{"+OK ready <1.2@host>", true}, {"+", true}, {"-ERR busy", false}, {"* OK imap?", false}};
  for (const auto& c : cases) {
    ScriptedPop3Server server;
    auto& scenario = server.AddConnection().Line(c.greeting);
    if (c.opened) scenario.Expect("QUIT").Line("+OK bye");
    TPOP3Session session;
    EXPECT_EQ(session.Open("127.0.0.1", server.Port(), 5), c.opened) << c.greeting;
    EXPECT_EQ(session.Pop3().ProtocolState(), c.opened ? pop3WaitingUser : pop3Disconnected);
    EXPECT_TRUE(session.Quit());  // after a failed open there is nothing to quit
    ExpectNoProblems(server);
  }
}

TEST(Pop3SessionOpen, CloseBeforeTheGreetingFails)
{
  ScriptedPop3Server server;
  server.AddConnection().Close();
  TPOP3Session session;
  EXPECT_FALSE(session.Open("127.0.0.1", server.Port(), 5));
  EXPECT_EQ(session.Pop3().ResultCode(), 10004);
}

TEST(Pop3SessionOpen, RefusedPortAndUnknownHostFail)
{
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const std::string closedPort = std::to_string(probe.serverPort());
  probe.close();

  TPOP3Session refused;
  EXPECT_FALSE(refused.Open("127.0.0.1", closedPort, 5));
  EXPECT_EQ(refused.Pop3().ErrorMessage(), "-ERR Connection refused (Winsock error #10061)");

  // An empty host name fails in the resolver without any query leaving the machine.
  TPOP3Session empty;
  EXPECT_FALSE(empty.Open("", "110", 5));
  EXPECT_EQ(empty.Pop3().ResultCode(), 11001);

  // A name the resolver does not know, through the socket interface.
  auto* socket = new FakeSocket;
  TPOP3Session unknown{std::unique_ptr<TAsyncSocket>(socket)};
  QTimer::singleShot(10, [socket] { socket->CompleteLookup(SocketError::HostNotFound); });
  EXPECT_FALSE(unknown.Open("no-such-host.invalid", "110", 5));
  EXPECT_EQ(socket->lookups, (std::vector<std::string>{"no-such-host.invalid"}));

  TPOP3Session badPort;
  EXPECT_FALSE(badPort.Open("127.0.0.1", "no-such-service", 5));
  EXPECT_EQ(badPort.Pop3().ErrorMessage(), "-ERR SocketException: Invalid port 'no-such-service'");
}

TEST(Pop3SessionOpen, ServiceNamePortIsResolved)
{
  EXPECT_EQ(TQtSocket::ResolvePort("pop3", "tcp"), 110);
  EXPECT_EQ(TQtSocket::ResolvePort(" 995 ", "tcp"), 995);
  EXPECT_EQ(TQtSocket::ResolvePort("70000", "tcp"), -1);
  EXPECT_EQ(TQtSocket::ResolvePort("", "tcp"), -1);
}

TEST(Pop3SessionLogin, RejectedUserSendsNoPassword)
{
  ScriptedPop3Server server;
  server.AddConnection().Line("+OK ready").Expect("USER alice").Line("-ERR who?").Expect("QUIT").Line("+OK bye");
  TPOP3Session session;
  ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
  EXPECT_FALSE(session.Login("alice", "secret"));
  EXPECT_TRUE(session.Quit());
  ExpectNoProblems(server);
}

TEST(Pop3SessionLogin, RejectedPasswordFails)
{
  ScriptedPop3Server server;
  server.AddConnection().Line("+OK").Expect("USER alice").Line("+OK").Expect("PASS wrong").Line("-ERR denied");
  TPOP3Session session;
  ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
  EXPECT_FALSE(session.Login("alice", "wrong"));
  EXPECT_EQ(session.Pop3().ErrorMessage(), "-ERR denied");
  ExpectNoProblems(server);
}

TEST(Pop3SessionMailbox, StatListTopRetrAndDele)
{
  ScriptedPop3Server server;
  LoggedIn(server)
      .Expect("STAT").Line("+OK 2 320")
      .Expect("LIST 1").Line("+OK 1 120")
      .Expect("TOP 1 0").Line("+OK").Line("From: a@b").Line("Subject: hi").Line("").Line(".")
      .Expect("RETR 2").Line("+OK").Line("Subject: dots").Line("").Line("..").Line("...x").Line(".")
      .Expect("DELE 2").Line("+OK marked")
      .Expect("QUIT").Line("+OK bye").Close();
  TPOP3Session session;
  OpenAndLogin(session, server);
  int count = -1, size = -1;
  EXPECT_TRUE(session.Stat(count));
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(session.List(1, size));
  EXPECT_EQ(size, 120);
  std::string text;
  EXPECT_TRUE(session.Top(1, text));
  EXPECT_EQ(text, "From: a@b\r\nSubject: hi\r\n\r\n");
  EXPECT_TRUE(session.Retr(2, text));
  EXPECT_EQ(text, "Subject: dots\r\n\r\n.\r\n..x\r\n");
  EXPECT_TRUE(session.Dele(2));
  EXPECT_TRUE(session.Quit());
  EXPECT_EQ(session.Pop3().ProtocolState(), pop3Disconnected);
  ExpectNoProblems(server);
}

// UIDL n gives the unique id of that very message; a reply that names another message, no id,
// or a refusal gives none.
TEST(Pop3SessionMailbox, UidlOfOneMessage)
{
  struct Case {
    const char* reply;
    bool result;
    std::string id;
  };
  const Case cases[] = {
      {"+OK 3 00000003abcd", true, "00000003abcd"},
      {"+OK 4 00000004abcd", false, ""},
      {"+OK 3", false, ""},
      {"-ERR no such message", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ScriptedPop3Server server;
    LoggedIn(server).Expect("UIDL 3").Line(c.reply).Expect("QUIT").Line("+OK bye");
    TPOP3Session session;
    OpenAndLogin(session, server);
    std::string id = "before";
    EXPECT_EQ(session.Uidl(3, id), c.result);
    EXPECT_EQ(id, c.id);
    EXPECT_TRUE(session.Quit());
    ExpectNoProblems(server);
  }
}

TEST(Pop3SessionMailbox, FailuresKeepTheEnginesValues)
{
  ScriptedPop3Server server;
  LoggedIn(server)
      .Expect("STAT").Line("-ERR locked")
      .Expect("TOP 1 0").Line("+OK").Line("Subject: first").Line("").Line(".")
      .Expect("TOP 2 0").Line("-ERR no such message");
  TPOP3Session session;
  OpenAndLogin(session, server);
  int count = 77;
  EXPECT_FALSE(session.Stat(count));
  EXPECT_EQ(count, 0);  // nothing parsed in this session yet
  std::string text;
  EXPECT_TRUE(session.Top(1, text));
  text = "caller's";
  EXPECT_FALSE(session.Top(2, text));
  EXPECT_EQ(text, "Subject: first\r\n\r\n");  // the last message reply that began
  ExpectNoProblems(server);
}

TEST(Pop3SessionMailbox, SharedTextIsOneTextAndOutlivesTheNextReply)
{
  ScriptedPop3Server server;
  LoggedIn(server)
      .Expect("RETR 1").Send("+OK\r\nSubject: first\r\n\r\nbody\r\n.\r\n")
      .Expect("RETR 2").Line("-ERR no such message")
      .Expect("RETR 2").Line("-ERR no such message")
      .Expect("RETR 3").Send("+OK\r\nSubject: third, longer than its LIST size\r\n\r\n..\r\n.\r\n")
      .Expect("QUIT").Line("+OK bye");
  TPOP3Session session;
  OpenAndLogin(session, server);
  TSharedText first, failed, third;
  ASSERT_TRUE(session.Retr(1, first, 40));
  EXPECT_EQ(*first, "Subject: first\r\n\r\nbody\r\n");
  // A failing RETR gives the earlier message's lines: the very same text, not a copy of it.
  EXPECT_FALSE(session.Retr(2, failed, 40));
  EXPECT_EQ(failed.get(), first.get());
  std::string copied = "caller's";
  EXPECT_FALSE(session.Retr(2, copied));
  EXPECT_EQ(copied, *first);
  // A LIST size below the real one only means less room set aside; the next reply has a text
  // of its own, and the one handed out before stays as it was.
  ASSERT_TRUE(session.Retr(3, third, 1));
  EXPECT_EQ(*third, "Subject: third, longer than its LIST size\r\n\r\n.\r\n");
  EXPECT_EQ(*first, "Subject: first\r\n\r\nbody\r\n");
  EXPECT_TRUE(session.Quit());
  ExpectNoProblems(server);
}

TEST(Pop3SessionMailbox, SharedTextBeforeAnyReplyIsEmpty)
{
  ScriptedPop3Server server;
  LoggedIn(server).Expect("RETR 9").Line("-ERR no such message");
  TPOP3Session session;
  OpenAndLogin(session, server);
  TSharedText text;
  EXPECT_FALSE(session.Retr(9, text, 1000));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "");
  ExpectNoProblems(server);
}

TEST(Pop3SessionMailbox, RoomSetAsideForARetrIsBounded)
{
  EXPECT_EQ(TPOP3Session::MessageRoom(0), 0u);
  EXPECT_EQ(TPOP3Session::MessageRoom(-5), 0u);
  EXPECT_GE(TPOP3Session::MessageRoom(50'000'000), 50'000'000u);
  EXPECT_LE(TPOP3Session::MessageRoom(50'000'000), 51'000'000u);
  // A server that claims an enormous size gets no more room than its reply may bring.
  EXPECT_EQ(TPOP3Session::MessageRoom(std::int64_t(1) << 40), TPOP3Session::MessageReplyLimit(std::int64_t(1) << 40));
}

TEST(Pop3SessionMailbox, RepliesInPiecesGiveTheSameText)
{
  const std::string reply = "+OK\r\nSubject: slow\r\n\r\nline one\r\n..dot\r\n.\r\n";
  ScriptedPop3Server server;
  LoggedIn(server).Expect("RETR 1").SendInPieces(reply, 1, 1);
  TPOP3Session session;
  OpenAndLogin(session, server);
  std::string text;
  EXPECT_TRUE(session.Retr(1, text));
  EXPECT_EQ(text, "Subject: slow\r\n\r\nline one\r\n.dot\r\n");
}

TEST(Pop3SessionMailbox, LongLineAndNulByteOverTheNetwork)
{
  const std::string longLine(3 << 20, 'L');
  ScriptedPop3Server server;
  LoggedIn(server).Expect("RETR 1").Send("+OK\r\n" + longLine + "\r\n" + std::string("a\0b", 3) + "\r\n.\r\n");
  TPOP3Session session;
  OpenAndLogin(session, server);
  std::string text;
  EXPECT_TRUE(session.Retr(1, text));
  EXPECT_EQ(text, longLine + "\r\n" + std::string("a\0b", 3) + "\r\n");
}

TEST(Pop3SessionFailure, CloseInTheMiddleOfRetr)
{
  ScriptedPop3Server server;
  LoggedIn(server).Expect("RETR 1").Line("+OK").Line("Subject: cut").Close();
  TPOP3Session session;
  OpenAndLogin(session, server);
  std::string text;
  EXPECT_FALSE(session.Retr(1, text));
  EXPECT_EQ(session.Pop3().ResultCode(), 10004);
  EXPECT_EQ(session.Pop3().ProtocolState(), pop3Disconnected);
  EXPECT_TRUE(session.Quit());
  ExpectNoProblems(server);
}

TEST(Pop3SessionFailure, TimeoutAbortsAndQuitSendsNothing)
{
  ScriptedPop3Server server;
  LoggedIn(server).Expect("RETR 1").Line("+OK").Line("Subject: stalls");  // then silence
  TPOP3Session session;
  OpenAndLogin(session, server, 1);
  std::string text;
  EXPECT_FALSE(session.Retr(1, text));
  EXPECT_EQ(session.Pop3().ErrorMessage(), "426 Timeout");
  EXPECT_EQ(session.Pop3().ReplyCode(), 426);
  EXPECT_EQ(session.Pop3().EngineState(), esIdle);
  EXPECT_FALSE(session.Pop3().Connected());
  int count = 0;
  EXPECT_FALSE(session.Stat(count));  // no connection left
  EXPECT_TRUE(session.Quit());
  QCoreApplication::processEvents();
  ExpectNoProblems(server);  // in particular no QUIT arrived
}

TEST(Pop3SessionWait, EventsKeepFlowingAndNoLimitMeansNoLimit)
{
  ScriptedPop3Server server;
  LoggedIn(server).Expect("STAT").Pause(300).Line("+OK 1 10");
  TPOP3Session session;
  OpenAndLogin(session, server, 0);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  int count = 0;
  EXPECT_TRUE(session.Stat(count));
  EXPECT_EQ(count, 1);
  EXPECT_GE(ticks, 3);  // the timer ran while the session waited
}

// A reply whose pieces follow each other closely must not keep the application's events
// waiting until it has ended.
TEST(Pop3SessionWait, EventsKeepFlowingWhileAReplyArrivesInQuickPieces)
{
  DrippingServer server(300);
  ASSERT_FALSE(server.Port().empty());
  TPOP3Session session;
  ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
  ASSERT_TRUE(session.Login("alice", "secret"));
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  std::string headers;
  EXPECT_TRUE(session.Top(1, headers));
  EXPECT_NE(headers.find("X-Line: 299\r\n"), std::string::npos);
  EXPECT_GE(ticks, 3);  // 300 pieces a millisecond or more apart: at least 300 ms
  EXPECT_TRUE(session.Quit());
}

// The wait's timer runs on from one request to the next; each request still has its own whole
// time limit, counted from its own command, whatever the requests before it left behind.
TEST(Pop3SessionWait, EachRequestHasItsOwnTimeLimit)
{
  const struct {
    const char* name;
    int loginLimit;    // seconds, for the login before STAT
    int restMs;        // the application's events run this long between the login and STAT
    int statLimit;     // seconds, for STAT
    int replyAfterMs;  // -1: STAT is never answered
  } cases[] = {
      {"the login's limit ran out while nothing waited", 1, 1200, 1, -1},
      {"a shorter limit than the login's", 30, 0, 1, -1},
      {"the login's limit runs out while STAT waits", 1, 600, 1, 700},
  };
  for (const auto& c : cases) {
    ScriptedPop3Server server;
    auto& scenario = LoggedIn(server).Expect("STAT");
    if (c.replyAfterMs >= 0) scenario.Pause(c.replyAfterMs).Line("+OK 1 10");
    TPOP3Session session;
    OpenAndLogin(session, server, c.loginLimit);
    QEventLoop rest;
    QTimer::singleShot(c.restMs, &rest, &QEventLoop::quit);
    rest.exec();
    session.Pop3().SetTimeout(c.statLimit);
    // Against a hang: a wait that no limit ends is ended as the application's end ends it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { RequestTerminate(); });
    guard.start(15000);
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    const bool answered = session.Stat(count);
    const qint64 waited = clock.elapsed();
    ResetTerminate();
    if (c.replyAfterMs >= 0) {
      EXPECT_TRUE(answered) << c.name << ": " << session.Pop3().ErrorMessage();
      EXPECT_EQ(count, 1) << c.name;
    } else {
      EXPECT_FALSE(answered) << c.name;
      EXPECT_EQ(session.Failure(), TPop3Failure::TimedOut) << c.name;
      EXPECT_LT(waited, 10000) << c.name;  // STAT's own second, not the login's thirty
    }
  }
}

TEST(Pop3SessionWait, TheApplicationEndingEndsTheWait)
{
  ScriptedPop3Server server;
  LoggedIn(server).Expect("STAT");  // never answered
  TPOP3Session session;
  OpenAndLogin(session, server, 0);
  QTimer::singleShot(50, [] { RequestTerminate(); });
  int count = 0;
  EXPECT_FALSE(session.Stat(count));
  EXPECT_EQ(session.Pop3().ErrorMessage(), "426 Timeout");
  // Later waits give up at once while the application is ending.
  EXPECT_FALSE(session.Stat(count));
  ResetTerminate();
}

TEST(Pop3SessionSecurity, ABrokenHandshakeNeverLeadsToThePasswordInTheClear)
{
  for (int security : {TPOP3Session::secStlsIfOffered, TPOP3Session::secStlsRequired}) {
    ScriptedPop3Server server;
    server.AddConnection()
        .Line("+OK ready")
        .Expect("CAPA").Line("+OK").Line("USER").Line("STLS").Line(".")
        .Expect("STLS").Line("+OK go ahead")
        .Pause(50).Line("this is not a TLS handshake");
    TPOP3Session session;
    session.SetSecurity(security);
    EXPECT_FALSE(session.Open("127.0.0.1", server.Port(), 5));
    EXPECT_EQ(session.Pop3().ErrorMessage().rfind("-ERR Secure connection failed: ", 0), 0u)
        << session.Pop3().ErrorMessage();
    EXPECT_FALSE(session.Login("alice", "secret"));
    EXPECT_TRUE(session.Quit());
    QCoreApplication::processEvents();
    ExpectNoProblems(server);  // no USER, no PASS, no QUIT reached the server
  }
}

TEST(Pop3SessionSecurity, AServerRefusingStlsIsLeftBeforeLogin)
{
  ScriptedPop3Server server;
  server.AddConnection()
      .Line("+OK ready")
      .Expect("CAPA").Line("+OK").Line("STLS").Line(".")
      .Expect("STLS").Line("-ERR not today")
      .Expect("QUIT").Line("+OK bye");
  TPOP3Session session;
  session.SetSecurity(TPOP3Session::secStlsIfOffered);
  EXPECT_FALSE(session.Open("127.0.0.1", server.Port(), 5));
  EXPECT_EQ(session.Pop3().ErrorMessage(), "-ERR not today");
  EXPECT_FALSE(session.Login("alice", "secret"));
  ExpectNoProblems(server);
}

namespace {

// A server holding `count` messages "Subject: n" of size 100 + n, answering in the order asked.
Scenario& ExpectHeaderFetch(Scenario& s, int from, int to)
{
  for (int n = from; n <= to; ++n) {
    s.Expect("TOP " + std::to_string(n) + " 0").Line("+OK").Line("Subject: " + std::to_string(n)).Line("").Line(".");
    s.Expect("LIST " + std::to_string(n)).Line("+OK " + std::to_string(n) + " " + std::to_string(100 + n));
  }
  return s;
}

std::vector<int> Numbers(int from, int to)
{
  std::vector<int> numbers;
  for (int n = from; n <= to; ++n) numbers.push_back(n);
  return numbers;
}

}  // namespace

TEST(Pop3SessionPipeline, AnyWindowGivesWhatOneCommandAtATimeGives)
{
  for (int window : {1, 2, 7, 100}) {
    ScriptedPop3Server server;
    ExpectHeaderFetch(LoggedIn(server), 1, 12);
    TPOP3Session session;
    OpenAndLogin(session, server);
    std::vector<TPOP3Session::THeaderFetch> fetched;
    ASSERT_TRUE(session.FetchHeaders(Numbers(1, 12), true, window, fetched)) << window;
    ASSERT_EQ(fetched.size(), 12u);
    for (int n = 1; n <= 12; ++n) {
      EXPECT_EQ(fetched[n - 1].number, n);
      EXPECT_EQ(fetched[n - 1].headers, "Subject: " + std::to_string(n) + "\r\n\r\n");
      EXPECT_EQ(fetched[n - 1].size, 100 + n);
    }
    ExpectNoProblems(server);
  }
}

TEST(Pop3SessionPipeline, RepliesSplitAnywhereAndOneLateReply)
{
  std::string replies;
  for (int n = 1; n <= 5; ++n)
    replies += "+OK\r\nSubject: " + std::to_string(n) + "\r\n..dot\r\n.\r\n+OK " + std::to_string(n) + " 9\r\n";
  ScriptedPop3Server server;
  auto& s = LoggedIn(server);
  // The server reads everything first, then answers in pieces of three bytes, one of them late.
  for (int n = 1; n <= 5; ++n) s.Expect("TOP " + std::to_string(n) + " 0").Expect("LIST " + std::to_string(n));
  s.SendInPieces(replies.substr(0, 40), 3, 1).Pause(300).Send(replies.substr(40));
  TPOP3Session session;
  OpenAndLogin(session, server);
  std::vector<TPOP3Session::THeaderFetch> fetched;
  ASSERT_TRUE(session.FetchHeaders(Numbers(1, 5), true, 100, fetched));
  ASSERT_EQ(fetched.size(), 5u);
  EXPECT_EQ(fetched[4].headers, "Subject: 5\r\n.dot\r\n");
  ExpectNoProblems(server);
}

TEST(Pop3SessionPipeline, TheFirstRefusalEndsItAndTheRepliesInFlightAreRead)
{
  // Window 4: TOP 1, LIST 1, TOP 2, LIST 2 go out together, and TOP 3, LIST 3 once half of them
  // are answered; TOP 2 is refused, and the replies to LIST 2, TOP 3 and LIST 3 are still read.
  ScriptedPop3Server server;
  auto& s = LoggedIn(server);
  s.Expect("TOP 1 0").Expect("LIST 1").Expect("TOP 2 0").Expect("LIST 2");
  s.Line("+OK").Line("Subject: 1").Line("").Line(".").Line("+OK 1 101").Line("-ERR no such message").Line("+OK 2 102");
  s.Expect("TOP 3 0").Expect("LIST 3").Line("+OK").Line("Subject: 3").Line("").Line(".").Line("+OK 3 103");
  s.Expect("STAT").Line("+OK 5 500");
  TPOP3Session session;
  OpenAndLogin(session, server);
  std::vector<TPOP3Session::THeaderFetch> fetched;
  EXPECT_FALSE(session.FetchHeaders(Numbers(1, 5), true, 4, fetched));
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(session.FailedNumber(), 2);
  EXPECT_EQ(session.Pop3().ErrorMessage(), "-ERR no such message");
  int count = 0;
  EXPECT_TRUE(session.Stat(count));  // still in step: the next reply is STAT's
  EXPECT_EQ(count, 5);
  ExpectNoProblems(server);
}

TEST(Pop3SessionPipeline, TheTimeLimitAppliesToEachReply)
{
  ScriptedPop3Server server;
  auto& s = LoggedIn(server);
  for (int n = 1; n <= 3; ++n)
    s.Expect("TOP " + std::to_string(n) + " 0").Pause(600).Line("+OK").Line("Subject").Line("").Line(".");
  TPOP3Session session;
  OpenAndLogin(session, server, 1);  // 1 s per reply; the whole takes 1.8 s
  std::vector<TPOP3Session::THeaderFetch> fetched;
  EXPECT_TRUE(session.FetchHeaders(Numbers(1, 3), false, 1, fetched));
  EXPECT_EQ(fetched.size(), 3u);
}

TEST(Pop3SessionPipeline, UidlAndListOfTheWholeMailbox)
{
  ScriptedPop3Server server;
  LoggedIn(server)
      .Expect("CAPA").Line("+OK").Line("PIPELINING").Line("UIDL").Line(".")
      .Expect("UIDL").Line("+OK").Line("1 aaa").Line("2 b-b").Line(".")
      .Expect("LIST").Line("+OK 2 messages").Line("1 120").Line("2 4000").Line(".")
      .Expect("UIDL").Line("-ERR not supported");
  TPOP3Session session;
  OpenAndLogin(session, server);
  ASSERT_TRUE(session.Capa());
  EXPECT_TRUE(session.HasCapability("PIPELINING"));
  std::vector<std::pair<int, std::string>> ids;
  ASSERT_TRUE(session.UidlAll(ids));
  EXPECT_EQ(ids, (std::vector<std::pair<int, std::string>>{{1, "aaa"}, {2, "b-b"}}));
  std::vector<std::pair<int, int>> sizes;
  ASSERT_TRUE(session.ListAll(sizes));
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{1, 120}, {2, 4000}}));
  EXPECT_FALSE(session.UidlAll(ids));
  ExpectNoProblems(server);
}

// A UIDL line as servers bend it: blanks before and between, words after the id, letters before
// the number. A line without a number above 0 or without an id fails the whole list; so does a
// LIST line without a number.
TEST(Pop3SessionPipeline, UidlAndListLinesAsServersWriteThem)
{
  const struct {
    const char* line;
    bool read;
    int number;
    const char* id;
  } uidlCases[] = {
      {"1 aaa", true, 1, "aaa"},
      {"  2   bbb", true, 2, "bbb"},
      {"3 ccc and more words", true, 3, "ccc"},
      {"x4 ddd", true, 4, "ddd"},
      {"5\t6 eee", true, 5, "eee"},
      {"99999999999 fff", true, 2147483647, "fff"},
      {"7", false, 0, ""},
      {"8 ", false, 0, ""},
      {"0 ggg", false, 0, ""},
      {"abc hhh", false, 0, ""},
  };
  for (const auto& c : uidlCases) {
    ScriptedPop3Server server;
    LoggedIn(server).Expect("UIDL").Line("+OK").Line("9 first").Line(c.line).Line(".");
    TPOP3Session session;
    OpenAndLogin(session, server);
    std::vector<std::pair<int, std::string>> ids;
    EXPECT_EQ(session.UidlAll(ids), c.read) << c.line;
    if (c.read) EXPECT_EQ(ids, (std::vector<std::pair<int, std::string>>{{9, "first"}, {c.number, c.id}})) << c.line;
    ExpectNoProblems(server);
  }
  const struct {
    const char* line;
    bool read;
    int number, size;
  } listCases[] = {
      {"1 120", true, 1, 120},
      {" 2  4000 octets", true, 2, 4000},
      {"3", false, 0, 0},
      {"size 4", false, 0, 0},
  };
  for (const auto& c : listCases) {
    ScriptedPop3Server server;
    LoggedIn(server).Expect("LIST").Line("+OK").Line("9 900").Line(c.line).Line(".");
    TPOP3Session session;
    OpenAndLogin(session, server);
    std::vector<std::pair<int, int>> sizes;
    EXPECT_EQ(session.ListAll(sizes), c.read) << c.line;
    if (c.read) EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{9, 900}, {c.number, c.size}})) << c.line;
    ExpectNoProblems(server);
  }
}

// STAT as RFC 1939 writes it, "+OK nn mm", and as servers bend it: the count is the first
// number, words may follow it; a reply that does not begin with a count is not understood.
TEST(Pop3SessionMailbox, AStatReplyGivesItsFirstNumberAndFailsWithoutOne)
{
  const struct {
    const char* reply;
    bool understood;
    int count;
  } cases[] = {
      {"+OK 3 1200", true, 3},
      {"+OK 0 0", true, 0},
      {"+OK 3 1200 more words", true, 3},
      {"+OK 2 messages (320 octets)", true, 2},
      {"+OK 3", true, 3},
      {"+OK 3 ", true, 3},
      {"+OK\t7\t70", true, 7},
      {"+OK   12   1", true, 12},
      {"+OK 2147483647 1", true, 2147483647},
      {"+OK", false, 0},
      {"+OK ", false, 0},
      {"+OK three messages", false, 0},
      {"+OK mailbox has 3 messages", false, 0},
      {"+OK 3messages", false, 0},
      {"+OK -3 0", false, 0},
      {"+OK 2147483648 0", false, 0},
      {"+OK 99999999999999999999 0", false, 0},
  };
  for (const auto& c : cases) {
    ScriptedPop3Server server;
    LoggedIn(server).Expect("STAT").Line(c.reply);
    TPOP3Session session;
    OpenAndLogin(session, server);
    int count = -1;
    EXPECT_EQ(session.Stat(count), c.understood) << c.reply;
    if (c.understood) {
      EXPECT_EQ(count, c.count) << c.reply;
    }
    EXPECT_EQ(session.Failure(), c.understood ? TPop3Failure::None : TPop3Failure::BadReply) << c.reply;
    ExpectNoProblems(server);
  }
}

TEST(Pop3SessionOpen, CapaThatGoesUnansweredOrLosesTheConnectionFailsOpen)
{
  // No answer within the short wait (the session's time-out, at most CapaWaitSeconds).
  {
    ScriptedPop3Server server;
    server.AddConnection().Line("+OK ready").Expect("CAPA");
    TPOP3Session session;
    session.SetSecurity(TPOP3Session::secStlsIfOffered);
    EXPECT_FALSE(session.Open("127.0.0.1", server.Port(), 1));
    EXPECT_TRUE(session.CapaUnanswered());
    EXPECT_EQ(session.Failure(), TPop3Failure::TimedOut);
    EXPECT_FALSE(session.Login("alice", "secret"));  // nothing was sent: no connection
  }
  // The connection closes on CAPA.
  {
    ScriptedPop3Server server;
    server.AddConnection().Line("+OK ready").Expect("CAPA").Close();
    TPOP3Session session;
    session.SetSecurity(TPOP3Session::secStlsIfOffered);
    EXPECT_FALSE(session.Open("127.0.0.1", server.Port(), 5));
    EXPECT_TRUE(session.CapaUnanswered());
    ExpectNoProblems(server);
  }
  // Remembered as a server without CAPA: STLS is asked for outright; refused, it is not offered.
  {
    ScriptedPop3Server server;
    server.AddConnection().Line("+OK ready").Expect("STLS").Line("-ERR unknown command").Expect("QUIT").Line("+OK");
    TPOP3Session session;
    session.SetSecurity(TPOP3Session::secStlsIfOffered);
    session.SetSkipCapa(true);
    EXPECT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
    EXPECT_TRUE(session.Quit());
    ExpectNoProblems(server);
  }
  // STLS required: skipping CAPA cannot lead to the clear.
  {
    ScriptedPop3Server server;
    server.AddConnection().Line("+OK ready").Expect("STLS").Line("-ERR unknown command").Expect("QUIT").Line("+OK");
    TPOP3Session session;
    session.SetSecurity(TPOP3Session::secStlsRequired);
    session.SetSkipCapa(true);
    EXPECT_FALSE(session.Open("127.0.0.1", server.Port(), 5));
    EXPECT_EQ(session.Failure(), TPop3Failure::NoStls);
    EXPECT_EQ(FailureReason(session.Failure()), "the server does not offer STLS");
    ExpectNoProblems(server);
  }
}

TEST(Pop3SessionOpen, RefusedAndUnknownHostTellTheirReason)
{
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const std::string closedPort = std::to_string(probe.serverPort());
  probe.close();
  TPOP3Session refused;
  EXPECT_FALSE(refused.Open("127.0.0.1", closedPort, 5));
  EXPECT_EQ(FailureReason(refused.Failure()), "connection refused");

  TPOP3Session empty;
  EXPECT_FALSE(empty.Open("", "110", 5));
  EXPECT_EQ(FailureReason(empty.Failure()), "host not found");
}

TEST(Pop3SessionMailbox, TheBoundOfAMessageFollowsItsListSize)
{
  constexpr std::size_t MiB = TPOP3Session::MiB;
  EXPECT_EQ(TPOP3Session::MessageReplyLimit(0), 64 * MiB);
  EXPECT_EQ(TPOP3Session::MessageReplyLimit(1000), 64 * MiB);
  EXPECT_EQ(TPOP3Session::MessageReplyLimit(100 * std::int64_t(MiB)), 400 * MiB);
  EXPECT_EQ(TPOP3Session::MessageReplyLimit(300 * std::int64_t(MiB)), 1024 * MiB);
  EXPECT_EQ(TPOP3Session::MessageReplyLimit(INT64_MAX), 1024 * MiB);
  EXPECT_EQ(TPOP3Session::MessageReplyLimit(-5), 64 * MiB);

  // A header reply past 1 MiB fails TOP and drops the connection.
  ScriptedPop3Server server;
  LoggedIn(server).Expect("TOP 1 0").Line("+OK").Send(std::string(MiB + 10, 'h') + "\r\n.\r\n");
  TPOP3Session session;
  OpenAndLogin(session, server);
  std::string text;
  EXPECT_FALSE(session.Top(1, text));
  EXPECT_EQ(session.Failure(), TPop3Failure::TooLong);
  EXPECT_EQ(FailureReason(session.Failure(), session.FailureBound()), "reply longer than 1 MiB");
  EXPECT_FALSE(session.Pop3().Connected());
}

TEST(Pop3SessionPipeline, ATimeOutOfMoreThan2147483SecondsStillWaitsForTheReplies)
{
  // Such a time-out in milliseconds does not fit 32 bits; it must neither overflow nor end the
  // wait at once.
  ScriptedPop3Server server;
  ExpectHeaderFetch(LoggedIn(server), 1, 2).Expect("QUIT").Line("+OK");
  TPOP3Session session;
  OpenAndLogin(session, server, 3000000);
  std::vector<TPOP3Session::THeaderFetch> fetched;
  EXPECT_TRUE(session.FetchHeaders(Numbers(1, 2), true, 4, fetched));
  EXPECT_EQ(fetched.size(), 2u);
  EXPECT_TRUE(session.Quit());
  ExpectNoProblems(server);
}

// A reply that is no status line (neither "+" nor "-" first) is no refusal: USER, PASS and the
// greeting alike tell it apart from a negative reply.
TEST(Pop3SessionLogin, AReplyThatIsNoPop3IsNoRefusal)
{
  const struct {
    const char* name;
    std::function<void(ScriptedPop3Server&)> script;
    bool opens;
    TPop3Failure failure;
  } cases[] = {
      {"garbage for USER",
       [](ScriptedPop3Server& s) { s.AddConnection().Line("+OK ready").Expect("USER alice").Line("\x97junk\xff"); }, true,
       TPop3Failure::NotPop3},
      {"an empty line for PASS",
       [](ScriptedPop3Server& s) {
         s.AddConnection().Line("+OK ready").Expect("USER alice").Line("+OK").Expect("PASS secret").Line("");
       },
       true, TPop3Failure::NotPop3},
      {"USER refused",
       [](ScriptedPop3Server& s) { s.AddConnection().Line("+OK ready").Expect("USER alice").Line("-ERR who?"); }, true,
       TPop3Failure::Negative},
      {"PASS refused",
       [](ScriptedPop3Server& s) {
         s.AddConnection().Line("+OK ready").Expect("USER alice").Line("+OK").Expect("PASS secret").Line("-ERR no");
       },
       true, TPop3Failure::Negative},
      {"another protocol's greeting", [](ScriptedPop3Server& s) { s.AddConnection().Line("* OK IMAP4rev1 ready").Close(); },
       false, TPop3Failure::NotPop3},
      {"a negative greeting", [](ScriptedPop3Server& s) { s.AddConnection().Line("-ERR busy").Close(); }, false,
       TPop3Failure::Negative},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPop3Server server;
    c.script(server);
    TPOP3Session session;
    EXPECT_EQ(session.Open("127.0.0.1", server.Port(), 5), c.opens);
    if (c.opens) {
      EXPECT_FALSE(session.Login("alice", "secret"));
    }
    EXPECT_EQ(session.Failure(), c.failure);
    ExpectNoProblems(server);
  }
}

// A port that is a number outside 1..65535 fails at once, as such, before any name lookup.
TEST(Pop3SessionOpen, APortOutOfRangeFailsBeforeTheLookup)
{
  for (const char* port : {"99999", "65536", "0", " 70000 ", "99999999999999999999"}) {
    SCOPED_TRACE(port);
    auto* socket = new FakeSocket;
    TPOP3Session session{std::unique_ptr<TAsyncSocket>(socket)};
    EXPECT_FALSE(session.Open("pop.example.org", port, 5));
    EXPECT_EQ(session.Failure(), TPop3Failure::BadPort);
    EXPECT_EQ(FailureReason(session.Failure()), "port out of range");
    EXPECT_TRUE(socket->lookups.empty());
  }
  // The highest port is one.
  auto* socket = new FakeSocket;
  TPOP3Session highest{std::unique_ptr<TAsyncSocket>(socket)};
  QTimer::singleShot(10, [socket] { socket->CompleteLookup(SocketError::HostNotFound); });
  EXPECT_FALSE(highest.Open("pop.example.org", "65535", 5));
  EXPECT_EQ(highest.Failure(), TPop3Failure::HostNotFound);
  EXPECT_EQ(socket->lookups, (std::vector<std::string>{"pop.example.org"}));
}

// CAPA goes out once per connection: Open asks it for STLS, and a later Capa answers what it
// found; a new connection asks again.
TEST(Pop3SessionOpen, CapaIsAskedOncePerConnection)
{
  ScriptedPop3Server server;
  for (int connection = 0; connection < 2; ++connection)
    server.AddConnection()
        .Line("+OK ready")
        .Expect("CAPA").Line("+OK").Line("PIPELINING").Line("UIDL").Line(".")
        .Expect("USER alice").Line("+OK")
        .Expect("PASS secret").Line("+OK")
        .Expect("QUIT").Line("+OK");
  for (int connection = 0; connection < 2; ++connection) {
    TPOP3Session session;
    session.SetSecurity(TPOP3Session::secStlsIfOffered);
    ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
    ASSERT_TRUE(session.Login("alice", "secret"));
    EXPECT_TRUE(session.Capa());
    EXPECT_TRUE(session.Capa());
    EXPECT_TRUE(session.HasCapability("PIPELINING"));
    EXPECT_TRUE(session.Quit());
  }
  ExpectNoProblems(server);
}
