// The browser sign-in from end to end, with real parts: the main window and its Options dialog
// (offscreen), the tests' own authorization server (consent at once, PKCE checked, access tokens
// that expire after a few seconds, revocation), a stand-in browser that the program's "open in
// browser" starts (tests/support/fake-browser), and real Dovecots that log alice in only with a
// token the authorization server calls active. Finally the real program, as a program, with the
// settings the window stored.
#include "TokenServers.h"

#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "settings/TX_OptionsForm.h"
#include "support/RealProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/SettingsFile.h"
#include "windows/TX_MsgBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace {

// Access tokens last this long: the second check of a case finds its token expired.
constexpr int TokenSeconds = 3;

// The servers, shared by the cases: every case signs in afresh.
struct Servers {
  AuthorizationServer authorization{"alice", TokenSeconds};
  TokenDovecot both{authorization.IntrospectionUrl(), "xoauth2 oauthbearer"};
  TokenDovecot xoauth2{authorization.IntrospectionUrl(), "xoauth2"};
  TokenDovecot oauthbearer{authorization.IntrospectionUrl(), "oauthbearer"};
};

class SignIn : public testing::Test {
protected:
  static void SetUpTestSuite() { servers = std::make_unique<Servers>(); }
  static void TearDownTestSuite() { servers.reset(); }

  void SetUp() override
  {
    ASSERT_TRUE(servers->authorization.Running());
    for (const TokenDovecot* dovecot : {&servers->both, &servers->xoauth2, &servers->oauthbearer})
      ASSERT_FALSE(dovecot->Port().empty()) << "a Dovecot did not start";
    issuer.emplace("TARVEX_TEST_OAUTH", servers->authorization.BaseUrl().c_str());
    const QString browserDir = SourceDir + QStringLiteral("/tests/support/fake-browser");
    path.emplace("PATH", (browserDir + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit().constData());
    browser.emplace("BROWSER", (browserDir + QStringLiteral("/xdg-open")).toLocal8Bit().constData());
    browserLog.emplace("FAKE_BROWSER_LOG", QFile::encodeName(logDir.filePath(QStringLiteral("opened"))).constData());
    browserAnswers.emplace("FAKE_BROWSER_ANSWERS", QFile::encodeName(logDir.filePath(QStringLiteral("answers"))).constData());
    browserMode.emplace("FAKE_BROWSER_MODE", "consent");
    // No desktop around the offscreen platform: the program finds the browser by xdg-open.
    desktop.emplace("XDG_CURRENT_DESKTOP", nullptr);
    RemoveSettingsFolder();
  }
  void TearDown() override { MsgBoxTestHook::Reset(); }

  // A window whose settings name alice at the Dovecot offering both mechanisms, not signed in.
  std::unique_ptr<TTarvexForm> Window(bool signInChosen, int abandonMs = 0)
  {
    TTarvexFormParts parts;
    parts.TrayShell = &tray;
    parts.SignInAbandonMs = abandonMs;
    parts.Options = std::make_unique<TOptions>();
    TOptions& options = *parts.Options;
    options.Host = "127.0.0.1";
    options.Port = servers->both.Port();
    options.UserName = "alice";
    options.Security = 0;  // Dovecots of the tests' own, without TLS
    options.TimeOut = 15;
    options.MessageBox = false;
    options.MessageBeep = false;
    options.ShowNotification = false;
    options.CheckOnStartup = false;
    if (signInChosen) options.SignIn = "test";
    auto form = std::make_unique<TTarvexForm>(std::move(parts));
    return form;
  }

  // Lines the stand-in browser wrote: the addresses it opened, and its fetches of the listener.
  QStringList Lines(const char* name) const
  {
    QFile file(logDir.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QStringList Opened() const { return Lines("opened"); }
  QStringList Answers() const { return Lines("answers"); }

  // The port of the listener the last opened address sends the browser back to.
  quint16 ListenerPort() const
  {
    const QStringList opened = Opened();
    if (opened.isEmpty()) return 0;
    const QUrl redirect(QUrlQuery(QUrl(opened.last())).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    return static_cast<quint16>(redirect.port());
  }

  static bool Listening(quint16 port)
  {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
  }

  // "Sign in again…" from the tray menu, with the stand-in browser consenting; the window then
  // checks on its own.
  static void SignInFromTray(TTarvexForm& form)
  {
    QAction* item = form.findChild<QAction*>(QStringLiteral("TraySignInItem"));
    ASSERT_NE(item, nullptr);
    item->trigger();
  }

  // Every token the authorization server handed out, none of which may be found in Text.
  void ExpectNoToken(const QByteArray& text, const char* where)
  {
    const QJsonArray issued = servers->authorization.GetList("/test/issued");
    ASSERT_FALSE(issued.isEmpty());
    for (const QJsonValue token : issued)
      EXPECT_FALSE(text.contains(token.toString().toUtf8())) << where << " holds a token";
  }

  static inline std::unique_ptr<Servers> servers;
  FakeTrayShell tray;
  QTemporaryDir logDir;
  std::optional<ScopedEnvironment> issuer, path, browser, browserLog, browserAnswers, browserMode, desktop;
};

}  // namespace

TEST_F(SignIn, FirstSignInInTheOptionsThenChecksRefreshingTheTokenWithoutTheUser)
{
  std::unique_ptr<TTarvexForm> form = Window(false);
  // As a new user does: Options, the sign-in as login method, Sign in…, the browser, OK.
  QString stateShown;
  QMetaObject::invokeMethod(
    qApp,
    [&] {
      ASSERT_NE(OptionsForm, nullptr);
      TOptionsForm& dialog = *OptionsForm;
      auto* method = dialog.findChild<QComboBox*>(QStringLiteral("LoginCombo"));
      auto* button = dialog.findChild<QPushButton*>(QStringLiteral("SignInButton"));
      auto* state = dialog.findChild<QLabel*>(QStringLiteral("SignInLabel"));
      ASSERT_TRUE(method && button && state);
      ASSERT_EQ(method->count(), 2);
      method->setCurrentIndex(1);
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([&] { return state->text() == QStringLiteral("Signed in"); }, 30000)) << state->text().toStdString();
      stateShown = state->text();
      QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    },
    Qt::QueuedConnection);
  form->findChild<QAction*>(QStringLiteral("MailOptionsItem"))->trigger();
  EXPECT_EQ(stateShown, QStringLiteral("Signed in"));
  EXPECT_EQ(form->Options().SignIn, "test");
  EXPECT_FALSE(form->Options().RefreshToken.empty());

  // The browser opened the issuer's page once, with PKCE, and came back to the listener.
  ASSERT_EQ(Opened().size(), 1);
  const QUrlQuery asked(QUrl(Opened().first()));
  EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
  EXPECT_TRUE(Opened().first().startsWith(QString::fromStdString(servers->authorization.BaseUrl() + "/authorize")));
  ASSERT_EQ(Answers().size(), 1);
  EXPECT_TRUE(Answers().first().startsWith(QStringLiteral("200 "))) << Answers().first().toStdString();
  EXPECT_FALSE(Listening(ListenerPort()));

  // OK started a check, which logged in with a token.
  EXPECT_EQ(form->StatusText(), "Messages: 3");
  EXPECT_NE(servers->both.Log().find("user=<alice>, method=XOAUTH2"), std::string::npos);

  // The access token runs out: the next check gets a new one from the refresh token, without
  // the user and without a browser.
  const int refreshes = servers->authorization.Count(QStringLiteral("/token"), QStringLiteral("refresh_token"));
  QTest::qWait((TokenSeconds + 1) * 1000);
  EXPECT_TRUE(form->CheckMail(false));
  EXPECT_EQ(form->StatusText(), "Messages: 3");
  EXPECT_GT(servers->authorization.Count(QStringLiteral("/token"), QStringLiteral("refresh_token")), refreshes);
  EXPECT_EQ(Opened().size(), 1);

  // The tokens are nowhere in the clear: not in the settings file, not in a status answer.
  form->SaveSettings();
  form->Options().Save();
  ExpectNoToken(FileBytes(), "the settings file");
  EXPECT_TRUE(FileBytes().contains("RefreshToken")) << "the refresh token is kept, scrambled";
  ExpectNoToken(QJsonDocument(form->StatusAnswer()).toJson(), "the status answer");
}

TEST_F(SignIn, ARevokedRefreshTokenAsksToSignInAgainAndOpensNoBrowser)
{
  std::unique_ptr<TTarvexForm> form = Window(true);
  form->SetupTimer();
  SignInFromTray(*form);
  ASSERT_EQ(form->StatusText(), "Messages: 3");
  ASSERT_EQ(Opened().size(), 1);

  servers->authorization.Post("/test/revoke");
  form->Options().MessageBox = true;
  MsgBoxTestHook::AnswerNext(IDNO);
  EXPECT_FALSE(form->CheckMail(false));  // as the timer asks
  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].Text.endsWith(QStringLiteral("Sign in again with the browser now?"))) << boxes[0].Text.toStdString();
  EXPECT_EQ(form->StatusText().rfind("Sign in again: ", 0), 0u) << form->StatusText();
  EXPECT_EQ(form->StateIcon(), QStringLiteral("MBOX0E"));
  EXPECT_TRUE(form->SignInNeeded());
  EXPECT_TRUE(form->ChecksPaused());
  EXPECT_TRUE(form->StatusAnswer().value(QStringLiteral("signInAgain")).toBool());
  EXPECT_EQ(Opened().size(), 1) << "a browser opened by itself";

  // The tray menu offers the sign-in; the timer's checks wait for it.
  QMenu* trayMenu = form->findChild<QMenu*>(QStringLiteral("TrayMenu"));
  ASSERT_NE(trayMenu, nullptr);
  emit trayMenu->aboutToShow();
  QAction* item = form->findChild<QAction*>(QStringLiteral("TraySignInItem"));
  EXPECT_TRUE(item->isVisible() && item->isEnabled());
  EXPECT_EQ(item->text(), QStringLiteral("Sign &in again…"));
  // A further check asks the issuer nothing: the refresh token is known to be refused.
  // A check by hand asks the issuer nothing (the refresh token is known to be refused) and
  // offers the sign-in again.
  const int tokenRequests = servers->authorization.Count(QStringLiteral("/token"));
  MsgBoxTestHook::AnswerNext(IDNO);
  EXPECT_FALSE(form->CheckMail(true));
  EXPECT_EQ(servers->authorization.Count(QStringLiteral("/token")), tokenRequests);
  EXPECT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);
  EXPECT_EQ(Opened().size(), 1);

  // Signing in again resumes the checks.
  form->Options().MessageBox = false;
  SignInFromTray(*form);
  EXPECT_EQ(Opened().size(), 2);
  EXPECT_EQ(form->StatusText(), "Messages: 3");
  EXPECT_FALSE(form->SignInNeeded());
  EXPECT_FALSE(form->ChecksPaused());
  EXPECT_FALSE(form->StatusAnswer().value(QStringLiteral("signInAgain")).toBool());
  emit trayMenu->aboutToShow();
  EXPECT_FALSE(item->isVisible());
}

TEST_F(SignIn, ATokenTheServerRefusesBeforeItExpiresIsRefreshedOnce)
{
  // Tokens that last an hour: only the server's refusal makes the window ask for a new one.
  AuthorizationServer authorization("alice", 3600);
  ASSERT_TRUE(authorization.Running());
  TokenDovecot dovecot(authorization.IntrospectionUrl(), "xoauth2");
  ASSERT_FALSE(dovecot.Port().empty());
  issuer->Set(authorization.BaseUrl().c_str());
  std::unique_ptr<TTarvexForm> form = Window(true);
  form->Options().Port = dovecot.Port();
  SignInFromTray(*form);
  ASSERT_EQ(form->StatusText(), "Messages: 3");
  EXPECT_TRUE(form->CheckMail(false));  // the token of the sign-in still lasts: no request
  EXPECT_EQ(authorization.Count(QStringLiteral("/token"), QStringLiteral("refresh_token")), 0);

  authorization.Post("/test/revoke", "only=access");
  EXPECT_TRUE(form->CheckMail(false));
  EXPECT_EQ(form->StatusText(), "Messages: 3");
  EXPECT_EQ(authorization.Count(QStringLiteral("/token"), QStringLiteral("refresh_token")), 1);
  EXPECT_FALSE(form->SignInNeeded());
  EXPECT_EQ(Opened().size(), 1);
}

TEST_F(SignIn, EachMechanismAloneLogsIn)
{
  std::unique_ptr<TTarvexForm> form = Window(true);
  SignInFromTray(*form);
  ASSERT_EQ(form->StatusText(), "Messages: 3");
  const struct {
    TokenDovecot* server;
    const char* method;
  } rows[] = {{&servers->xoauth2, "XOAUTH2"}, {&servers->oauthbearer, "OAUTHBEARER"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    form->Options().Port = row.server->Port();
    EXPECT_TRUE(form->CheckMail(false));
    EXPECT_EQ(form->StatusText(), "Messages: 3");
    EXPECT_NE(row.server->Log().find(std::string("user=<alice>, method=") + row.method), std::string::npos)
        << row.server->Log();
  }
}

TEST_F(SignIn, TheListenerTakesOneAnswerWithItsOwnState)
{
  const struct {
    const char* mode;
    QStringList answers;  // the statuses of the browser's fetches of the listener
  } rows[] = {{"wrong-state-then-consent", {QStringLiteral("400"), QStringLiteral("200")}},
              {"twice", {QStringLiteral("200"), QStringLiteral("refused")}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    QFile::remove(logDir.filePath(QStringLiteral("answers")));
    browserMode->Set(row.mode);
    std::unique_ptr<TTarvexForm> form = Window(true);
    SignInFromTray(*form);
    EXPECT_EQ(form->StatusText(), "Messages: 3");
    // The stand-in browser goes on after the program's answer: wait for its last fetch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Answers().size() >= row.answers.size(); }, 20000));
    QStringList statuses;
    for (const QString& line : Answers()) statuses << line.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(statuses, row.answers);
    EXPECT_FALSE(Listening(ListenerPort()));
  }
}

TEST_F(SignIn, ACancelledOrAbandonedSignInLeavesNoListener)
{
  browserMode->Set("ignore");  // the user never finishes in the browser
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "abandoned");
    std::unique_ptr<TTarvexForm> form = Window(true, 3000);
    quint16 port = 0;
    bool waited = false;
    const qsizetype openedBefore = Opened().size();
    QMetaObject::invokeMethod(
      qApp,
      [&] {
        QProgressDialog* wait = nullptr;
        waited = QTest::qWaitFor([&] { return (wait = form->findChild<QProgressDialog*>()) && wait->isVisible(); }, 10000);
        if (!waited) return;
        EXPECT_TRUE(QTest::qWaitFor([&] { return Opened().size() > openedBefore; }, 10000));
        port = ListenerPort();
        EXPECT_TRUE(Listening(port));
        if (cancel) wait->cancel();
      },
      Qt::QueuedConnection);
    MsgBoxTestHook::AnswerNext(IDOK);  // an abandoned sign-in says why
    SignInFromTray(*form);
    EXPECT_TRUE(waited);
    ASSERT_NE(port, 0);
    EXPECT_FALSE(Listening(port));
    EXPECT_TRUE(form->Options().RefreshToken.empty());
    const auto boxes = MsgBoxTestHook::TakeRequests();
    EXPECT_EQ(boxes.size(), cancel ? 0u : 1u);
    MsgBoxTestHook::Reset();
  }
}

TEST_F(SignIn, TheRealProgramChecksWithTheStoredSignInAndShowsNoToken)
{
  // The settings as the window leaves them after a sign-in.
  {
    std::unique_ptr<TTarvexForm> form = Window(true);
    SignInFromTray(*form);
    ASSERT_EQ(form->StatusText(), "Messages: 3");
    form->Options().CheckOnStartup = true;
    form->Options().Save();
  }
  QTest::qWait((TokenSeconds + 1) * 1000);  // whatever access token there was has run out

  QProcess program;
  StartProgram(program);
  ASSERT_TRUE(QTest::qWaitFor([] { return StatusValue(ProgramStatus(), "state") == "checked"; }, 60000))
      << QJsonDocument(ProgramStatus()).toJson().toStdString();
  const ProgramAnswer status = AskProgram({QStringLiteral("--status"), QStringLiteral("--json")});
  EXPECT_EQ(StatusValue(QJsonDocument::fromJson(status.output).object(), "status"), "Messages: 3");
  EXPECT_EQ(Opened().size(), 1) << "the program opened a browser by itself";
  EndProgram(program, SIGTERM, "SIGTERM");

  ExpectNoToken(status.output, "--status --json");
  ExpectNoToken(program.readAllStandardOutput() + program.readAllStandardError(), "the program's output");
  ExpectNoToken(FileBytes(), "the settings file");
}
