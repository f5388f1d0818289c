// The program's entry: the command line first (--help, --version, --check, --status end there,
// without a window); then the application object, the main window and its start-up, the event
// loop until Exit; then the window is destroyed, which writes the settings and lets the next copy
// run.
#include "app/CommandLine.h"
#include "app/TX_Application.h"
#include "app/TX_Form.h"
#include "platform/Terminate.h"

int main(int argc, char** argv)
{
  const TCommandLine line = ParseCommandLine(argc, argv);
  if (line.Action != TCommandAction::Run) return RunCommandLine(line, argc, argv);

  TTarvexApplication app(argc, argv);
  TTarvexForm form;
  if (!form.FormCreate()) return 0;  // another copy runs and was asked to come to the front
  // Exit may already have been chosen while the start-up waited for the server or a dialog.
  if (Terminating()) return 0;
  if (form.ShowMainForm()) form.show();
  return app.exec();
}
