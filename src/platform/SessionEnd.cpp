/*
 * Turns SIGTERM, SIGINT, SIGHUP and the session manager's save request into the Ended signal,
 * delivered from the event loop. The constructor installs one handler for all three signals and
 * saves the old handlers in gPrevious, in the order of CaughtSignals; the destructor puts them
 * back before closing both pipe ends. While gWriteEnd is set, a second object makes no pipe and
 * hears only the session manager.
 */
#include "platform/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> CaughtSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe between the signal handler and the event loop; -1 while no watcher lives.
int gWriteEnd = -1;
std::array<struct sigaction, CaughtSignals.size()> gPrevious{};

extern "C" void OnSignal(int Signal)
{
  // The interrupted code may be about to read errno, and write can change it, so it is put back on
  // the way out.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(Signal);
  // A full pipe already holds a byte that ends the program: this one may be dropped.
  const ssize_t written = gWriteEnd >= 0 ? write(gWriteEnd, &byte, 1) : 0;
  (void)written;
  errno = saved;
}

}  // namespace

TSessionEnd::TSessionEnd(QObject* Parent) : QObject(Parent)
{
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { emit Ended(0); });

  int ends[2];
  // Non-blocking, so a full pipe drops the byte instead of stalling the handler.
  if (gWriteEnd >= 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  gWriteEnd = ends[1];
  FNotifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TSessionEnd::ReadSignals);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < CaughtSignals.size(); ++i) sigaction(CaughtSignals[i], &action, &gPrevious[i]);
}

TSessionEnd::~TSessionEnd()
{
  if (!FNotifier) return;
  for (std::size_t i = 0; i < CaughtSignals.size(); ++i) sigaction(CaughtSignals[i], &gPrevious[i], nullptr);
  // The descriptor is read while the notifier still exists.
  const int readEnd = static_cast<int>(FNotifier->socket());
  delete FNotifier;
  close(readEnd);
  close(gWriteEnd);
  gWriteEnd = -1;
}

void TSessionEnd::ReadSignals()
{
  unsigned char bytes[16];
  for (;;) {
    // Reads until the pipe is empty, one signal per byte: two SIGTERMs emit Ended(15) twice.
    const ssize_t n = read(static_cast<int>(FNotifier->socket()), bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) emit Ended(bytes[i]);
  }
}
