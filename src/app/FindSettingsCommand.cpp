// tarvex --find-settings ADDRESS [--json]: the settings search as a command, for scripts and tests.
#include "account/OAuthIssuers.h"
#include "account/SettingsSearch.h"
#include "app/CommandLine.h"
#include "platform/QtSocket.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Writes the text's UTF-8 bytes unchanged and flushes at once, so each piece of output has reached
// the stream before the function returns.
void Print(FILE* stream, const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
  std::fflush(stream);
}

// The machine word for the JSON "security" field; any code other than 1, 2 or 3 reads "none".
const char* SecurityKeyword(int security)
{
  switch (security) {
    case 3: return "tls";
    case 2: return "stls";
    case 1: return "stls-if-offered";
    default: return "none";
  }
}

// The same codes as the plain output's words, with the same fallback to "none".
const char* SecurityName(int security)
{
  switch (security) {
    case 3: return "TLS from the start (POP3S)";
    case 2: return "STLS required";
    case 1: return "STLS when the server offers it";
    default: return "none";
  }
}

// An empty text becomes JSON null rather than "", so a script can tell an absent value from a
// present one.
QJsonValue TextOrNull(const std::string& text)
{
  return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(text));
}

}  // namespace

// Exit codes: 2 when the test authority cannot be loaded, otherwise 0 if a server was found and 1
// if not, in both output forms.
int RunFindSettings(const TCommandLine& Line, int& argc, char** argv)
{
  // This command runs before any window or running copy exists, so it makes its own Qt application
  // object; argc is passed by reference because QCoreApplication keeps that reference.
  QCoreApplication application(argc, argv);
  // For tests: an authority of their own beside the system's (the names are checked as ever).
  const QByteArray authority = qgetenv("TARVEX_TEST_CA");
  // An unset or empty variable skips this step; a file that yields no certificate ends the command
  // before the search with 2, the code of a wrong command line.
  if (!authority.isEmpty() && !TQtSocket::TrustAuthoritiesFrom(authority.toStdString())) {
    Print(stderr, QStringLiteral("tarvex: no certificate in %1\n").arg(QString::fromLocal8Bit(authority)));
    return 2;
  }
  const TFoundSettings found = TSettingsSearch::Find(Line.Address.toStdString());

  // One compact JSON line plus a newline. "port", "security" and "source" are null whenever
  // nothing was found, and every empty text is null; the booleans and numbers are always present.
  if (Line.Json) {
    QJsonObject object;
    object.insert(QStringLiteral("found"), found.Found);
    object.insert(QStringLiteral("address"), QString::fromStdString(found.Address));
    object.insert(QStringLiteral("host"), TextOrNull(found.Host));
    object.insert(QStringLiteral("port"), found.Found ? QJsonValue(found.Port) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("security"),
                  found.Found ? QJsonValue(QLatin1String(SecurityKeyword(found.Security))) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("user"), TextOrNull(found.UserName));
    object.insert(QStringLiteral("source"), found.Found ? QJsonValue(QLatin1String(SourceKeyword(found.Source)))
                                                        : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("sourceDetail"), TextOrNull(found.SourceDetail));
    object.insert(QStringLiteral("provider"), TextOrNull(found.ProviderName));
    object.insert(QStringLiteral("enablePopPage"), TextOrNull(found.EnablePopPage));
    object.insert(QStringLiteral("appPasswordPage"), TextOrNull(found.AppPasswordPage));
    object.insert(QStringLiteral("needsAppPassword"), found.NeedsAppPassword);
    object.insert(QStringLiteral("browserSignIn"), found.BrowserSignInOnly);
    object.insert(QStringLiteral("signInIssuer"), TextOrNull(found.OAuthIssuer));
    object.insert(QStringLiteral("minIntervalMinutes"), found.MinIntervalMinutes);
    object.insert(QStringLiteral("clearText"), found.ClearText);
    object.insert(QStringLiteral("error"), TextOrNull(found.Failure));
    QJsonArray notes;
    for (const std::string& note : found.Notes) notes.append(QString::fromStdString(note));
    object.insert(QStringLiteral("notes"), notes);
    object.insert(QStringLiteral("elapsedMs"), found.ElapsedMs);
    Print(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    return found.Found ? 0 : 1;
  }

  QString text;
  auto line = [&text](const char* label, const QString& value) {
    // The label is left-aligned and padded to 18 characters, so every value starts in the same
    // column: "Port:" gets 13 blanks plus the separating blank.
    text += QStringLiteral("%1 %2\n").arg(QLatin1String(label), -18).arg(value);
  };
  if (found.Found) {
    line("Server:", QString::fromStdString(found.Host));
    line("Port:", QString::number(found.Port));
    line("Security:", QLatin1String(SecurityName(found.Security)));
    line("User name:", QString::fromStdString(found.UserName));
    line("Found in:", DescribeSource(found));
    if (!found.EnablePopPage.empty()) line("Switch POP on at:", QString::fromStdString(found.EnablePopPage));
    if (found.NeedsAppPassword)
      line("App password:", found.AppPasswordPage.empty()
                                 ? QStringLiteral("needed (the account's own password does not work)")
                                 : QStringLiteral("needed, made at %1").arg(QString::fromStdString(found.AppPasswordPage)));
    // The issuer is named only when the address has a non-empty issuer that FindOAuthIssuer knows;
    // otherwise a browser-only account still gets a generic sign-in line.
    if (const std::optional<TOAuthIssuer> issuer = FindOAuthIssuer(found.OAuthIssuer); issuer && !found.OAuthIssuer.empty())
    {
      line("Sign-in:", QStringLiteral("with the browser (%1)").arg(QString::fromStdString(issuer->Name)));
      if (found.BrowserSignInOnly) line("Password:", QStringLiteral("not accepted; only the browser sign-in"));
    } else if (found.BrowserSignInOnly)
      line("Sign-in:", QStringLiteral("only through the browser; no password is accepted"));
    if (found.MinIntervalMinutes > 0)
      line("Check at most:", QStringLiteral("every %1 minutes").arg(found.MinIntervalMinutes));
    if (found.ClearText)
      text += QStringLiteral("Warning: this server offers no TLS; the password would travel in clear text.\n");
  } else {
    // Without a server only the failure text is printed; the notes and the search time below still
    // follow.
    text += QString::fromStdString(found.Failure) + QLatin1Char('\n');
  }
  for (const std::string& note : found.Notes) text += QStringLiteral("  (%1)\n").arg(QString::fromStdString(note));
  // Milliseconds are shown as seconds with two decimals: 1234 becomes "1.23".
  text += QStringLiteral("Searched in %1 s.\n").arg(found.ElapsedMs / 1000.0, 0, 'f', 2);
  Print(stdout, text);
  return found.Found ? 0 : 1;
}
