// The response codes of negative replies, as servers write them.
#include "pop3/Pop3RespCode.h"

#include <gtest/gtest.h>

// A code counts only in brackets right after "-ERR". It is matched ignoring case, and CodeText is
// given in upper case ("sys/perm" becomes "SYS/PERM"). A well-formed code that is not known gives
// Other with its text. LOGIN-DELAY may carry a number of seconds. Words hold what follows the
// code, and brackets that form no code stay in Words with Code None.
TEST(Pop3RespCode, NegativeRepliesTakenApart)
{
  const struct {
    const char* line;
    TPop3RespCode code;
    const char* codeText;
    const char* words;
    int seconds;
  } rows[] = {
      {"-ERR [AUTH] Application-specific password required: https://support.google.com/accounts/answer/185833",
       TPop3RespCode::Auth, "AUTH", "Application-specific password required: https://support.google.com/accounts/answer/185833", 0},
      {"-ERR [IN-USE] Mailbox locked by another session", TPop3RespCode::InUse, "IN-USE",
       "Mailbox locked by another session", 0},
      {"-ERR [LOGIN-DELAY] Minimum time between logins not reached", TPop3RespCode::LoginDelay, "LOGIN-DELAY",
       "Minimum time between logins not reached", 0},
      {"-ERR [LOGIN-DELAY 900] wait", TPop3RespCode::LoginDelay, "LOGIN-DELAY", "wait", 900},
      {"-ERR [SYS/TEMP] Try again later", TPop3RespCode::SysTemp, "SYS/TEMP", "Try again later", 0},
      {"-ERR [sys/perm] Your account is not enabled for POP access.", TPop3RespCode::SysPerm, "SYS/PERM",
       "Your account is not enabled for POP access.", 0},
      {"-ERR [SYS/NEW] something", TPop3RespCode::Other, "SYS/NEW", "something", 0},
      {"-ERR [UTF8]", TPop3RespCode::Other, "UTF8", "", 0},
      // No code: the words are all there is.
      {"-ERR Logon failure: unknown user name or bad password.", TPop3RespCode::None, "",
       "Logon failure: unknown user name or bad password.", 0},
      {"-ERR", TPop3RespCode::None, "", "", 0},
      {"-ERR  ", TPop3RespCode::None, "", "", 0},
      // Brackets that are no code stay in the words.
      {"-ERR [not a code] x", TPop3RespCode::None, "", "[not a code] x", 0},
      {"-ERR [AUTH", TPop3RespCode::None, "", "[AUTH", 0},
      {"-ERR []", TPop3RespCode::None, "", "[]", 0},
      {"-ERR words [AUTH] later", TPop3RespCode::None, "", "words [AUTH] later", 0},
  };
  for (const auto& row : rows) {
    // Each failed expectation is tagged with the line being parsed, since one loop checks all
    // rows.
    SCOPED_TRACE(row.line);
    const TPop3Refusal refusal = ParseRefusal(row.line);
    EXPECT_EQ(refusal.Code, row.code);
    EXPECT_EQ(refusal.CodeText, row.codeText);
    EXPECT_EQ(refusal.Words, row.words);
    EXPECT_EQ(refusal.Seconds, row.seconds);
  }
}
