// The way of logging in in the Options dialog: the password, or a browser sign-in with the issuer
// the server belongs to; an issuer this build has no registration with says so and cannot be
// signed in with.
#include "account/OAuthIssuers.h"
#include "platform/RegistryStore.h"
#include "settings/TX_Options.h"
#include "settings/TX_OptionsForm.h"
#include "support/SettingsFile.h"
#include "OptionsDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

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
    LoginCombo(form)->setCurrentIndex(0);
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

}  // namespace
