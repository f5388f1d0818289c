#include "platform/Terminate.h"

#include <QCoreApplication>

namespace {
bool gTerminating = false;
}

void RequestTerminate()
{
  gTerminating = true;
  QCoreApplication::exit(0);  // ends the nested event loops too
}

bool Terminating()
{
  return gTerminating || QCoreApplication::closingDown();
}

void ResetTerminate()
{
  gTerminating = false;
}
