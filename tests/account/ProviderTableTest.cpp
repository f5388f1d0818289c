// The built-in provider table: every address domain and MX suffix leads back to its provider,
// the lookups forgive case and a trailing dot, the longest MX suffix wins, and the facts a user
// acts on (host, port, security, user-name form, pages, interval) are those of the provider.
#include "account/ProviderTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Each domain and MX suffix goes into a map keyed by itself, and emplace's .second is false when
// the key is already there, so any second listing fails. Each entry must also look up to this very
// provider object, not just to one with an equal name.
TEST(ProviderTable, EveryAddressDomainAndMxSuffixBelongsToOneProvider) {
  std::map<std::string, std::string> domainOwner, mxOwner;
  for (const TProvider& p : Providers()) {
    for (std::string_view d : p.AddressDomains) {
      EXPECT_TRUE(domainOwner.emplace(std::string(d), std::string(p.Name)).second) << d << " listed twice";
      EXPECT_EQ(FindProviderForAddressDomain(d), &p) << d;
    }
    for (std::string_view mx : p.MxSuffixes) {
      EXPECT_TRUE(mxOwner.emplace(std::string(mx), std::string(p.Name)).second) << mx << " listed twice";
      EXPECT_EQ(FindProviderForMx(mx), &p) << mx;
    }
    // A provider with neither address domains nor MX suffixes could not be reached through either
    // lookup checked above.
    EXPECT_FALSE(p.AddressDomains.empty() && p.MxSuffixes.empty()) << p.Name << " can never be found";
  }
  // A floor on the number of distinct address domains, so a table that lost most of its rows
  // fails.
  EXPECT_GE(domainOwner.size(), 200u);
}

// Providers marked NoPop3 must leave the host empty and are skipped. Every other provider must
// give a host, one of the two POP3 ports and a security value from 0 to 3.
TEST(ProviderTable, ProvidersWithPop3SayWhereAndHow) {
  for (const TProvider& p : Providers()) {
    SCOPED_TRACE(std::string(p.Name));
    if (p.NoPop3) {
      EXPECT_TRUE(p.Pop3Host.empty());
      continue;
    }
    ASSERT_FALSE(p.Pop3Host.empty());
    EXPECT_TRUE(p.Port == 995 || p.Port == 110) << p.Port;
    EXPECT_GE(p.Security, 0);
    EXPECT_LE(p.Security, 3);
    // TLS from the start belongs on 995, STLS or nothing on 110.
    EXPECT_EQ(p.Port == 995, p.Security == 3);
    // Only non-null is asked of the host lookup, not this provider, since two providers may share
    // one host (see pop.aol.com below).
    EXPECT_NE(FindProviderForHost(p.Pop3Host), nullptr);
    // A page may be absent as an empty string, but any page that is given must be a web address.
    for (std::string_view page : {p.EnablePopPage, p.AppPasswordPage})
      EXPECT_TRUE(page.empty() || page.starts_with("https://") || page.starts_with("http://")) << page;
  }
}

// Case, surrounding blanks and one trailing dot must not change the result. Domains and hosts
// still match whole entries only, so a subdomain or a longer name ending elsewhere yields null.
TEST(ProviderTable, LookupsIgnoreCaseBlanksAndTheRootDot) {
  const TProvider* gmail = FindProviderForAddressDomain("gmail.com");
  ASSERT_NE(gmail, nullptr);
  EXPECT_EQ(FindProviderForAddressDomain("GMail.COM"), gmail);
  EXPECT_EQ(FindProviderForAddressDomain(" gmail.com. "), gmail);
  EXPECT_EQ(FindProviderForHost("POP.GMAIL.COM."), gmail);
  EXPECT_EQ(FindProviderForMx("ALT1.GMAIL-SMTP-IN.L.GOOGLE.COM."), gmail);
  // The empty string and a lone dot must find nothing rather than matching some provider.
  for (std::string_view unknown : {"", ".", "example.org", "mail.gmail.com", "gmail.com.example.org", "com"}) {
    EXPECT_EQ(FindProviderForAddressDomain(unknown), nullptr) << unknown;
    EXPECT_EQ(FindProviderForHost(unknown), nullptr) << unknown;
  }
  // An MX suffix matches whole labels only.
  EXPECT_EQ(FindProviderForMx("notgoogle.com"), nullptr);
  // A listed suffix followed by further labels is not a suffix of the name, so it must not match.
  EXPECT_EQ(FindProviderForMx("google.com.example.org"), nullptr);
}

TEST(ProviderTable, LongestMxSuffixWins) {
  const struct { const char* mx; const char* provider; } rows[] = {
    {"mta7.am0.yahoodns.net", "Yahoo"},
    {"mx-eu.mail.am0.yahoodns.net", "Yahoo"},
    {"mx1.mail.gm0.yahoodns.net", "AOL"},
    {"mail.gm0.yahoodns.net", "AOL"},
    {"gm0.yahoodns.net", "Yahoo"},
    {"example-com.mail.protection.outlook.com", "Microsoft 365"},
    {"eur.olc.protection.outlook.com", "Outlook.com"},
    {"protection.outlook.com", nullptr},
    {"aspmx.l.google.com", "Gmail"},
    {"in1-smtp.messagingengine.com", "Fastmail"},
    {"mx1.secureserver.net", "GoDaddy"},
    {"mx0.gmx.com", nullptr},  // mail.com's MX: GMX's servers fail for some mail.com users
  };
  for (const auto& row : rows) {
    const TProvider* found = FindProviderForMx(row.mx);
    // A row with a null provider expects the lookup to find nothing at all.
    if (!row.provider) {
      EXPECT_EQ(found, nullptr) << row.mx;
      continue;
    }
    ASSERT_NE(found, nullptr) << row.mx;
    EXPECT_EQ(found->Name, row.provider) << row.mx;
  }
}

// Spot checks of fields a user sees or acts on. ProviderUserName gives the whole address for one
// provider and only the part before the @ for another.
TEST(ProviderTable, WhatTheUserActsOn) {
  const TProvider* gmail = FindProviderForAddressDomain("googlemail.com");
  ASSERT_NE(gmail, nullptr);
  EXPECT_EQ(gmail->Pop3Host, "pop.gmail.com");
  EXPECT_EQ(gmail->Port, 995);
  EXPECT_EQ(gmail->Security, 3);
  EXPECT_TRUE(gmail->NeedsAppPassword);
  EXPECT_EQ(gmail->AppPasswordPage, "https://support.google.com/accounts/answer/185833");
  EXPECT_EQ(gmail->EnablePopPage, "https://mail.google.com/mail/?ui=2&shva=1#settings/fwdandpop");
  EXPECT_EQ(gmail->OAuthIssuer, "accounts.google.com");
  EXPECT_EQ(ProviderUserName(*gmail, "ann@gmail.com"), "ann@gmail.com");

  // This provider also asks for at least 15 minutes between checks and signs in with the local
  // part.
  const TProvider* webde = FindProviderForAddressDomain("web.de");
  ASSERT_NE(webde, nullptr);
  EXPECT_EQ(webde->Pop3Host, "pop3.web.de");
  EXPECT_EQ(webde->MinIntervalMinutes, 15);
  EXPECT_EQ(ProviderUserName(*webde, "max.muster@web.de"), "max.muster");

  // Three unrelated address domains must lead to a browser-sign-in-only provider with one shared
  // host and issuer.
  for (const char* domain : {"outlook.com", "hotmail.de", "onmicrosoft.com"}) {
    const TProvider* ms = FindProviderForAddressDomain(domain);
    ASSERT_NE(ms, nullptr) << domain;
    EXPECT_TRUE(ms->BrowserSignInOnly) << domain;
    EXPECT_EQ(ms->Pop3Host, "outlook.office365.com");
    EXPECT_EQ(ms->OAuthIssuer, "login.microsoftonline.com");
  }
  // Each Zoho region and each Inbox.lv domain has a server of its own.
  EXPECT_EQ(FindProviderForAddressDomain("zohomail.eu")->Pop3Host, "pop.zoho.eu");
  EXPECT_EQ(FindProviderForAddressDomain("zoho.com.au")->Pop3Host, "pop.zoho.com.au");
  EXPECT_EQ(FindProviderForAddressDomain("inbox.lt")->Pop3Host, "mail.inbox.lt");
  // Security values 2 and 0 are pinned as well; by the port rule above, both sit on port 110.
  EXPECT_EQ(FindProviderForAddressDomain("tim.it")->Security, 2);
  EXPECT_EQ(FindProviderForAddressDomain("nifty.com")->Security, 0);
  // A host two providers share explains a refusal as the first of them.
  EXPECT_EQ(FindProviderForHost("pop.aol.com")->Name, "AOL");

  // Adds one for each provider that both takes the local part as user name and has no POP3. The
  // sum must stay zero, so the table holds no such pairing.
  int withoutPop3 = 0;
  for (const TProvider& p : Providers())
    withoutPop3 += p.UserIsLocalPart && p.NoPop3;
  EXPECT_EQ(withoutPop3, 0);
}

// Each domain must be a NoPop3 provider with no host, and NoPop3Text must give exactly the
// sentence naming that provider.
TEST(ProviderTable, ProvidersWithoutPop3SaySo) {
  const struct { const char* domain; const char* text; } rows[] = {
    {"icloud.com", "iCloud offers no POP3 access"},
    {"me.com", "iCloud offers no POP3 access"},
    {"mac.com", "iCloud offers no POP3 access"},
    {"proton.me", "Proton offers no POP3 access"},
    {"pm.me", "Proton offers no POP3 access"},
    {"daum.net", "Daum offers no POP3 access"},
  };
  for (const auto& row : rows) {
    const TProvider* p = FindProviderForAddressDomain(row.domain);
    ASSERT_NE(p, nullptr) << row.domain;
    EXPECT_TRUE(p->NoPop3) << row.domain;
    EXPECT_TRUE(p->Pop3Host.empty());
    EXPECT_EQ(NoPop3Text(*p), row.text);
  }
}

}  // namespace
