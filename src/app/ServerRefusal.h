#pragma once

#include "pop3/TX_POP3.h"

#include <string>

// What the program tells of a server's refusal: the meaning of its response code, a known
// provider's advice, and the server's own words, attributed ("the server said: ..."). Code is the
// response code's name for scripts ("IN-USE"), Page a provider's page from the built-in table.
struct TServerRefusal {
  std::string Reason;
  std::string Code;
  std::string Page;
};

// The refusal that failed the session's last operation at the server Host; an empty Reason when
// the last failure was not a negative reply. Advice is looked for only where AtLogin: a provider
// refuses a login for the reasons it knows of.
TServerRefusal ExplainRefusal(const TPOP3Session& Session, const std::string& Host, bool AtLogin);

// A server's words as the program shows them: valid UTF-8 (else each byte as Latin-1), printable
// characters only (no control or format characters: nothing that moves the text or changes its
// direction), blanks joined, at most 200 characters (an ellipsis marks the cut).
std::string CleanServerWords(const std::string& Words);
