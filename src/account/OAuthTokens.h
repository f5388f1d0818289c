#pragma once

#include "account/OAuthIssuers.h"

#include <cstdint>
#include <string>

// Tokens an issuer gave. The refresh token is a secret kept as the password is kept; the access
// token lives in memory only.
struct TOAuthTokens {
  std::string AccessToken;
  std::string RefreshToken;   // empty when the issuer gave none (keep the old one then)
  std::int64_t ExpiresAt = 0; // seconds since 1970 (UTC); 0: unknown
};

// What a token request came to.
struct TOAuthResult {
  bool Ok = false;
  TOAuthTokens Tokens;
  // The issuer no longer accepts the refresh token (revoked, expired, password changed:
  // "invalid_grant"): the user has to sign in again. False for a failure that may pass (no
  // network, a time-out, a server error).
  bool SignInAgain = false;
  std::string Reason;         // for the user (UTF-8): the issuer's error and description, or what failed
};

// Token requests (RFC 6749 §4.1.3 and §6). Each call blocks for at most TimeOutMs while the
// application's events keep flowing (user input held back), like a POP3 session's steps.
TOAuthResult ExchangeAuthorizationCode(const TOAuthIssuer& issuer, const std::string& code, const std::string& codeVerifier,
                                       const std::string& redirectUri, int timeOutMs);
TOAuthResult RefreshAccessToken(const TOAuthIssuer& issuer, const std::string& refreshToken, int timeOutMs);

// One account's access token, held in memory: handed out while it has more than a minute left,
// refreshed before that and whenever the caller says the server refused it.
class TOAuthAccess {
public:
  // now: seconds since 1970; force: the server refused the token held.
  TOAuthResult AccessToken(const TOAuthIssuer& issuer, const std::string& refreshToken, std::int64_t now, bool force,
                           int timeOutMs);
  // Tokens just given by a sign-in: the access token is used while it lasts.
  void Take(const TOAuthTokens& tokens) { FHeld = tokens; }
  void Forget() { FHeld = {}; }

private:
  TOAuthTokens FHeld;
};
