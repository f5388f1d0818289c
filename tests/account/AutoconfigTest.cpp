// Reading a configuration file: only its POP3 server counts, the address's placeholders are
// filled in, a secure entry wins over a plain one, and anything malformed or unusable is nothing.
#include "account/SettingsSearch.h"

#include <gtest/gtest.h>

namespace {

QByteArray Config(const QByteArray& servers)
{
  return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"example.org\">" + servers +
         "</emailProvider></clientConfig>";
}

QByteArray Pop3(const QByteArray& host, const QByteArray& port, const QByteArray& socket, const QByteArray& user,
                const QByteArray& extra = {})
{
  return "<incomingServer type=\"pop3\"><hostname>" + host + "</hostname><port>" + port + "</port><socketType>" +
         socket + "</socketType><username>" + user + "</username>" + extra + "</incomingServer>";
}

TEST(Autoconfig, TakesThePop3ServerWithTheAddressFilledIn)
{
  const QByteArray imap = "<incomingServer type=\"imap\"><hostname>imap.example.org</hostname><port>993</port>"
                          "<socketType>SSL</socketType><username>x</username></incomingServer>";
  const auto found = ParseAutoconfig(
      Config(imap + Pop3("pop.%EMAILDOMAIN%", "995", "SSL", "%EMAILLOCALPART%",
                         "<pop3><checkInterval minutes=\"15\"/></pop3>")),
      "ann.lee@example.org");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Host, "pop.example.org");
  EXPECT_EQ(found->Port, 995);
  EXPECT_EQ(found->Security, 3);
  EXPECT_EQ(found->UserName, "ann.lee");
  EXPECT_EQ(found->MinIntervalMinutes, 15);
  EXPECT_FALSE(found->ClearText);
}

TEST(Autoconfig, OAuthAloneMeansABrowserSignIn)
{
  const QByteArray both = "<authentication>OAuth2</authentication><authentication>password-cleartext</authentication>";
  const QByteArray alone = "<authentication>OAuth2</authentication>";
  const auto withPassword = ParseAutoconfig(Config(Pop3("pop.example.org", "995", "SSL", "%EMAILADDRESS%", both)), "a@example.org");
  const auto oauthOnly = ParseAutoconfig(Config(Pop3("pop.example.org", "995", "SSL", "%EMAILADDRESS%", alone)), "a@example.org");
  ASSERT_TRUE(withPassword && oauthOnly);
  EXPECT_FALSE(withPassword->BrowserSignInOnly);
  EXPECT_TRUE(oauthOnly->BrowserSignInOnly);
}

TEST(Autoconfig, SecureEntryWinsOverAPlainOne)
{
  const auto found = ParseAutoconfig(Config(Pop3("pop.example.org", "110", "plain", "%EMAILADDRESS%") +
                                            Pop3("pop.example.org", "110", "STARTTLS", "%EMAILADDRESS%")),
                                     "ann@example.org");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Security, 2);
  EXPECT_EQ(found->UserName, "ann@example.org");

  const auto plain = ParseAutoconfig(Config(Pop3("pop.example.org", "110", "plain", "%EMAILADDRESS%")), "a@example.org");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Security, 0);
  EXPECT_TRUE(plain->ClearText);
}

TEST(Autoconfig, NothingUsableIsNothing)
{
  const struct {
    const char* name;
    QByteArray xml;
  } rows[] = {
      {"empty", ""},
      {"not xml", "this is not a configuration file"},
      {"cut off", Config(Pop3("pop.example.org", "995", "SSL", "x")).left(120)},
      {"another root", "<html><incomingServer type=\"pop3\"><hostname>pop.example.org</hostname><port>995</port>"
                       "<socketType>SSL</socketType></incomingServer></html>"},
      {"imap only", Config("<incomingServer type=\"imap\"><hostname>imap.example.org</hostname><port>993</port>"
                           "<socketType>SSL</socketType></incomingServer>")},
      {"bad port", Config(Pop3("pop.example.org", "99999", "SSL", "x"))},
      {"port not a number", Config(Pop3("pop.example.org", "pop3s", "SSL", "x"))},
      {"host with a path", Config(Pop3("pop.example.org/evil", "995", "SSL", "x"))},
      {"host with blanks", Config(Pop3("pop example org", "995", "SSL", "x"))},
      {"empty host", Config(Pop3("", "995", "SSL", "x"))},
      {"unknown socket type", Config(Pop3("pop.example.org", "995", "TLS1.3", "x"))},
  };
  for (const auto& row : rows) EXPECT_FALSE(ParseAutoconfig(row.xml, "ann@example.org")) << row.name;
}

TEST(Autoconfig, SecurityIsDescribedForTheUser)
{
  EXPECT_TRUE(DescribeSecurity(0).contains(QStringLiteral("clear text")));
  EXPECT_TRUE(DescribeSecurity(1).contains(QStringLiteral("clear text")));
  EXPECT_FALSE(DescribeSecurity(2).contains(QStringLiteral("clear text")));
  EXPECT_FALSE(DescribeSecurity(3).contains(QStringLiteral("clear text")));
}

}  // namespace
