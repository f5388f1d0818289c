// The POP3 session against the benchmark Dovecots (scripts/bench starts them):
//  - a check-like sequence (STAT, then TOP n 0 and LIST n for every message of the 2,000 in the
//    mailbox "bulk"), one command at a time, from four clients in the same rounds: the program's
//    session; the bare blocking client (blocking socket calls, no event loop: what the server and
//    the machine cost alone); the event-loop client (the smallest client that sleeps in the Qt
//    event loop while it waits, as every client whose window answers meanwhile must); Python's
//    poplib. They talk to a server whose processes are all pinned to one CPU, and this process
//    pins itself to the same CPU for those rounds: on a machine of few CPUs the time of a round
//    trip depends mostly on whether client and server share a CPU (a whole check takes about
//    five times as long when they do not), and left to the scheduler rounds jump between the two,
//    so that the ratios would measure the scheduler. Figures are medians of the rounds, with the
//    fastest and slowest round beside them. The session and the bare client are also timed
//    unpinned, against the shared server, where the system puts them (an informative figure);
//  - the same check over STLS, against the check in the clear and poplib over STLS (unpinned);
//  - RETR of the 50 MB message of the mailbox "big": wall time and peak memory against its size
//    (measured in a child process of its own: the peak (VmHWM) beyond what was resident (VmRSS)
//    when the session began, the peak reset then).
// `bench_Pop3 --check N [stls|event-loop|bare]` runs only the check, N times (for a profiler),
// against TARVEX_BENCH_POP3_PORT: the session's (over STLS), or a reference client's.
#include "BareSocket.h"
#include "BenchMemory.h"
#include "BenchRatio.h"
#include "platform/QtSocket.h"
#include "pop3/TX_POP3.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Rounds of the one-at-a-time comparison (each about 0.1 s per client when pinned, 0.5 s not).
constexpr int Rounds = 11;
// Rounds of the STLS comparison.
constexpr int StlsRounds = 3;

std::string Env(const char* name)
{
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The shared server, whose processes run where the system puts them.
std::string Port()
{
  return Env("TARVEX_BENCH_POP3_PORT");
}

double CpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The fastest, the median and the slowest of some rounds.
struct Spread {
  double min = -1, median = -1, max = -1;
};

Spread SpreadOf(std::vector<double> values)
{
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// Moves every thread of this process onto the CPUs of Set (the children it starts later inherit
// them); false when one could not be moved.
bool MoveThreads(const cpu_set_t& Set)
{
  const QStringList threads = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  bool moved = !threads.isEmpty();
  for (const QString& thread : threads)
    moved = sched_setaffinity(thread.toInt(), sizeof Set, &Set) == 0 && moved;
  return moved;
}

// Keeps the whole process on one CPU while it lives; the CPUs it had before come back after.
class PinnedToCpu {
public:
  explicit PinnedToCpu(int Cpu)
  {
    if (sched_getaffinity(0, sizeof FBefore, &FBefore) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(Cpu, &one);
    FPinned = MoveThreads(one);
  }
  ~PinnedToCpu() { MoveThreads(FBefore); }
  PinnedToCpu(const PinnedToCpu&) = delete;
  PinnedToCpu& operator=(const PinnedToCpu&) = delete;
  bool Pinned() const { return FPinned; }

private:
  cpu_set_t FBefore{};
  bool FPinned = false;
};

// Wall and CPU seconds of one check.
struct Timing {
  double wall = -1, cpu = -1;
};

Timing TarvexCheck(const std::string& port, int& messages, int security = TPOP3Session::secNone)
{
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  TPOP3Session session;
  session.SetSecurity(security);
  if (!session.Open(security == TPOP3Session::secNone ? "127.0.0.1" : "localhost", port, 60) ||
      !session.Login("bulk", "secret") || !session.Stat(messages))
    return {};
  std::string headers;
  int size = 0;
  for (int n = 1; n <= messages; ++n) {
    if (!session.Top(n, headers) || !session.List(n, size)) return {};
    benchmark::DoNotOptimize(headers.data());
  }
  session.Quit();
  return {timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu};
}

// Whether a reply has all come: its first line, and for a positive multi-line reply its closing
// line.
bool ReplyEnded(const std::string& reply, bool multiLine)
{
  if (reply.find("\r\n") == std::string::npos) return false;
  if (!multiLine || reply[0] == '-') return true;
  return reply.size() >= 5 && reply.compare(reply.size() - 5, 5, "\r\n.\r\n") == 0;
}

// The check's commands for the reference clients, one at a time: Exchange sends a line (none
// for the greeting) and leaves the whole reply in Reply; false when that failed.
bool CheckSequence(const std::function<bool(const std::string& line, bool multiLine)>& Exchange,
                   const std::string& Reply)
{
  bool ok = Exchange("", false) && Exchange("USER bulk", false) && Exchange("PASS secret", false) &&
            Exchange("STAT", false);
  const int count = ok ? std::atoi(Reply.c_str() + 4) : 0;
  for (int n = 1; ok && n <= count; ++n)
    ok = Exchange("TOP " + std::to_string(n) + " 0", true) && Exchange("LIST " + std::to_string(n), false);
  return ok && Exchange("QUIT", false);
}

bool SendLine(int fd, const std::string& line)
{
  const std::string data = line + "\r\n";
  return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

// The same commands from the barest client there is: blocking reads and writes on the socket,
// no event loop, a reply known to end by its last bytes. What the server and the machine cost
// alone; no client can be faster.
Timing BareCheck(const std::string& port)
{
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  const int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  std::string reply;
  const auto exchange = [&](const std::string& line, bool multiLine) {
    if (!line.empty() && !SendLine(fd, line)) return false;
    reply.clear();
    char chunk[65536];
    do {
      const ssize_t count = recv(fd, chunk, sizeof chunk, 0);
      if (count <= 0) return false;
      reply.append(chunk, static_cast<std::size_t>(count));
    } while (!ReplyEnded(reply, multiLine));
    return true;
  };
  const bool ok = CheckSequence(exchange, reply);
  close(fd);
  return ok ? Timing{timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu} : Timing{};
}

// The same commands from the smallest client that waits in the event loop, as a client whose
// window answers while it waits must: a notifier on the socket, recv when it fires, and
// processEvents(WaitForMoreEvents) until the reply has ended. Against the bare client it shows
// what sleeping in the event loop costs by itself; the program's session cannot go below it.
Timing EventLoopCheck(const std::string& port)
{
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  const int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  std::string reply;
  bool multiLine = false, ended = false, failed = false;
  {
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
      char chunk[65536];
      const ssize_t count = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (count > 0) {
        reply.append(chunk, static_cast<std::size_t>(count));
        ended = ReplyEnded(reply, multiLine);
      } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        failed = true;
      }
    });
    const auto exchange = [&](const std::string& line, bool multi) {
      reply.clear();
      multiLine = multi;
      ended = false;
      if (!line.empty() && !SendLine(fd, line)) return false;
      while (!ended && !failed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      return ended;
    };
    failed = !CheckSequence(exchange, reply);
  }
  close(fd);
  return failed ? Timing{} : Timing{timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu};
}

// The same sequence from Python's poplib; with an authority file, over STLS to "localhost",
// checking the server's certificate against that authority as our session does.
Timing PoplibCheck(const std::string& port, const char* authority = nullptr)
{
  const char* script = R"(
import poplib, resource, ssl, sys, time
def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime
start, start_cpu = time.perf_counter(), cpu()
if len(sys.argv) > 2:
    p = poplib.POP3("localhost", int(sys.argv[1]))
    p.stls(ssl.create_default_context(cafile=sys.argv[2]))
else:
    p = poplib.POP3("127.0.0.1", int(sys.argv[1]))
p.user("bulk"); p.pass_("secret")
count = p.stat()[0]
for n in range(1, count + 1):
    p.top(n, 0)
    p.list(n)
p.quit()
print(time.perf_counter() - start, cpu() - start_cpu)
)";
  QStringList arguments{"-c", script, QString::fromStdString(port)};
  if (authority) arguments << QString::fromLocal8Bit(authority);
  QProcess python;
  python.start("python3", arguments);
  if (!python.waitForFinished(600000) || python.exitCode() != 0) return {};
  const QList<QByteArray> fields = python.readAllStandardOutput().trimmed().split(' ');
  if (fields.size() != 2) return {};
  return {fields[0].toDouble(), fields[1].toDouble()};
}

double PoplibRetr()
{
  const char* script = R"(
import poplib, sys, time
p = poplib.POP3("127.0.0.1", int(sys.argv[1]))
p.user("big"); p.pass_("secret")
start = time.perf_counter()
p.retr(1)
print(time.perf_counter() - start)
p.quit()
)";
  QProcess python;
  python.start("python3", {"-c", script, QString::fromStdString(Port())});
  if (!python.waitForFinished(600000) || python.exitCode() != 0) return -1;
  return python.readAllStandardOutput().trimmed().toDouble();
}

// Child process: one RETR of the big message, with its LIST size as the program knows it from
// its check; prints the seconds of the RETR alone (as the reference times it), the bytes and the
// peak memory growth of the whole session beyond what was resident when it began.
int RetrChild()
{
  MemoryGrowth memory;
  if (!memory.Start()) return 1;
  TPOP3Session session;
  TSharedText text;
  int size = 0;
  if (!session.Open("127.0.0.1", Port(), 600) || !session.Login("big", "secret") || !session.List(1, size)) return 1;
  QElapsedTimer timer;
  timer.start();
  if (!session.Retr(1, text, size)) return 1;
  const double seconds = timer.nsecsElapsed() / 1e9;
  session.Quit();
  std::printf("%f %zu %lld\n", seconds, text->size(), memory.PeakBytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--retr-child") return RetrChild();
  // For a profiler: only the one-at-a-time check, the given number of times (STLS with "stls";
  // the event-loop client's or the bare client's with "event-loop" or "bare").
  if (argc > 2 && std::string(argv[1]) == "--check") {
    const std::string client = argc > 3 ? argv[3] : "";
    if (client == "event-loop" || client == "bare") {
      for (int round = std::atoi(argv[2]); round > 0; --round)
        std::printf("%.3f s\n", (client == "bare" ? BareCheck(Port()) : EventLoopCheck(Port())).wall);
      return 0;
    }
    const bool stls = client == "stls";
    const char* authority = std::getenv("TARVEX_BENCH_TLS_CA");
    if (stls && !(authority && TQtSocket::TrustAuthoritiesFrom(authority))) return 2;
    int messages = 0;
    for (int round = std::atoi(argv[2]); round > 0; --round)
      std::printf("%.3f s\n",
                  TarvexCheck(Port(), messages, stls ? TPOP3Session::secStlsRequired : TPOP3Session::secNone).wall);
    return 0;
  }
  const std::string pinnedPort = Env("TARVEX_BENCH_POP3_PINNED_PORT"), pinnedCpu = Env("TARVEX_BENCH_PINNED_CPU");
  if (Port().empty() || pinnedPort.empty() || pinnedCpu.empty()) {
    std::fprintf(stderr, "TARVEX_BENCH_POP3_PORT, TARVEX_BENCH_POP3_PINNED_PORT or TARVEX_BENCH_PINNED_CPU is not "
                         "set; run through scripts/bench\n");
    return 2;
  }
  const int cpu = std::atoi(pinnedCpu.c_str());

  // One at a time, client and server on one CPU. Rounds interleave the four clients, each round
  // in another order, so that the load of the machine and what one client leaves behind in the
  // server fall on all alike.
  int messages = 0;
  std::vector<double> oursWall, oursCpu, bareWall, bareCpu, loopWall, loopCpu, poplibWall, poplibCpu;
  {
    PinnedToCpu pinned(cpu);
    if (!pinned.Pinned()) {
      std::fprintf(stderr, "this process could not be pinned to CPU %d\n", cpu);
      return 1;
    }
    const std::vector<std::function<bool()>> clients{
        [&] {
          const Timing t = TarvexCheck(pinnedPort, messages);
          oursWall.push_back(t.wall), oursCpu.push_back(t.cpu);
          return t.wall >= 0;
        },
        [&] {
          const Timing t = BareCheck(pinnedPort);
          bareWall.push_back(t.wall), bareCpu.push_back(t.cpu);
          return t.wall >= 0;
        },
        [&] {
          const Timing t = EventLoopCheck(pinnedPort);
          loopWall.push_back(t.wall), loopCpu.push_back(t.cpu);
          return t.wall >= 0;
        },
        [&] {
          const Timing t = PoplibCheck(pinnedPort);
          poplibWall.push_back(t.wall), poplibCpu.push_back(t.cpu);
          return t.wall >= 0;
        },
    };
    for (int round = 0; round < Rounds; ++round)
      for (std::size_t k = 0; k < clients.size(); ++k)
        if (!clients[(round + k) % clients.size()]()) {
          std::fprintf(stderr, "the check against the pinned benchmark server failed\n");
          return 1;
        }
  }
  const Spread ours = SpreadOf(oursWall), oursCpuS = SpreadOf(oursCpu), bare = SpreadOf(bareWall),
               bareCpuS = SpreadOf(bareCpu), loop = SpreadOf(loopWall), loopCpuS = SpreadOf(loopCpu),
               poplib = SpreadOf(poplibWall), poplibCpuS = SpreadOf(poplibCpu);
  const auto row = [](const char* name, const Spread& s, const char* what) {
    std::printf("  %-18s %8.4f s  (min %.4f, max %.4f)%s\n", name, s.median, s.min, s.max, what);
  };
  std::printf("check of %d messages (STAT, TOP n 0 and LIST n each, one command at a time), client and server on "
              "CPU %d, median of %d rounds:\n",
              messages, cpu, Rounds);
  row("Tarvex session", ours, "");
  row("  its CPU", oursCpuS, "");
  row("event-loop client", loop, " (waits in the Qt event loop: the floor for a client whose window answers)");
  row("  its CPU", loopCpuS, "");
  row("bare client", bare, " (blocking socket calls, no event loop: the floor of any client)");
  row("  its CPU", bareCpuS, "");
  row("Python poplib", poplib, "");
  row("  its CPU", poplibCpuS, "");
  std::printf("  ratios of the medians: %.3f (Tarvex / event-loop client), %.3f (Tarvex / bare), "
              "%.3f (event-loop / bare), %.3f (Tarvex / poplib)\n",
              ours.median / loop.median, ours.median / bare.median, loop.median / bare.median, ours.median / poplib.median);
  const std::string check = "check of " + std::to_string(messages) + " messages";
  PrintRatio(check + ", session", ours.median / bare.median, "bare blocking client");
  PrintRatio(check + ", session", ours.median / loop.median, "event-loop client");
  PrintRatio(check + ", session", ours.median / poplib.median, "Python poplib");
  PrintRatio(check + ", session, CPU", oursCpuS.median / poplibCpuS.median, "Python poplib, CPU");
  PrintRatio(check + ", session, CPU", oursCpuS.median / loopCpuS.median, "event-loop client, CPU");
  PrintRatio(check + ", event-loop client", loop.median / bare.median, "bare blocking client");
  PrintRatio(check + ", Python poplib", poplib.median / bare.median, "bare blocking client");

  // The same, unpinned, against the shared server: client and server where the system puts
  // them. On a machine of few CPUs each round falls on one CPU or on two, and the figure shows
  // which, more than it shows the clients.
  std::vector<double> freeOurs, freeBare;
  for (int round = 0; round < Rounds; ++round) {
    int count = 0;
    freeOurs.push_back(TarvexCheck(Port(), count).wall);
    freeBare.push_back(BareCheck(Port()).wall);
    if (freeOurs.back() < 0 || freeBare.back() < 0) {
      std::fprintf(stderr, "the check against the benchmark server failed\n");
      return 1;
    }
  }
  const Spread freeOursS = SpreadOf(freeOurs), freeBareS = SpreadOf(freeBare);
  std::printf("the same check unpinned (client and server where the system puts them), median of %d rounds:\n", Rounds);
  row("Tarvex session", freeOursS, "");
  row("bare client", freeBareS, "");
  std::printf("  ratio of the medians: %.3f (Tarvex / bare)\n", freeOursS.median / freeBareS.median);
  PrintRatio(check + ", session, unpinned", freeOursS.median / freeBareS.median, "bare blocking client, unpinned");

  const char* authority = std::getenv("TARVEX_BENCH_TLS_CA");
  if (authority && TQtSocket::TrustAuthoritiesFrom(authority)) {
    std::vector<double> clear, stls, poplibStls;
    for (int round = 0; round < StlsRounds; ++round) {
      int count = 0;
      clear.push_back(TarvexCheck(Port(), count).wall);
      stls.push_back(TarvexCheck(Port(), count, TPOP3Session::secStlsRequired).wall);
      poplibStls.push_back(PoplibCheck(Port(), authority).wall);
      if (clear.back() < 0 || stls.back() < 0 || poplibStls.back() < 0) {
        std::fprintf(stderr, "the check over STLS failed\n");
        return 1;
      }
    }
    const Spread clearS = SpreadOf(clear), stlsS = SpreadOf(stls), poplibStlsS = SpreadOf(poplibStls);
    std::printf("the same check over STLS (unpinned), median of %d rounds:\n", StlsRounds);
    row("in the clear", clearS, "");
    row("over STLS", stlsS, "");
    row("poplib over STLS", poplibStlsS, "");
    std::printf("  ratios of the medians: %.2f (STLS / clear), %.2f (Tarvex / poplib, both over STLS)\n",
                stlsS.median / clearS.median, stlsS.median / poplibStlsS.median);
    PrintRatio("the same check over STLS", stlsS.median / clearS.median, "the check in the clear");
    PrintRatio("the same check over STLS", stlsS.median / poplibStlsS.median, "Python poplib over STLS");
  }

  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {"--retr-child"});
  if (!child.waitForFinished(600000) || child.exitCode() != 0) {
    std::fprintf(stderr, "RETR of the big message failed\n");
    return 1;
  }
  double seconds = 0;
  unsigned long long bytes = 0;
  long long peak = 0;
  std::sscanf(child.readAllStandardOutput().constData(), "%lf %llu %lld", &seconds, &bytes, &peak);
  std::printf("RETR of one message of %.1f MB:\n", bytes / 1e6);
  const double retrReference = PoplibRetr();
  std::printf("  wall time        %8.3f s (%.0f MB/s)\n", seconds, bytes / 1e6 / seconds);
  std::printf("  Python poplib    %8.3f s; ratio %.2f (Tarvex / poplib)\n", retrReference, seconds / retrReference);
  std::printf("  peak memory      %8.1f MB = %.2f x the message\n", peak / 1e6, double(peak) / double(bytes));
  PrintRatio("RETR of one 50 MB message, wall time", seconds / retrReference, "Python poplib");
  PrintRatio("RETR of one 50 MB message, peak memory", double(peak) / double(bytes), "the message's size");
  return 0;
}
