#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An OAuth 2.0 issuer whose browser sign-in opens a POP3 mailbox: where the user signs in, where
// the program trades codes and refresh tokens for access tokens, and the program's registration
// with it (given by whoever builds the program; an issuer without one is not set up in this build).
struct TOAuthIssuer {
  std::string Id;                 // as TProvider::OAuthIssuer: "login.microsoftonline.com"
  std::string Name;               // for the user: "Microsoft"
  std::string AuthorizationUrl;   // https, or http to a loopback address (tests only)
  std::string TokenUrl;
  std::string Scope;              // the scopes that cover POP3 and a refresh token
  std::vector<std::string> HostSuffixes;  // POP3 hosts that belong to it: "outlook.office365.com"
  std::string ClientId;           // empty: not set up in this build
  std::string ClientSecret;       // what Google issues to installed applications; else empty
  bool Registered() const { return !ClientId.empty(); }
};

// A registration given in the settings file, over the one built in.
struct TOAuthRegistration {
  std::string ClientId;
  std::string ClientSecret;
};

// The issuers the program knows, with this build's registrations and those set by
// SetOAuthRegistrations. With TARVEX_TEST_OAUTH set to the base address of an authorization server
// on a loopback address, an issuer "test" named "Test" comes first, registered as "tarvex-test",
// whose hosts are every host (tests only).
std::vector<TOAuthIssuer> OAuthIssuers();
std::optional<TOAuthIssuer> FindOAuthIssuer(std::string_view id);
// The issuer a POP3 host belongs to: its name or a parent domain listed among the issuer's
// hosts. Case and a trailing dot do not matter.
std::optional<TOAuthIssuer> FindOAuthIssuerForHost(std::string_view host);
// Registrations read from the settings, by issuer id; they replace the built-in ones.
void SetOAuthRegistrations(const std::map<std::string, TOAuthRegistration>& registrations);

// "Sign-in with Microsoft is not set up in this build", in the user's language (UTF-8).
std::string OAuthNotSetUpText(const TOAuthIssuer& issuer);
