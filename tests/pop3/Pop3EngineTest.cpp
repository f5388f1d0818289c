// The engine on a fake socket: what it sends, how it cuts and parses replies, and how each kind
// of request ends.
#include "fakes/FakeSocket.h"
#include "pop3/Pop3Prot.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <climits>

namespace {

// Test harness pairing a client with the fake socket it talks through. Each client callback
// appends to one of the vectors below, so a test can compare what the client reported with what
// was fed to it.
struct Engine {
  // Raw pointer kept beside the ownership handed to pop3, so tests can feed replies and read what
  // was sent. It is valid only while pop3 is alive.
  FakeSocket* socket;
  TPop3Cli pop3;
  std::vector<std::string> trace;
  std::vector<std::string> bodyLines;
  // One entry per finished request: its kind and the error code it ended with, 0 meaning success.
  std::vector<std::pair<TPop3Request, int>> done;

  // socket is declared before pop3, so it is built first and the same pointer can be passed in a
  // unique_ptr while the raw copy stays in the struct.
  Engine() : socket(new FakeSocket), pop3(std::unique_ptr<TAsyncSocket>(socket))
  {
    pop3.SetHost("mail.example.org");
    pop3.SetPort("110");
    pop3.OnDisplay = [this](TCustomPop3Cli*, const std::string& text) { trace.push_back(text); };
    // LastResponse is read inside the callback, so each entry is one body line as delivered, with
    // dot-stuffing and line end already removed.
    pop3.OnMessageLine = [this](TCustomPop3Cli* s) { bodyLines.push_back(s->LastResponse()); };
    pop3.OnRequestDone = [this](TCustomPop3Cli*, TPop3Request kind, std::uint16_t error) {
      done.emplace_back(kind, error);
    };
  }

  // autoConnect lets the fake finish lookup and connect by itself, so only the greeting has to be
  // fed. The Network tests leave it off and step through CompleteLookup and CompleteConnect by
  // hand.
  void Connect(const std::string& greeting = "+OK ready")
  {
    socket->autoConnect = true;
    pop3.Connect();
    socket->Feed(greeting + "\r\n");
  }

  // Runs USER then PASS from the authorization state. Clearing sent at the end means later
  // LastSent and sent checks see only the command under test.
  void Login()
  {
    Connect();
    pop3.SetUserName("alice");
    pop3.SetPassWord("secret");
    pop3.User();
    socket->Feed("+OK\r\n");
    pop3.Pass();
    socket->Feed("+OK logged in\r\n");
    ASSERT_EQ(pop3.ProtocolState(), pop3Transaction);
    socket->sent.clear();
  }

  // The last line the client wrote, without its line end, or an empty string when nothing was
  // sent.
  std::string LastSent() const
  {
    const auto lines = socket->SentLines();
    return lines.empty() ? std::string() : lines.back();
  }
};

// Runs f and returns the text of a Pop3Exception it throws. When f returns normally, a fixed text
// comes back instead, so comparing against an expected message fails with a readable value. Other
// exception types pass through.
template <typename F>
std::string RaisedText(F&& f)
{
  try {
    f();
  } catch (const Pop3Exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

}  // namespace

// The stamp is the first <...> pair in the greeting. "<a@b> and <c@d>" gives "<a@b>", a '<' with
// no '>' gives nothing, and a bare "+" still counts as a positive greeting.
TEST(Pop3Greeting, PositiveGreetingKeepsTheTimestamp)
{
  const struct {
    const char* greeting;
    const char* stamp;
  } cases[] = {
      {"+OK ready <12.34>", "<12.34>"},
      {"+OK ready", ""},
      {"+OK <a@b> and <c@d>", "<a@b>"},
      {"+OK only < opening", ""},
      {"+", ""},
  };
  // A fresh engine per case, so that no state carries from one greeting to the next.
  for (const auto& c : cases) {
    Engine e;
    e.Connect(c.greeting);
    EXPECT_EQ(e.pop3.ProtocolState(), pop3WaitingUser) << c.greeting;
    EXPECT_EQ(e.pop3.EngineState(), esIdle) << c.greeting;
    EXPECT_EQ(e.pop3.ResultCode(), 0) << c.greeting;
    EXPECT_EQ(e.pop3.GreetingStamp(), c.stamp) << c.greeting;
    EXPECT_TRUE(e.pop3.Connected());
  }
}

// A -ERR greeting ends the connect with 500, keeps the server's line as the message and closes the
// socket exactly once.
TEST(Pop3Greeting, NegativeGreetingClosesAndEndsWith500)
{
  Engine e;
  e.Connect("-ERR busy");
  EXPECT_EQ(e.pop3.ResultCode(), 500);
  EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR busy");
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.ProtocolState(), pop3Disconnected);
  EXPECT_FALSE(e.pop3.Connected());
  EXPECT_EQ(e.socket->closeCount, 1);
}

// The greeting is handled inside Feed, yet done stays empty until processEvents runs the
// notification that was queued for later.
TEST(Pop3Greeting, RequestDoneIsDeferredToTheEventLoop)
{
  Engine e;
  e.Connect();
  EXPECT_TRUE(e.done.empty());  // not from inside the socket event
  QCoreApplication::processEvents();
  ASSERT_EQ(e.done.size(), 1u);
  EXPECT_EQ(e.done[0].first, pop3Connect);
  EXPECT_EQ(e.done[0].second, 0);
}

// The engine is destroyed while its notification is still queued. Processing events afterwards
// must not reach the handler.
TEST(Pop3Greeting, NotificationOfADestroyedEngineIsDiscarded)
{
  int calls = 0;
  {
    Engine e;
    e.pop3.OnRequestDone = [&](TCustomPop3Cli*, TPop3Request, std::uint16_t) { ++calls; };
    e.Connect();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

// Three failure points: a lookup error, a connect error, and an exception thrown by connect.
// ResultCode carries the socket's error number itself, the same number that appears after '#' in
// the message.
TEST(Pop3Network, LookupAndConnectFailuresEndWithTheSocketError)
{
  {
    Engine e;
    e.pop3.Connect();
    EXPECT_EQ(e.pop3.EngineState(), esResolving);
    e.socket->CompleteLookup(SocketError::HostNotFound);
    EXPECT_EQ(e.pop3.EngineState(), esIdle);
    EXPECT_EQ(e.pop3.ResultCode(), 11001);
    EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR Host not found (Winsock error #11001)");
  }
  {
    Engine e;
    e.pop3.Connect();
    e.socket->CompleteLookup(0);
    EXPECT_EQ(e.pop3.EngineState(), esConnecting);
    e.socket->CompleteConnect(SocketError::ConnectionRefused);
    EXPECT_EQ(e.pop3.EngineState(), esIdle);
    EXPECT_EQ(e.pop3.ResultCode(), 10061);
    EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR Connection refused (Winsock error #10061)");
    EXPECT_FALSE(e.pop3.Connected());
  }
  {
    Engine e;
    // connectThrows makes the fake throw when it connects. The engine turns the exception text
    // into a 500 result prefixed with "SocketException:" instead of letting it escape.
    e.socket->connectThrows = "Invalid port 'nope'";
    e.pop3.Connect();
    e.socket->CompleteLookup(0);
    EXPECT_EQ(e.pop3.EngineState(), esIdle);
    EXPECT_EQ(e.pop3.ResultCode(), 500);
    EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR SocketException: Invalid port 'nope'");
  }
}

// Aborting while the lookup is pending cancels the lookup and ends with 10004, the same code a
// close in mid-body gives.
TEST(Pop3Network, AbortDuringLookupLeavesTheEngineIdle)
{
  Engine e;
  e.pop3.Connect();
  e.pop3.Abort();
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.ResultCode(), 10004);
  EXPECT_FALSE(e.socket->lookupPending);
}

// Count and size are the first two whitespace-separated integers after +OK. Both must be present:
// "+OK 3" yields 0 for the count too. A non-number size such as "(320" yields 0, and a count too
// large for an int is clamped to INT_MAX.
TEST(Pop3Commands, StatParsesCountAndSize)
{
  const struct {
    const char* reply;
    int count, size;
  } cases[] = {
      {"+OK 3 1200", 3, 1200},
      {"+OK 2 messages (320 octets)", 2, 0},
      {"+OK 3", 0, 0},
      {"+OK", 0, 0},
      {"+OK  7\t 99 ", 7, 99},
      {"+OK 99999999999 5", INT_MAX, 5},  // too large for 32 bits: held at the maximum
  };
  for (const auto& c : cases) {
    Engine e;
    e.Login();
    e.pop3.Stat();
    EXPECT_EQ(e.LastSent(), "STAT");
    e.socket->Feed(std::string(c.reply) + "\r\n");
    EXPECT_EQ(e.pop3.ResultCode(), 0) << c.reply;
    EXPECT_EQ(e.pop3.MsgCount(), c.count) << c.reply;
    EXPECT_EQ(e.pop3.MsgSize(), c.size) << c.reply;
    EXPECT_EQ(e.pop3.EngineState(), esIdle);
  }
}

// LIST with a number is a single-line reply whose fields set MsgNum and MsgSize. The table below
// then checks the command line each operation writes.
TEST(Pop3Commands, LinesSentForEachCommand)
{
  Engine e;
  e.Login();
  e.pop3.SetMsgNum(2);
  e.pop3.List();
  EXPECT_EQ(e.socket->sent, "LIST 2\r\n");
  e.socket->Feed("+OK 2 1500\r\n");
  EXPECT_EQ(e.pop3.MsgNum(), 2);
  EXPECT_EQ(e.pop3.MsgSize(), 1500);

  // op is a pointer to a member of TCustomPop3Cli, so one loop can call each command on the same
  // engine.
  const struct {
    void (TCustomPop3Cli::*op)();
    int msgNum;
    const char* line;
  } cases[] = {
      {&TCustomPop3Cli::Top, 1, "TOP 1 0"},     {&TCustomPop3Cli::Dele, 3, "DELE 3"},
      {&TCustomPop3Cli::Noop, 0, "NOOP"},       {&TCustomPop3Cli::RSet, 0, "RSET"},
      {&TCustomPop3Cli::Last, 0, "LAST"},       {&TCustomPop3Cli::Uidl, 4, "UIDL 4"},
      {&TCustomPop3Cli::List, 0, "LIST"},       {&TCustomPop3Cli::Retr, 0, "RETR 0"},
  };
  for (const auto& c : cases) {
    e.socket->sent.clear();
    e.pop3.SetMsgNum(c.msgNum);
    (e.pop3.*c.op)();
    EXPECT_EQ(e.socket->sent, std::string(c.line) + "\r\n");
    // For the multi-line commands the "." ends the body. For the single-line ones it arrives while
    // idle and is traced and dropped, as ALineWhileIdleIsTracedAndDropped shows.
    e.socket->Feed("+OK\r\n.\r\n");  // a body end is harmless for single-line replies
    EXPECT_EQ(e.pop3.EngineState(), esIdle) << c.line;
  }
}

// Each body line fires its own callback with MsgNum and MsgUidl or MsgSize set from that line. In
// "2   x-y\x01z" the extra blanks are skipped and the id stops at the control byte, giving "x-y".
TEST(Pop3Commands, UidlAndListBodiesAreParsedPerLine)
{
  Engine e;
  e.Login();
  std::vector<std::pair<int, std::string>> uidls;
  e.pop3.OnUidlLine = [&](TCustomPop3Cli* s) { uidls.emplace_back(s->MsgNum(), s->MsgUidl()); };
  e.pop3.SetMsgNum(0);
  e.pop3.Uidl();
  e.socket->Feed("+OK\r\n1 abc\r\n2   x-y\x01z\r\n.\r\n");
  ASSERT_EQ(uidls.size(), 2u);
  EXPECT_EQ(uidls[1], (std::pair<int, std::string>{2, "x-y"}));

  std::vector<std::pair<int, int>> sizes;
  e.pop3.OnListLine = [&](TCustomPop3Cli* s) { sizes.emplace_back(s->MsgNum(), s->MsgSize()); };
  e.pop3.SetMsgNum(0);
  e.pop3.List();
  e.socket->Feed("+OK 2 messages\r\n1 120\r\n2 4000\r\n.\r\n");
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{1, 120}, {2, 4000}}));
}

// A -ERR to RETR gives 500 with the server's line as the message. The session stays in the
// transaction state and connected, and no body line is reported.
TEST(Pop3Commands, NegativeReplyKeepsTheFirstErrorAndTheState)
{
  Engine e;
  e.Login();
  e.pop3.SetMsgNum(9);
  e.pop3.Retr();
  e.socket->Feed("-ERR no such message\r\n");
  EXPECT_EQ(e.pop3.ResultCode(), 500);
  EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR no such message");
  EXPECT_EQ(e.pop3.ProtocolState(), pop3Transaction);
  EXPECT_TRUE(e.pop3.Connected());
  EXPECT_TRUE(e.bodyLines.empty());
}

// Only a line starting with ".." loses its first dot: "..x" becomes ".x", while ".x" stays as it
// is. " ." is not the terminator because of its leading blank, and an empty line is kept as a body
// line.
TEST(Pop3Body, DotStuffingIsRemovedAndOnlyALoneDotEnds)
{
  const std::string reply = "+OK message follows\r\n..\r\n..x\r\n.x\r\n .\r\n\r\nlast\r\n.\r\n";
  const std::vector<std::string> expected = {".", ".x", ".x", " .", "", "last"};
  // Whole, one byte per read, and split between every CR and its LF.
  for (std::size_t piece : {reply.size(), std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
    Engine e;
    e.Login();
    // With one-byte pieces the engine also reads one byte per read. Otherwise a read takes
    // everything that is pending.
    e.socket->readChunk = piece == 1 ? 1 : 1 << 20;
    e.pop3.SetMsgNum(1);
    e.pop3.Retr();
    e.socket->FeedInPieces(reply, piece);
    EXPECT_EQ(e.bodyLines, expected) << "piece " << piece;
    EXPECT_EQ(e.pop3.EngineState(), esIdle);
    EXPECT_EQ(e.pop3.ResultCode(), 0);
  }
}

TEST(Pop3Body, OnlyAReplyStillComingIsAcknowledgedAtOnce)
{
  // A reply that ends with the read is acknowledged by the next command; a reply cut short by
  // the read is acknowledged at once, or the server may wait for it before its next piece.
  Engine e;
  // ackCount is zeroed after login, so only the two TOP replies below count.
  e.Login();
  e.socket->ackCount = 0;
  e.pop3.SetMsgNum(1);
  e.pop3.Top();
  e.socket->Feed("+OK\r\nSubject: whole\r\n\r\n.\r\n");
  // The whole reply, terminator included, came in one read, so nothing is acknowledged.
  EXPECT_EQ(e.socket->ackCount, 0);
  e.pop3.Top();
  e.socket->Feed("+OK\r\nSubject: in");
  // The body is unfinished after this read, so it is acknowledged at once.
  EXPECT_EQ(e.socket->ackCount, 1);
  e.socket->Feed(" pieces\r\n");
  // Still no terminator after a whole line, so a second acknowledgement follows.
  EXPECT_EQ(e.socket->ackCount, 2);
  e.socket->Feed("\r\n.\r\n");
  // The terminator arrives and the reply is complete, so no further acknowledgement is sent.
  EXPECT_EQ(e.socket->ackCount, 2);
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.bodyLines.back(), "");
}

// LF ends a line whether or not a CR precedes it, and only the CR directly before it is removed. A
// CR elsewhere stays: "cr before cr lf\r\r\n" keeps one "\r".
TEST(Pop3Body, LfEndsALineWithOrWithoutItsCr)
{
  const struct {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"+OK\r\nfirst\r\nsecond\r\n.\r\n", {"first", "second"}},
      {"+OK\nfirst\nsecond\n.\n", {"first", "second"}},
      {"+OK\r\nmixed\nends\r\n.\n", {"mixed", "ends"}},
      {"+OK\r\na bare\rcr stays\r\n\r\n.\r\n", {"a bare\rcr stays", ""}},
      {"+OK\r\ncr before cr lf\r\r\n.\r\n", {"cr before cr lf\r"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}}) {
      Engine e;
      e.Login();
      e.pop3.Retr();
      e.socket->FeedInPieces(c.bytes, piece);
      EXPECT_EQ(e.bodyLines, c.lines) << c.bytes << " in pieces of " << piece;
      EXPECT_EQ(e.pop3.EngineState(), esIdle);
      EXPECT_EQ(e.pop3.ResultCode(), 0);
    }
  }
}

// Lines completed before the close are delivered. The unfinished "third without end" is dropped,
// and the request ends with 10004 and a disconnected session.
TEST(Pop3Body, CloseInTheMiddleOfABodyEndsWith10004)
{
  Engine e;
  e.Login();
  e.pop3.Retr();
  e.socket->Feed("+OK\r\nfirst\r\nsecond\r\nthird without end");
  e.socket->RemoteClose();
  EXPECT_EQ(e.bodyLines, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(e.pop3.ResultCode(), 10004);
  EXPECT_EQ(e.pop3.ProtocolState(), pop3Disconnected);
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
}

TEST(Pop3Body, LongLinesAndNulBytesComplete)
{
  // Line lengths just around 4093/4094, at 5000, and at 2 MiB (2 << 20 bytes), each arriving in
  // 1000-byte reads, must come through whole.
  for (std::size_t length : {std::size_t{4093}, std::size_t{4094}, std::size_t{5000}, std::size_t{2} << 20}) {
    Engine e;
    e.Login();
    e.socket->readChunk = 1000;  // the line arrives in many reads
    e.pop3.Retr();
    const std::string line(length, 'x');
    e.socket->Feed("+OK\r\n" + line + "\r\nnext\r\n.\r\n");
    ASSERT_EQ(e.bodyLines.size(), 2u) << length;
    EXPECT_EQ(e.bodyLines[0], line);
    EXPECT_EQ(e.pop3.ResultCode(), 0);
  }
  Engine e;
  e.Login();
  e.pop3.Retr();
  // The length 13 is given explicitly, because the literal holds a NUL that would otherwise end
  // the string.
  e.socket->Feed(std::string("+OK\r\na\0b\r\n.\r\n", 13));
  EXPECT_EQ(e.bodyLines, (std::vector<std::string>{std::string("a\0b", 3)}));
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
}

// Each case crosses one bound: a single line longer than MaxLineLength, with or without its end,
// or a whole reply longer than the limit set with SetReplyLimit. Every case ends the request as
// TooLong, reports which bound failed and drops the connection.
TEST(Pop3Body, AReplyBeyondItsBoundEndsTheRequestAndDropsTheConnection)
{
  const std::size_t bound = 64 * 1024;
  const struct {
    const char* name;
    std::size_t limit;  // the reply limit asked for
    std::string bytes;
    std::size_t failedBound;
  } cases[] = {
      {"a line without its end", TCustomPop3Cli::MaxReplyLength,
       "+OK\r\n" + std::string(TCustomPop3Cli::MaxLineLength + 10, 'y'), TCustomPop3Cli::MaxLineLength},
      {"a line with its end", TCustomPop3Cli::MaxReplyLength,
       "+OK\r\n" + std::string(TCustomPop3Cli::MaxLineLength + 10, 'y') + "\r\n", TCustomPop3Cli::MaxLineLength},
      {"many short lines", bound, "+OK\r\n" + [&] {
         std::string lines;
         while (lines.size() <= bound) lines += "short line\r\n";
         return lines;
       }(), bound},
      {"one unfinished line", bound, "+OK\r\nfirst\r\n" + std::string(bound, 'z'), bound},
  };
  for (const auto& c : cases) {
    Engine e;
    e.Login();
    e.socket->readChunk = 16 * 1024;
    e.pop3.SetReplyLimit(c.limit);
    // The peak counter is static, so it is reset before each request to measure only this one.
    TCustomPop3Cli::ResetPeakHeldBytes();
    e.pop3.Retr();
    e.socket->Feed(c.bytes);
    EXPECT_EQ(e.pop3.EngineState(), esIdle) << c.name;
    EXPECT_EQ(e.pop3.ResultCode(), 500) << c.name;
    EXPECT_EQ(e.pop3.Failure(), TPop3Failure::TooLong) << c.name;
    EXPECT_EQ(e.pop3.FailureBound(), c.failedBound) << c.name;
    EXPECT_NE(e.pop3.ErrorMessage().find("longer than"), std::string::npos) << c.name;
    EXPECT_FALSE(e.pop3.Connected()) << c.name;
    // The engine stops holding data soon after crossing: with bound 65536 the peak may reach at
    // most 65536 + 2 × 16384 + 2 = 98306 bytes.
    EXPECT_LE(TCustomPop3Cli::PeakHeldBytes(), c.failedBound + 2 * 16 * 1024 + 2) << c.name;
  }
  // Exactly at the bound is still a reply.
  Engine e;
  e.Login();
  // "0123456789\r\n" is exactly 12 bytes with its CRLF, so the limit counts line ends and a body
  // of exactly the limit passes.
  e.pop3.SetReplyLimit(12);
  e.pop3.Retr();
  e.socket->Feed("+OK\r\n0123456789\r\n.\r\n");
  EXPECT_EQ(e.pop3.ResultCode(), 0);
  EXPECT_EQ(e.pop3.Failure(), TPop3Failure::None);
}

TEST(Pop3Pipeline, APipelinedBodyBeyondItsBoundEndsTheRequest)
{
  Engine e;
  e.Login();
  std::vector<std::string> replies;
  e.pop3.OnPipelineReply = [&](std::size_t, bool, const std::string& reply) { replies.push_back(reply); };
  // Two TOP commands sent together, each with a body bound of 20 bytes.
  e.pop3.Pipeline({{"TOP 1 0", true, 20}, {"TOP 2 0", true, 20}}, 2);
  // "A: 1\r\n\r\n" is 8 bytes and passes. The second body is 24 bytes, past the bound of 20, so
  // only the first reply is delivered (with its CRLFs, without the dot line) and the request ends
  // as TooLong.
  e.socket->Feed("+OK\r\nA: 1\r\n\r\n.\r\n+OK\r\nA: 2 is far too long\r\n\r\n.\r\n");
  EXPECT_EQ(replies, (std::vector<std::string>{"A: 1\r\n\r\n"}));
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.Failure(), TPop3Failure::TooLong);
  EXPECT_EQ(e.pop3.FailureBound(), 20u);
  EXPECT_EQ(e.pop3.PipelineBurst(), 2u);
  EXPECT_FALSE(e.pop3.Connected());
}

// The failure kind comes from where the failure happened, not from any text. Network and host
// unreachable both map to NoRoute, and a reset maps to Network.
TEST(Pop3Network, EachFailureHasItsKindWhateverTheServerSays)
{
  const struct {
    int error;
    TPop3Failure kind;
  } connects[] = {
      {SocketError::ConnectionRefused, TPop3Failure::Refused},
      {SocketError::NetworkUnreachable, TPop3Failure::NoRoute},
      {SocketError::HostUnreachable, TPop3Failure::NoRoute},
      {SocketError::TimedOut, TPop3Failure::TimedOut},
      {SocketError::ConnectionReset, TPop3Failure::Network},
  };
  for (const auto& c : connects) {
    Engine e;
    e.pop3.Connect();
    e.socket->CompleteLookup(0);
    e.socket->CompleteConnect(c.error);
    EXPECT_EQ(e.pop3.Failure(), c.kind) << c.error;
  }
  {
    Engine e;
    e.pop3.Connect();
    e.socket->CompleteLookup(SocketError::HostNotFound);
    EXPECT_EQ(e.pop3.Failure(), TPop3Failure::HostNotFound);
  }
  {
    // A server's refusal that reads like the program's own TLS diagnosis is still a refusal.
    Engine e;
    e.Connect();
    // The -ERR answers STLS itself, so the kind is Negative even though its words mimic a TLS
    // diagnosis.
    e.pop3.Stls();
    e.socket->Feed("-ERR Secure connection failed: the certificate is forged\r\n");
    EXPECT_EQ(e.pop3.Failure(), TPop3Failure::Negative);
  }
  {
    Engine e;
    e.Connect();
    e.pop3.Stls();
    e.socket->Feed("+OK\r\n");
    e.socket->CompleteTls(SocketError::TlsFailed, "The certificate has expired");
    EXPECT_EQ(e.pop3.Failure(), TPop3Failure::Tls);
  }
  {
    Engine e;
    e.Login();
    e.pop3.Stat();
    // The server closes while STAT awaits its reply.
    e.socket->RemoteClose();
    EXPECT_EQ(e.pop3.Failure(), TPop3Failure::Closed);
    // The next command finds no connection; the reason stays the close.
    EXPECT_THROW(e.pop3.Stat(), Pop3Exception);
    EXPECT_EQ(e.pop3.Failure(), TPop3Failure::Closed);
  }
  {
    Engine e;
    e.Login();
    e.pop3.Stat();
    e.socket->Feed("+OK 1 2\r\n");
    // A successful reply leaves no failure kind set.
    EXPECT_EQ(e.pop3.Failure(), TPop3Failure::None);
  }
}

// Leading and trailing blanks and tabs are trimmed from the host once, and the trimmed name is
// used both to connect and as the TLS peer name.
TEST(Pop3Tls, TheNameCheckedIsTheHostWithoutItsBlanks)
{
  Engine e;
  e.pop3.SetHost("  mail.example.org \t");
  e.Connect();
  EXPECT_EQ(e.socket->PeerName(), "mail.example.org");
  e.pop3.Stls();
  e.socket->Feed("+OK\r\n");
  EXPECT_EQ(e.socket->tlsPeer, "mail.example.org");
}

// A reply arriving while no request is pending does not change MsgCount or MsgSize. It only
// becomes LastResponse and is traced with a "< " prefix.
TEST(Pop3Body, ALineWhileIdleIsTracedAndDropped)
{
  Engine e;
  e.Login();
  e.pop3.Stat();
  e.socket->Feed("+OK 3 1200\r\n");
  e.trace.clear();
  e.socket->Feed("+OK 9 9999\r\n");
  EXPECT_EQ(e.pop3.MsgCount(), 3);
  EXPECT_EQ(e.pop3.MsgSize(), 1200);
  EXPECT_EQ(e.pop3.LastResponse(), "+OK 9 9999");
  EXPECT_EQ(e.trace, (std::vector<std::string>{"< +OK 9 9999"}));
}

// A call in the wrong state throws, records the text in ErrorMessage and the trace, and writes
// nothing to the socket. The texts differ per check, including their capitalization.
TEST(Pop3Misuse, WrongStatesRaiseAndSendNothing)
{
  {
    Engine e;
    e.Connect();
    e.socket->sent.clear();
    EXPECT_EQ(RaisedText([&] { e.pop3.Stat(); }), "-ERR STAT command invalid now");
    EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR STAT command invalid now");
    EXPECT_EQ(e.trace.back(), "-ERR STAT command invalid now");
    e.pop3.SetMsgLines(-1);
    EXPECT_EQ(RaisedText([&] { e.pop3.Top(); }), "Invalid MsgLines for TOP command");
    EXPECT_EQ(RaisedText([&] { e.pop3.Connect(); }), "POP3 component already connected");
    EXPECT_EQ(RaisedText([&] { e.pop3.ConnectAndLogin(); }), "pop3 component already connected");
    // The greeting fed by Connect has no <...> stamp, so APOP is refused before anything is sent.
    EXPECT_EQ(RaisedText([&] { e.pop3.APop(); }), "-ERR Server do not support APOP (no timestamp)");
    EXPECT_TRUE(e.socket->sent.empty());
  }
  {
    Engine e;
    e.Login();
    EXPECT_EQ(RaisedText([&] { e.pop3.User(); }), "-ERR USER command invalid now");
    EXPECT_EQ(RaisedText([&] { e.pop3.Pass(); }), "-ERR PASS command invalid now");
    // NOOP leaves a reply pending. With one request at a time, any command issued before that
    // reply arrives throws "not ready".
    e.pop3.Noop();
    e.socket->sent.clear();
    EXPECT_EQ(RaisedText([&] { e.pop3.Stat(); }), "POP3 component not ready");
    EXPECT_EQ(RaisedText([&] { e.pop3.Quit(); }), "POP3 component not ready");
    EXPECT_TRUE(e.socket->sent.empty());
  }
  {
    Engine e;  // never connected
    EXPECT_EQ(RaisedText([&] { e.pop3.User(); }), "POP3 component not connected");
  }
}

// QUIT without a connection finishes at once with 0, and is still reported as done through the
// event loop.
TEST(Pop3Quit, WithoutAConnectionSendsNothingAndSucceeds)
{
  Engine e;
  e.pop3.Quit();
  EXPECT_TRUE(e.socket->sent.empty());
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.ResultCode(), 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(e.done.size(), 1u);
  EXPECT_EQ(e.done[0].first, pop3Quit);
}

// The trace shows PASS with a fixed mask in place of the password.
TEST(Pop3Login, PasswordNeverReachesTheTrace)
{
  Engine e;
  e.Login();
  for (const std::string& line : e.trace) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  EXPECT_NE(std::find(e.trace.begin(), e.trace.end(), "> PASS ********"), e.trace.end());
}

TEST(Pop3Login, APopSendsTheDigestOfStampAndPassword)
{
  Engine e;
  // The greeting's <...> stamp is combined with the password to form the digest.
  e.Connect("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>");
  e.pop3.SetUserName("mrose");
  e.pop3.SetPassWord("tanstaafl");
  e.pop3.APop();
  // MD5 of "<1896.697170952@dbc.mtview.ca.us>tanstaafl", as Python's hashlib gives it.
  EXPECT_EQ(e.LastSent(), "APOP mrose a6f0dd348916c9ee9539661f94c75203");
  e.socket->Feed("+OK maildrop has 1 message\r\n");
  EXPECT_EQ(e.pop3.ProtocolState(), pop3Transaction);
}

// ConnectAndLogin chains the greeting, USER and PASS. The engine stays awaiting a reply between
// the steps and reports a single done, with kind pop3ConnectAndLogin and code 0.
TEST(Pop3Sequence, ConnectAndLoginRunsAsOneRequest)
{
  Engine e;
  e.socket->autoConnect = true;
  e.pop3.SetUserName("alice");
  e.pop3.SetPassWord("secret");
  e.pop3.ConnectAndLogin();
  e.socket->Feed("+OK hi\r\n");
  EXPECT_EQ(e.LastSent(), "USER alice");
  EXPECT_EQ(e.pop3.EngineState(), esAwaitingReply);
  e.socket->Feed("+OK\r\n");
  EXPECT_EQ(e.LastSent(), "PASS secret");
  e.socket->Feed("+OK\r\n");
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.ProtocolState(), pop3Transaction);
  QCoreApplication::processEvents();
  ASSERT_EQ(e.done.size(), 1u);
  EXPECT_EQ(e.done[0], (std::pair<TPop3Request, int>{pop3ConnectAndLogin, 0}));
}

TEST(Pop3Sequence, ARejectedUserStopsTheSequenceBeforePass)
{
  Engine e;
  e.socket->autoConnect = true;
  e.pop3.SetUserName("nobody");
  e.pop3.ConnectAndLogin();
  // The greeting and the refusal arrive in one read. PASS is never sent and the sequence ends with
  // the server's line as a 500 error.
  e.socket->Feed("+OK hi\r\n-ERR unknown user\r\n");
  EXPECT_EQ(e.socket->SentLines(), (std::vector<std::string>{"USER nobody"}));
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.ResultCode(), 500);
  EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR unknown user");
}

// Each state the connect passes through is reported exactly once and in order. autoConnect lets
// all five states occur inside Connect.
TEST(Pop3States, EveryStateChangeIsReportedOnce)
{
  Engine e;
  std::vector<TPop3EngineState> states;
  e.pop3.OnStateChange = [&](TCustomPop3Cli* s) { states.push_back(s->EngineState()); };
  e.Connect();
  EXPECT_EQ(states, (std::vector<TPop3EngineState>{esResolving, esConnecting, esAwaitingGreeting, esConnected, esIdle}));
}

// Of 503 capability lines, only the first MaxCapabilities are kept. Lookups ignore case and match
// the first word of a line: "sasl" finds "SASL PLAIN".
TEST(Pop3Tls, CapaListsTheCapabilitiesWithinABound)
{
  Engine e;
  e.Connect();
  e.pop3.Capa();
  EXPECT_EQ(e.LastSent(), "CAPA");
  std::string reply = "+OK\r\nTOP\r\nstls\r\nSASL PLAIN\r\n";
  for (int i = 0; i < 500; ++i) reply += "X-FILLER " + std::to_string(i) + "\r\n";
  e.socket->Feed(reply + ".\r\n");
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.ResultCode(), 0);
  EXPECT_TRUE(e.pop3.HasCapability("STLS"));
  EXPECT_TRUE(e.pop3.HasCapability("sasl"));
  EXPECT_FALSE(e.pop3.HasCapability("UIDL"));
  EXPECT_EQ(e.pop3.Capabilities().size(), TCustomPop3Cli::MaxCapabilities);
}

TEST(Pop3Tls, StlsDropsWhatCameBeforeTheHandshakeAndAsksCapaAgain)
{
  Engine e;
  e.Connect();
  e.pop3.Stls();
  EXPECT_EQ(e.LastSent(), "STLS");
  // A line injected behind the +OK must never be read as the reply to what follows.
  e.socket->Feed("+OK begin TLS\r\n+OK injected\r\n");
  ASSERT_TRUE(e.socket->tlsPending);
  EXPECT_EQ(e.socket->tlsPeer, "mail.example.org");
  EXPECT_EQ(e.pop3.EngineState(), esTlsHandshake);
  // DropPending discards the injected line. After the handshake, CAPA is sent by the engine itself
  // and its reply replaces the capability list, while the protocol state stays at waiting for
  // USER.
  e.socket->DropPending();
  e.socket->CompleteTls(0);
  EXPECT_EQ(e.LastSent(), "CAPA");
  e.socket->Feed("+OK\r\nUSER\r\n.\r\n");
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.ResultCode(), 0);
  EXPECT_EQ(e.pop3.Capabilities(), (std::vector<std::string>{"USER"}));
  EXPECT_EQ(e.pop3.ProtocolState(), pop3WaitingUser);
  EXPECT_EQ(RaisedText([&] { e.pop3.Stls(); }), "-ERR STLS command invalid now");  // encrypted already
}

// A failed handshake ends with the socket's error as the result, its reason in the message, and
// the connection closed. Only STLS was ever written.
TEST(Pop3Tls, AFailedHandshakeEndsTheRequestWithItsReason)
{
  Engine e;
  e.Connect();
  e.pop3.Stls();
  e.socket->Feed("+OK\r\n");
  e.socket->CompleteTls(SocketError::TlsFailed, "The certificate has expired");
  EXPECT_EQ(e.pop3.EngineState(), esIdle);
  EXPECT_EQ(e.pop3.ResultCode(), SocketError::TlsFailed);
  EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR Secure connection failed: The certificate has expired");
  EXPECT_FALSE(e.pop3.Connected());
  EXPECT_EQ(e.socket->SentLines(), (std::vector<std::string>{"STLS"}));
}

// The password is sent untrimmed, so "PASS " followed by " pass word " yields a double space.
TEST(Pop3Login, ThePasswordGoesAsStoredBlanksIncluded)
{
  Engine e;
  e.Connect();
  e.pop3.SetPassWord(" pass word ");
  e.pop3.Pass();
  EXPECT_EQ(e.socket->sent, "PASS  pass word \r\n");
}

// A stored password that the server echoes back is masked in the kept error message.
TEST(Pop3Login, AnEchoedPasswordIsHiddenInTheError)
{
  Engine e;
  e.Connect();
  e.pop3.SetPassWord("hunter2");
  e.pop3.Pass();
  e.socket->Feed("-ERR wrong password hunter2\r\n");
  EXPECT_EQ(e.pop3.ErrorMessage(), "-ERR wrong password ********");
}
