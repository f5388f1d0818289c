#pragma once
// The tests' own NetworkManager and logind (fake_system_services, a program of its own) on the
// private system bus of the test process (PrivateSessionBus::System()). The program's network and
// sleep watch reads them as it reads the real ones; the test changes the network's state and
// announces sleep and wake-up.
#include "fakes/PrivateSessionBus.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class FakeSystemServices {
public:
  // NetworkManager's states the tests use.
  static constexpr int Connected = 70;     // NM_STATE_CONNECTED_GLOBAL
  static constexpr int Disconnected = 20;  // NM_STATE_DISCONNECTED
  static constexpr int Connecting = 40;    // NM_STATE_CONNECTING

  // Started once per process, before the first test (the network backend of Qt is loaded once
  // and stays with the services it found then); each test sets the state it needs.
  static FakeSystemServices& Instance()
  {
    static FakeSystemServices services;
    return services;
  }

  bool Running() const { return FProcess.state() == QProcess::Running && FReady; }
  const QString& Error() const { return FError; }

  // Sends one command and waits for its "ok" (see fake_system_services.cpp).
  bool Command(const QString& Line)
  {
    if (!Running()) return false;
    FProcess.write((Line + QLatin1Char('\n')).toUtf8());
    FProcess.waitForBytesWritten(5000);
    while (!FProcess.canReadLine())
      if (!FProcess.waitForReadyRead(10000)) return false;
    return FProcess.readLine().trimmed() == "ok";
  }
  bool SetState(int State) { return Command(QStringLiteral("state %1").arg(State)); }
  bool PrepareForSleep(bool Before) { return Command(QStringLiteral("sleep %1").arg(Before ? 1 : 0)); }

  ~FakeSystemServices()
  {
    if (FProcess.state() == QProcess::Running) {
      FProcess.closeWriteChannel();
      if (!FProcess.waitForFinished(3000)) FProcess.kill();
      FProcess.waitForFinished(3000);
    }
  }
  FakeSystemServices(const FakeSystemServices&) = delete;
  FakeSystemServices& operator=(const FakeSystemServices&) = delete;

private:
  FakeSystemServices()
  {
    PrivateSessionBus& bus = PrivateSessionBus::System();
    if (!bus.Running()) {
      FError = QString::fromStdString("no private system bus: " + bus.Error());
      return;
    }
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(TARVEX_FAKE_SYSTEM_SERVICES), {QStringLiteral("--state"), QString::number(Connected)});
    if (!FProcess.waitForStarted(10000)) {
      FError = QStringLiteral("fake_system_services did not start");
      return;
    }
    while (!FProcess.canReadLine())
      if (!FProcess.waitForReadyRead(10000)) break;
    FReady = FProcess.readLine().trimmed() == "ready";
    if (!FReady) FError = QStringLiteral("fake_system_services did not take its names");
  }

  QProcess FProcess;
  bool FReady = false;
  QString FError;
};

// A test program that uses the services starts the private system bus and them before its first
// test: Qt connects to the system bus and loads its network backend once per process.
class FakeSystemServicesFirst : public testing::Environment {
public:
  void SetUp() override { FakeSystemServices::Instance(); }
};
