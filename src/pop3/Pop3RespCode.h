#pragma once

#include <cstdint>
#include <string>

// What a server's negative reply says of itself through its response code (RFC 2449
// RESP-CODES, RFC 3206 AUTH-RESP-CODE): "-ERR [IN-USE] Mailbox locked" is a mailbox that
// another program holds, not a wrong password.
enum class TPop3RespCode : std::uint8_t {
  None,        // no code in brackets
  InUse,       // [IN-USE]: another session holds the mailbox; try again later
  LoginDelay,  // [LOGIN-DELAY]: logged in too recently; wait before the next login
  SysTemp,     // [SYS/TEMP]: a passing fault of the server
  SysPerm,     // [SYS/PERM]: a lasting fault; a person must act
  Auth,        // [AUTH]: the credentials (or the way of logging in) were refused
  Other,       // a code the program does not know
};

// A negative reply taken apart: its code, the code as the server wrote it ("SYS/TEMP"), and the
// words after it (the whole text after "-ERR" when there is no code).
struct TPop3Refusal {
  TPop3RespCode Code = TPop3RespCode::None;
  std::string CodeText;
  std::string Words;
  int Seconds = 0;  // a number inside the brackets ("[LOGIN-DELAY 900]"), else 0
};

// Reads "-ERR [CODE] words" (also a bare "-ERR words" or "-ERR"). A code is a bracketed first
// word of letters, digits, "-" and "/", optionally followed by a number of seconds; an unknown
// code is Other, and so is its hierarchy's unknown child ("SYS/FOO"). Nothing else of the line
// is judged.
TPop3Refusal ParseRefusal(const std::string& Line);

// The code's name for scripts ("IN-USE", "AUTH"), empty for None.
std::string RespCodeName(TPop3RespCode Code);
