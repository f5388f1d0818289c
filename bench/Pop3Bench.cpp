// The POP3 session against the benchmark Dovecot (scripts/bench starts it):
//  - a check-like sequence (STAT, then TOP n 0 and LIST n for every message of the 2,000 in the
//    mailbox "bulk"), next to Python's poplib sending the same commands in the same run;
//  - RETR of the 50 MB message of the mailbox "big": wall time and peak memory against its size
//    (measured in a child process of its own: the peak (VmHWM) beyond what was resident (VmRSS)
//    when the session began, the peak reset then).
// `bench_Pop3 --check N [stls]` runs only the check, N times (for a profiler).
#include "BareSocket.h"
#include "BenchMemory.h"
#include "BenchRatio.h"
#include "platform/QtSocket.h"
#include "pop3/TX_POP3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int Rounds = 3;

std::string Port()
{
  const char* port = std::getenv("TARVEX_BENCH_POP3_PORT");
  return port ? port : "";
}

double CpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall and CPU seconds of one check.
struct Timing {
  double wall = -1, cpu = -1;
};

Timing TarvexCheck(int& messages, int security = TPOP3Session::secNone)
{
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  TPOP3Session session;
  session.SetSecurity(security);
  if (!session.Open(security == TPOP3Session::secNone ? "127.0.0.1" : "localhost", Port(), 60) || !session.Login("bulk", "secret") || !session.Stat(messages)) return {};
  std::string headers;
  int size = 0;
  for (int n = 1; n <= messages; ++n) {
    if (!session.Top(n, headers) || !session.List(n, size)) return {};
    benchmark::DoNotOptimize(headers.data());
  }
  session.Quit();
  return {timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu};
}

// The same commands from the barest client there is: blocking reads and writes on the socket,
// no event loop, a reply known to end by its last bytes. What the server and the machine cost
// alone; no client can be faster.
double BareCheck()
{
  QElapsedTimer timer;
  timer.start();
  const int fd = ConnectLoopback(Port());
  if (fd < 0) return -1;
  std::string reply;
  const auto read = [&](bool multiLine) {
    reply.clear();
    char chunk[65536];
    for (;;) {
      const ssize_t count = recv(fd, chunk, sizeof chunk, 0);
      if (count <= 0) return false;
      reply.append(chunk, static_cast<std::size_t>(count));
      const bool lineDone = reply.find("\r\n") != std::string::npos;
      if (lineDone && (!multiLine || reply[0] == '-')) return true;
      if (reply.size() >= 5 && reply.compare(reply.size() - 5, 5, "\r\n.\r\n") == 0) return true;
    }
  };
  const auto command = [&](const std::string& line, bool multiLine) {
    const std::string data = line + "\r\n";
    return send(fd, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size()) && read(multiLine);
  };
  bool ok = read(false) && command("USER bulk", false) && command("PASS secret", false) && command("STAT", false);
  const int count = ok ? std::atoi(reply.c_str() + 4) : 0;
  for (int n = 1; ok && n <= count; ++n)
    ok = command("TOP " + std::to_string(n) + " 0", true) && command("LIST " + std::to_string(n), false);
  ok = ok && command("QUIT", false);
  close(fd);
  return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

// The same sequence from Python's poplib; with an authority file, over STLS to "localhost",
// checking the server's certificate against that authority as our session does.
Timing PoplibCheck(const char* authority = nullptr)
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
  QStringList arguments{"-c", script, QString::fromStdString(Port())};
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
  // For a profiler: only the one-at-a-time check, the given number of times (STLS with "stls").
  if (argc > 2 && std::string(argv[1]) == "--check") {
    const bool stls = argc > 3 && std::string(argv[3]) == "stls";
    const char* authority = std::getenv("TARVEX_BENCH_TLS_CA");
    if (stls && !(authority && TQtSocket::TrustAuthoritiesFrom(authority))) return 2;
    int messages = 0;
    for (int round = std::atoi(argv[2]); round > 0; --round)
      std::printf("%.3f s\n", TarvexCheck(messages, stls ? TPOP3Session::secStlsRequired : TPOP3Session::secNone).wall);
    return 0;
  }
  if (Port().empty()) {
    std::fprintf(stderr, "TARVEX_BENCH_POP3_PORT is not set; run through scripts/bench\n");
    return 2;
  }

  // Rounds interleave ours, poplib and the bare client, so that the load of the machine falls on
  // all alike; the best of each counts.
  Timing best{1e9, 1e9}, reference{1e9, 1e9};  // of the check
  double bare = 1e9;
  int messages = 0;
  for (int round = 0; round < Rounds; ++round) {
    const Timing ours = TarvexCheck(messages), theirs = PoplibCheck();
    const double floor = BareCheck();
    if (ours.wall < 0 || theirs.wall < 0 || floor < 0) {
      std::fprintf(stderr, "the check against the benchmark server failed\n");
      return 1;
    }
    best = {std::min(best.wall, ours.wall), std::min(best.cpu, ours.cpu)};
    reference = {std::min(reference.wall, theirs.wall), std::min(reference.cpu, theirs.cpu)};
    bare = std::min(bare, floor);
  }
  std::printf("check of %d messages (STAT, TOP n 0 and LIST n each), best of %d:\n", messages, Rounds);
  std::printf("  Tarvex session   %8.3f s wall  %8.3f s CPU\n  Python poplib    %8.3f s wall  %8.3f s CPU\n", best.wall,
              best.cpu, reference.wall, reference.cpu);
  std::printf("  bare client      %8.3f s wall (blocking socket calls, no event loop: the floor)\n", bare);
  std::printf("  ratio            %8.2f wall, %.2f CPU (Tarvex / poplib)\n", best.wall / reference.wall,
              best.cpu / reference.cpu);
  PrintRatio("check of " + std::to_string(messages) + " messages, session", best.wall / reference.wall, "Python poplib");
  PrintRatio("check of " + std::to_string(messages) + " messages, session, CPU", best.cpu / reference.cpu,
             "Python poplib, CPU");
  PrintRatio("check of " + std::to_string(messages) + " messages, session", best.wall / bare, "bare blocking client");
  PrintRatio("check of " + std::to_string(messages) + " messages, Python poplib", reference.wall / bare,
             "bare blocking client");

  const char* authority = std::getenv("TARVEX_BENCH_TLS_CA");
  if (authority && TQtSocket::TrustAuthoritiesFrom(authority)) {
    double plain = 1e9, stls = 1e9, poplibStls = 1e9;
    for (int round = 0; round < Rounds; ++round) {
      plain = std::min(plain, TarvexCheck(messages).wall);
      stls = std::min(stls, TarvexCheck(messages, TPOP3Session::secStlsRequired).wall);
      poplibStls = std::min(poplibStls, PoplibCheck(authority).wall);
    }
    if (stls < 0 || poplibStls < 0) {
      std::fprintf(stderr, "the check over STLS failed\n");
      return 1;
    }
    std::printf("the same check over STLS, best of %d:\n", Rounds);
    std::printf("  in the clear     %8.3f s\n  over STLS        %8.3f s\n  ratio            %8.2f (STLS / clear)\n", plain,
                stls, stls / plain);
    std::printf("  poplib over STLS %8.3f s\n  ratio            %8.2f (Tarvex / poplib, both over STLS)\n", poplibStls,
                stls / poplibStls);
    PrintRatio("the same check over STLS", stls / plain, "the check in the clear");
    PrintRatio("the same check over STLS", stls / poplibStls, "Python poplib over STLS");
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
