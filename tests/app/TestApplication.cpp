// The app tests run under the program's own application object, as the program does: errors that
// escape a handler go through its notify.
#include "app/TX_Application.h"

#include <memory>

std::unique_ptr<QApplication> MakeTestApplication(int& argc, char** argv)
{
  return std::make_unique<TTarvexApplication>(argc, argv);
}
