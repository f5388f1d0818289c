#pragma once
// A D-Bus session bus of the test process's own: a dbus-daemon started from a private
// configuration (no activatable services, so no real desktop service can start on it), made the
// process's session bus through DBUS_SESSION_BUS_ADDRESS. It is started once per process, before
// anything asks Qt for the session bus, and ends with the process (also when the process dies).
// PrivateSessionBus::System() is the same for the system bus (DBUS_SYSTEM_BUS_ADDRESS), where
// the tests' own NetworkManager and logind live.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateSessionBus {
public:
  // The process's private bus, started on the first call. Error() tells why it is not there.
  static PrivateSessionBus& Instance()
  {
    static PrivateSessionBus bus("session", "DBUS_SESSION_BUS_ADDRESS");
    return bus;
  }
  static PrivateSessionBus& System()
  {
    static PrivateSessionBus bus("system", "DBUS_SYSTEM_BUS_ADDRESS");
    return bus;
  }

  bool Running() const { return FPid > 0 && !FAddress.empty(); }
  const std::string& Address() const { return FAddress; }
  const std::string& Error() const { return FError; }

  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  ~PrivateSessionBus()
  {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    if (!FDir.empty()) {
      unlink((FDir + "/bus.conf").c_str());
      // The daemon removes its socket when it ends; the folder goes if it is empty.
      rmdir(FDir.c_str());
    }
  }

private:
  PrivateSessionBus(const char* Type, const char* Variable) : FType(Type), FVariable(Variable) { Start(); }

  void Start()
  {
    char dir[] = "/tmp/tarvex-bus-XXXXXX";
    if (!mkdtemp(dir)) {
      FError = std::string("mkdtemp: ") + std::strerror(errno);
      return;
    }
    FDir = dir;
    const std::string config = FDir + "/bus.conf";
    if (FILE* file = std::fopen(config.c_str(), "w")) {
      std::fprintf(file,
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>%s</type>\n"
                   "  <listen>unix:dir=%s</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n",
                   FType, FDir.c_str());
      std::fclose(file);
    } else {
      FError = "cannot write " + config;
      return;
    }

    int out[2];
    if (pipe(out) != 0) {
      FError = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    // Everything the child needs is made before the fork: it calls nothing that allocates.
    const std::string configArg = "--config-file=" + config;
    const std::string printArg = "--print-address=" + std::to_string(out[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
      FError = std::string("fork: ") + std::strerror(errno);
      close(out[0]);
      close(out[1]);
      return;
    }
    if (pid == 0) {
      // The daemon goes when the test process goes, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      close(out[0]);
      execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", "--nopidfile", printArg.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FPid = pid;

    // The address comes as one line as soon as the daemon listens; a daemon that cannot start
    // closes the pipe.
    std::string line;
    for (;;) {
      pollfd ready{out[0], POLLIN, 0};
      if (poll(&ready, 1, 20000) <= 0) break;
      char buffer[256];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
      if (line.find('\n') != std::string::npos) break;
    }
    close(out[0]);
    const std::size_t end = line.find('\n');
    if (end == std::string::npos || end == 0) {
      FError = "dbus-daemon did not start (is the package dbus-daemon installed?)";
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
      FPid = -1;
      return;
    }
    FAddress = line.substr(0, end);
    setenv(FVariable, FAddress.c_str(), 1);
  }

  const char* FType;
  const char* FVariable;
  pid_t FPid = -1;
  std::string FDir;
  std::string FAddress;
  std::string FError;
};

// A test program that uses the private bus starts it before its first test, whatever order its
// tests run in: Qt keeps the first session bus the process connects to (a tray icon looks for a
// StatusNotifierItem host on it) for the rest of the process.
class PrivateSessionBusFirst : public testing::Environment {
public:
  void SetUp() override { PrivateSessionBus::Instance(); }
};
inline testing::Environment* const PrivateSessionBusStarted = testing::AddGlobalTestEnvironment(new PrivateSessionBusFirst);
