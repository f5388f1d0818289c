#pragma once

// The main window's texts, in one table; the lower layers keep their own texts. It holds
// constants only. Texts are UTF-8, the system's code page here; "&" marks a mnemonic letter.

// The mail check and the state display of the main window; %d is the number of messages.
inline constexpr char SMessagesCount[] = "Messages: %d";
inline constexpr char SConnecting[] = "Connecting to server...";
inline constexpr char SConnectFailed[] = "Connecting to server failed";
inline constexpr char SSecureConnectFailed[] = "Secure connection failed: %s";
inline constexpr char STrustCertificate[] =
    "The certificate of %s (port %s) could not be verified:\n%s.\n\nSHA-256 fingerprint:\n%s\n\n"
    "Trust this certificate for this server from now on?";
inline constexpr char SAuthorizing[] = "Authorization...";
inline constexpr char SAuthFailed[] = "Authorization failed";
inline constexpr char SCheckingMail[] = "Checking new mail...";
inline constexpr char SCheckFailed[] = "Checking failed";
inline constexpr char SNewMail[] = "You have new mail.";
inline constexpr char SNoNewMail[] = "No new messages.";
// The answer to a check asked for from the command line while a message box holds the program.
inline constexpr char SCheckBusy[] = "busy: a message box is open";
// The name every copy of the program shares: of the single-instance guard and its requests.
inline constexpr char SInstanceName[] = "POP3 Tarvex";
// The desktop notification on new mail (titled SNewMail): a line for each of the first new
// messages, its sender and subject, and a last line for the ones left out.
inline constexpr char SNewMailLine[] = "%s \u2014 %s";
inline constexpr char SNewMailMore[] = "and %d more";

// The message list: a message's size; "%0.0n" is the number with the user's thousands
// separator and no decimals.
inline constexpr char SMessageSize[] = "%0.0n byte";

// The box for an error that no code caught: the error's message, then its class name.
inline constexpr char SUnexpectedError[] = "Unexpected error. %s. Exception %s.";

// The message commands: their states, questions and failures.
inline constexpr char SDeleting[] = "Deleting message...";
inline constexpr char SDeleteFailed[] = "Deleting message failed";
inline constexpr char SOpenFailed[] = "Opening message failed";
inline constexpr char SPrinting[] = "Printing message...";
inline constexpr char SDeleteOne[] = "Delete selected message?";
inline constexpr char SDeleteMany[] = "Delete all selected messages?";
// A command's message was taken off the server since the check (by another mail program), or
// the server could not confirm that a number still names the message chosen. %s lists the
// subjects of the messages concerned.
inline constexpr char SMessageGone[] = "The message is no longer on the server";
inline constexpr char SOpenUnconfirmed[] = "Opening message failed: the server could not confirm which message it is";
inline constexpr char SDeleteUnconfirmed[] = "Not deleted: the server could not confirm which message it is";
inline constexpr char SMessagesGone[] = "No longer on the server: %s";
inline constexpr char SMessagesUnconfirmed[] = "Not deleted, as the server could not confirm them: %s";
inline constexpr char SMessageName[] = "\"%s\"";
inline constexpr char SMessageNamesMore[] = "%s and %d more";
// The save dialog's file types, in the form QFileDialog reads them.
inline constexpr char SSaveFilter[] = "Text Files (*.txt);;All Files (*)";
// Errors of writing a saved message and of printing; the first %s is the file, the last the
// system's reason.
inline constexpr char SFileCreateError[] = "Cannot create file \"%s\": %s";
inline constexpr char SFileWriteError[] = "Cannot write file \"%s\": %s";
inline constexpr char SPrintError[] = "Printing failed";
