#pragma once

// The main window's texts, in one table; the lower layers keep their own texts. The table holds
// the English source texts (UTF-8; "&" marks a mnemonic letter), marked for the catalogs under
// the context "TX_Consts"; Tr and QTr give a text in the user's language.
#include <QCoreApplication>
#include <QString>

#include <string>

inline QString QTr(const char* Text)
{
  return QCoreApplication::translate("TX_Consts", Text);
}
inline std::string Tr(const char* Text)
{
  return QTr(Text).toStdString();
}

// The mail check and the state display of the main window; %d is the number of messages.
inline constexpr char SMessagesCount[] = QT_TRANSLATE_NOOP("TX_Consts", "Messages: %d");
// The default status when the server is checked one command at a time: the count, then why.
inline constexpr char SMessagesCountSlow[] = QT_TRANSLATE_NOOP("TX_Consts", "Messages: %d (checked one command at a time: %s)");
inline constexpr char SSlowNoCapa[] = QT_TRANSLATE_NOOP("TX_Consts", "the server did not answer CAPA");
inline constexpr char SSlowBurstClosed[] =
    QT_TRANSLATE_NOOP("TX_Consts", "the server closed the connection on commands sent together");
inline constexpr char SSlowBurstUnanswered[] =
    QT_TRANSLATE_NOOP("TX_Consts", "the server did not answer commands sent together");
inline constexpr char SSlowBurst[] = QT_TRANSLATE_NOOP("TX_Consts", "the server lost replies to commands sent together");
inline constexpr char SConnecting[] = QT_TRANSLATE_NOOP("TX_Consts", "Connecting to server...");
inline constexpr char SConnectFailed[] = QT_TRANSLATE_NOOP("TX_Consts", "Connecting to server failed");
inline constexpr char SSecureConnectFailed[] = QT_TRANSLATE_NOOP("TX_Consts", "Secure connection failed: %s");
// The reason of a failed secure connection when the socket gave none.
inline constexpr char STlsHandshakeFailed[] = QT_TRANSLATE_NOOP("TX_Consts", "the TLS handshake failed");
inline constexpr char STrustCertificate[] =
    QT_TRANSLATE_NOOP("TX_Consts", "The certificate of %s (port %s) could not be verified:\n%s.\n\nSHA-256 fingerprint:\n%s\n\n"
                                   "Trust this certificate for this server from now on?");
inline constexpr char SAuthorizing[] = QT_TRANSLATE_NOOP("TX_Consts", "Authorization...");
inline constexpr char SAuthFailed[] = QT_TRANSLATE_NOOP("TX_Consts", "Authorization failed");
// After a refused login that a provider's page helps with; %s is the page's address.
inline constexpr char SOpenProviderPage[] = QT_TRANSLATE_NOOP("TX_Consts", "Open the provider's page about it in the browser?\n%s");
inline constexpr char SCheckingMail[] = QT_TRANSLATE_NOOP("TX_Consts", "Checking new mail...");
inline constexpr char SCheckFailed[] = QT_TRANSLATE_NOOP("TX_Consts", "Checking failed");
inline constexpr char SNewMail[] = QT_TRANSLATE_NOOP("TX_Consts", "You have new mail.");
inline constexpr char SNoNewMail[] = QT_TRANSLATE_NOOP("TX_Consts", "No new messages.");
// The network is down: a check by hand says so at once; the tray tells since when (the time the
// network went, then the time of the last completed check, each as HH:MM).
inline constexpr char SNoNetwork[] = QT_TRANSLATE_NOOP("TX_Consts", "No network");
inline constexpr char SOfflineSince[] = QT_TRANSLATE_NOOP("TX_Consts", "Offline since %s (last checked %s)");
inline constexpr char SOfflineNeverChecked[] = QT_TRANSLATE_NOOP("TX_Consts", "Offline since %s (not checked yet)");
// The server refused the login: the timer's checks wait until the user changes something.
inline constexpr char SChecksPaused[] = QT_TRANSLATE_NOOP("TX_Consts", "Login refused; checks paused until the settings change");
// A browser sign-in: the issuer no longer takes the account's refresh token (revoked, expired, the
// password changed), so the timer's checks wait for the user to sign in again; %s is the reason.
inline constexpr char SSignInAgain[] = QT_TRANSLATE_NOOP("TX_Consts", "Sign in again: %s");
inline constexpr char SSignInAgainQuestion[] = QT_TRANSLATE_NOOP("TX_Consts", "Sign in again with the browser now?");
// The settings name a sign-in but hold no refresh token (the user never signed in).
inline constexpr char SNotSignedIn[] = QT_TRANSLATE_NOOP("TX_Consts", "not signed in");
// A token request that failed for a reason that may pass (no network, a time-out, the issuer's
// server): %s is the reason.
inline constexpr char SSignInFailed[] = QT_TRANSLATE_NOOP("TX_Consts", "Signing in failed: %s");
// While the browser shows the issuer's sign-in page.
inline constexpr char SWaitingForBrowser[] =
    QT_TRANSLATE_NOOP("TX_Consts", "Waiting for the sign-in in your browser…\nThe browser tells when it is done.");
inline constexpr char SCancelSignIn[] = QT_TRANSLATE_NOOP("TX_Consts", "Cancel sign-in");
// The new-mail notification's action that opens the newest new message.
inline constexpr char SOpenAction[] = QT_TRANSLATE_NOOP("TX_Consts", "Open");
// The answer to a check asked for from the command line while a message box holds the program.
inline constexpr char SCheckBusy[] = "busy: a message box is open";
// The name every copy of the program shares: of the single-instance guard and its requests.
inline constexpr char SInstanceName[] = "POP3 Tarvex";
// The desktop notification on new mail (titled SNewMail): a line for each of the first new
// messages, its sender and subject, and a last line for the ones left out.
inline constexpr char SNewMailLine[] = QT_TRANSLATE_NOOP("TX_Consts", "%s — %s");
inline constexpr char SNewMailMore[] = QT_TRANSLATE_NOOP("TX_Consts", "and %d more");

// The message list: a message's size; "%0.0n" is the number with the user's thousands
// separator and no decimals.
inline constexpr char SMessageSize[] = QT_TRANSLATE_NOOP("TX_Consts", "%0.0n byte");

// The box for an error that no code caught: the error's message, then its class name.
inline constexpr char SUnexpectedError[] = QT_TRANSLATE_NOOP("TX_Consts", "Unexpected error. %s. Exception %s.");

// The message commands: their states, questions and failures.
inline constexpr char SDeleting[] = QT_TRANSLATE_NOOP("TX_Consts", "Deleting message...");
inline constexpr char SDeleteFailed[] = QT_TRANSLATE_NOOP("TX_Consts", "Deleting message failed");
inline constexpr char SOpenFailed[] = QT_TRANSLATE_NOOP("TX_Consts", "Opening message failed");
inline constexpr char SPrinting[] = QT_TRANSLATE_NOOP("TX_Consts", "Printing message...");
inline constexpr char SDeleteOne[] = QT_TRANSLATE_NOOP("TX_Consts", "Delete selected message?");
inline constexpr char SDeleteMany[] = QT_TRANSLATE_NOOP("TX_Consts", "Delete all selected messages?");
// A command's message was taken off the server since the check (by another mail program), or
// the server could not confirm that a number still names the message chosen. %s lists the
// subjects of the messages concerned.
inline constexpr char SMessageGone[] = QT_TRANSLATE_NOOP("TX_Consts", "The message is no longer on the server");
inline constexpr char SOpenUnconfirmed[] = QT_TRANSLATE_NOOP("TX_Consts", "Opening message failed: the server could not confirm which message it is");
inline constexpr char SDeleteUnconfirmed[] = QT_TRANSLATE_NOOP("TX_Consts", "Not deleted: the server could not confirm which message it is");
inline constexpr char SMessagesGone[] = QT_TRANSLATE_NOOP("TX_Consts", "No longer on the server: %s");
inline constexpr char SMessagesUnconfirmed[] = QT_TRANSLATE_NOOP("TX_Consts", "Not deleted, as the server could not confirm them: %s");
inline constexpr char SMessageName[] = QT_TRANSLATE_NOOP("TX_Consts", "\"%s\"");
inline constexpr char SMessageNamesMore[] = QT_TRANSLATE_NOOP("TX_Consts", "%s and %d more");
// The save dialog's file types, in the form QFileDialog reads them.
inline constexpr char SSaveFilter[] = QT_TRANSLATE_NOOP("TX_Consts", "Text Files (*.txt);;All Files (*)");
// Errors of writing a saved message and of printing; the first %s is the file, the last the
// system's reason.
inline constexpr char SFileCreateError[] = QT_TRANSLATE_NOOP("TX_Consts", "Cannot create file \"%s\": %s");
inline constexpr char SFileWriteError[] = QT_TRANSLATE_NOOP("TX_Consts", "Cannot write file \"%s\": %s");
inline constexpr char SPrintError[] = QT_TRANSLATE_NOOP("TX_Consts", "Printing failed");
