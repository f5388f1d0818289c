// The program at rest: the real `tarvex` of this build runs offscreen with settings of its own
// (the benchmark Dovecot's user "bulk", a check at start-up, then one every ten minutes). Once
// its first check has ended, the CPU time and the wakeups (context switches of all its threads)
// that it takes in the next 60 seconds between checks are read from /proc.
#include "BenchRatio.h"
#include "BenchRun.h"
#include "app/TX_Consts.h"
#include "platform/SingleInstance.h"
#include "settings/TX_Options.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int Seconds = 60;

struct Usage {
  long long ticks = 0;                  // user + system CPU time of all threads, clock ticks
  std::map<QString, long long> switches;  // voluntary and involuntary context switches, per thread
};

// The context switches between two readings: of the threads in both, the difference; of a
// thread that began meanwhile, all of its own; a thread that ended meanwhile is not seen.
long long SwitchesBetween(const Usage& before, const Usage& after)
{
  long long total = 0;
  for (const auto& [task, count] : after.switches) {
    const auto earlier = before.switches.find(task);
    total += count - (earlier == before.switches.end() ? 0 : earlier->second);
  }
  return total;
}

Usage Read(qint64 pid)
{
  Usage usage;
  const QString base = QStringLiteral("/proc/%1").arg(pid);
  std::ifstream stat((base + "/stat").toStdString());
  std::string line;
  std::getline(stat, line);
  // The fields after the command's name in parentheses: state is field 3, utime 14, stime 15.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14 || n == 15) usage.ticks += std::stoll(field);
    if (n == 15) break;
  }
  for (const QString& task : QDir(base + "/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream status((base + "/task/" + task + "/status").toStdString());
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        usage.switches[task] += std::stoll(line.substr(line.find(':') + 1));
  }
  return usage;
}

}  // namespace

int main(int argc, char** argv)
{
  QTemporaryDir config, runtime;
  if (!UseRunFolders(config, &runtime)) return 2;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no keyring, no tray host: nothing outside this run
  QCoreApplication app(argc, argv);
  if (!BenchServerKnown()) return 2;
  {
    TOptions options(nullptr);  // the password goes into the settings file, scrambled
    PointAtBulk(options);
    options.Checking = true;
    options.CheckInterval = 10;
    options.CheckOnStartup = true;
    options.MessageBeep = false;
    options.Save();
  }

  QProcess program;
  program.setProgram(QCoreApplication::applicationDirPath() + "/../src/app/tarvex");
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start();
  if (!program.waitForStarted(10000)) {
    std::fprintf(stderr, "tarvex did not start\n");
    return 1;
  }
  // Ready when it says its first check has ended.
  TSingleInstance asker(QString::fromLatin1(SInstanceName));
  QElapsedTimer waited;
  waited.start();
  QString state;
  while (state != "checked" && waited.elapsed() < 60000) {
    QThread::msleep(100);
    QByteArray answer;
    if (asker.Ask("status", answer, 1000) == TSingleInstance::TAsk::Answered)
      state = QJsonDocument::fromJson(answer).object().value("state").toString();
  }
  if (state != "checked") {
    std::fprintf(stderr, "tarvex did not end its first check (state \"%s\")\n", qPrintable(state));
    program.kill();
    program.waitForFinished();
    return 1;
  }
  QThread::sleep(1);  // the answer to the last request has been sent
  const Usage before = Read(program.processId());
  QThread::sleep(Seconds);
  const Usage after = Read(program.processId());
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished();
  }

  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const long long ticks = after.ticks - before.ticks, switches = SwitchesBetween(before, after);
  std::printf("tarvex at rest for %d s between checks (after its first check of 2,000 messages):\n", Seconds);
  std::printf("  CPU time   %lld ticks = %.3f s\n  wakeups    %lld context switches of all its threads\n", ticks,
              ticks * tick, switches);
  PrintRatio("at rest for 60 s: CPU time (s)", ticks * tick, "absolute (goal 0)");
  PrintRatio("at rest for 60 s: wakeups (context switches)", static_cast<double>(switches), "absolute (goal near 0)");
  return 0;
}
