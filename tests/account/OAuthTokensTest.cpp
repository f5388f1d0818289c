// Token requests against the tests' authorization server: the exchange of a code and the
// refresh, an access token held while it lasts, and every way a token request can fail told
// apart by whether a new sign-in is needed.
#include "OAuthWorld.h"
#include "account/OAuthTokens.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTcpServer>

namespace {

constexpr int TimeOutMs = 10000;

std::int64_t Now() { return QDateTime::currentSecsSinceEpoch(); }

int Count(TTestIssuerServer& server, const char* grant)
{
  int count = 0;
  for (const QJsonObject& entry : server.Logged(QStringLiteral("/token")))
    if (entry.value(QLatin1String("grant_type")).toString() == QLatin1String(grant)) ++count;
  return count;
}

TEST(OAuthTokens, RefreshGivesANewAccessTokenAndKeepsOrRotatesTheRefreshToken)
{
  for (const bool rotate : {false, true}) {
    SCOPED_TRACE(rotate ? "rotating" : "keeping");
    TTestIssuerServer server(rotate ? QStringList{QStringLiteral("--rotate"), QStringLiteral("--expires-in"), QStringLiteral("600")}
                                    : QStringList{QStringLiteral("--expires-in"), QStringLiteral("600")});
    const TOAuthIssuer issuer = TestIssuer(server);
    const TOAuthResult first = SignInOnce(issuer);
    ASSERT_TRUE(first.Ok);
    EXPECT_TRUE(server.Active(first.Tokens.AccessToken));
    EXPECT_FALSE(first.Tokens.RefreshToken.empty());
    EXPECT_NEAR(static_cast<double>(first.Tokens.ExpiresAt), static_cast<double>(Now() + 600), 30.0);

    const TOAuthResult refreshed = RefreshAccessToken(issuer, first.Tokens.RefreshToken, TimeOutMs);
    ASSERT_TRUE(refreshed.Ok) << refreshed.Reason;
    EXPECT_NE(refreshed.Tokens.AccessToken, first.Tokens.AccessToken);
    EXPECT_TRUE(server.Active(refreshed.Tokens.AccessToken));
    EXPECT_NEAR(static_cast<double>(refreshed.Tokens.ExpiresAt), static_cast<double>(Now() + 600), 30.0);
    if (!rotate) {
      // No new refresh token: the old one stays good.
      EXPECT_TRUE(refreshed.Tokens.RefreshToken.empty());
      EXPECT_TRUE(RefreshAccessToken(issuer, first.Tokens.RefreshToken, TimeOutMs).Ok);
    } else {
      // A new one replaces the old, which the issuer no longer takes.
      ASSERT_FALSE(refreshed.Tokens.RefreshToken.empty());
      EXPECT_NE(refreshed.Tokens.RefreshToken, first.Tokens.RefreshToken);
      const TOAuthResult old = RefreshAccessToken(issuer, first.Tokens.RefreshToken, TimeOutMs);
      EXPECT_FALSE(old.Ok);
      EXPECT_TRUE(old.SignInAgain);
      EXPECT_TRUE(RefreshAccessToken(issuer, refreshed.Tokens.RefreshToken, TimeOutMs).Ok);
    }
  }
}

TEST(OAuthTokens, ACodeIsTradedOnlyWithItsVerifierAndOnlyOnce)
{
  TTestIssuerServer server;
  const TOAuthIssuer issuer = TestIssuer(server);
  // The code the stand-in browser brings to a listener of the test's own.
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  const std::string redirect = "http://127.0.0.1:" + std::to_string(listener.serverPort()) + "/";
  const std::string verifier(64, 'v');
  const QByteArray challenge = QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("tarvex-test"));
  query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromStdString(redirect));
  query.addQueryItem(QStringLiteral("state"), QStringLiteral("s"));
  query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  QUrl authorize(QString::fromStdString(issuer.AuthorizationUrl));
  authorize.setQuery(query);
  auto codeFromBrowser = [&] {
    QByteArray request;
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
      QTcpSocket* socket = listener.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &request] {
        request += socket->readAll();
        if (request.contains("\r\n\r\n")) {
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        }
      });
    });
    TStandInBrowser browser;
    browser.Visit(authorize.toString(QUrl::FullyEncoded), "consent");
    listener.disconnect();
    const QByteArray target = request.split(' ').value(1);
    return QUrlQuery(QUrl(QString::fromLatin1(target)).query()).queryItemValue(QStringLiteral("code")).toStdString();
  };

  const std::string code = codeFromBrowser();
  ASSERT_FALSE(code.empty());
  // Another verifier: refused, and the code is spent.
  const TOAuthResult wrong = ExchangeAuthorizationCode(issuer, code, std::string(64, 'w'), redirect, TimeOutMs);
  EXPECT_FALSE(wrong.Ok);
  EXPECT_NE(wrong.Reason.find("PKCE verification failed."), std::string::npos) << wrong.Reason;

  const std::string second = codeFromBrowser();
  ASSERT_FALSE(second.empty());
  const TOAuthResult right = ExchangeAuthorizationCode(issuer, second, verifier, redirect, TimeOutMs);
  ASSERT_TRUE(right.Ok) << right.Reason;
  EXPECT_TRUE(server.Active(right.Tokens.AccessToken));
  EXPECT_FALSE(right.Tokens.RefreshToken.empty());
  const TOAuthResult again = ExchangeAuthorizationCode(issuer, second, verifier, redirect, TimeOutMs);
  EXPECT_FALSE(again.Ok);
}

TEST(OAuthTokens, FailuresTellWhetherTheUserMustSignInAgain)
{
  TTestIssuerServer server;
  const TOAuthIssuer issuer = TestIssuer(server);
  const TOAuthResult signedIn = SignInOnce(issuer);
  ASSERT_TRUE(signedIn.Ok);
  const std::string refreshToken = signedIn.Tokens.RefreshToken;

  // The server misbehaves for each row (POST /test/fault), then the refresh token is
  // tried as the row says.
  QTcpServer closedPort;
  ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost, 0));
  const quint16 nobody = closedPort.serverPort();
  closedPort.close();
  const struct {
    const char* Name;
    const char* Fault;      // for /test/fault, or null
    std::string TokenUrl;   // empty: the server's
    std::string ClientId;   // empty: the test's registration
    int TimeOut;
    bool SignInAgain;
    const char* Reason;     // a part of the reason
  } rows[] = {
      {"server error", "status503", {}, {}, TimeOutMs, false, "HTTP status 503"},
      {"not JSON", "notjson", {}, {}, TimeOutMs, false, "no usable access token"},
      {"endless answer", "huge", {}, {}, TimeOutMs, false, "longer than 256 KiB"},
      {"connection cut", "close", {}, {}, TimeOutMs, false, "could not be reached"},
      {"no answer", "stall", {}, {}, 1500, false, "did not answer within 1.5 seconds"},
      {"nobody listens", nullptr, "http://127.0.0.1:" + std::to_string(nobody) + "/token", {}, TimeOutMs, false,
       "could not be reached: Connection refused"},
      {"address in the clear", nullptr, "http://192.0.2.1/token", {}, TimeOutMs, false, "not a secure (https) address"},
      {"registration refused", nullptr, {}, "someone-else", TimeOutMs, false, "client authentication failed (invalid_client)"},
      {"refresh token unknown", nullptr, {}, {}, TimeOutMs, true, "has been revoked or has expired. (invalid_grant)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // A connection closed before the answer is asked again once by the network stack.
    if (row.Fault)
      server.Request(QStringLiteral("/test/fault"), QByteArray(std::string_view(row.Fault) == "close" ? "times=2&" : "") + "kind=" + row.Fault);
    TOAuthIssuer tried = issuer;
    if (!row.TokenUrl.empty()) tried.TokenUrl = row.TokenUrl;
    if (!row.ClientId.empty()) tried.ClientId = row.ClientId;
    const std::string token = row.SignInAgain ? "rt-never-issued" : refreshToken;
    const TOAuthResult result = RefreshAccessToken(tried, token, row.TimeOut);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.SignInAgain, row.SignInAgain);
    EXPECT_NE(result.Reason.find(row.Reason), std::string::npos) << result.Reason;
    EXPECT_EQ(result.Reason.find(refreshToken), std::string::npos) << result.Reason;
  }
  // None of it harmed the refresh token; revoked, it asks for a new sign-in.
  EXPECT_TRUE(RefreshAccessToken(issuer, refreshToken, TimeOutMs).Ok);
  server.Request(QStringLiteral("/test/revoke"));
  const TOAuthResult revoked = RefreshAccessToken(issuer, refreshToken, TimeOutMs);
  EXPECT_FALSE(revoked.Ok);
  EXPECT_TRUE(revoked.SignInAgain);
  EXPECT_EQ(revoked.Reason, "Test refused the sign-in: The refresh token has been revoked or has expired. (invalid_grant)");
}

TEST(OAuthTokens, TheSecretGoesAlongWhereTheRegistrationHasOne)
{
  TTestIssuerServer server({QStringLiteral("--client-secret"), QStringLiteral("installed-app-secret")});
  TOAuthIssuer issuer = TestIssuer(server);
  issuer.ClientSecret = "installed-app-secret";
  const TOAuthResult signedIn = SignInOnce(issuer);
  ASSERT_TRUE(signedIn.Ok) << signedIn.Reason;
  EXPECT_TRUE(RefreshAccessToken(issuer, signedIn.Tokens.RefreshToken, TimeOutMs).Ok);
  issuer.ClientSecret = "another";
  const TOAuthResult refused = RefreshAccessToken(issuer, signedIn.Tokens.RefreshToken, TimeOutMs);
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(refused.Reason.find("another"), std::string::npos);
}

TEST(OAuthTokens, AnAccessTokenIsHeldWhileItLastsAndRefreshedBeforeItEnds)
{
  TTestIssuerServer server({QStringLiteral("--expires-in"), QStringLiteral("3600")});
  const TOAuthIssuer issuer = TestIssuer(server);
  const TOAuthResult signedIn = SignInOnce(issuer);
  ASSERT_TRUE(signedIn.Ok);
  const std::string refreshToken = signedIn.Tokens.RefreshToken;
  const std::int64_t expires = signedIn.Tokens.ExpiresAt;
  TOAuthAccess access;
  access.Take(signedIn.Tokens);

  // Held: the same token, no request.
  TOAuthResult held = access.AccessToken(issuer, refreshToken, Now(), false, TimeOutMs);
  ASSERT_TRUE(held.Ok);
  EXPECT_EQ(held.Tokens.AccessToken, signedIn.Tokens.AccessToken);
  held = access.AccessToken(issuer, refreshToken, expires - 61, false, TimeOutMs);
  EXPECT_EQ(held.Tokens.AccessToken, signedIn.Tokens.AccessToken);
  EXPECT_EQ(Count(server, "refresh_token"), 0);

  // A minute before its end it is refreshed, once; the new one is held in turn.
  const TOAuthResult renewed = access.AccessToken(issuer, refreshToken, expires - 59, false, TimeOutMs);
  ASSERT_TRUE(renewed.Ok) << renewed.Reason;
  EXPECT_NE(renewed.Tokens.AccessToken, signedIn.Tokens.AccessToken);
  EXPECT_TRUE(server.Active(renewed.Tokens.AccessToken));
  EXPECT_EQ(Count(server, "refresh_token"), 1);
  EXPECT_EQ(access.AccessToken(issuer, refreshToken, Now(), false, TimeOutMs).Tokens.AccessToken, renewed.Tokens.AccessToken);
  EXPECT_EQ(Count(server, "refresh_token"), 1);

  // The server refused the token: refreshed however long it should last.
  const TOAuthResult forced = access.AccessToken(issuer, refreshToken, Now(), true, TimeOutMs);
  ASSERT_TRUE(forced.Ok);
  EXPECT_NE(forced.Tokens.AccessToken, renewed.Tokens.AccessToken);
  EXPECT_EQ(Count(server, "refresh_token"), 2);

  // Another sign-in's refresh token never gets this one's access token.
  const TOAuthResult other = access.AccessToken(issuer, "rt-of-someone-else", Now(), false, TimeOutMs);
  EXPECT_FALSE(other.Ok);
  EXPECT_TRUE(other.SignInAgain);

  // A refresh that fails for now leaves a token that still lasts in use; an ended one is not.
  TOAuthAccess lasting;
  lasting.Take(forced.Tokens.RefreshToken.empty() ? TOAuthTokens{forced.Tokens.AccessToken, refreshToken, forced.Tokens.ExpiresAt}
                                                  : forced.Tokens);
  server.Request(QStringLiteral("/test/fault"), "kind=status503");
  const TOAuthResult stillHeld = lasting.AccessToken(issuer, refreshToken, forced.Tokens.ExpiresAt - 30, false, TimeOutMs);
  EXPECT_TRUE(stillHeld.Ok);
  EXPECT_EQ(stillHeld.Tokens.AccessToken, forced.Tokens.AccessToken);
  server.Request(QStringLiteral("/test/fault"), "kind=status503");
  const TOAuthResult ended = lasting.AccessToken(issuer, refreshToken, forced.Tokens.ExpiresAt + 1, false, TimeOutMs);
  EXPECT_FALSE(ended.Ok);
  EXPECT_FALSE(ended.SignInAgain);

  // Revoked: the user must sign in again, and nothing is held any more.
  server.Request(QStringLiteral("/test/revoke"));
  const TOAuthResult revoked = access.AccessToken(issuer, refreshToken, Now(), true, TimeOutMs);
  EXPECT_FALSE(revoked.Ok);
  EXPECT_TRUE(revoked.SignInAgain);
  EXPECT_FALSE(access.AccessToken(issuer, refreshToken, Now(), false, TimeOutMs).Ok);
}

TEST(OAuthTokens, AnExpiredAccessTokenIsRefusedByTheServerAndRefreshedWithoutTheUser)
{
  // Tokens that live two seconds: within a minute of their end from the start, so each request
  // refreshes, and the one given first is refused by the server once its time is out.
  TTestIssuerServer server({QStringLiteral("--expires-in"), QStringLiteral("2")});
  const TOAuthIssuer issuer = TestIssuer(server);
  const TOAuthResult signedIn = SignInOnce(issuer);
  ASSERT_TRUE(signedIn.Ok);
  ASSERT_TRUE(server.Active(signedIn.Tokens.AccessToken));
  for (int waited = 0; waited < WaitMs && server.Active(signedIn.Tokens.AccessToken); waited += 100) QTest::qWait(100);
  EXPECT_FALSE(server.Active(signedIn.Tokens.AccessToken));
  TOAuthAccess access;
  access.Take(signedIn.Tokens);
  const TOAuthResult fresh = access.AccessToken(issuer, signedIn.Tokens.RefreshToken, Now(), false, TimeOutMs);
  ASSERT_TRUE(fresh.Ok) << fresh.Reason;
  EXPECT_TRUE(server.Active(fresh.Tokens.AccessToken));
}

}  // namespace
