// The browser sign-in as a setting: the issuer chosen, its refresh token kept where the password is
// kept (the keyring under a key of its own, else scrambled in the file, never plain), a new token
// stored at once, the token following the account, an older settings file read as it was, and the
// registrations a settings file gives.
#include "account/OAuthIssuers.h"
#include "platform/RegistryStore.h"
#include "settings/EncryptIt.h"
#include "settings/TX_Options.h"
#include "support/SettingsFile.h"
#include "MemoryKeyring.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace {

const std::string kToken("1//0g-refresh\0token\xC3\xA9", 22);  // a zero byte and non-ASCII inside
const std::string kRotated = "M.C5-rotated-refresh-token";
const std::string kPassword = "app password";
const std::string kAccount = "alice@pop.example.org:995";

std::string FileValue(const char* name)
{
  RegistryStore store;
  return store.ValueExists(name) ? store.ReadString(name) : std::string("<none>");
}

// The file's bytes hold no trace of the token as it is.
void ExpectNotPlainInFile(const std::string& token)
{
  const QByteArray bytes = FileBytes();
  EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(token.substr(0, 8)))) << bytes.toStdString();
}

// Where the secrets go.
enum class Kind { Keyring, NoKeyring, SilentKeyring };

struct Row {
  const char* Name;
  Kind Store;
};

[[maybe_unused]] void PrintTo(const Row& row, std::ostream* out)
{
  *out << row.Name;
}

class SignInSettings : public testing::TestWithParam<Row> {
protected:
  void SetUp() override
  {
    RemoveSettingsFolder();
    if (GetParam().Store != Kind::NoKeyring) {
      FKeyring = std::make_shared<MemoryKeyring>();
      FKeyring->Answers = GetParam().Store == Kind::Keyring;
    }
  }
  bool InKeyring() const { return GetParam().Store == Kind::Keyring; }
  std::unique_ptr<TOptions> Open() const { return std::make_unique<TOptions>(FKeyring); }

  // The secrets as the keyring holds them (none without one).
  std::map<std::string, std::string> Entries() const { return FKeyring ? FKeyring->Entries : std::map<std::string, std::string>{}; }

  // The token is stored where the row's store keeps secrets, and nowhere else.
  void ExpectTokenKept(const std::string& token, const std::string& account)
  {
    if (InKeyring()) {
      EXPECT_EQ(Entries()["oauth:" + account], token);
      EXPECT_EQ(FileValue("RefreshToken"), "<none>");
    } else {
      EXPECT_EQ(Entries().count("oauth:" + account), 0u);
      EXPECT_EQ(FileValue("RefreshToken"), Encrypt(token, kPasswordKey));
    }
    ExpectNotPlainInFile(token);
  }

  std::shared_ptr<MemoryKeyring> FKeyring;
};

// The whole life of a sign-in's settings, in each store: chosen and saved with a password already
// there, read back, a rotated token stored at once, the account changed, the token dropped.
TEST_P(SignInSettings, TheRefreshTokenIsKeptAsThePasswordIs)
{
  {
    auto options = Open();
    options->Host = "pop.example.org";
    options->UserName = "alice";
    options->Password = kPassword;
    options->Save();
    // Choosing the sign-in leaves the password login's settings as they were.
    options->SignIn = "login.microsoftonline.com";
    options->RefreshToken = kToken;
    options->Save();
    ExpectTokenKept(kToken, kAccount);
    EXPECT_EQ(FileValue("SignIn"), "login.microsoftonline.com");
  }
  {
    auto options = Open();
    EXPECT_EQ(options->SignIn, "login.microsoftonline.com");
    EXPECT_EQ(options->RefreshToken, kToken);
    EXPECT_EQ(options->Password, kPassword);
    EXPECT_EQ(options->Host, "pop.example.org");

    // A token the issuer rotated is stored at once, and nothing else is: a setting changed in
    // memory meanwhile stays unsaved.
    options->RefreshToken = kRotated;
    options->CheckInterval = 77;
    options->SaveRefreshToken();
    ExpectTokenKept(kRotated, kAccount);
    EXPECT_EQ(FileValue("CheckInterval"), "5");
    EXPECT_EQ(TOptions(FKeyring).RefreshToken, kRotated);
    options->CheckInterval = 5;

    // Another account takes the token (and the password) along; the old entries go.
    options->UserName = "bob";
    options->Save();
    ExpectTokenKept(kRotated, "bob@pop.example.org:995");
    if (InKeyring()) {
      EXPECT_EQ(Entries(), (std::map<std::string, std::string>{{"bob@pop.example.org:995", kPassword},
                                                               {"oauth:bob@pop.example.org:995", kRotated}}));
    }
  }
  {
    auto options = Open();
    EXPECT_EQ(options->UserName, "bob");
    EXPECT_EQ(options->RefreshToken, kRotated);
    EXPECT_EQ(options->Password, kPassword);
    // Back to the password: the token goes, from the keyring and from the file, the password stays.
    options->SignIn.clear();
    options->RefreshToken.clear();
    options->Save();
    EXPECT_EQ(Entries().count("oauth:bob@pop.example.org:995"), 0u);
    if (GetParam().Store != Kind::SilentKeyring) {
      EXPECT_EQ(FileValue("RefreshToken"), "<none>");
    }
  }
  auto options = Open();
  EXPECT_EQ(options->SignIn, "");
  EXPECT_EQ(options->RefreshToken, "");
  EXPECT_EQ(options->Password, kPassword);
}

INSTANTIATE_TEST_SUITE_P(Stores, SignInSettings,
                         testing::Values(Row{"Keyring", Kind::Keyring}, Row{"NoKeyring", Kind::NoKeyring},
                                         Row{"SilentKeyring", Kind::SilentKeyring}),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.Name); });

// A keyring that cannot be read at start-up keeps its token: nothing empty is written over it,
// and the token is asked for once more before a login, once the keyring answers.
TEST(SignInKeyring, AnUnreadTokenIsKeptAndAskedForAgain)
{
  RemoveSettingsFolder();
  auto keyring = std::make_shared<MemoryKeyring>();
  {
    TOptions options(keyring);
    options.Host = "pop.example.org";
    options.UserName = "alice";
    options.SignIn = "test";
    options.RefreshToken = kToken;
    options.Save();
  }
  keyring->Answers = false;
  {
    TOptions options(keyring);
    EXPECT_EQ(options.RefreshToken, "");
    EXPECT_EQ(options.TakeKeyringNotice(), KeyringNotReadText());
    options.Save();
  }  // and saved at exit
  keyring->Answers = true;
  EXPECT_EQ(TOptions(keyring).RefreshToken, kToken) << "nothing empty stands before the keyring's token";

  keyring->Answers = false;
  {
    TOptions options(keyring);
    EXPECT_FALSE(options.RetryKeyringRefreshToken());
    EXPECT_EQ(options.RefreshToken, "");
    keyring->Answers = true;
    EXPECT_TRUE(options.RetryKeyringRefreshToken());
    EXPECT_EQ(options.RefreshToken, kToken);
    EXPECT_FALSE(options.RetryKeyringRefreshToken());  // once at the most
  }
  EXPECT_EQ(keyring->Entries["oauth:" + kAccount], kToken);
  EXPECT_EQ(FileValue("RefreshToken"), "<none>");
}

// A settings file of a password login, written before the sign-in existed, reads as it was and
// keeps its values when saved again.
TEST(SignInOldFile, APasswordLoginReadsAndSavesAsBefore)
{
  RemoveSettingsFolder();
  const std::string scrambled = Encrypt(kPassword, kPasswordKey);
  {
    RegistryStore store;
    for (const auto& [name, value] : std::map<std::string, std::string>{
           {"Host", "pop.example.org"}, {"Port", "110"}, {"UserName", "alice"}, {"Password", scrambled},
           {"Security", "1"}, {"CheckInterval", "15"}})
      store.WriteString(name, value);
    store.Flush();
  }
  {
    TOptions options(nullptr);
    EXPECT_EQ(options.SignIn, "");
    EXPECT_EQ(options.RefreshToken, "");
    EXPECT_EQ(options.Password, kPassword);
    EXPECT_EQ(options.Port, "110");
    EXPECT_EQ(options.CheckInterval, 15);
  }
  EXPECT_EQ(FileValue("Password"), scrambled);
  EXPECT_EQ(FileValue("RefreshToken"), "<none>");
  EXPECT_EQ(FileValue("SignIn"), "");
  EXPECT_EQ(TOptions(nullptr).Password, kPassword);
}

// Registrations in the settings file stand over the ones built in, for the issuers they name;
// without them the built-in ones come back.
TEST(SignInRegistrations, TheSettingsFileRegistersTheProgramWithAnIssuer)
{
  RemoveSettingsFolder();
  const std::string microsoft = "login.microsoftonline.com", google = "accounts.google.com";
  { TOptions options(nullptr); }
  const auto builtIn = [](const std::string& id) { return FindOAuthIssuer(id).value_or(TOAuthIssuer{}).ClientId; };
  const std::string microsoftBuiltIn = builtIn(microsoft);
  const std::string googleBuiltIn = builtIn(google);
  {
    RegistryStore store;
    store.WriteString("OAuthClientId." + microsoft, "00000000-aaaa-bbbb-cccc-000000000001");
    store.WriteString("OAuthClientId." + google, "1234-abc.apps.googleusercontent.com");
    store.WriteString("OAuthClientSecret." + google, "GOCSPX-installed");
    store.WriteString("OAuthClientSecret.www.fastmail.com", "a secret without an id");
    store.Flush();
  }
  {
    TOptions options(nullptr);
    const std::optional<TOAuthIssuer> ms = FindOAuthIssuer(microsoft);
    ASSERT_TRUE(ms);
    EXPECT_EQ(ms->ClientId, "00000000-aaaa-bbbb-cccc-000000000001");
    EXPECT_EQ(ms->ClientSecret, "");
    EXPECT_TRUE(ms->Registered());
    EXPECT_EQ(FindOAuthIssuer(google)->ClientId, "1234-abc.apps.googleusercontent.com");
    EXPECT_EQ(FindOAuthIssuer(google)->ClientSecret, "GOCSPX-installed");
    if (const auto fastmail = FindOAuthIssuer("www.fastmail.com")) {
      EXPECT_NE(fastmail->ClientSecret, "a secret without an id");
    }
  }
  // Saving keeps them in the file; taking them out of the file brings the built-in ones back.
  EXPECT_EQ(FileValue(("OAuthClientId." + microsoft).c_str()), "00000000-aaaa-bbbb-cccc-000000000001");
  {
    RegistryStore store;
    store.DeleteValue("OAuthClientId." + microsoft);
    store.DeleteValue("OAuthClientId." + google);
    store.Flush();
  }
  TOptions options(nullptr);
  EXPECT_EQ(builtIn(microsoft), microsoftBuiltIn);
  EXPECT_EQ(builtIn(google), googleBuiltIn);
}

}  // namespace
