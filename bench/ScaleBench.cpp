// The main window with mailboxes of 2,000, 10,000 and 50,000 messages (the user bulk of the
// Dovecots that scripts/bench starts for it; TARVEX_BENCH_SCALE_PORTS="2000=PORT 10000=PORT ..."),
// each size in a process of its own:
//  - the first check next to the bare pipelined client doing the same commands (USER, PASS,
//    STAT, then UIDL, LIST and TOP n 0 for every message in one burst), on the same warm mailbox;
//  - the second check, every message known by its unique id, next to the bare client's UIDL and
//    LIST alone;
//  - the resident growth of the first check (VmRSS after it, beyond VmRSS before it) against the
//    header bytes it received, and its peak (VmHWM, reset before the check); the growth of
//    anonymous memory alone (RssAnon) too, which leaves out the pages of libraries, fonts and
//    the collation's data that the process touches for the first time;
//  - the longest stall of the window's thread (the largest gap of a 1 ms timer) and the longest
//    wait for a status answer (asked every 20 ms) during the first check, a refill and sort of
//    the list, and the answer to a list request (`tarvex --list --json`).
// Times are the median of Rounds runs, stalls and waits the worst of them, memory the first
// round's. The times are taken in a window of their own, without the probes of the stalls.
#include "BarePipelined.h"
#include "BenchMemory.h"
#include "BenchRatio.h"
#include "BenchRun.h"
#include "QuietParts.h"
#include "WindowProbes.h"
#include "app/TX_Form.h"
#include "mail/TX_Mail.h"

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 5;

double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

double Worst(const std::vector<double>& values)
{
  return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// What one size measured.
struct Figures {
  double first = -1, bareFirst = -1, second = -1, bareIds = -1, refill = -1, list = -1;
  double stallFirst = -1, waitFirst = -1, stallRefill = -1, waitRefill = -1, stallList = -1, waitList = -1;
  long long growth = -1, peak = -1, headers = -1, anon = -1;
  int count = 0, unanswered = 0;
};

// Child process: every figure of one size, printed as one line of numbers.
int SizeChild(int size, const std::string& port)
{
  int argc = 1;
  char name[] = "bench_Scale";
  char* argv[] = {name, nullptr};
  QTemporaryDir config, runtime;
  if (!UseRunFolders(config, &runtime)) return 2;
  QApplication app(argc, argv);
  int count = 0;
  if (BarePipelinedCheck(port, "bulk", count) < 0 || count != size) {  // the server's index, warm
    std::fprintf(stderr, "the scale server of %d messages does not answer as it should\n", size);
    return 1;
  }
  Figures f;
  f.count = count;
  std::vector<double> first, bareFirst, second, bareIds, refill, list;
  std::vector<double> stallFirst, waitFirst, stallRefill, waitRefill, stallList, waitList;
  GapMeter meter;
  const auto makeForm = [&] {
    auto options = std::make_unique<TOptions>(nullptr);
    PointAtBulk(*options);
    options->Port = port;
    options->Checking = false;
    options->CheckOnStartup = false;
    options->MessageBeep = false;
    options->ShowNotification = false;
    auto form = QuietForm(std::move(options));
    if (form->FormCreate()) QCoreApplication::processEvents();
    else form.reset();
    return form;
  };
  for (int round = 0; round < Rounds; ++round) {
    // The times, with nothing else running in this process (the bare client has nothing either);
    // the memory in the first round, before any other window has been made and let go.
    auto form = makeForm();
    if (!form) return 1;
    MemoryGrowth memory;
    if (round == 0 && !memory.Start()) return 1;
    const long long anonBefore = ProcStatusKiB("RssAnon");
    QElapsedTimer clock;
    clock.start();
    if (!form->CheckMail(false) || form->MailBox().Count() != size) return 1;
    first.push_back(clock.nsecsElapsed() / 1e9);
    if (round == 0) {
      f.growth = memory.RestingBytes();
      f.anon = (ProcStatusKiB("RssAnon") - anonBefore) * 1024;
      f.peak = memory.PeakBytes();
      f.headers = 0;
      for (int i = 0; i < form->MailBox().Count(); ++i) f.headers += static_cast<long long>(form->MailBox().Items(i).Text().size());
    }
    int bareCount = 0;
    bareFirst.push_back(BarePipelinedCheck(port, "bulk", bareCount));
    clock.start();
    if (!form->CheckMail(false)) return 1;
    second.push_back(clock.nsecsElapsed() / 1e9);
    bareIds.push_back(BarePipelinedCheck(port, "bulk", bareCount, false));
    form.reset();
    QCoreApplication::processEvents();

    // The stalls and the status waits, in a window of their own.
    form = makeForm();
    if (!form) return 1;
    auto probe = std::make_unique<StatusProbe>();
    meter.Start();
    const bool checked = form->CheckMail(false);
    stallFirst.push_back(meter.StopMs());
    probe->Stop();
    waitFirst.push_back(probe->LongestMs());
    f.unanswered += probe->Unanswered();
    if (!checked || form->MailBox().Count() != size) return 1;

    probe = std::make_unique<StatusProbe>();
    meter.Start();
    clock.start();
    form->FillMailView();
    refill.push_back(clock.nsecsElapsed() / 1e9);
    stallRefill.push_back(meter.StopMs());
    probe->Stop();
    waitRefill.push_back(probe->LongestMs());
    f.unanswered += probe->Unanswered();

    // The list request's answer, made as the single-instance guard makes it.
    probe = std::make_unique<StatusProbe>();
    meter.Start();
    clock.start();
    const QByteArray json = form->ListAnswerJson();
    list.push_back(clock.nsecsElapsed() / 1e9);
    stallList.push_back(meter.StopMs());
    probe->Stop();
    waitList.push_back(probe->LongestMs());
    f.unanswered += probe->Unanswered();
    if (json.size() < size) return 1;
    probe.reset();
    form.reset();
    QCoreApplication::processEvents();
  }
  std::printf("%d %f %f %f %f %f %f %f %f %f %f %f %f %lld %lld %lld %d %lld\n", f.count, Median(first), Median(bareFirst),
              Median(second), Median(bareIds), Median(refill), Median(list), Worst(stallFirst), Worst(waitFirst),
              Worst(stallRefill), Worst(waitRefill), Worst(stallList), Worst(waitList), f.growth, f.peak, f.headers,
              f.unanswered, f.anon);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc > 3 && std::string(argv[1]) == "--size") return SizeChild(std::atoi(argv[2]), argv[3]);
  QCoreApplication app(argc, argv);
  const char* ports = std::getenv("TARVEX_BENCH_SCALE_PORTS");
  if (!ports) {
    std::fprintf(stderr, "TARVEX_BENCH_SCALE_PORTS is not set; run through scripts/bench\n");
    return 2;
  }
  std::map<int, Figures> figures;
  for (const QString& pair : QString::fromLatin1(ports).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QStringList parts = pair.split(QLatin1Char('='));
    if (parts.size() != 2) continue;
    const int size = parts[0].toInt();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--size"), parts[0], parts[1]});
    if (!child.waitForFinished(3600000) || child.exitCode() != 0) {
      std::fprintf(stderr, "the measures of %d messages failed\n", size);
      return 1;
    }
    Figures f;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lld %lld %lld %d %lld",
                    &f.count, &f.first, &f.bareFirst, &f.second, &f.bareIds, &f.refill, &f.list, &f.stallFirst, &f.waitFirst,
                    &f.stallRefill, &f.waitRefill, &f.stallList, &f.waitList, &f.growth, &f.peak, &f.headers,
                    &f.unanswered, &f.anon) != 18)
      return 1;
    figures[size] = f;
  }
  std::printf("the main window with N messages (times the median of %d runs, stalls and waits the worst):\n", Rounds);
  std::printf("%8s %9s %9s %9s %9s %9s %9s %10s %10s %9s %9s\n", "N", "first s", "bare s", "second s", "UIDL+LIST", "refill s",
              "list s", "growth MB", "peak MB", "anon MB", "headersMB");
  for (const auto& [size, f] : figures)
    std::printf("%8d %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %10.1f %10.1f %9.1f %9.1f\n", size, f.first, f.bareFirst, f.second,
                f.bareIds, f.refill, f.list, f.growth / 1e6, f.peak / 1e6, f.anon / 1e6, f.headers / 1e6);
  std::printf("%8s %9s %9s %9s %9s %9s %9s (ms)\n", "N", "stall chk", "wait chk", "stall ref", "wait ref", "stall lst",
              "wait lst");
  for (const auto& [size, f] : figures)
    std::printf("%8d %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f   %d status requests unanswered\n", size, f.stallFirst,
                f.waitFirst, f.stallRefill, f.waitRefill, f.stallList, f.waitList, f.unanswered);
  for (const auto& [size, f] : figures) {
    const std::string n = std::to_string(size);
    PrintRatio("first check of " + n, f.first / f.bareFirst, "bare pipelined client");
    PrintRatio("second check of " + n + ", all known", f.second / f.bareIds, "bare client's UIDL and LIST");
    PrintRatio("resident growth, first check of " + n, double(f.growth) / double(f.headers), "header bytes received");
    PrintRatio("anonymous resident growth, first check of " + n, double(f.anon) / double(f.headers), "header bytes received");
    PrintRatio("longest stall, first check of " + n + " (/50 ms)", f.stallFirst / 50, "50 ms");
    PrintRatio("longest --status wait, first check of " + n, f.waitFirst / 100, "100 ms");
    PrintRatio("longest stall, refill and sort of " + n, f.stallRefill / 50, "50 ms");
    PrintRatio("longest --status wait, refill and sort of " + n, f.waitRefill / 100, "100 ms");
    PrintRatio("longest stall, --list --json of " + n, f.stallList / 50, "50 ms");
    PrintRatio("longest --status wait, --list --json of " + n, f.waitList / 100, "100 ms");
  }
  if (figures.count(2000) && figures.count(50000)) {
    const Figures &small = figures[2000], &large = figures[50000];
    PrintRatio("first check, ratio at 50,000", (large.first / large.bareFirst) / (small.first / small.bareFirst),
               "the ratio at 2,000");
  }
  return 0;
}
