// The issuers of the browser sign-in: which POP3 hosts belong to which, their addresses, this
// build's registrations and those of the settings, and the tests' issuer.
#include "account/OAuthIssuers.h"
#include "account/ProviderTable.h"
#include "support/ScopedEnvironment.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Registrations set by a test are gone at its end, whatever it did.
struct RegistrationsCleared {
  ~RegistrationsCleared() { SetOAuthRegistrations({}); }
};

TEST(OAuthIssuers, HostsBelongToTheirIssuerBySuffix)
{
  ScopedEnvironment noTestIssuer("TARVEX_TEST_OAUTH", nullptr);
  const struct {
    const char* Host;
    const char* Issuer;  // "" for none
  } rows[] = {
      {"outlook.office365.com", "login.microsoftonline.com"},
      {"pop-mail.outlook.com", "login.microsoftonline.com"},
      {"OUTLOOK.Office365.com.", "login.microsoftonline.com"},  // case and a trailing dot
      {" pop.gmail.com ", "accounts.google.com"},
      {"pop.googlemail.com", "accounts.google.com"},
      {"pop.mail.yahoo.com", "login.yahoo.com"},
      {"inbound.att.net", "login.yahoo.com"},
      {"pop.aol.com", "login.aol.com"},
      {"pop.fastmail.com", "www.fastmail.com"},
      {"gmail.com", "accounts.google.com"},
      // A name that only ends in the same letters, or holds the suffix in its middle, is not it.
      {"evil-outlook.com", ""},
      {"notgmail.com", ""},
      {"outlook.com.example.org", ""},
      {"imap.fastmail.com", ""},
      {"pop.gmx.net", ""},
      {"", ""},
      {".", ""},
  };
  for (const auto& row : rows) {
    const std::optional<TOAuthIssuer> issuer = FindOAuthIssuerForHost(row.Host);
    EXPECT_EQ(issuer ? issuer->Id : std::string(), row.Issuer) << row.Host;
  }
}

TEST(OAuthIssuers, EveryProviderWithAPopSignInFindsItsIssuer)
{
  ScopedEnvironment noTestIssuer("TARVEX_TEST_OAUTH", nullptr);
  const std::vector<TOAuthIssuer> issuers = OAuthIssuers();
  ASSERT_EQ(issuers.size(), 5u);
  for (const TOAuthIssuer& issuer : issuers) {
    SCOPED_TRACE(issuer.Id);
    EXPECT_FALSE(issuer.Name.empty());
    EXPECT_FALSE(issuer.Scope.empty());
    for (const std::string& address : {issuer.AuthorizationUrl, issuer.TokenUrl}) {
      const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
      EXPECT_TRUE(url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) << address;
    }
    ASSERT_TRUE(FindOAuthIssuer(issuer.Id));
  }
  // The provider table names the issuer of each POP3 host: where that issuer is one of ours,
  // the host finds it. An issuer the table names without a POP3 sign-in is not offered.
  int found = 0;
  for (const TProvider& provider : Providers()) {
    if (provider.OAuthIssuer.empty() || !FindOAuthIssuer(provider.OAuthIssuer)) continue;
    const std::optional<TOAuthIssuer> issuer = FindOAuthIssuerForHost(provider.Pop3Host);
    EXPECT_EQ(issuer ? issuer->Id : std::string(), provider.OAuthIssuer) << provider.Name;
    ++found;
  }
  EXPECT_GE(found, 8);
  EXPECT_FALSE(FindOAuthIssuer("comcast.net"));
  EXPECT_FALSE(FindOAuthIssuer("test"));
  // Microsoft's scope opens POP3 and gives a refresh token.
  EXPECT_EQ(FindOAuthIssuer("login.microsoftonline.com")->Scope,
            "https://outlook.office.com/POP.AccessAsUser.All offline_access");
}

TEST(OAuthIssuers, RegistrationsOfTheSettingsReplaceTheBuildsOwn)
{
  ScopedEnvironment noTestIssuer("TARVEX_TEST_OAUTH", nullptr);
  RegistrationsCleared cleared;
  // The tests' build registers nothing: every issuer says so.
  for (const TOAuthIssuer& issuer : OAuthIssuers()) EXPECT_FALSE(issuer.Registered()) << issuer.Id;
  EXPECT_EQ(OAuthNotSetUpText(*FindOAuthIssuer("login.microsoftonline.com")),
            "Sign-in with Microsoft is not set up in this build");

  SetOAuthRegistrations({{"accounts.google.com", {"1234.apps.example", "not-really-secret"}},
                         {"login.microsoftonline.com", {"", "a secret without an id"}},
                         {"no.such.issuer", {"x", ""}}});
  const std::optional<TOAuthIssuer> google = FindOAuthIssuer("accounts.google.com");
  ASSERT_TRUE(google);
  EXPECT_TRUE(google->Registered());
  EXPECT_EQ(google->ClientId, "1234.apps.example");
  EXPECT_EQ(google->ClientSecret, "not-really-secret");
  EXPECT_EQ(FindOAuthIssuerForHost("pop.gmail.com")->ClientId, "1234.apps.example");
  // A registration without an id registers nothing.
  EXPECT_FALSE(FindOAuthIssuer("login.microsoftonline.com")->Registered());
  EXPECT_TRUE(FindOAuthIssuer("login.microsoftonline.com")->ClientSecret.empty());
  // The next settings replace these whole.
  SetOAuthRegistrations({{"login.aol.com", {"aol-id", ""}}});
  EXPECT_FALSE(FindOAuthIssuer("accounts.google.com")->Registered());
  EXPECT_EQ(FindOAuthIssuer("login.aol.com")->ClientId, "aol-id");
}

TEST(OAuthIssuers, TheTestIssuerOnlyOnALoopbackAddress)
{
  RegistrationsCleared cleared;
  const struct {
    const char* Base;
    const char* Authorization;  // "" when no test issuer may come of it
  } rows[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/authorize"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/authorize"},
      {"https://127.0.0.2:4443/issuer/", "https://127.0.0.2:4443/issuer/authorize"},
      {"http://[::1]:8080", "http://[::1]:8080/authorize"},
      {"http://localhost:8080", ""},  // a name could point anywhere
      {"http://192.168.1.1:8080", ""},
      {"https://example.org", ""},
      {"ftp://127.0.0.1:21", ""},
      {"http://user:pass@127.0.0.1:8080", ""},
      {"http://127.0.0.1:8080/?next=x", ""},
      {"127.0.0.1:8080", ""},
      {"", ""},
  };
  for (const auto& row : rows) {
    ScopedEnvironment base("TARVEX_TEST_OAUTH", row.Base);
    const std::optional<TOAuthIssuer> test = FindOAuthIssuer("test");
    EXPECT_EQ(test ? test->AuthorizationUrl : std::string(), row.Authorization) << row.Base;
    if (!test) continue;
    EXPECT_EQ(OAuthIssuers().front().Id, "test");
    EXPECT_EQ(test->Name, "Test");
    EXPECT_EQ(test->ClientId, "tarvex-test");
    EXPECT_EQ(test->TokenUrl.substr(test->TokenUrl.size() - 6), "/token");
    // Every host is the test issuer's.
    EXPECT_EQ(FindOAuthIssuerForHost("127.0.0.1")->Id, "test");
    EXPECT_EQ(FindOAuthIssuerForHost("outlook.office365.com")->Id, "test");
  }
  ScopedEnvironment none("TARVEX_TEST_OAUTH", nullptr);
  EXPECT_FALSE(FindOAuthIssuer("test"));
  EXPECT_FALSE(FindOAuthIssuerForHost("127.0.0.1"));
}

}  // namespace
