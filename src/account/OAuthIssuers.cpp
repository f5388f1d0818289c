/*
 * Builds the list of OAuth issuers the program can sign in with and matches POP3 hosts to them.
 * OAuthIssuers rebuilds that list on every call: an optional test issuer from TARVEX_TEST_OAUTH
 * first, then the built-in issuers, then the client ids and secrets stored by
 * SetOAuthRegistrations laid over them by Id under a lock. FindOAuthIssuer and
 * FindOAuthIssuerForHost search a fresh copy of that list, so a registration set later is seen by
 * the next lookup. OAuthAddressUsable decides which addresses may carry codes and tokens.
 */
#include "account/OAuthIssuers.h"

#include "account/OAuthAddress.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdlib>
#include <mutex>

// This build's registrations, given to CMake by whoever builds the program (empty: none).
#ifndef TARVEX_OAUTH_MICROSOFT_CLIENT_ID
#define TARVEX_OAUTH_MICROSOFT_CLIENT_ID ""
#endif
#ifndef TARVEX_OAUTH_MICROSOFT_CLIENT_SECRET
#define TARVEX_OAUTH_MICROSOFT_CLIENT_SECRET ""
#endif
#ifndef TARVEX_OAUTH_GOOGLE_CLIENT_ID
#define TARVEX_OAUTH_GOOGLE_CLIENT_ID ""
#endif
#ifndef TARVEX_OAUTH_GOOGLE_CLIENT_SECRET
#define TARVEX_OAUTH_GOOGLE_CLIENT_SECRET ""
#endif
#ifndef TARVEX_OAUTH_YAHOO_CLIENT_ID
#define TARVEX_OAUTH_YAHOO_CLIENT_ID ""
#endif
#ifndef TARVEX_OAUTH_YAHOO_CLIENT_SECRET
#define TARVEX_OAUTH_YAHOO_CLIENT_SECRET ""
#endif
#ifndef TARVEX_OAUTH_AOL_CLIENT_ID
#define TARVEX_OAUTH_AOL_CLIENT_ID ""
#endif
#ifndef TARVEX_OAUTH_AOL_CLIENT_SECRET
#define TARVEX_OAUTH_AOL_CLIENT_SECRET ""
#endif
#ifndef TARVEX_OAUTH_FASTMAIL_CLIENT_ID
#define TARVEX_OAUTH_FASTMAIL_CLIENT_ID ""
#endif
#ifndef TARVEX_OAUTH_FASTMAIL_CLIENT_SECRET
#define TARVEX_OAUTH_FASTMAIL_CLIENT_SECRET ""
#endif

namespace {

// Held both by SetOAuthRegistrations, which rewrites the map, and by OAuthIssuers, which reads it.
std::mutex RegistrationsLock;
std::map<std::string, TOAuthRegistration>& Registrations()
{
  static std::map<std::string, TOAuthRegistration> registrations;
  return registrations;
}

// Built afresh on each call; each entry's Id is the key that registrations and FindOAuthIssuer
// match exactly.
std::vector<TOAuthIssuer> BuiltInIssuers()
{
  std::vector<TOAuthIssuer> issuers;
  // Outlook.com, Hotmail and Microsoft 365 (the "common" endpoints take both kinds of account).
  issuers.push_back({.Id = "login.microsoftonline.com",
                     .Name = "Microsoft",
                     .AuthorizationUrl = "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                     .TokenUrl = "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                     .Scope = "https://outlook.office.com/POP.AccessAsUser.All offline_access",
                     .HostSuffixes = {"office365.com", "outlook.com", "hotmail.com"},
                     .ClientId = TARVEX_OAUTH_MICROSOFT_CLIENT_ID,
                     .ClientSecret = TARVEX_OAUTH_MICROSOFT_CLIENT_SECRET});
  issuers.push_back({.Id = "accounts.google.com",
                     .Name = "Google",
                     .AuthorizationUrl = "https://accounts.google.com/o/oauth2/auth",
                     .TokenUrl = "https://www.googleapis.com/oauth2/v3/token",
                     .Scope = "https://mail.google.com/",
                     .HostSuffixes = {"gmail.com", "googlemail.com"},
                     .ClientId = TARVEX_OAUTH_GOOGLE_CLIENT_ID,
                     .ClientSecret = TARVEX_OAUTH_GOOGLE_CLIENT_SECRET});
  issuers.push_back({.Id = "login.yahoo.com",
                     .Name = "Yahoo",
                     .AuthorizationUrl = "https://api.login.yahoo.com/oauth2/request_auth",
                     .TokenUrl = "https://api.login.yahoo.com/oauth2/get_token",
                     .Scope = "mail-w",
                     .HostSuffixes = {"yahoo.com", "att.net"},
                     .ClientId = TARVEX_OAUTH_YAHOO_CLIENT_ID,
                     .ClientSecret = TARVEX_OAUTH_YAHOO_CLIENT_SECRET});
  issuers.push_back({.Id = "login.aol.com",
                     .Name = "AOL",
                     .AuthorizationUrl = "https://api.login.aol.com/oauth2/request_auth",
                     .TokenUrl = "https://api.login.aol.com/oauth2/get_token",
                     .Scope = "mail-w",
                     .HostSuffixes = {"aol.com"},
                     .ClientId = TARVEX_OAUTH_AOL_CLIENT_ID,
                     .ClientSecret = TARVEX_OAUTH_AOL_CLIENT_SECRET});
  issuers.push_back({.Id = "www.fastmail.com",
                     .Name = "Fastmail",
                     .AuthorizationUrl = "https://api.fastmail.com/oauth/authorize",
                     .TokenUrl = "https://api.fastmail.com/oauth/refresh",
                     .Scope = "https://www.fastmail.com/dev/protocol-pop",
                     .HostSuffixes = {"pop.fastmail.com"},
                     .ClientId = TARVEX_OAUTH_FASTMAIL_CLIENT_ID,
                     .ClientSecret = TARVEX_OAUTH_FASTMAIL_CLIENT_SECRET});
  return issuers;
}

// The test issuer's base address from TARVEX_TEST_OAUTH: http(s) to a loopback address only.
std::optional<QUrl> TestIssuerBase()
{
  const char* value = std::getenv("TARVEX_TEST_OAUTH");
  if (!value || !*value) return std::nullopt;
  QUrl base(QString::fromLocal8Bit(value).trimmed(), QUrl::StrictMode);
  // A base with a query, a fragment or user info is refused, as is any scheme other than http or
  // https.
  if (!base.isValid() || base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty()) return std::nullopt;
  if (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https")) return std::nullopt;
  // The host must parse as a loopback IP address; a host that does not parse as an address is
  // refused as well.
  if (!QHostAddress(base.host()).isLoopback()) return std::nullopt;
  // Trailing slashes are dropped so that Endpoint's joining gives a single slash: a base path
  // "/oauth/" becomes "/oauth", and "/token" then yields "/oauth/token".
  QString path = base.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  base.setPath(path);
  return base;
}

std::string Endpoint(const QUrl& base, const char* path)
{
  QUrl url = base;
  url.setPath(base.path() + QLatin1String(path));
  return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string NormalHost(std::string_view host)
{
  std::string normal;
  // Only ASCII letters are lowercased; other bytes, UTF-8 ones included, are kept as they are.
  for (char c : host) normal += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Control bytes and blanks are trimmed at both ends and trailing dots are dropped, so "
  // Pop.Example.COM. " becomes "pop.example.com".
  std::size_t begin = 0, end = normal.size();
  while (begin < end && static_cast<unsigned char>(normal[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(normal[end - 1]) <= ' ') --end;
  normal = normal.substr(begin, end - begin);
  while (!normal.empty() && normal.back() == '.') normal.pop_back();
  return normal;
}

}  // namespace

bool OAuthAddressUsable(const QUrl& url)
{
  // An empty host or any user info makes an address unusable whatever its scheme; https then
  // passes for any host, and http only for a literal loopback address.
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

std::vector<TOAuthIssuer> OAuthIssuers()
{
  std::vector<TOAuthIssuer> issuers;
  // The test issuer goes first, so the host search in FindOAuthIssuerForHost reaches it before any
  // built-in issuer.
  if (const std::optional<QUrl> base = TestIssuerBase()) {
    issuers.push_back({.Id = "test",
                       .Name = "Test",
                       .AuthorizationUrl = Endpoint(*base, "/authorize"),
                       .TokenUrl = Endpoint(*base, "/token"),
                       .Scope = "pop offline_access",
                       .HostSuffixes = {},
                       .ClientId = "tarvex-test",
                       .ClientSecret = {}});
  }
  for (TOAuthIssuer& issuer : BuiltInIssuers()) issuers.push_back(std::move(issuer));
  // The lock covers only the overlay; the list itself is built before the lock is taken.
  std::lock_guard lock(RegistrationsLock);
  for (TOAuthIssuer& issuer : issuers) {
    const auto found = Registrations().find(issuer.Id);
    if (found == Registrations().end()) continue;
    // A stored registration replaces both the client id and the secret, so a registration without
    // a secret also clears a built-in one.
    issuer.ClientId = found->second.ClientId;
    issuer.ClientSecret = found->second.ClientSecret;
  }
  return issuers;
}

std::optional<TOAuthIssuer> FindOAuthIssuer(std::string_view id)
{
  // Each lookup builds the whole list again and so sees any registration set since the last call;
  // the first exact Id match wins.
  for (TOAuthIssuer& issuer : OAuthIssuers())
    if (issuer.Id == id) return std::move(issuer);
  return std::nullopt;
}

std::optional<TOAuthIssuer> FindOAuthIssuerForHost(std::string_view host)
{
  const std::string name = NormalHost(host);
  // A host that is empty after normalising matches no issuer, not even the test one.
  if (name.empty()) return std::nullopt;
  for (TOAuthIssuer& issuer : OAuthIssuers()) {
    if (issuer.Id == "test") return std::move(issuer);  // the tests' issuer takes every host
    for (const std::string& suffix : issuer.HostSuffixes) {
      // A suffix matches the whole name or the part after a dot: with "example.com",
      // "pop.example.com" matches but "badexample.com" does not. Suffixes are compared as stored,
      // and the first issuer in list order wins.
      if (name == suffix ||
          (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           name[name.size() - suffix.size() - 1] == '.'))
        return std::move(issuer);
    }
  }
  return std::nullopt;
}

void SetOAuthRegistrations(const std::map<std::string, TOAuthRegistration>& registrations)
{
  std::lock_guard lock(RegistrationsLock);
  // Each call replaces every earlier registration; an empty map brings back the build's own ones.
  Registrations().clear();
  // A registration without a client id registers nothing: the build's own one stays.
  for (const auto& [id, registration] : registrations)
    if (!registration.ClientId.empty()) Registrations()[id] = registration;
}

// The text is looked up in the TOAuthSignIn context, and the issuer's name goes in untranslated as
// %1.
std::string OAuthNotSetUpText(const TOAuthIssuer& issuer)
{
  // %1: the issuer's name ("Microsoft")
  return QCoreApplication::translate("TOAuthSignIn", "Sign-in with %1 is not set up in this build")
      .arg(QString::fromStdString(issuer.Name))
      .toStdString();
}
