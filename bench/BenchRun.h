// What the benchmarks that run the program's window, or the program itself, share: folders of
// this run for what the program writes, the offscreen platform, and settings that point it at
// the benchmark Dovecot that scripts/bench starts.
#pragma once

#include "settings/TX_Options.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

// Keeps the program's settings in Config and, where given, its single-instance guard in Runtime,
// and shows its windows offscreen unless the caller chose a platform. Called before the
// application object is made; false when a folder could not be made.
inline bool UseRunFolders(const QTemporaryDir& Config, const QTemporaryDir* Runtime = nullptr)
{
  if (!Config.isValid() || (Runtime && !Runtime->isValid())) return false;
  setenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit().constData(), 1);
  if (Runtime) setenv("XDG_RUNTIME_DIR", Runtime->path().toLocal8Bit().constData(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}

inline std::string BenchPop3Port()
{
  const char* port = std::getenv("TARVEX_BENCH_POP3_PORT");
  return port ? port : "";
}

// Whether scripts/bench said where its POP3 server listens; when not, says so on stderr.
inline bool BenchServerKnown()
{
  if (!BenchPop3Port().empty()) return true;
  std::fprintf(stderr, "TARVEX_BENCH_POP3_PORT is not set; run through scripts/bench\n");
  return false;
}

// Points Options at the benchmark Dovecot's user "bulk": in the clear, as the bare session
// sequences the window is compared with, with a time-out far above any answer's wait, and no
// message box to close.
inline void PointAtBulk(TOptions& Options)
{
  Options.Host = "127.0.0.1";
  Options.Port = BenchPop3Port();
  Options.UserName = "bulk";
  Options.Password = "secret";
  Options.TimeOut = 60;
  Options.MessageBox = false;
  Options.Security = 0;
}
