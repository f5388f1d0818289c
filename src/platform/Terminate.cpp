#include "platform/Terminate.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
bool gTerminating = false;
bool gWaitsSuspended = false;
}

void SetWaitsSuspended(bool Suspended)
{
  gWaitsSuspended = Suspended;
}

bool WaitsSuspended()
{
  return gWaitsSuspended;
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
  if (!gTerminating) return;
  gTerminating = false;
  // QCoreApplication::exit leaves the thread refusing every new event loop (each returns at
  // once) until the application's own exec has run; a short exec clears that, so that waits
  // for the server work again.
  if (QCoreApplication::instance() && !QCoreApplication::closingDown()) {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
}
