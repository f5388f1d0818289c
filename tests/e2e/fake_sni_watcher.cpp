// A StatusNotifierWatcher with a host, as a desktop panel runs one, for the end-to-end tests: it
// serves on the session bus of its environment, prints "ready" once it owns its name, and runs
// until it is ended (SIGTERM).
#include "fakes/FakeStatusNotifierWatcher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  FakeStatusNotifierWatcher watcher;
  if (!watcher.Begin()) {
    std::fprintf(stderr, "the watcher could not take its name on the session bus\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
