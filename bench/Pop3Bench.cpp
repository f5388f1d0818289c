// The POP3 session against the benchmark Dovecot (scripts/bench starts it):
//  - a check-like sequence (STAT, then TOP n 0 and LIST n for every message of the 2,000 in the
//    mailbox "bulk"), next to Python's poplib sending the same commands in the same run;
//  - RETR of the 50 MB message of the mailbox "big": wall time and peak memory against its size
//    (measured in a child process of its own, so that nothing else counts).
// `bench_Pop3 --check N [stls]` runs only the check, N times (for a profiler).
#include "BenchRatio.h"
#include "platform/QtSocket.h"
#include "pop3/TX_POP3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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

long MaxRssKiB()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double TarvexCheck(int& messages, int security = TPOP3Session::secNone)
{
  QElapsedTimer timer;
  timer.start();
  TPOP3Session session;
  session.SetSecurity(security);
  if (!session.Open(security == TPOP3Session::secNone ? "127.0.0.1" : "localhost", Port(), 60) || !session.Login("bulk", "secret") || !session.Stat(messages)) return -1;
  std::string headers;
  int size = 0;
  for (int n = 1; n <= messages; ++n) {
    if (!session.Top(n, headers) || !session.List(n, size)) return -1;
    benchmark::DoNotOptimize(headers.data());
  }
  session.Quit();
  return timer.nsecsElapsed() / 1e9;
}

// The same sequence from Python's poplib; with an authority file, over STLS to "localhost",
// checking the server's certificate against that authority as our session does.
double PoplibCheck(const char* authority = nullptr)
{
  const char* script = R"(
import poplib, ssl, sys, time
start = time.perf_counter()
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
print(time.perf_counter() - start)
)";
  QStringList arguments{"-c", script, QString::fromStdString(Port())};
  if (authority) arguments << QString::fromLocal8Bit(authority);
  QProcess python;
  python.start("python3", arguments);
  if (!python.waitForFinished(600000) || python.exitCode() != 0) return -1;
  return python.readAllStandardOutput().trimmed().toDouble();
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
// peak memory growth of the whole session.
int RetrChild()
{
  const long before = MaxRssKiB();
  TPOP3Session session;
  TSharedText text;
  int size = 0;
  if (!session.Open("127.0.0.1", Port(), 600) || !session.Login("big", "secret") || !session.List(1, size)) return 1;
  QElapsedTimer timer;
  timer.start();
  if (!session.Retr(1, text, size)) return 1;
  const double seconds = timer.nsecsElapsed() / 1e9;
  session.Quit();
  std::printf("%f %zu %ld\n", seconds, text->size(), (MaxRssKiB() - before) * 1024);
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
      std::printf("%.3f s\n", TarvexCheck(messages, stls ? TPOP3Session::secStlsRequired : TPOP3Session::secNone));
    return 0;
  }
  if (Port().empty()) {
    std::fprintf(stderr, "TARVEX_BENCH_POP3_PORT is not set; run through scripts/bench\n");
    return 2;
  }

  double best = 1e9, reference = 1e9;  // of the check
  int messages = 0;
  for (int round = 0; round < Rounds; ++round) {
    best = std::min(best, TarvexCheck(messages));
    reference = std::min(reference, PoplibCheck());
  }
  if (best < 0 || reference < 0) {
    std::fprintf(stderr, "the check against the benchmark server failed\n");
    return 1;
  }
  std::printf("check of %d messages (STAT, TOP n 0 and LIST n each), best of %d:\n", messages, Rounds);
  std::printf("  Tarvex session   %8.3f s\n  Python poplib    %8.3f s\n  ratio            %8.2f (Tarvex / poplib)\n", best,
              reference, best / reference);
  PrintRatio("check of " + std::to_string(messages) + " messages, session", best / reference, "Python poplib");

  const char* authority = std::getenv("TARVEX_BENCH_TLS_CA");
  if (authority && TQtSocket::TrustAuthoritiesFrom(authority)) {
    double plain = 1e9, stls = 1e9, poplibStls = 1e9;
    for (int round = 0; round < Rounds; ++round) {
      plain = std::min(plain, TarvexCheck(messages));
      stls = std::min(stls, TarvexCheck(messages, TPOP3Session::secStlsRequired));
      poplibStls = std::min(poplibStls, PoplibCheck(authority));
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
