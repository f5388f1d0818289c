// The browser sign-in from end to end: the program's listener on 127.0.0.1, the stand-in browser
// opened as the program opens pages, the tests' authorization server checking PKCE; then the
// ways a sign-in ends other than signed in, and visitors of the listener that are not the
// browser's answer.
#include "OAuthWorld.h"
#include "support/Language.h"

namespace {

struct TRun {
  explicit TRun(const TOAuthIssuer& issuer, TOAuthSignIn::TOpenBrowser open = &TStandInBrowser::Open)
      : SignIn(issuer, "ann@example.org", std::move(open)), Finished(&SignIn, &TOAuthSignIn::Finished)
  {
  }
  TOAuthSignIn SignIn;
  QSignalSpy Finished;
};

QUrlQuery QueryOf(const QString& url) { return QUrlQuery(QUrl(url).query()); }

TEST(OAuthSignIn, SignsInThroughTheBrowserWithPkce)
{
  TTestIssuerServer server;
  const TOAuthIssuer issuer = TestIssuer(server);
  TStandInBrowser browser("consent");
  TRun run(issuer);
  ASSERT_TRUE(run.SignIn.Start()) << run.SignIn.Result().Reason;
  EXPECT_TRUE(run.SignIn.Running());
  const quint16 port = run.SignIn.Port();
  ASSERT_NE(port, 0);

  ASSERT_TRUE(run.Finished.wait(WaitMs));
  ASSERT_EQ(run.Finished.size(), 1);
  EXPECT_TRUE(run.Finished.first().first().toBool());
  ASSERT_TRUE(run.SignIn.SignedIn()) << run.SignIn.Result().Reason;
  EXPECT_FALSE(run.SignIn.Running());
  const TOAuthTokens& tokens = run.SignIn.Result().Tokens;
  EXPECT_TRUE(server.Active(tokens.AccessToken));
  EXPECT_FALSE(tokens.RefreshToken.empty());

  // The browser was opened once at the issuer's page, asking for a code with PKCE S256 (the
  // server checked the verifier when it gave the tokens), redirected to the listener.
  ASSERT_EQ(browser.Opened().size(), 1);
  const QUrlQuery asked = QueryOf(browser.Opened().first());
  EXPECT_TRUE(browser.Opened().first().startsWith(QString::fromStdString(issuer.AuthorizationUrl) + QLatin1Char('?')));
  EXPECT_EQ(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), QStringLiteral("http://127.0.0.1:%1/").arg(port));
  EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
  EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
  EXPECT_EQ(asked.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded), QStringLiteral("ann@example.org"));
  EXPECT_EQ(asked.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QString::fromStdString(issuer.Scope));
  EXPECT_GE(asked.queryItemValue(QStringLiteral("state")).size(), 22);
  const QList<QJsonObject> exchanges = server.Logged(QStringLiteral("/token"));
  ASSERT_EQ(exchanges.size(), 1);
  EXPECT_EQ(exchanges.first().value(QLatin1String("grant_type")).toString(), QStringLiteral("authorization_code"));
  EXPECT_TRUE(exchanges.first().value(QLatin1String("ok")).toBool());

  // The browser's tab got the page, and nobody listens any more.
  ASSERT_TRUE(browser.WaitForAnswers(1));
  EXPECT_TRUE(browser.Answers().first().startsWith(QStringLiteral("200 ")));
  EXPECT_EQ(run.SignIn.Port(), 0);
  EXPECT_FALSE(Listening(port));
}

TEST(OAuthSignIn, EachSignInHasItsOwnStateAndVerifier)
{
  TTestIssuerServer server;
  const TOAuthIssuer issuer = TestIssuer(server);
  TStandInBrowser browser("ignore");
  QSet<QString> states, challenges;
  for (int i = 0; i < 3; ++i) {
    TRun run(issuer);
    ASSERT_TRUE(run.SignIn.Start());
    run.SignIn.Cancel();
  }
  ASSERT_TRUE(browser.WaitForOpened(3));
  for (const QString& opened : browser.Opened()) {
    states.insert(QueryOf(opened).queryItemValue(QStringLiteral("state")));
    challenges.insert(QueryOf(opened).queryItemValue(QStringLiteral("code_challenge")));
  }
  EXPECT_EQ(states.size(), 3);
  EXPECT_EQ(challenges.size(), 3);
}

// The listener hears exactly one answer: one with another state is refused while the right one
// is still taken; after the right one, nobody listens.
TEST(OAuthSignIn, TheListenerTakesOnlyTheOneRightAnswer)
{
  const struct {
    const char* Mode;
    QStringList Answers;  // how the listener answered each visit, by the status's start
    bool SignedIn;
  } rows[] = {
      {"wrong-state-then-consent", {QStringLiteral("400 "), QStringLiteral("200 ")}, true},
      {"twice", {QStringLiteral("200 "), QStringLiteral("refused ")}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Mode);
    TTestIssuerServer server;
    TStandInBrowser browser(row.Mode);
    TRun run(TestIssuer(server));
    ASSERT_TRUE(run.SignIn.Start());
    ASSERT_TRUE(run.Finished.wait(WaitMs));
    EXPECT_EQ(run.SignIn.SignedIn(), row.SignedIn) << run.SignIn.Result().Reason;
    ASSERT_TRUE(browser.WaitForAnswers(row.Answers.size()));
    const QStringList answers = browser.Answers();
    ASSERT_EQ(answers.size(), row.Answers.size()) << answers.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < answers.size(); ++i) EXPECT_TRUE(answers[i].startsWith(row.Answers[i])) << answers[i].toStdString();
    EXPECT_EQ(run.Finished.size(), 1);
  }
}

// A sign-in that ends without the browser's answer leaves no listener behind.
TEST(OAuthSignIn, CancelledOrAbandonedLeavesNoListener)
{
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "abandoned");
    TTestIssuerServer server;
    TStandInBrowser browser("ignore");
    TRun run(TestIssuer(server));
    ASSERT_TRUE(run.SignIn.Start(cancel ? TOAuthSignIn::AbandonMs : 300));
    const quint16 port = run.SignIn.Port();
    ASSERT_TRUE(Listening(port));
    if (cancel) {
      QTimer::singleShot(50, &run.SignIn, [&run] { run.SignIn.Cancel(); });
    }
    ASSERT_TRUE(run.Finished.wait(WaitMs));
    EXPECT_FALSE(run.Finished.first().first().toBool());
    EXPECT_FALSE(run.SignIn.SignedIn());
    EXPECT_FALSE(run.SignIn.Running());
    EXPECT_EQ(run.SignIn.Result().Reason,
              cancel ? "the sign-in was cancelled" : "the sign-in was given up: no answer came from the browser in time");
    EXPECT_EQ(run.SignIn.Port(), 0);
    EXPECT_FALSE(Listening(port));
    // Nothing ends twice, and no answer can come late.
    run.SignIn.Cancel();
    ASSERT_TRUE(browser.WaitForOpened(1));
    browser.Visit(browser.Opened().first(), "consent");
    EXPECT_EQ(run.Finished.size(), 1);
    EXPECT_TRUE(browser.Answers().first().startsWith(QStringLiteral("refused "))) << browser.Answers().first().toStdString();
    EXPECT_TRUE(server.Logged(QStringLiteral("/token")).isEmpty());
  }
}

TEST(OAuthSignIn, TheIssuersRefusalEndsTheSignInWithItsReason)
{
  TTestIssuerServer server;
  server.Request(QStringLiteral("/test/deny"));
  TStandInBrowser browser("consent");
  TRun run(TestIssuer(server));
  ASSERT_TRUE(run.SignIn.Start());
  const quint16 port = run.SignIn.Port();
  ASSERT_TRUE(run.Finished.wait(WaitMs));
  EXPECT_FALSE(run.SignIn.SignedIn());
  EXPECT_EQ(run.SignIn.Result().Reason, "Test refused the sign-in: The user declined the request. (access_denied)");
  ASSERT_TRUE(browser.WaitForAnswers(1));
  EXPECT_TRUE(browser.Answers().first().startsWith(QStringLiteral("200 ")));
  EXPECT_FALSE(Listening(port));
  EXPECT_TRUE(server.Logged(QStringLiteral("/token")).isEmpty());
}

TEST(OAuthSignIn, AFailedExchangeEndsTheSignInWithItsReason)
{
  const struct {
    const char* Fault;
    const char* Reason;
  } rows[] = {
      {"status503", "Test's sign-in server answered with the HTTP status 503"},
      {"notjson", "Test's sign-in server gave no usable access token"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Fault);
    TTestIssuerServer server;
    server.Request(QStringLiteral("/test/fault"), QByteArray("kind=") + row.Fault);
    TStandInBrowser browser("consent");
    TRun run(TestIssuer(server));
    ASSERT_TRUE(run.SignIn.Start());
    ASSERT_TRUE(run.Finished.wait(WaitMs));
    EXPECT_FALSE(run.SignIn.SignedIn());
    EXPECT_EQ(run.SignIn.Result().Reason, row.Reason);
    EXPECT_TRUE(run.SignIn.Result().Tokens.AccessToken.empty());
  }
}

// A sign-in that cannot begin says why, listens nowhere and opens no browser.
TEST(OAuthSignIn, ASignInThatCannotBeginSaysWhy)
{
  TTestIssuerServer server;
  const TOAuthIssuer test = TestIssuer(server);
  TOAuthIssuer unregistered = test;
  unregistered.ClientId.clear();
  TOAuthIssuer clearAuthorization = test;
  clearAuthorization.AuthorizationUrl = "http://192.0.2.1/authorize";
  TOAuthIssuer clearToken = test;
  clearToken.TokenUrl = "http://192.0.2.1/token";
  const struct {
    const char* Name;
    TOAuthIssuer Issuer;
    bool BrowserOpens;
    const char* Reason;
  } rows[] = {
      {"not registered", unregistered, true, "Sign-in with Test is not set up in this build"},
      {"authorization in the clear", clearAuthorization, true, "Test's sign-in address is not a secure (https) address"},
      {"tokens in the clear", clearToken, true, "Test's sign-in address is not a secure (https) address"},
      {"no browser", test, false, "the browser could not be opened"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TStandInBrowser browser("consent");
    quint16 portWhileOpening = 0;
    TOAuthSignIn* signIn = nullptr;
    TRun run(row.Issuer, [&](const QUrl& url) {
      portWhileOpening = signIn->Port();
      return row.BrowserOpens && TStandInBrowser::Open(url);
    });
    signIn = &run.SignIn;
    EXPECT_FALSE(run.SignIn.Start());
    EXPECT_EQ(run.SignIn.Result().Reason, row.Reason);
    EXPECT_FALSE(run.SignIn.Running());
    EXPECT_EQ(run.SignIn.Port(), 0);
    if (portWhileOpening) {
      EXPECT_FALSE(Listening(portWhileOpening));
    }
    QTest::qWait(500);  // a browser that was started would have logged by now
    EXPECT_TRUE(browser.Opened().isEmpty());
    EXPECT_EQ(run.Finished.size(), 0);
  }
}

// Visitors of the listener that are not the browser's answer: refused or dropped, while the
// browser's answer that comes after them is still taken at once.
TEST(OAuthSignIn, StrangeVisitorsDoNotKeepTheListenerFromTheAnswer)
{
  TTestIssuerServer server;
  TStandInBrowser browser("ignore");
  TRun run(TestIssuer(server));
  ASSERT_TRUE(run.SignIn.Start());
  const quint16 port = run.SignIn.Port();
  ASSERT_TRUE(browser.WaitForOpened(1));
  const QString state = QueryOf(browser.Opened().first()).queryItemValue(QStringLiteral("state"));

  const struct {
    const char* Name;
    QByteArray Request;
    const char* Status;  // the answer's status line start; null: no answer expected now
  } rows[] = {
      {"says nothing", {}, nullptr},
      {"never ends its headers", "GET /?code=x&state=" + state.toLatin1() + " HTTP/1.1\r\nX: y", nullptr},
      {"headers without end", "GET / HTTP/1.1\r\n" + QByteArray(20000, 'a'), "HTTP/1.1 431"},
      {"not HTTP", "HELLO\r\n\r\n", "HTTP/1.1 400"},
      {"a POST", "POST /?code=x&state=" + state.toLatin1() + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405"},
      {"another path", "GET /favicon.ico?code=x&state=" + state.toLatin1() + " HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"no state", "GET /?code=x HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"another state", "GET /?code=x&state=" + state.toLatin1() + "x HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"the state twice", "GET /?code=x&state=" + state.toLatin1() + "&state=" + state.toLatin1() + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 400"},
      {"the state but no code", "GET /?state=" + state.toLatin1() + " HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
  };
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket->waitForConnected(WaitMs));
    if (!row.Request.isEmpty()) socket->write(row.Request);
    socket->flush();
    if (!row.Status) {
      silent.push_back(std::move(socket));
      continue;
    }
    QByteArray answer;
    for (int waited = 0; waited < WaitMs && !answer.contains("\r\n\r\n"); waited += 10) {
      QTest::qWait(10);
      answer += socket->readAll();
    }
    EXPECT_TRUE(answer.startsWith(row.Status)) << answer.left(100).toStdString();
  }
  // Many more connections that say nothing: the oldest make room for the newest.
  for (int i = 0; i < 40; ++i) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket->waitForConnected(WaitMs));
    silent.push_back(std::move(socket));
  }
  EXPECT_TRUE(run.SignIn.Running());
  EXPECT_EQ(run.Finished.size(), 0);

  browser.Visit(browser.Opened().first(), "consent");
  ASSERT_TRUE(run.Finished.size() == 1 || run.Finished.wait(WaitMs));
  EXPECT_TRUE(run.SignIn.SignedIn()) << run.SignIn.Result().Reason;
  ASSERT_EQ(browser.Answers().size(), 1);
  EXPECT_TRUE(browser.Answers().first().startsWith(QStringLiteral("200 ")));
  EXPECT_FALSE(Listening(port));
  // The silent ones were let go with the listener.
  for (auto& socket : silent) {
    for (int waited = 0; waited < WaitMs && socket->state() == QAbstractSocket::ConnectedState; waited += 10) QTest::qWait(10);
    EXPECT_NE(socket->state(), QAbstractSocket::ConnectedState);
  }
}

TEST(OAuthSignIn, AVisitorThatSaysNothingIsDroppedInTime)
{
  TTestIssuerServer server;
  TStandInBrowser browser("ignore");
  TRun run(TestIssuer(server));
  ASSERT_TRUE(run.SignIn.Start());
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, run.SignIn.Port());
  ASSERT_TRUE(socket.waitForConnected(WaitMs));
  socket.write("GET /?code=x");
  QSignalSpy dropped(&socket, &QTcpSocket::disconnected);
  EXPECT_TRUE(dropped.wait(WaitMs));
  EXPECT_TRUE(socket.readAll().isEmpty());
  EXPECT_TRUE(run.SignIn.Running());
  run.SignIn.Cancel();
}

}  // namespace

namespace {

// A GET without following a redirect: the status, the Location and the body.
struct TGot {
  int Status = 0;
  QString Location;
  QString Body;
};
TGot Get(const QUrl& url)
{
  QNetworkAccessManager manager;
  manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = manager.get(QNetworkRequest(url));
  QSignalSpy finished(reply, &QNetworkReply::finished);
  if (!reply->isFinished()) finished.wait(WaitMs);
  TGot got{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
           QString::fromUtf8(reply->rawHeader("Location")), QString::fromUtf8(reply->readAll())};
  delete reply;
  return got;
}

TEST(OAuthSignIn, TheClosingPageSpeaksTheUsersLanguage)
{
  const struct {
    const char* Locale;
    const char* Line;
  } rows[] = {
      {"en_US", "You can close this tab."},
      {"ru_RU", "Эту вкладку можно закрыть."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Locale);
    TScopedLanguage language(QString::fromLatin1(row.Locale));
    TTestIssuerServer server;
    QUrl opened;
    TRun run(TestIssuer(server), [&opened](const QUrl& url) {
      opened = url;
      return true;
    });
    ASSERT_TRUE(run.SignIn.Start());
    const TGot consent = Get(opened);
    ASSERT_EQ(consent.Status, 302);
    const TGot page = Get(QUrl(consent.Location));
    EXPECT_EQ(page.Status, 200);
    EXPECT_TRUE(page.Body.contains(QString::fromUtf8(row.Line))) << page.Body.toStdString();
    EXPECT_TRUE(page.Body.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    ASSERT_TRUE(run.Finished.size() == 1 || run.Finished.wait(WaitMs));
    EXPECT_TRUE(run.SignIn.SignedIn()) << run.SignIn.Result().Reason;
  }
}

}  // namespace
