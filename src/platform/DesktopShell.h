// The desktop services that the main window asks for: the new-mail sound and the starting of
// the user's own mail reader.
#pragma once

#include <QString>

#include <string>

// Plays the desktop's new-mail event sound ("message-new-email" of the freedesktop sound theme)
// through libcanberra and returns at once. No sound server, no theme, no such sound: nothing
// happens and nothing is reported.
void PlayMailBeep();

// What ShellOpen does with a path.
struct TShellTarget {
  enum TKind { None, Program, Url };
  TKind Kind = None;
  QString Target;  // the program's absolute path, or the URL
};

// The decision of ShellOpen: an executable file, or a bare name found as an executable on PATH,
// is a program to start; any other text (a document, a folder, a "scheme:..." URL) goes to the
// desktop to open. An empty or blank text is nothing. The text is one path: it is never split
// into arguments and never reaches a shell.
TShellTarget ShellTarget(const std::string& FileName);

// Starts a program detached, with no arguments, or asks the desktop to open the URL. Answers
// whether it started; the callers do not report a failure.
bool ShellOpen(const std::string& FileName);

// The services as the main window sees them; tests put a quiet recorder in their place.
class TShellServices {
public:
  virtual ~TShellServices() = default;
  virtual void PlayMailBeep() { ::PlayMailBeep(); }
  virtual void OpenReader(const std::string& FileName) { ShellOpen(FileName); }
  // Opens a web page (an http or https address the program itself chose) in the desktop's
  // browser; true when a browser was asked to open it.
  virtual bool OpenPage(const std::string& Url);
};

// The real desktop's services.
TShellServices& DesktopShellServices();
