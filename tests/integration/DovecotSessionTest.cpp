// The session against a real Dovecot started by the test fixture (scripts/dovecot-test-server),
// seeded with the messages of tests/data/mail for the users alice and bob.
#include "pop3/TX_POP3.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "TestServers.h"

namespace {

// Each test needs the port of a running test Dovecot, and SetUp stops the test when none is known.
class Dovecot : public ::testing::Test {
protected:
  void SetUp() override
  {
    port = DovecotPort();
    ASSERT_FALSE(port.empty()) << "the test Dovecot is not running (run through ctest)";
  }
  // Opens the session and logs in as the given user of the test server.
  void LogIn(TPOP3Session& session, const std::string& user)
  {
    ASSERT_TRUE(session.Open("127.0.0.1", port, 10));
    ASSERT_TRUE(session.Login(user, "secret"));
  }
  // Opens and quits a session of its own, so the count is what the server keeps after earlier
  // sessions; -1 is returned if Stat leaves the value untouched.
  int Count(const std::string& user)
  {
    TPOP3Session session;
    LogIn(session, user);
    int count = -1;
    EXPECT_TRUE(session.Stat(count));
    EXPECT_TRUE(session.Quit());
    return count;
  }
  std::string port;
};

}  // namespace

TEST_F(Dovecot, CheckSequenceReadsEveryMessage)
{
  const auto fixtures = Fixtures();
  TPOP3Session session;
  LogIn(session, "alice");
  int count = 0;
  ASSERT_TRUE(session.Stat(count));
  // Alice's mailbox must hold exactly the fixtures, in order, so message n is compared with
  // fixtures[n - 1].
  ASSERT_EQ(count, static_cast<int>(fixtures.size()));
  for (int n = 1; n <= count; ++n) {
    std::string headers;
    int size = 0;
    ASSERT_TRUE(session.Top(n, headers)) << n;
    ASSERT_TRUE(session.List(n, size)) << n;
    const std::string& fixture = fixtures[n - 1];
    EXPECT_EQ(headers, fixture.substr(0, fixture.find("\r\n\r\n") + 4)) << n;  // headers and the empty line
    // LIST reports the byte size of the stored message, CR LF included, which is the fixture's
    // length.
    EXPECT_EQ(size, static_cast<int>(fixture.size())) << n;
  }
  EXPECT_TRUE(session.Quit());
}

TEST_F(Dovecot, RetrUndoesDotStuffing)
{
  const auto fixtures = Fixtures();
  TPOP3Session session;
  LogIn(session, "alice");
  std::string text;
  ASSERT_TRUE(session.Retr(2, text));
  EXPECT_EQ(text, fixtures[1]);
  // The fixture holds a line of one dot followed by a line starting with two dots, and both must
  // come back unstuffed.
  EXPECT_NE(text.find("\r\n.\r\n..two dots\r\n"), std::string::npos);
  EXPECT_TRUE(session.Quit());
}

TEST_F(Dovecot, DeleThenQuitRemovesTheMessage)
{
  // Bob takes the deletion, so alice's mailbox keeps the fixture count the other tests rely on.
  SeedMaildir("bob");
  const int before = Count("bob");
  ASSERT_GT(before, 0);
  {
    TPOP3Session session;
    LogIn(session, "bob");
    ASSERT_TRUE(session.Dele(1));
    ASSERT_TRUE(session.Quit());
  }
  EXPECT_EQ(Count("bob"), before - 1);
}

TEST_F(Dovecot, DeleWithoutQuitKeepsTheMessage)
{
  const int before = Count("alice");
  {
    TPOP3Session session;
    LogIn(session, "alice");
    ASSERT_TRUE(session.Dele(1));
  }  // dropped without QUIT
  // Without QUIT the server never enters its update state, so the mark is dropped.
  EXPECT_EQ(Count("alice"), before);
}

TEST_F(Dovecot, WrongPasswordFails)
{
  TPOP3Session session;
  ASSERT_TRUE(session.Open("127.0.0.1", port, 10));
  EXPECT_FALSE(session.Login("alice", "not-the-password"));
  EXPECT_EQ(session.Pop3().ErrorMessage().rfind("-ERR", 0), 0u) << session.Pop3().ErrorMessage();
  // A refused password leaves the session waiting for PASS rather than closed.
  EXPECT_EQ(session.Pop3().ProtocolState(), pop3WaitingPass);
  EXPECT_TRUE(session.Quit());
}

TEST_F(Dovecot, MissingMessageFailsAndTheSessionGoesOn)
{
  TPOP3Session session;
  LogIn(session, "alice");
  std::string text;
  // 999 is past the fixtures, so TOP fails, and STAT then shows the session still answers.
  EXPECT_FALSE(session.Top(999, text));
  int count = 0;
  EXPECT_TRUE(session.Stat(count));
  EXPECT_TRUE(session.Quit());
}

TEST(SilentServer, AcceptedButSilentTimesOut)
{
  QTcpServer silent;  // accepts connections and never greets
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  TPOP3Session session;
  EXPECT_FALSE(session.Open("127.0.0.1", std::to_string(silent.serverPort()), 1));
  // The server accepts the connection but sends no greeting, so Open fails while waiting for it.
  EXPECT_EQ(session.Pop3().ErrorMessage(), "426 Timeout");
  EXPECT_TRUE(session.Quit());
}
