#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the program knows of the large mail providers: where their POP3 server is, how it is
// secured, what the user name looks like, and what a user has to do on the provider's side
// (switch POP on, make an app password, sign in through the browser). The table is built into
// the program; nothing here touches the network.
struct TProvider {
  std::string_view Name;                      // "Gmail"
  std::vector<std::string_view> AddressDomains;
  // Host-name suffixes of the provider's MX hosts (a custom domain hosted there).
  std::vector<std::string_view> MxSuffixes;
  std::string_view Pop3Host;                  // empty when the provider offers no POP3
  int Port = 995;
  // As TPOP3Session::TSecurity: 0 none, 1 STLS when offered, 2 STLS required, 3 TLS from the start.
  int Security = 3;
  bool UserIsLocalPart = false;               // the user name is the part before the @
  bool NoPop3 = false;
  std::string_view EnablePopPage;             // where POP is switched on, empty when none is known
  std::string_view AppPasswordPage;           // where an app password is made, empty when none is known
  bool NeedsAppPassword = false;              // the web password does not work in mail programs
  bool BrowserSignInOnly = false;             // only a browser sign-in (OAuth 2.0) is accepted
  std::string_view OAuthIssuer;               // the OAuth 2.0 issuer for this POP3 host, empty when none
  int MinIntervalMinutes = 0;                 // checking more often makes the login fail; 0 = no limit
};

// Every provider of the table, in its order.
const std::vector<TProvider>& Providers();

// The provider an address at this domain belongs to ("gmail.com"), or null. Case does not matter,
// nor a trailing dot.
const TProvider* FindProviderForAddressDomain(std::string_view domain);
// The provider whose MX hosts these are ("alt1.aspmx.l.google.com"), or null. Leading labels are
// stripped one at a time, so the longest known suffix wins (mail.gm0.yahoodns.net is AOL's,
// other yahoodns.net hosts are Yahoo's).
const TProvider* FindProviderForMx(std::string_view mxHost);
// The provider whose POP3 server this host is, or null.
const TProvider* FindProviderForHost(std::string_view pop3Host);

// The user name the provider expects for an address: the address, or the part before the @.
std::string ProviderUserName(const TProvider& provider, std::string_view address);
// "iCloud offers no POP3 access", in the user's language (UTF-8).
std::string NoPop3Text(const TProvider& provider);
