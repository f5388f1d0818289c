// The main window's whole mail check (CheckMail: the session, the mailbox with its Message-ID
// carry-over, the refill and sort of the list, the tray and status display) of the 2,000
// messages of the benchmark Dovecot's user "bulk", next to the bare pipelined client doing the
// same commands the same way, measured in the same run:
//  - first check: a fresh window, every message is new; the bare client sends USER, PASS, STAT,
//    then UIDL, LIST and TOP n 0 for every message together;
//  - repeat check: the same window again, every message known by its unique id; the bare client
//    sends UIDL and LIST alone;
//  - the refill and sort of the list alone (FillMailView of 2,000 rows).
// Figures are the medians of the rounds. The window runs offscreen with a tray shell and sound
// that do nothing.
#include "BarePipelined.h"
#include "BenchRatio.h"
#include "BenchRun.h"
#include "QuietParts.h"
#include "app/TX_Form.h"
#include "mail/TX_Mail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 7;

double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// Wall seconds of one run, or -1 when it failed.
template <typename F>
double Measure(F run)
{
  QElapsedTimer timer;
  timer.start();
  if (!run()) return -1;
  return timer.nsecsElapsed() / 1e9;
}

std::unique_ptr<TTarvexForm> MakeForm()
{
  auto options = std::make_unique<TOptions>();
  PointAtBulk(*options);
  return QuietForm(std::move(options));
}

}  // namespace

int main(int argc, char** argv)
{
  // The settings the window reads and writes stay in a folder of this run.
  QTemporaryDir config;
  if (!UseRunFolders(config)) return 2;
  QApplication app(argc, argv);
  if (!BenchServerKnown()) return 2;

  std::vector<double> bare, bareIds, first, repeat, fill;
  int messages = 0;
  int rows = 0;
  bool failed = false;
  const std::string port = BenchPop3Port();
  for (int round = 0; round < Rounds && !failed; ++round) {
    // The order alternates, so that a warm or a busy server favours neither side.
    const auto bareFirst = [&] {
      bare.push_back(BarePipelinedCheck(port, "bulk", messages));
      failed |= bare.back() < 0;
    };
    if (round % 2 == 0) bareFirst();
    auto form = MakeForm();
    first.push_back(Measure([&] { return form->CheckMail(false); }));
    repeat.push_back(Measure([&] { return form->CheckMail(false); }));
    int known = 0;
    bareIds.push_back(BarePipelinedCheck(port, "bulk", known, false));
    failed |= first.back() < 0 || repeat.back() < 0 || bareIds.back() < 0;
    fill.push_back(Measure([&] { form->FillMailView(); return true; }));
    rows = form->MailBox().Count();
    if (round % 2 == 1) bareFirst();
  }
  if (failed || rows != messages) {
    std::fprintf(stderr, "the check against the benchmark server failed\n");
    return 1;
  }
  const double b = Median(bare), ids = Median(bareIds), one = Median(first), two = Median(repeat), refill = Median(fill);
  std::printf("whole CheckMail of %d messages against the bare pipelined client, median of %d:\n", messages, Rounds);
  std::printf("  bare client, all commands    %7.3f s\n", b);
  std::printf("  bare client, UIDL and LIST   %7.3f s\n", ids);
  std::printf("  first check                  %7.3f s  x %5.3f of the bare client  (all new)\n", one, one / b);
  std::printf("  repeat check                 %7.3f s  x %5.3f of its UIDL and LIST  (all known)\n", two, two / ids);
  std::printf("  list refill + sort           %7.3f s  = %4.1f %% of the bare client's time\n", refill, 100 * refill / b);
  const std::string what = "whole CheckMail of " + std::to_string(messages) + ", ";
  PrintRatio(what + "first check", one / b, "bare pipelined client");
  PrintRatio(what + "repeat check", two / ids, "bare client's UIDL and LIST");
  PrintRatio("list refill and sort of " + std::to_string(rows), refill / b, "bare pipelined client");
  return 0;
}
