// The main window's whole mail check (CheckMail: the session, the mailbox with its Message-ID
// carry-over, the refill and sort of the list, the tray and status display) of the 2,000
// messages of the benchmark Dovecot's user "bulk", next to the bare session sequence of the
// same commands (STAT, then TOP n 0 and LIST n for every message) measured in the same run.
// The window runs offscreen with a tray shell and sound that do nothing.
//  - first check: a fresh window, every message is new;
//  - repeat check: the same window again, every message is known and looked up by Message-ID;
//  - the refill and sort of the list alone (FillMailView of 2,000 rows).
#include "BenchRatio.h"
#include "BenchRun.h"
#include "QuietParts.h"
#include "app/TX_Form.h"
#include "mail/TX_Mail.h"
#include "pop3/TX_POP3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int Rounds = 7;

// Wall time and this process's CPU time (user + system) of one measured run, in seconds.
struct Cost {
  double wall = 1e9, cpu = 1e9;
  void Best(const Cost& other)
  {
    wall = std::min(wall, other.wall);
    cpu = std::min(cpu, other.cpu);
  }
};

double CpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename F>
Cost Measure(F run)
{
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  if (!run()) return {-1, -1};
  return {timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu};
}

std::unique_ptr<TTarvexForm> MakeForm()
{
  auto options = std::make_unique<TOptions>();
  PointAtBulk(*options);
  return QuietForm(std::move(options));
}

// The bare sequence, as the POP3 benchmark runs it.
bool SessionSequence(int& messages)
{
  TPOP3Session session;
  if (!session.Open("127.0.0.1", BenchPop3Port(), 60) || !session.Login("bulk", "secret") || !session.Stat(messages)) return false;
  std::string headers;
  int size = 0;
  for (int n = 1; n <= messages; ++n) {
    if (!session.Top(n, headers) || !session.List(n, size)) return false;
    benchmark::DoNotOptimize(headers.data());
  }
  session.Quit();
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  // The settings the window reads and writes stay in a folder of this run.
  QTemporaryDir config;
  if (!UseRunFolders(config)) return 2;
  QApplication app(argc, argv);
  if (!BenchServerKnown()) return 2;

  Cost bare, first, repeat, fill;
  int messages = 0;
  int rows = 0;
  bool failed = false;
  for (int round = 0; round < Rounds && !failed; ++round) {
    // The order alternates, so that a warm or a busy server favours neither side.
    const auto sequence = [&] {
      const Cost cost = Measure([&] { return SessionSequence(messages); });
      failed |= cost.wall < 0;
      bare.Best(cost);
    };
    if (round % 2 == 0) sequence();
    auto form = MakeForm();
    const Cost one = Measure([&] { return form->CheckMail(false); });
    const Cost two = Measure([&] { return form->CheckMail(false); });
    failed |= one.wall < 0 || two.wall < 0;
    first.Best(one);
    repeat.Best(two);
    fill.Best(Measure([&] { form->FillMailView(); return true; }));
    rows = form->MailBox().Count();
    if (round % 2 == 1) sequence();
  }
  if (failed || rows != messages) {
    std::fprintf(stderr, "the check against the benchmark server failed\n");
    return 1;
  }
  std::printf("whole CheckMail of %d messages against the bare session sequence, best of %d:\n", messages, Rounds);
  std::printf("                     wall time           CPU time of this process\n");
  std::printf("  session sequence   %7.3f s            %7.3f s\n", bare.wall, bare.cpu);
  std::printf("  first check        %7.3f s  x %5.3f   %7.3f s  x %5.3f  (all new)\n", first.wall,
              first.wall / bare.wall, first.cpu, first.cpu / bare.cpu);
  std::printf("  repeat check       %7.3f s  x %5.3f   %7.3f s  x %5.3f  (all known)\n", repeat.wall,
              repeat.wall / bare.wall, repeat.cpu, repeat.cpu / bare.cpu);
  std::printf("  list refill + sort %7.3f s  = %4.1f %% of the session sequence's wall time\n", fill.wall,
              100 * fill.wall / bare.wall);
  const std::string what = "whole CheckMail of " + std::to_string(messages) + ", ";
  PrintRatio(what + "first check, wall", first.wall / bare.wall, "bare session sequence");
  PrintRatio(what + "repeat check, wall", repeat.wall / bare.wall, "bare session sequence");
  PrintRatio(what + "first check, CPU", first.cpu / bare.cpu, "bare session sequence");
  PrintRatio("list refill and sort of " + std::to_string(rows), fill.wall / bare.wall, "bare session sequence");
  return 0;
}
