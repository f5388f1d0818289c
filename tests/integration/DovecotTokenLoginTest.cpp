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

#include "TestServers.h"

namespace {

const QString SourceDir = QStringLiteral(TARVEX_TEST_DATA "/../..");

// The tests' authorization server, ended (by its own process id) with the test.
class AuthorizationServer {
public:
  explicit AuthorizationServer(const std::string& user, int expiresIn = 3600)
  {
    const QString portFile = FDir.filePath(QStringLiteral("port"));
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral("python3"), {SourceDir + QStringLiteral("/tests/support/oauth_test_server.py"),
                                                QStringLiteral("--port-file"), portFile, QStringLiteral("--user"),
                                                QString::fromStdString(user), QStringLiteral("--expires-in"),
                                                QString::number(expiresIn)});
    (void)QTest::qWaitFor([&] { return QFile::exists(portFile) || FProcess.state() == QProcess::NotRunning; }, 20000);
    FPort = ReadFirstLine(QFile::encodeName(portFile).constData());
  }
  ~AuthorizationServer()
  {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) FProcess.kill();
  }
  bool Running() const { return !FPort.empty(); }
  std::string IntrospectionUrl() const { return "http://127.0.0.1:" + FPort + "/introspect"; }

  // POSTs the form to the path; the answer's JSON object (empty when there is none).
  QJsonObject Post(const std::string& path, const QByteArray& form = "x=1")
  {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString("http://127.0.0.1:" + FPort + path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, form));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return QJsonDocument::fromJson(reply->readAll()).object();
  }
  std::string Mint() { return Post("/test/mint").value(QStringLiteral("access_token")).toString().toStdString(); }
  bool Active(const std::string& token)
  {
    return Post("/introspect", "token=" + QByteArray::fromStdString(token).toPercentEncoding())
        .value(QStringLiteral("active"))
        .toBool();
  }

private:
  QTemporaryDir FDir;
  QProcess FProcess;
  std::string FPort;
};

// A Dovecot of this test's own whose users log in with a token by the given mechanisms (and
// with their passwords by USER/PASS).
class TokenDovecot {
public:
  TokenDovecot(const std::string& introspectionUrl, const std::string& mechanisms)
  {
    const int result = QProcess::execute(
        SourceDir + QStringLiteral("/scripts/dovecot-test-server"),
        {QStringLiteral("start"), FDir.path(), QStringLiteral("--oauth2"), QString::fromStdString(introspectionUrl),
         QStringLiteral("--mechanisms"), QString::fromStdString(mechanisms)});
    if (result == 0) FPort = ReadFirstLine(QFile::encodeName(FDir.filePath(QStringLiteral("port"))).constData());
  }
  ~TokenDovecot()
  {
    QProcess::execute(SourceDir + QStringLiteral("/scripts/dovecot-test-server"), {QStringLiteral("stop"), FDir.path()});
  }
  const std::string& Port() const { return FPort; }
  // Adds a user of the given name, with an empty mailbox (the server reads its users file
  // again when it changes, and makes the mailbox at the first login).
  bool AddUser(const std::string& user)
  {
    QFile users(FDir.filePath(QStringLiteral("users")));
    if (!users.open(QIODevice::Append)) return false;
    return users.write(QByteArray::fromStdString(user + ":{PLAIN}unused::::::\n")) > 0;
  }
  // The server's log: which mechanism each login took.
  std::string Log() const
  {
    QFile file(FDir.filePath(QStringLiteral("dovecot.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

private:
  QTemporaryDir FDir;
  std::string FPort;
};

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
  // The minted tokens are short; a long user name makes the response too long for the AUTH
  // line, as the providers' long tokens do.
  const std::string user = "token-user-" + std::string(150, 'x');
  AuthorizationServer authorization(user);
  ASSERT_TRUE(authorization.Running());
  for (const char* mechanisms : {"xoauth2", "oauthbearer"}) {
    SCOPED_TRACE(mechanisms);
    TokenDovecot dovecot(authorization.IntrospectionUrl(), mechanisms);
    ASSERT_FALSE(dovecot.Port().empty());
    ASSERT_TRUE(dovecot.AddUser(user));
    const std::string token = authorization.Mint();
    ASSERT_FALSE(token.empty());
    TracedSession traced;
    TPOP3Session& session = traced.session;
    ASSERT_TRUE(session.Open("127.0.0.1", dovecot.Port(), 15));
    ASSERT_TRUE(session.LoginWithToken(user, token)) << session.Pop3().ErrorMessage();
    int count = -1;
    EXPECT_TRUE(session.Stat(count));
    EXPECT_EQ(count, 0);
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
