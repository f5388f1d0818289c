/*
 * Turns a POP3 login refusal into advice for the user, but only when the host belongs to a
 * provider in the built-in table. AdviseOnRefusal trims and lowers the host, then looks it up. It
 * drops refusal codes that point to a passing state. It matches the server's lowered words against
 * fixed phrases before it turns to the table's flags. Text() turns the chosen kind into a
 * translated sentence with the provider's name.
 */
#include "account/RefusalAdvice.h"

#include "account/ProviderTable.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Lowers byte by byte. The unsigned char cast keeps bytes above 127, as in UTF-8, from reaching
// std::tolower as negative values.
std::string Lower(std::string_view Text)
{
  std::string lower(Text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A plain substring search, so it is case-sensitive. Callers lower Words, and every phrase is
// written in lower case.
bool Mentions(const std::string& Words, std::initializer_list<std::string_view> Phrases)
{
  return std::any_of(Phrases.begin(), Phrases.end(),
                     [&](std::string_view phrase) { return Words.find(phrase) != std::string::npos; });
}

// Every byte up to and including the space counts as blank, control characters too. A text of
// blanks only gives an empty string.
std::string Trimmed(const std::string& Text)
{
  std::size_t begin = 0, end = Text.size();
  while (begin < end && static_cast<unsigned char>(Text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(Text[end - 1]) <= ' ') --end;
  return Text.substr(begin, end - begin);
}

}  // namespace

std::string TRefusalAdvice::Text() const
{
  const QString name = QString::fromStdString(Provider);
  switch (Kind) {
    case AppPassword:
      // %1: the provider's name
      return QCoreApplication::translate("RefusalAdvice", "%1 needs an app password instead of the account's password")
          .arg(name)
          .toStdString();
    case PopSwitchedOff:
      return QCoreApplication::translate("RefusalAdvice", "POP3 is switched off in the web settings of %1")
          .arg(name)
          .toStdString();
    case BrowserSignIn:
      return QCoreApplication::translate("RefusalAdvice", "%1 accepts only a sign-in with the browser: choose it in the Options")
          .arg(name)
          .toStdString();
    case None: break;
  }
  return {};
}

// The server's own words win over the table's flags. For example, "Application-Specific Password
// required" gives AppPassword even for a provider whose table entry says BrowserSignInOnly. A
// refusal that names neither case falls back to the flags in the order browser sign-in, then app
// password.
TRefusalAdvice AdviseOnRefusal(const std::string& Host, const TPop3Refusal& Refusal)
{
  TRefusalAdvice advice;
  const std::string host = Lower(Trimmed(Host));
  const TProvider* provider = FindProviderForHost(host);
  if (!provider) return advice;
  // A busy mailbox, a server's passing fault or a request to wait is no matter for advice.
  if (Refusal.Code != TPop3RespCode::None && Refusal.Code != TPop3RespCode::Auth &&
      Refusal.Code != TPop3RespCode::SysPerm && Refusal.Code != TPop3RespCode::Other)
    return advice;
  advice.Provider = std::string(provider->Name);
  // The phrases below are lower case, so the server's words are lowered once here.
  const std::string words = Lower(Refusal.Words);
  if (Mentions(words, {"application-specific password", "application specific password", "app password",
                       "app-specific password"})) {
    advice.Kind = TRefusalAdvice::AppPassword;
    advice.Page = std::string(provider->AppPasswordPage);
  } else if (Mentions(words, {"not enabled for pop", "pop access", "pop3 access", "enable pop", "pop is disabled",
                              "pop3 is disabled", "pop disabled", "pop3 disabled"})) {
    advice.Kind = TRefusalAdvice::PopSwitchedOff;
    advice.Page = std::string(provider->EnablePopPage);
  } else if (provider->BrowserSignInOnly) {
    advice.Kind = TRefusalAdvice::BrowserSignIn;
  } else if (provider->NeedsAppPassword) {
    advice.Kind = TRefusalAdvice::AppPassword;
    advice.Page = std::string(provider->AppPasswordPage);
  } else {
    // Neither a phrase nor a flag applied. Clearing the name makes this result the same as the one
    // for an unknown host: Kind None with an empty Provider.
    advice.Provider.clear();
  }
  return advice;
}
