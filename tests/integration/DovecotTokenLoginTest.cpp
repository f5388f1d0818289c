// The login with an access token against a real Dovecot whose OAuth 2.0 password database asks
// the tests' own authorization server (tests/support/oauth_test_server.py) whether a token is
// active. Each case starts its own servers in a private folder: Dovecot's mechanisms differ
// from row to row, and a fresh Dovecot has no delays left from earlier refusals.
#include "pop3/TX_POP3.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TokenServers.h"

namespace {

struct TracedSession {
  TPOP3Session session;
  std::vector<std::string> trace;
  TracedSession()
  {
    session.Pop3().OnDisplay = [this](TCustomPop3Cli*, const std::string& line) { trace.push_back(line); };
  }
  void ExpectNoToken(const std::string& token)
  {
    for (const std::string& line : trace) EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(session.Pop3().ErrorMessage().find(token), std::string::npos);
  }
};

}  // namespace

TEST(DovecotTokenLogin, AValidTokenLogsInByTheMechanismTheServerOffers)
{
  AuthorizationServer authorization("alice");
  ASSERT_TRUE(authorization.Running());
  const struct {
    const char* offered;
    const char* used;
  } cases[] = {{"xoauth2 oauthbearer", "XOAUTH2"}, {"xoauth2", "XOAUTH2"}, {"oauthbearer", "OAUTHBEARER"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    TokenDovecot dovecot(authorization.IntrospectionUrl(), c.offered);
    ASSERT_FALSE(dovecot.Port().empty());
    const std::string token = authorization.Mint();
    ASSERT_FALSE(token.empty());

    TracedSession traced;
    TPOP3Session& session = traced.session;
    ASSERT_TRUE(session.Open("127.0.0.1", dovecot.Port(), 15));
    ASSERT_TRUE(session.LoginWithToken("alice", token)) << session.Pop3().ErrorMessage();
    int count = -1;
    EXPECT_TRUE(session.Stat(count));
    EXPECT_EQ(count, static_cast<int>(Fixtures().size()));
    EXPECT_TRUE(session.Quit());
    traced.ExpectNoToken(token);
    EXPECT_NE(dovecot.Log().find(std::string("user=<alice>, method=") + c.used), std::string::npos) << dovecot.Log();

    // A password still logs in by USER and PASS beside the tokens.
    TPOP3Session password;
    ASSERT_TRUE(password.Open("127.0.0.1", dovecot.Port(), 15));
    EXPECT_TRUE(password.Login("bob", "secret")) << password.Pop3().ErrorMessage();
    EXPECT_TRUE(password.Quit());
  }
}

TEST(DovecotTokenLogin, ATokenNoLongerActiveIsRefusedWithItsStatus)
{
  AuthorizationServer authorization("alice");
  AuthorizationServer shortLived("alice", 1);
  ASSERT_TRUE(authorization.Running() && shortLived.Running());
  enum Way { Revoked, Expired, AnotherUsers };
  const struct {
    const char* name;
    Way way;
    const char* mechanisms;
    const char* status;
  } cases[] = {
      {"revoked, XOAUTH2", Revoked, "xoauth2", "401"},
      {"revoked, OAUTHBEARER", Revoked, "oauthbearer", "invalid_token"},
      {"expired", Expired, "xoauth2 oauthbearer", "401"},
      {"another user's", AnotherUsers, "xoauth2 oauthbearer", "401"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthorizationServer& issuer = c.way == Expired ? shortLived : authorization;
    TokenDovecot dovecot(issuer.IntrospectionUrl(), c.mechanisms);
    ASSERT_FALSE(dovecot.Port().empty());
    const std::string token = issuer.Mint();
    ASSERT_FALSE(token.empty());
    if (c.way == Revoked) {
      // Used while it was good, then revoked: the server asks again at the next login.
      TPOP3Session before;
      ASSERT_TRUE(before.Open("127.0.0.1", dovecot.Port(), 30));
      ASSERT_TRUE(before.LoginWithToken("alice", token)) << before.Pop3().ErrorMessage();
      EXPECT_TRUE(before.Quit());
      authorization.Post("/test/revoke");
    }
    // The short-lived token is waited out, as the authorization server sees it.
    if (c.way == Expired) ASSERT_TRUE(QTest::qWaitFor([&] { return !issuer.Active(token); }, 20000));

    TracedSession traced;
    TPOP3Session& session = traced.session;
    ASSERT_TRUE(session.Open("127.0.0.1", dovecot.Port(), 30));
    EXPECT_FALSE(session.LoginWithToken(c.way == AnotherUsers ? "bob" : "alice", token));
    EXPECT_EQ(session.Failure(), TPop3Failure::Negative) << session.Pop3().ErrorMessage();
    EXPECT_EQ(session.RespCode(), TPop3RespCode::Auth);
    EXPECT_EQ(session.TokenRefusalStatus(), c.status);
    EXPECT_TRUE(session.Quit());
    traced.ExpectNoToken(token);
  }
}

TEST(DovecotTokenLogin, AResponseTooLongForTheAuthLineGoesOnALineOfItsOwn)
{
  // The tests' server hands out tokens as long as the providers' do: the response is too long
  // for the AUTH line.
  const std::string user = "alice";
  AuthorizationServer authorization(user);
  ASSERT_TRUE(authorization.Running());
  for (const char* mechanisms : {"xoauth2", "oauthbearer"}) {
    SCOPED_TRACE(mechanisms);
    TokenDovecot dovecot(authorization.IntrospectionUrl(), mechanisms);
    ASSERT_FALSE(dovecot.Port().empty());
    const std::string token = authorization.Mint();
    ASSERT_GT(token.size(), 255u);
    TracedSession traced;
    TPOP3Session& session = traced.session;
    ASSERT_TRUE(session.Open("127.0.0.1", dovecot.Port(), 15));
    ASSERT_TRUE(session.LoginWithToken(user, token)) << session.Pop3().ErrorMessage();
    int count = -1;
    EXPECT_TRUE(session.Stat(count));
    EXPECT_EQ(count, static_cast<int>(Fixtures().size()));
    EXPECT_TRUE(session.Quit());
    const std::string command = std::string("> AUTH ") + (std::string(mechanisms) == "xoauth2" ? "XOAUTH2" : "OAUTHBEARER");
    const auto at = std::find(traced.trace.begin(), traced.trace.end(), command);
    ASSERT_NE(at, traced.trace.end());
    ASSERT_LT(at + 2, traced.trace.end());
    EXPECT_EQ(*(at + 1), "< + ");
    EXPECT_EQ(*(at + 2), "> ********");
    traced.ExpectNoToken(token);
  }
}
