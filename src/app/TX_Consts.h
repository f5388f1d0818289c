#pragma once

// The program's own texts, in one table. Every library may include this header; it holds
// constants only. Texts are UTF-8, the system's code page here; "&" marks a mnemonic letter.

// Captions of the message box's buttons.
inline constexpr char SMsgBoxYes[] = "&Да";
inline constexpr char SMsgBoxNo[] = "&Нет";
inline constexpr char SMsgBoxOK[] = "OK";
inline constexpr char SMsgBoxCancel[] = "Отмена";
inline constexpr char SMsgBoxAbort[] = "П&рервать";
inline constexpr char SMsgBoxRetry[] = "&Повторить";
inline constexpr char SMsgBoxIgnore[] = "Про&должить";

// Errors of the settings store; %s is the value's name.
inline constexpr char SRegInvalidDataType[] = "Invalid data type for '%s'";
inline constexpr char SRegSetDataFailed[] = "Failed to set data for '%s'";
// The status text when the desktop's keyring does not answer: on saving, and on reading.
inline constexpr char SKeyringNotAvailable[] = "The keyring is not available; the password stays in the settings file.";
inline constexpr char SKeyringNotRead[] = "The keyring is not available; the password could not be read from it.";

// The Options dialog: its validation messages, and the units of the time-out label.
inline constexpr char SOptionsNoHost[] = "Specify server name.";
inline constexpr char SOptionsBadPort[] = "Enter valid port number.";
inline constexpr char SOptionsBadInterval[] = "Enter valid time.";
inline constexpr char SOptionsNoReader[] = "Select external reader.";
inline constexpr char SDurationHours[] = "h";
inline constexpr char SDurationMinutes[] = "min";
inline constexpr char SDurationSeconds[] = "sec";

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
// The autostart file of "Start Tarvex when I log in" could not be written or removed: the file,
// then the system's reason.
inline constexpr char SAutostartError[] = "Cannot change the autostart file \"%s\": %s";
