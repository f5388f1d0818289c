// The program at rest as a user runs it: the real `tarvex` of this build on a private X server
// (scripts/bench runs this program on one of its own, Xvfb, through tests/support/with_xvfb.py),
// with a session bus of this run's own on which a StatusNotifierWatcher with a host (a panel's
// tray: the program's icon and its exported menu register there) and a notification service
// live, and settings of its own (the benchmark Dovecot's user "bulk", notifications on, a check
// at start-up, then one every ten minutes). Once its first check has ended (and told of the
// new mail), the CPU time and the wakeups (context switches of all its threads) that it takes in
// the next 60 seconds between checks are read from /proc.
#include "BenchRatio.h"
#include "BenchRun.h"
#include "app/TX_Consts.h"
#include "platform/SingleInstance.h"
#include "fakes/FakeNotificationServer.h"
#include "fakes/FakeStatusNotifierWatcher.h"
#include "settings/TX_Options.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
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

// A session bus of this run's own (no services it could start), for the program and the tray's
// host; its address, or empty. The daemon ends with `daemon`.
QString StartSessionBus(QProcess& daemon, const QString& folder)
{
  const QString config = folder + "/bus.conf";
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                            "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                 .arg(folder)
                 .toUtf8());
  file.close();
  daemon.start(QStringLiteral("dbus-daemon"),
               {"--config-file=" + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
  if (!daemon.waitForStarted(10000)) return {};
  QByteArray line;
  QElapsedTimer waited;
  waited.start();
  while (!line.endsWith('\n') && waited.elapsed() < 10000) {
    daemon.waitForReadyRead(1000);
    line += daemon.readAllStandardOutput();
  }
  return QString::fromUtf8(line).trimmed();
}

void RunEventsFor(int Ms)
{
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
  QTemporaryDir config, runtime;
  if (!UseRunFolders(config, &runtime)) return 2;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no X display; scripts/bench runs this program on a private Xvfb\n");
    return 2;
  }
  qputenv("TARVEX_KEYRING", "off");  // the password stays in this run's settings file, as before
  QCoreApplication app(argc, argv);
  if (!BenchServerKnown()) return 2;
  struct TBus {  // ends after the tray's host and the notification service below
    QProcess daemon;
    ~TBus()
    {
      daemon.terminate();
      if (!daemon.waitForFinished(5000)) daemon.kill();
      daemon.waitForFinished();
    }
  } bus;
  const QString address = StartSessionBus(bus.daemon, runtime.path());
  if (address.isEmpty()) {
    std::fprintf(stderr, "the private session bus did not start (dbus-daemon)\n");
    return 1;
  }
  // Before anything asks Qt for the session bus: the tray's host and the notification service
  // live on this run's own, and nothing reaches the machine's.
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  FakeStatusNotifierWatcher tray;
  FakeNotificationServer notifications;
  if (!tray.Begin() || !notifications.Start()) {
    std::fprintf(stderr, "the tray's host or the notification service did not start on the private bus\n");
    return 1;
  }
  {
    TOptions options(nullptr);  // the password goes into the settings file, scrambled
    PointAtBulk(options);
    options.Checking = true;
    options.CheckInterval = 10;
    options.CheckOnStartup = true;
    options.MessageBeep = false;
    options.ShowNotification = true;
    options.Save();
  }

  QProcess program;
  program.setProgram(QCoreApplication::applicationDirPath() + "/../src/app/tarvex");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("TARVEX_KEYRING"), QStringLiteral("off"));
  program.setProcessEnvironment(environment);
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
    RunEventsFor(100);  // the notification service answers in this thread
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
  RunEventsFor(1000);  // the answer to the last request has been sent, the notification told
  const bool inTray = !tray.Items().isEmpty(), told = !notifications.Notifications.empty();
  const Usage before = Read(program.processId());
  RunEventsFor(Seconds * 1000);
  const Usage after = Read(program.processId());
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished();
  }

  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const long long ticks = after.ticks - before.ticks, switches = SwitchesBetween(before, after);
  if (!inTray || !told) {
    std::fprintf(stderr, "tarvex %s\n", !inTray ? "put no item into the tray on the private bus" : "told of no new mail");
    return 1;
  }
  std::printf("tarvex at rest for %d s between checks (after its first check of 2,000 messages; X display, tray\n"
              "item and menu on a private session bus, the new mail told by a notification):\n",
              Seconds);
  std::printf("  CPU time   %lld ticks = %.3f s\n  wakeups    %lld context switches of all its threads\n", ticks,
              ticks * tick, switches);
  PrintRatio("at rest for 60 s: CPU time (s)", ticks * tick, "absolute (goal 0)");
  PrintRatio("at rest for 60 s: wakeups (context switches)", static_cast<double>(switches), "absolute (goal near 0)");
  return 0;
}
