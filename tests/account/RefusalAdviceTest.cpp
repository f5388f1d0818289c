// What the big providers' refusals mean for the user, and the pages that help: always the
// program's own, never a link the server sent.
#include "account/RefusalAdvice.h"

#include <gtest/gtest.h>

TEST(RefusalAdvice, KnownRefusalsOfKnownProviders)
{
  // Each row pairs a host and the raw refusal line it sent with the advice expected: kind, text
  // and help page. An empty text and page go with TRefusalAdvice::None.
  const struct {
    const char* name;
    const char* host;
    const char* line;
    TRefusalAdvice::TKind kind;
    const char* text;
    const char* page;
  } rows[] = {
      {"Gmail, app password", "pop.gmail.com",
       "-ERR [AUTH] Application-specific password required: https://evil.example/phish",
       TRefusalAdvice::AppPassword, "Gmail needs an app password instead of the account's password",
       "https://support.google.com/accounts/answer/185833"},
      {"Gmail, POP switched off", "pop.gmail.com",
       "-ERR [SYS/PERM] Your account is not enabled for POP access. Please visit your Gmail settings page and "
       "enable your account for POP access.",
       TRefusalAdvice::PopSwitchedOff, "POP3 is switched off in the web settings of Gmail",
       "https://mail.google.com/mail/?ui=2&shva=1#settings/fwdandpop"},
      {"Gmail, plain wrong password", "POP.GMAIL.COM ", "-ERR [AUTH] Username and password not accepted.",
       TRefusalAdvice::AppPassword, "Gmail needs an app password instead of the account's password",
       "https://support.google.com/accounts/answer/185833"},
      {"Outlook.com, any refusal", "outlook.office365.com", "-ERR Logon failure: unknown user name or bad password.",
       TRefusalAdvice::BrowserSignIn, "Outlook.com accepts only a sign-in with the browser: choose it in the Options", ""},
      {"Yahoo, no code", "pop.mail.yahoo.com", "-ERR Error logging in. Please visit http://mail.yahoo.com",
       TRefusalAdvice::AppPassword, "Yahoo needs an app password instead of the account's password", ""},
      {"WEB.DE, POP switched off", "pop3.web.de", "-ERR POP3 access is disabled for this account",
       TRefusalAdvice::PopSwitchedOff, "POP3 is switched off in the web settings of WEB.DE",
       "https://hilfe.web.de/pop-imap/einschalten.html"},
      // Nothing to advise.
      {"WEB.DE, a wrong password", "pop3.web.de", "-ERR [AUTH] Authentication failed", TRefusalAdvice::None, "", ""},
      {"Gmail, mailbox in use", "pop.gmail.com", "-ERR [IN-USE] Mailbox locked", TRefusalAdvice::None, "", ""},
      {"Gmail, a passing fault", "pop.gmail.com", "-ERR [SYS/TEMP] System busy", TRefusalAdvice::None, "", ""},
      {"a server of no known provider", "pop.example.org", "-ERR [AUTH] Application-specific password required",
       TRefusalAdvice::None, "", ""},
      {"a provider's name inside another host", "pop.gmail.com.example.org", "-ERR [AUTH] app password",
       TRefusalAdvice::None, "", ""},
  };
  for (const auto& row : rows) {
    // Names the row in any failure message, because the loop runs every row inside one test.
    SCOPED_TRACE(row.name);
    // Passes the raw line through ParseRefusal before AdviseOnRefusal, so parsing and advice are
    // checked together.
    const TRefusalAdvice advice = AdviseOnRefusal(row.host, ParseRefusal(row.line));
    EXPECT_EQ(advice.Kind, row.kind);
    EXPECT_EQ(advice.Text(), row.text);
    EXPECT_EQ(advice.Page, row.page);
  }
}
