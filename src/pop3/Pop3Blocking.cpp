// The blocking layer: each request waits in the event loop until it ends or its time runs out.
#include "pop3/Pop3Prot.h"
#include "pop3/Pop3ProtDetail.h"

#include "platform/Terminate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <climits>

using namespace Pop3Detail;

// ---------------------------------------------------------------------------------------------
// Blocking layer

TSyncPop3Cli::TSyncPop3Cli(std::unique_ptr<TAsyncSocket> socket) : TPop3Cli(std::move(socket)) {}

TSyncPop3Cli::~TSyncPop3Cli() = default;

namespace {

// Milliseconds on a monotonic clock, for the deadlines of the waits.
std::int64_t NowMs()
{
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

}  // namespace

void TSyncPop3Cli::ArmWaitTimer()
{
  const std::int64_t now = NowMs();
  FWaitTimer->start(static_cast<int>(std::clamp<std::int64_t>(FDeadline - now, 0, INT_MAX)));
  FWaitTimerDue = FDeadline;
}

bool TSyncPop3Cli::WaitForRequest()
{
  FDeadline = NowMs() + static_cast<std::int64_t>(FTimeout) * 1000;
  // The thread sleeps in the event loop until the request ends (the engine reports idle), the
  // deadline timer fires or the application is ending; nothing polls. Each pass of the event
  // dispatcher handles what arrived and returns, and then the state is looked at: the end of a
  // request needs no wakeup of its own, as quitting a nested event loop would.
  if (EngineState() != esIdle && !Terminating() && !WaitsSuspended()) {
    if (!FWaitTimer) {
      FWaitTimer = std::make_unique<QTimer>();
      FWaitTimer->setSingleShot(true);
      FWaitTimer->setTimerType(Qt::PreciseTimer);
      // A timer that comes due before the deadline (the deadline moved on since it was armed)
      // is armed again for the rest; one that comes due outside a wait is left to rest.
      QObject::connect(FWaitTimer.get(), &QTimer::timeout, [this] {
        if (!FWaiting || FTimeout <= 0) return;
        if (NowMs() < FDeadline)
          ArmWaitTimer();
        else
          FWaitExpired = true;
      });
    }
    FWaitExpired = false;
    // The timer stays armed from one request to the next: arming and disarming it for every
    // command would cost more than the rest of the wait. It is armed anew only when it is not
    // running or would come due after this deadline.
    if (FTimeout > 0 && (!FWaitTimer->isActive() || FWaitTimerDue > FDeadline)) ArmWaitTimer();
    FWaiting = true;
    while (EngineState() != esIdle && !FWaitExpired && !Terminating() && !WaitsSuspended())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FWaiting = false;
    // No timer runs on once the connection is gone, nor when no limit applies.
    if (!Connected() || ProtocolState() == pop3Disconnected || FTimeout <= 0) FWaitTimer->stop();
  }
  if (EngineState() == esIdle) return FResultCode == 0;
  // Time limit reached, the application is ending, or the machine is going to sleep.
  Abort();
  if (FWaitTimer) FWaitTimer->stop();  // the connection is gone
  SetErrorMessage("426 Timeout");
  SetReplyCode(426);
  // The application ending or the machine's sleep is no time-out of the server's.
  OverrideFailure(Terminating() || WaitsSuspended() ? TPop3Failure::Closed : TPop3Failure::TimedOut);
  return false;
}

bool TSyncPop3Cli::RunAndWait(void (TCustomPop3Cli::*operation)())
{
  try {
    (this->*operation)();
    return WaitForRequest();
  } catch (...) {
    return false;
  }
}

bool TSyncPop3Cli::SyncConnect() { return RunAndWait(&TCustomPop3Cli::Connect); }
bool TSyncPop3Cli::SyncConnectAndLogin() { return RunAndWait(&TCustomPop3Cli::ConnectAndLogin); }
bool TSyncPop3Cli::SyncUser() { return RunAndWait(&TCustomPop3Cli::User); }
bool TSyncPop3Cli::SyncPass() { return RunAndWait(&TCustomPop3Cli::Pass); }
bool TSyncPop3Cli::SyncRPop() { return RunAndWait(&TCustomPop3Cli::RPop); }
bool TSyncPop3Cli::SyncAPop() { return RunAndWait(&TCustomPop3Cli::APop); }
bool TSyncPop3Cli::SyncQuit() { return RunAndWait(&TCustomPop3Cli::Quit); }
bool TSyncPop3Cli::SyncStat() { return RunAndWait(&TCustomPop3Cli::Stat); }
bool TSyncPop3Cli::SyncList() { return RunAndWait(&TCustomPop3Cli::List); }
bool TSyncPop3Cli::SyncRetr() { return RunAndWait(&TCustomPop3Cli::Retr); }
bool TSyncPop3Cli::SyncTop() { return RunAndWait(&TCustomPop3Cli::Top); }
bool TSyncPop3Cli::SyncDele() { return RunAndWait(&TCustomPop3Cli::Dele); }
bool TSyncPop3Cli::SyncNoop() { return RunAndWait(&TCustomPop3Cli::Noop); }
bool TSyncPop3Cli::SyncLast() { return RunAndWait(&TCustomPop3Cli::Last); }
bool TSyncPop3Cli::SyncRSet() { return RunAndWait(&TCustomPop3Cli::RSet); }
bool TSyncPop3Cli::SyncUidl() { return RunAndWait(&TCustomPop3Cli::Uidl); }
bool TSyncPop3Cli::SyncAbort() { return RunAndWait(&TCustomPop3Cli::Abort); }
bool TSyncPop3Cli::SyncPipeline(std::vector<TPipelineCommand> commands, int window)
{
  // Each reply gives the next one the whole time again; the running timer finds the later
  // deadline when it comes due.
  OnPipelineProgress = [this] {
    if (FWaiting && FTimeout > 0) FDeadline = NowMs() + static_cast<std::int64_t>(FTimeout) * 1000;
  };
  try {
    Pipeline(std::move(commands), window);
    const bool result = WaitForRequest();
    OnPipelineProgress = nullptr;
    ReleasePipeline();
    return result;
  } catch (...) {
    OnPipelineProgress = nullptr;
    return false;
  }
}

bool TSyncPop3Cli::SyncCapa() { return RunAndWait(&TCustomPop3Cli::Capa); }
bool TSyncPop3Cli::SyncStls() { return RunAndWait(&TCustomPop3Cli::Stls); }
bool TSyncPop3Cli::SyncAuth() { return RunAndWait(&TCustomPop3Cli::Auth); }

