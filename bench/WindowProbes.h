// How long the window's thread stops answering while it works: the largest gap between the
// ticks of a 1 ms timer in its thread, and the longest wait of a status request (what
// `tarvex --status` sends) asked every 20 ms from a thread of its own (support/StatusProbe.h,
// shared with the tests).
#pragma once

#include "app/TX_Consts.h"
#include "platform/SingleInstance.h"
#include "support/StatusProbe.h"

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

