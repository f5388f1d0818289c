// How long the window's thread stops answering while it works: the largest gap between the
// ticks of a 1 ms timer in its thread, and the longest wait of a status request (what
// `tarvex --status` sends) asked every 20 ms from a thread of its own.
#pragma once

#include "app/TX_Consts.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// The largest gap between two ticks of a 1 ms timer in this thread, from Start to Stop.
class GapMeter {
public:
  GapMeter()
  {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(1);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
  }
  void Start()
  {
    FLongest = 0;
    FClock.start();
    FLast = 0;
    FTimer.start();
  }
  double StopMs()
  {
    Tick();  // the stretch from the last tick to the end counts too
    FTimer.stop();
    return FLongest / 1e6;
  }

private:
  void Tick()
  {
    const qint64 now = FClock.nsecsElapsed();
    FLongest = std::max(FLongest, now - FLast);
    FLast = now;
  }
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0, FLongest = 0;
};

// Asks the running window for its status every 20 ms from a thread of its own.
class StatusProbe {
public:
  StatusProbe()
  {
    FThread = std::thread([this] {
      TSingleInstance asker(QString::fromLatin1(SInstanceName));
      while (!FStop) {
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        const auto result = asker.Ask("status", answer, 2000);
        const qint64 ns = clock.nsecsElapsed();
        if (result == TSingleInstance::TAsk::Answered) {
          ++FAnswered;
          qint64 longest = FLongestNs;
          while (ns > longest && !FLongestNs.compare_exchange_weak(longest, ns)) {}
        } else {
          ++FUnanswered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Wakes the window's thread, which waits in Stop for this one to end.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { FEnded = true; }, Qt::QueuedConnection);
    });
  }
  ~StatusProbe() { Stop(); }
  // From the window's thread, which goes on answering until the asking thread has ended: a request
  // sent just before the stop would otherwise wait out its time for a thread that waits for it.
  void Stop()
  {
    if (!FThread.joinable()) return;
    FStop = true;
    while (!FEnded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FThread.join();
  }
  double LongestMs() const { return FLongestNs / 1e6; }
  int Answered() const { return FAnswered; }
  int Unanswered() const { return FUnanswered; }

private:
  std::atomic<bool> FStop{false};
  bool FEnded = false;  // set in the window's thread
  std::atomic<qint64> FLongestNs{0};
  std::atomic<int> FAnswered{0}, FUnanswered{0};
  std::thread FThread;
};

