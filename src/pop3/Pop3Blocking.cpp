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

bool TSyncPop3Cli::WaitForRequest()
{
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  FDeadline = clock.elapsed() + static_cast<std::int64_t>(FTimeout) * 1000;
  // The thread sleeps in the event loop until the request ends (the engine reports idle), the
  // deadline timer fires or the application is ending; nothing polls. Each pass of the event
  // dispatcher handles what arrived and returns, and then the state is looked at: the end of a
  // request needs no wakeup of its own, as quitting a nested event loop would.
  if (EngineState() != esIdle && !Terminating() && !WaitsSuspended()) {
    if (!FWaitTimer) {
      FWaitTimer = std::make_unique<QTimer>();
      FWaitTimer->setSingleShot(true);
      FWaitTimer->setTimerType(Qt::PreciseTimer);
      QObject::connect(FWaitTimer.get(), &QTimer::timeout, [this] { FWaitExpired = true; });
    }
    FWaitExpired = false;
    if (FTimeout > 0) FWaitTimer->start(static_cast<int>(std::min<std::int64_t>(FDeadline - clock.elapsed(), INT_MAX)));
    FWaiting = true;
    while (EngineState() != esIdle && !FWaitExpired && !Terminating() && !WaitsSuspended())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FWaiting = false;
    FWaitTimer->stop();
  }
  if (EngineState() == esIdle) return FResultCode == 0;
  // Time limit reached, the application is ending, or the machine is going to sleep.
  Abort();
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
  OnPipelineProgress = [this] {
    if (FWaiting && FTimeout > 0) FWaitTimer->start(static_cast<int>(std::min<std::int64_t>(std::int64_t(FTimeout) * 1000, INT_MAX)));
  };
  try {
    Pipeline(std::move(commands), window);
    const bool result = WaitForRequest();
    OnPipelineProgress = nullptr;
    return result;
  } catch (...) {
    OnPipelineProgress = nullptr;
    return false;
  }
}

bool TSyncPop3Cli::SyncCapa() { return RunAndWait(&TCustomPop3Cli::Capa); }
bool TSyncPop3Cli::SyncStls() { return RunAndWait(&TCustomPop3Cli::Stls); }
bool TSyncPop3Cli::SyncAuth() { return RunAndWait(&TCustomPop3Cli::Auth); }

