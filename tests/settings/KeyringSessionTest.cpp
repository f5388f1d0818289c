// The password in a real Secret Service: a GNOME keyring daemon on a private session bus, started
// and unlocked by tests/settings/keyring-session, which runs this program.
#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "platform/DesktopShell.h"
#include "platform/Keyring.h"
#include "platform/RegistryStore.h"
#include "settings/EncryptIt.h"
#include "settings/TX_Options.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const std::string kPassword("p\xC3\xA4ss\0w\xFF", 8);  // not text: a zero byte and a byte no UTF-8 holds
const std::string kKey = "alice@pop.example.org:110";

class KeyringSession : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* pid = std::getenv("TARVEX_TEST_KEYRING_PID");
    ASSERT_TRUE(pid && *pid) << "run through tests/settings/keyring-session";
    DaemonPid = std::atoi(pid);
  }
  void TearDown() override
  {
    if (Stopped) kill(DaemonPid, SIGCONT);
    if (Locked) UnlockLoginKeyring();
  }

  // What a keyring of its own finds under the key.
  static std::string StoredPassword(const std::string& key = kKey)
  {
    std::string secret;
    EXPECT_EQ(MakeDesktopKeyring()->Read(key, secret), KeyringStatus::Ok);
    return secret;
  }

  static void SaveAccount(TOptions& options, const std::string& password)
  {
    options.Host = "pop.example.org";
    options.Port = "110";
    options.UserName = "alice";
    options.Password = password;
    options.Save();
  }

  static bool FileHoldsPassword() { return RegistryStore().ValueExists("Password"); }

  // The daemon still owns its name on the bus but answers nothing: as a keyring whose unlock
  // prompt nobody answers.
  void StopDaemon()
  {
    ASSERT_EQ(kill(DaemonPid, SIGSTOP), 0);
    Stopped = true;
  }
  void ContinueDaemon()
  {
    kill(DaemonPid, SIGCONT);
    Stopped = false;
  }

  // Locks the login keyring; its unlock prompt cannot show without a display.
  void LockLoginKeyring()
  {
    Locked = true;
    QProcess lock;
    lock.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.secrets"),
                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    ASSERT_TRUE(lock.waitForFinished(10000));
    ASSERT_EQ(lock.exitCode(), 0) << lock.readAllStandardError().toStdString();
  }
  // Unlocks it again with its password, as the daemon does at a login, so that the next test
  // finds the keyring as every test does: open.
  static void UnlockLoginKeyring()
  {
    const QString service = QStringLiteral("org.freedesktop.secrets");
    const QString root = QStringLiteral("/org/freedesktop/secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The password travels in a session of this connection, unencrypted ("plain"): a private bus.
    QDBusMessage open = QDBusMessage::createMethodCall(service, root, QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open);
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
    QDBusArgument secret;
    secret.beginStructure();
    secret << session << QByteArray() << QByteArray(std::getenv("TARVEX_TEST_KEYRING_PASSWORD"))
           << QStringLiteral("text/plain");
    secret.endStructure();
    QDBusMessage unlock = QDBusMessage::createMethodCall(
        service, root, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(root + QStringLiteral("/collection/login"))) << QVariant::fromValue(secret);
    const QDBusMessage unlocked = bus.call(unlock);
    EXPECT_EQ(unlocked.type(), QDBusMessage::ReplyMessage) << unlocked.errorMessage().toStdString();
    bus.call(QDBusMessage::createMethodCall(service, session.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                                            QStringLiteral("Close")));
  }

  int DaemonPid = 0;
  bool Stopped = false;
  bool Locked = false;
};

} // namespace

// Stored in the keyring, none in the file, and read back by the next start: by the program's own
// keyring (TARVEX_KEYRING=on, the private bus) as well as by another.
TEST_F(KeyringSession, ThePasswordLivesInTheKeyring)
{
  {
    TOptions options(MakeDesktopKeyring());
    SaveAccount(options, kPassword);
    EXPECT_EQ(options.TakeKeyringNotice(), "");
  }
  EXPECT_FALSE(FileHoldsPassword());
  EXPECT_EQ(StoredPassword(), kPassword);
  TOptions next;
  EXPECT_EQ(next.Password, kPassword);
}

// The refresh token of a browser sign-in beside the password, each under its own key; a token the
// issuer rotated reaches the keyring at once; a locked keyring leaves the new token scrambled in
// the file, never plain.
TEST_F(KeyringSession, TheRefreshTokenLivesInTheKeyringUnderItsOwnKey)
{
  const std::string token = "1//0g-refresh-token-\xC3\xA9";
  const std::string tokenKey = "oauth:" + kKey;
  {
    TOptions options(MakeDesktopKeyring());
    options.SignIn = "login.microsoftonline.com";
    options.RefreshToken = token;
    SaveAccount(options, kPassword);
    EXPECT_EQ(options.TakeKeyringNotice(), "");
  }
  EXPECT_FALSE(RegistryStore().ValueExists("RefreshToken"));
  EXPECT_EQ(StoredPassword(tokenKey), token);
  EXPECT_EQ(StoredPassword(), kPassword);
  TOptions options;
  EXPECT_EQ(options.RefreshToken, token);
  EXPECT_EQ(options.Password, kPassword);

  options.RefreshToken = token + "-rotated";
  options.SaveRefreshToken();
  EXPECT_EQ(StoredPassword(tokenKey), token + "-rotated");

  LockLoginKeyring();
  if (HasFatalFailure()) return;
  TOptions locked(MakeDesktopKeyring());
  locked.RefreshToken = token + "-rotated-again";
  locked.SaveRefreshToken();
  EXPECT_NE(locked.TakeKeyringNotice(), "");
  EXPECT_EQ(Decrypt(RegistryStore().ReadString("RefreshToken"), locked.PasswordKey()), token + "-rotated-again");
  EXPECT_EQ(RegistryStore().ReadString("RefreshToken").find("rotated"), std::string::npos);
}

// A scrambled password in the file from before moves into the keyring at the next save.
TEST_F(KeyringSession, AScrambledPasswordMovesIntoTheKeyring)
{
  {
    TOptions fileOnly(nullptr);
    SaveAccount(fileOnly, kPassword);
  }
  ASSERT_EQ(Decrypt(RegistryStore().ReadString("Password"), TOptions(nullptr).PasswordKey()), kPassword);
  TOptions options(MakeDesktopKeyring());
  EXPECT_EQ(options.Password, kPassword);
  EXPECT_TRUE(FileHoldsPassword());  // loading alone moves nothing
  options.Save();
  EXPECT_FALSE(FileHoldsPassword());
  EXPECT_EQ(StoredPassword(), kPassword);
}

// A locked login keyring (its unlock prompt cannot show without a display) refuses: the password
// stays scrambled in the file, and the notice says so.
TEST_F(KeyringSession, ALockedKeyringLeavesThePasswordInTheFile)
{
  LockLoginKeyring();
  if (HasFatalFailure()) return;
  TOptions options(MakeDesktopKeyring());
  SaveAccount(options, kPassword);
  EXPECT_EQ(options.TakeKeyringNotice(), KeyringNotAvailableText());
  EXPECT_TRUE(FileHoldsPassword());
  EXPECT_EQ(TOptions(nullptr).Password, kPassword);
}

// A keyring that does not answer costs a bounded wait once, tells the main window's status text,
// loses nothing, and takes the password from the file once it answers again.
TEST_F(KeyringSession, AKeyringThatDoesNotAnswerNeitherBlocksNorLoses)
{
  {
    TOptions options(MakeDesktopKeyring());
    SaveAccount(options, kPassword);
  }
  StopDaemon();
  // Each wait for the keyring ends after its 300 ms: the start-up, the window's end and a save
  // below take far less than the bus's own time-out of 25 s (a bound with a generous margin).
  QElapsedTimer clock;
  clock.start();
  {
    auto options = std::make_unique<TOptions>(MakeDesktopKeyring(300));
    EXPECT_EQ(options->Password, "");
    options->CheckOnStartup = false;
    FakeTrayShell tray;
    TShellServices quiet;
    TTarvexFormParts parts;
    parts.TrayShell = &tray;
    parts.Shell = &quiet;
    parts.Options = std::move(options);
    TTarvexForm form(std::move(parts));
    ASSERT_TRUE(form.FormCreate());
    EXPECT_EQ(form.StatusText(), KeyringNotReadText());
  }  // the window's end saves the settings: no empty password over the keyring's
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_FALSE(FileHoldsPassword());

  // A new password while it still does not answer goes to the file.
  {
    clock.restart();
    TOptions options(MakeDesktopKeyring(300));
    options.Password = "new one";
    options.Save();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(options.TakeKeyringNotice(), KeyringNotReadText());  // the first trouble is the one told
    EXPECT_EQ(options.TakeKeyringNotice(), "");
  }
  EXPECT_TRUE(FileHoldsPassword());

  ContinueDaemon();
  EXPECT_EQ(StoredPassword(), kPassword);  // nothing lost
  TOptions options(MakeDesktopKeyring());
  EXPECT_EQ(options.Password, "new one");
  options.Save();
  EXPECT_FALSE(FileHoldsPassword());
  EXPECT_EQ(StoredPassword(), "new one");
}

// The keyring answers only after the start-up's wait gave up (as an unlock prompt answered late):
// the password is taken before the next login, without asking the keyring again.
TEST_F(KeyringSession, APasswordThatComesLateIsTakenBeforeTheNextLogin)
{
  {
    TOptions options(MakeDesktopKeyring());
    SaveAccount(options, kPassword);
  }
  StopDaemon();
  TOptions options(MakeDesktopKeyring(300));
  EXPECT_EQ(options.Password, "");
  EXPECT_FALSE(options.RetryKeyringPassword());
  ContinueDaemon();
  // The read that ran out of time ends now; the retry itself never waits.
  EXPECT_TRUE(QTest::qWaitFor([&] { return options.RetryKeyringPassword(); }, 10000));
  EXPECT_EQ(options.Password, kPassword);
  options.Save();
  EXPECT_FALSE(FileHoldsPassword());
  EXPECT_EQ(StoredPassword(), kPassword);
}
