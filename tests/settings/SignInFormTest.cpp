// The way of logging in in the Options dialog: the password, or a browser sign-in with the issuer
// the server belongs to; an issuer this build has no registration with says so and cannot be
// signed in with.
#include "account/OAuthIssuers.h"
#include "platform/RegistryStore.h"
#include "settings/TX_Options.h"
#include "settings/TX_OptionsForm.h"
#include "support/SettingsFile.h"
#include "OptionsDialog.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

QComboBox* LoginCombo(TOptionsForm& form) { return Control<QComboBox>(form, "LoginCombo"); }
QPushButton* SignInButton(TOptionsForm& form) { return Control<QPushButton>(form, "SignInButton"); }
QString SignInState(TOptionsForm& form) { return Control<QLabel>(form, "SignInLabel")->text(); }

class SignInFormTest : public testing::Test {
protected:
  void SetUp() override
  {
    RemoveSettingsFolder();
    qunsetenv("TARVEX_TEST_OAUTH");
  }
  // Settings of a password login at a server of no issuer.
  static void Configure(TOptions& options)
  {
    options.Host = "pop.example.org";
    options.UserName = "anna@example.org";
    options.Password = "secret";
    options.Save();
  }
};

// The choice is offered for a server of an issuer, as the server is typed; choosing the sign-in
// takes the password field out of use and shows the button and the state, which for an issuer
// without a registration says that this build cannot sign in with it.
TEST_F(SignInFormTest, TheChoiceFollowsTheServerTyped)
{
  {
    // A registration with Google from the settings file.
    RegistryStore store;
    store.WriteString("OAuthClientId.accounts.google.com", "1234-abc.apps.googleusercontent.com");
    store.Flush();
  }
  TOptions options(nullptr);
  Configure(options);
  const std::optional<TOAuthIssuer> microsoft = FindOAuthIssuer("login.microsoftonline.com");
  ASSERT_TRUE(microsoft);
  struct Row {
    const char* Host;
    const char* Issuer;   // nullptr: none, no choice
    const char* Item;
    bool Registered;
  } const rows[] = {
    {"outlook.office365.com", "login.microsoftonline.com", "Sign-in with the browser (Microsoft)", microsoft->Registered()},
    {" Outlook.Office365.com. ", "login.microsoftonline.com", "Sign-in with the browser (Microsoft)", microsoft->Registered()},
    {"pop.example.org", nullptr, "", false},
    {"pop.gmail.com", "accounts.google.com", "Sign-in with the browser (Google)", true},
    {"office365.com.example.org", nullptr, "", false},
  };
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    EXPECT_FALSE(LoginCombo(form)->isVisible()) << "a server of no issuer: the password alone";
    EXPECT_FALSE(SignInButton(form)->isVisible());
    for (const Row& row : rows) {
      SCOPED_TRACE(row.Host);
      TypeInto(Edit(form, "HostEdit"), QString::fromLatin1(row.Host));
      QComboBox* combo = LoginCombo(form);
      ASSERT_EQ(combo->isVisible(), row.Issuer != nullptr);
      EXPECT_EQ(Control<QLabel>(form, "LoginLabel")->isVisible(), row.Issuer != nullptr);
      if (!row.Issuer) {
        EXPECT_TRUE(Edit(form, "PasswordEdit")->isEnabled());
        continue;
      }
      ASSERT_EQ(combo->count(), 2);
      EXPECT_EQ(combo->itemText(0), "User name and password");
      EXPECT_EQ(combo->itemText(1), row.Item);
      EXPECT_EQ(combo->currentIndex(), 0) << "a password login stays one until the user chooses";
      EXPECT_TRUE(Edit(form, "PasswordEdit")->isEnabled());
      EXPECT_FALSE(SignInButton(form)->isVisible());

      {
        // A screen reader hears the choice with its label, as the security choice.
        QStringList labels;
        for (const auto& [other, relation] : QAccessible::queryAccessibleInterface(combo)->relations(QAccessible::Label))
          labels << other->text(QAccessible::Name);
        EXPECT_TRUE(labels.contains("Login method:")) << labels.join(", ").toStdString();
      }
      // Chosen with the keyboard, by the label's letter.
      QTest::keyClick(form.focusWidget(), Qt::Key_M, Qt::AltModifier);
      EXPECT_EQ(form.focusWidget(), combo);
      QTest::keyClick(combo, Qt::Key_Down);
      ASSERT_EQ(combo->currentIndex(), 1);
      EXPECT_FALSE(Edit(form, "PasswordEdit")->isEnabled());
      EXPECT_EQ(Edit(form, "PasswordEdit")->text(), "secret") << "the password stays for a switch back";
      ASSERT_TRUE(SignInButton(form)->isVisible());
      EXPECT_EQ(SignInButton(form)->text(), "Sign in…");
      EXPECT_EQ(SignInButton(form)->isEnabled(), row.Registered);
      const QString state = SignInState(form);
      if (row.Registered) {
        EXPECT_TRUE(state.startsWith("Not signed in")) << state.toStdString();
      } else {
        EXPECT_EQ(state.toStdString(), OAuthNotSetUpText(*FindOAuthIssuer(row.Issuer)));
      }
      EXPECT_EQ(SignInButton(form)->accessibleDescription(), state) << "a screen reader hears the state";
      // Back to the password.
      combo->setCurrentIndex(0);
      EXPECT_TRUE(Edit(form, "PasswordEdit")->isEnabled());
      EXPECT_FALSE(SignInButton(form)->isVisible());
    }
    // OK with the sign-in chosen but not signed in: the password login stays as it was.
    TypeInto(Edit(form, "HostEdit"), QStringLiteral("pop.gmail.com"));
    LoginCombo(form)->setCurrentIndex(1);
    PressKey(form, Qt::Key_Return);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(options.Host, "pop.gmail.com");
  EXPECT_EQ(options.SignIn, "");
  EXPECT_EQ(options.RefreshToken, "");
  EXPECT_EQ(options.Password, "secret");
  // The registration is the file's, not written anywhere else.
  EXPECT_EQ(FindOAuthIssuer("accounts.google.com")->ClientId, "1234-abc.apps.googleusercontent.com");
}

// A stored sign-in opens as chosen and signed in; a host of another issuer is not signed in.
TEST_F(SignInFormTest, AStoredSignInShowsAsSignedIn)
{
  {
    RegistryStore store;
    store.WriteString("OAuthClientId.accounts.google.com", "1234-abc.apps.googleusercontent.com");
    store.WriteString("OAuthClientId.login.microsoftonline.com", "00000000-aaaa-bbbb-cccc-000000000001");
    store.Flush();
  }
  TOptions options(nullptr);
  options.Host = "pop.gmail.com";
  options.UserName = "anna@gmail.com";
  options.SignIn = "accounts.google.com";
  options.RefreshToken = "1//stored-token";
  options.Save();
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    EXPECT_EQ(LoginCombo(form)->currentIndex(), 1);
    EXPECT_FALSE(Edit(form, "PasswordEdit")->isEnabled());
    EXPECT_EQ(SignInState(form), "Signed in");
    // Another issuer's server: the sign-in stays chosen, but not signed in.
    TypeInto(Edit(form, "HostEdit"), QStringLiteral("outlook.office365.com"));
    EXPECT_EQ(LoginCombo(form)->currentIndex(), 1);
    EXPECT_TRUE(SignInState(form).startsWith("Not signed in")) << SignInState(form).toStdString();
    TypeInto(Edit(form, "HostEdit"), QStringLiteral("pop.gmail.com"));
    EXPECT_EQ(SignInState(form), "Signed in");
    PressKey(form, Qt::Key_Return);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(options.SignIn, "accounts.google.com");
  EXPECT_EQ(options.RefreshToken, "1//stored-token");
  EXPECT_EQ(TOptions(nullptr).RefreshToken, "1//stored-token");
}


// Waits, with events flowing, until done() holds or a generous bound passes.
bool WaitUntil(const std::function<bool()>& done, int ms = 30000)
{
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QTest::qWait(20);
  return done();
}

// The tests' own authorization server and the stand-in browser, which the system's "open in
// browser" finds first on PATH; the test issuer "test" points at the server.
class SignInWorld {
public:
  SignInWorld()
  {
    const QString support = QStringLiteral(TARVEX_TEST_SUPPORT_DIR);
    const QString portFile = FDir.filePath("port");
    FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FServer.start(QStringLiteral("python3"), {support + "/oauth_test_server.py", "--port-file", portFile, "--user",
                                               "anna@example.org"});
    if (!FServer.waitForStarted(10000) || !WaitUntil([&] { return QFile::exists(portFile); }, 20000)) {
      ADD_FAILURE() << "the tests' authorization server did not start";
      return;
    }
    QFile file(portFile);
    if (file.open(QIODevice::ReadOnly)) FBase = "http://127.0.0.1:" + QString::fromLatin1(file.readAll().trimmed());
    const QString browser = support + "/fake-browser";
    FSaved = {{"TARVEX_TEST_OAUTH", qgetenv("TARVEX_TEST_OAUTH")}, {"PATH", qgetenv("PATH")},
              {"BROWSER", qgetenv("BROWSER")}, {"FAKE_BROWSER_LOG", qgetenv("FAKE_BROWSER_LOG")},
              {"FAKE_BROWSER_MODE", qgetenv("FAKE_BROWSER_MODE")}};
    qputenv("TARVEX_TEST_OAUTH", FBase.toUtf8());
    qputenv("PATH", (browser + ":").toUtf8() + qgetenv("PATH"));
    qputenv("BROWSER", (browser + "/xdg-open").toUtf8());
    qputenv("FAKE_BROWSER_LOG", FDir.filePath("opened").toUtf8());
  }
  ~SignInWorld()
  {
    for (const auto& [name, value] : FSaved)
      if (value.isEmpty()) qunsetenv(name);
      else qputenv(name, value);
    // Our own server, ended by its own process id.
    FServer.terminate();
    if (!FServer.waitForFinished(10000)) FServer.kill();
    FServer.waitForFinished(5000);
  }
  bool Ready() const { return !FBase.isEmpty(); }
  // The addresses the browser was asked to open.
  QStringList Opened() const
  {
    QFile file(FDir.filePath("opened"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // The requests the server received.
  QJsonArray Log() const { return Call("GET", "/test/log").array(); }
  QJsonDocument Call(const QByteArray& verb, const QString& path) const
  {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(FBase + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, QByteArray());
    WaitUntil([&] { return reply->isFinished(); }, 10000);
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    delete reply;
    return answer;
  }

private:
  QTemporaryDir FDir;
  QProcess FServer;
  QString FBase;
  std::vector<std::pair<const char*, QByteArray>> FSaved;
};

// The port of the program's listener, from the address the browser was given.
quint16 ListenerPort(const QString& opened)
{
  const QUrl redirect(QUrlQuery(QUrl(opened)).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
  return static_cast<quint16>(redirect.port(0));
}

bool Listening(quint16 port)
{
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  const bool connected = socket.waitForConnected(3000);
  socket.abort();
  return connected;
}

// Sign in… against the tests' authorization server, with the browser consenting, abandoning or
// the user cancelling: the dialog tells each end, leaves no listener behind, and only OK after a
// sign-in stores the way and the token.
TEST_F(SignInFormTest, SignInWithTheBrowserEndsAsTheUserLeavesIt)
{
  enum TEnd { Ok, Esc };
  struct Row {
    const char* Name;
    const char* Browser;  // FAKE_BROWSER_MODE
    // What the user does once the sign-in runs; the dialog is closed with End afterwards.
    std::function<void(TOptionsForm&)> Meanwhile;
    const char* State;    // what the dialog says then (its start)
    TEnd End;
    bool Stored;
  };
  const Row rows[] = {
    {"consent, then OK", "consent", [](TOptionsForm&) {}, "Signed in", Ok, true},
    {"consent, then Cancel", "consent", [](TOptionsForm&) {}, "Signed in", Esc, false},
    {"the user cancels the sign-in", "ignore", [](TOptionsForm& form) { Click(SignInButton(form)); },
     "The sign-in was cancelled.", Ok, false},
    {"abandoned in the browser", "ignore", [](TOptionsForm& form) { WaitUntil([&] { return !form.SigningIn(); }); },
     "Sign-in failed: ", Ok, false},
    {"the dialog closed while it waits", "ignore", [](TOptionsForm&) {}, "Waiting for the browser: sign in with Test there.",
     Esc, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    RemoveSettingsFolder();
    SignInWorld world;
    ASSERT_TRUE(world.Ready());
    qputenv("FAKE_BROWSER_MODE", row.Browser);
    TOptions options(nullptr);
    Configure(options);
    QString opened;
    const bool ok = RunDialog(options, [&](TOptionsForm& form) {
      form.SetSignInAbandonMs(1500);
      ASSERT_TRUE(LoginCombo(form)->isVisible()) << "the test issuer takes every server";
      EXPECT_EQ(LoginCombo(form)->itemText(1), "Sign-in with the browser (Test)");
      LoginCombo(form)->setCurrentIndex(1);
      ASSERT_TRUE(SignInButton(form)->isEnabled());
      Click(SignInButton(form));
      ASSERT_TRUE(WaitUntil([&] { return !world.Opened().isEmpty() || !form.SigningIn(); }));
      if (form.SigningIn()) {
        EXPECT_EQ(SignInButton(form)->text(), "Cancel sign-in");
        EXPECT_EQ(SignInState(form), "Waiting for the browser: sign in with Test there.");
      }
      if (std::string(row.Browser) == "consent") WaitUntil([&] { return !form.SigningIn(); });
      row.Meanwhile(form);
      EXPECT_TRUE(SignInState(form).startsWith(row.State)) << SignInState(form).toStdString();
      if (!form.SigningIn()) {
        EXPECT_EQ(SignInButton(form)->text(), "Sign in…");
      }
      ASSERT_EQ(world.Opened().size(), 1);
      opened = world.Opened().front();
      PressKey(form, row.End == Ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(ok, row.End == Ok);
    // The browser went to the server's authorization page, for the user typed.
    EXPECT_TRUE(opened.startsWith(world.Opened().isEmpty() ? "-" : "http://127.0.0.1:")) << opened.toStdString();
    EXPECT_EQ(QUrlQuery(QUrl(opened)).queryItemValue("login_hint", QUrl::FullyDecoded), "anna@example.org");
    const quint16 port = ListenerPort(opened);
    ASSERT_NE(port, 0) << opened.toStdString();
    EXPECT_FALSE(Listening(port)) << "a listener was left behind";
    // Stored only by OK after a sign-in; the password login's settings stay either way.
    TOptions stored(nullptr);
    for (const TOptions* o : {&options, &stored}) {
      EXPECT_EQ(o->SignIn, row.Stored ? "test" : "");
      EXPECT_EQ(o->RefreshToken.empty(), !row.Stored);
      EXPECT_EQ(o->Password, "secret");
    }
    if (row.Stored) {
      EXPECT_FALSE(FileBytes().contains(QByteArray::fromStdString(stored.RefreshToken))) << "the token stands plain in the file";
    }
    // The code was traded for tokens exactly when the browser consented.
    int exchanges = 0;
    for (const QJsonValue& request : world.Log())
      if (request[QStringLiteral("grant_type")].toString() == QLatin1String("authorization_code")) ++exchanges;
    EXPECT_EQ(exchanges, std::string(row.Browser) == "consent" ? 1 : 0);
  }
}

// The browser is opened through the callback the dialog was given; one that cannot open it ends
// the sign-in at once with the reason, and no listener stays.
TEST_F(SignInFormTest, ABrowserThatDoesNotOpenEndsTheSignIn)
{
  SignInWorld world;
  ASSERT_TRUE(world.Ready());
  TOptions options(nullptr);
  Configure(options);
  std::vector<std::string> asked;
  const bool ok = RunDialog(
      options,
      [&](TOptionsForm& form) {
        LoginCombo(form)->setCurrentIndex(1);
        Click(SignInButton(form));
        EXPECT_FALSE(form.SigningIn());
        EXPECT_TRUE(SignInState(form).startsWith("Sign-in failed: ")) << SignInState(form).toStdString();
        EXPECT_GT(SignInState(form).size(), QString("Sign-in failed: ").size()) << "a reason";
        EXPECT_EQ(SignInButton(form)->text(), "Sign in…");
        PressKey(form, Qt::Key_Return);
      },
      [&](const std::string& url) {
        asked.push_back(url);
        return false;
      });
  EXPECT_TRUE(ok);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(world.Opened().isEmpty()) << "the desktop's browser was opened instead";
  const quint16 port = ListenerPort(QString::fromStdString(asked.front()));
  ASSERT_NE(port, 0);
  EXPECT_FALSE(Listening(port));
  // Not signed in: the password login stays.
  EXPECT_EQ(options.SignIn, "");
  EXPECT_EQ(options.RefreshToken, "");
  EXPECT_EQ(options.Password, "secret");
}

}  // namespace

