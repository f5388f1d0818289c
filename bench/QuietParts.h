// What the window benchmarks build the main window with: a tray and a shell that do nothing, so
// that only the program's own work is timed, and the port of the benchmark's POP3 server.
#pragma once

#include "platform/DesktopShell.h"
#include "tray/TX_TrayShell.h"

#include <cstdlib>
#include <string>

class NoTray : public TTrayShell {
public:
  bool Add(const TNotifyIconData&) override { return true; }
  bool Modify(const TNotifyIconData&) override { return true; }
  bool Delete(const TNotifyIconData&) override { return true; }
};

class NoSound : public TShellServices {
public:
  void PlayMailBeep() override {}
  void OpenReader(const std::string&) override {}
};

inline std::string BenchPop3Port()
{
  const char* port = std::getenv("TARVEX_BENCH_POP3_PORT");
  return port ? port : "";
}
