// The program's command line, read before any window exists: --help and --version print and end;
// --check, --status and --list ask the running copy through the single-instance channel and end; without
// an option the program starts (or brings the running copy to the front).
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

enum class TCommandAction {
  Run,      // start the program
  Help,     // print the help
  Version,  // print the version
  Check,    // ask the running copy to check now
  Status,   // print the running copy's state
  List,     // print the running copy's list of messages
  FindSettings,  // search an address's POP3 settings and print them
  Error,    // the command line is wrong
};

struct TCommandLine {
  TCommandAction Action = TCommandAction::Run;
  bool Json = false;  // --status --json, --list --json
  QString Error;      // for Error: what is wrong, one sentence
  QString Address;    // for FindSettings
};

// Reads the arguments (the program's name first, as argv has it). The options of Qt's
// application object (-platform, -style, -session, ...) are let through for the program's start.
TCommandLine ParseCommandLine(const QStringList& Arguments);
TCommandLine ParseCommandLine(int argc, char** argv);

// The help: every option with what it does.
QString HelpText();
// "Tarvex 1.7.0": the version string of the program's own version block, as the About box
// shows it.
QString VersionText();
// The one line of --status from the running copy's answer: "3 messages, 1 new", "checking",
// the reason of a failed check, or "not checked yet".
QString StatusLine(const QJsonObject& Answer);

// --find-settings: searches the address's settings (without a running copy and without a
// window) and prints them; 0 when a server was found, 1 when none was.
int RunFindSettings(const TCommandLine& Line, int& argc, char** argv);

// Carries out every action but Run: prints on stdout (errors on stderr) and answers the exit
// code: 0 done, 1 no running copy or no answer from it, 2 a wrong command line.
int RunCommandLine(const TCommandLine& Line, int& argc, char** argv);
