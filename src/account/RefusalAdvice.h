#pragma once

#include "pop3/Pop3RespCode.h"

#include <string>

// What a user can do about a login that a known provider refused: the provider's own words
// matched against what the big providers are known to say, and what the built-in table knows of
// the provider (it needs an app password, it accepts only a browser sign-in, POP3 must be
// switched on in its web settings).
struct TRefusalAdvice {
  enum TKind { None, AppPassword, PopSwitchedOff, BrowserSignIn };
  TKind Kind = None;
  std::string Provider;  // the provider's name ("Gmail")
  std::string Page;      // the provider's page for it, from the built-in table only; may be empty
  // The advice as the status text says it ("Gmail needs an app password"); empty for None.
  std::string Text() const;
};

// The advice for a refusal of the login by the server at Host (blanks around it ignored). Only
// the built-in table's pages are ever given: a link in the server's words never is.
TRefusalAdvice AdviseOnRefusal(const std::string& Host, const TPop3Refusal& Refusal);
