// Asks the running window for its status every 20 ms from a thread of its own, as
// `tarvex --status` does, and keeps the longest wait for an answer: how long the window's thread
// stops answering while it works. For the tests and the benchmarks alike.
#pragma once

#include "app/TX_Consts.h"
#include "platform/SingleInstance.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <thread>

class StatusProbe {
public:
  // WaitMs: how long one request may wait; one that waits longer counts as unanswered. WarmUp:
  // a first request whose wait is not counted (setting the connection up is no wait of the
  // window's).
  explicit StatusProbe(int WaitMs = 2000, bool WarmUp = false)
  {
    FThread = std::thread([this, WaitMs, WarmUp] {
      const TSingleInstance asker(QString::fromLatin1(SInstanceName));
      if (WarmUp) {
        QByteArray first;
        asker.Ask("status", first, WaitMs);
      }
      while (!FStop) {
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        const auto result = asker.Ask("status", answer, WaitMs);
        const qint64 ns = clock.nsecsElapsed();
        if (result == TSingleInstance::TAsk::Answered && answer.contains("\"state\"")) {
          ++FAnswered;
          for (std::atomic<qint64>* longest : {&FLongestNs, &FPhaseLongestNs}) {
            qint64 seen = *longest;
            while (ns > seen && !longest->compare_exchange_weak(seen, ns)) {}
          }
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
  StatusProbe(const StatusProbe&) = delete;
  StatusProbe& operator=(const StatusProbe&) = delete;

  // From the window's thread, which goes on answering until the asking thread has ended: a
  // request sent just before the stop would otherwise wait out its time for a thread that waits
  // for it.
  void Stop()
  {
    if (!FThread.joinable()) return;
    FStop = true;
    while (!FEnded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FThread.join();
  }
  double LongestMs() const { return FLongestNs / 1e6; }
  // The longest wait since the last call (or the start); the count starts again.
  double TakeLongestMs() { return FPhaseLongestNs.exchange(0) / 1e6; }
  int Answered() const { return FAnswered; }
  int Unanswered() const { return FUnanswered; }

private:
  std::atomic<bool> FStop{false};
  bool FEnded = false;  // set on the window's thread
  std::atomic<qint64> FLongestNs{0}, FPhaseLongestNs{0};
  std::atomic<int> FAnswered{0}, FUnanswered{0};
  std::thread FThread;
};
