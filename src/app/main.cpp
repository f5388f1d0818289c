// The program's entry: the command line first (--help, --version, --check, --status end there,
// without a window); then the application object, the main window and its start-up, the event
// loop until Exit or the end of the session; then the window is destroyed, which writes the
// settings and lets the next copy run.
#include "app/CommandLine.h"
#include "app/TX_Application.h"
#include "app/TX_Form.h"
#include "platform/SessionEnd.h"
#include "platform/Terminate.h"

#include "TarvexTranslations.h"

int main(int argc, char** argv)
{
  const TCommandLine line = ParseCommandLine(argc, argv);
  if (line.Action != TCommandAction::Run) return RunCommandLine(line, argc, argv);

  TTarvexApplication app(argc, argv);
  // The desktop's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); English where it has no catalog.
  InstallTarvexTranslations();
  // SIGTERM, SIGINT, SIGHUP and the session manager's end of the session end the program as
  // Exit does, so that the settings and the window's values are saved.
  TSessionEnd sessionEnd;
  TTarvexForm form;
  QObject::connect(&sessionEnd, &TSessionEnd::Ended, &form, [&form] { form.FileExitItemClick(); });
  if (!form.FormCreate()) return 0;  // another copy runs and was asked to come to the front
  // Exit may already have been chosen while the start-up waited for the server or a dialog.
  if (Terminating()) return 0;
  if (form.ShowMainForm()) form.show();
  return app.exec();
}
