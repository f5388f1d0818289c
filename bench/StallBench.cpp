// How long the window's thread stops answering while it works. The main window runs offscreen
// with its single-instance guard; a 1 ms timer in its thread notes the largest gap between two
// of its ticks during
//  - the first check of the 2,000 messages of the benchmark Dovecot's user "bulk",
//  - the refill and sort of the list of those 2,000 messages,
//  - the RETR of the 50 MB message of the user "big",
// while another thread asks the running window for its status (what `tarvex --status` sends)
// every 20 ms and notes the longest wait for an answer.
#include "BenchRatio.h"
#include "BenchRun.h"
#include "QuietParts.h"
#include "WindowProbes.h"
#include "app/TX_Consts.h"
#include "app/TX_Form.h"
#include "mail/TX_Mail.h"
#include "platform/SingleInstance.h"
#include "pop3/TX_POP3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int Rounds = 3;

std::unique_ptr<TTarvexForm> MakeForm()
{
  auto options = std::make_unique<TOptions>(nullptr);
  PointAtBulk(*options);
  options->Checking = false;  // no timer: the benchmark starts each check
  options->CheckOnStartup = false;
  return QuietForm(std::move(options));
}

struct Phase {
  const char* name;
  double best = 1e9, worst = 0;
  void Add(double ms)
  {
    best = std::min(best, ms);
    worst = std::max(worst, ms);
  }
};

}  // namespace

int main(int argc, char** argv)
{
  // The settings and the single-instance guard stay in folders of this run.
  QTemporaryDir config, runtime;
  if (!UseRunFolders(config, &runtime)) return 2;
  QApplication app(argc, argv);
  if (!BenchServerKnown()) return 2;

  Phase check{"first check of 2,000"}, fill{"list refill and sort of 2,000"}, retr{"RETR of one 50 MB message"};
  GapMeter meter;
  std::unique_ptr<StatusProbe> probe;
  double statusLongest = 0;
  int answered = 0, unanswered = 0;
  for (int round = 0; round < Rounds; ++round) {
    auto form = MakeForm();
    if (!form->FormCreate()) {
      std::fprintf(stderr, "another copy holds the single-instance guard\n");
      return 1;
    }
    if (!probe) probe = std::make_unique<StatusProbe>();
    meter.Start();
    const bool checked = form->CheckMail(false);
    check.Add(meter.StopMs());
    if (!checked || form->MailBox().Count() != 2000) {
      std::fprintf(stderr, "the check against the benchmark server failed\n");
      return 1;
    }
    meter.Start();
    form->FillMailView();
    fill.Add(meter.StopMs());

    TPOP3Session session;
    TSharedText text;
    int size = 0;
    meter.Start();
    // As the window opens a message: its size is known from the check.
    const bool retrieved = session.Open("127.0.0.1", BenchPop3Port(), 600) && session.Login("big", "secret") &&
                           session.List(1, size) && session.Retr(1, text, size);
    retr.Add(meter.StopMs());
    session.Quit();
    if (!retrieved) {
      std::fprintf(stderr, "RETR of the big message failed\n");
      return 1;
    }
    // Before the next round's window takes the guard, let this one's requests end.
    probe->Stop();
    statusLongest = std::max(statusLongest, probe->LongestMs());
    answered += probe->Answered();
    unanswered += probe->Unanswered();
    probe.reset();
    form.reset();
    QCoreApplication::processEvents();
  }
  std::printf("longest gap between the ticks of a 1 ms timer in the window's thread, best and worst of %d rounds:\n", Rounds);
  for (const Phase* phase : {&check, &fill, &retr})
    std::printf("  %-32s %8.1f ms  %8.1f ms\n", phase->name, phase->best, phase->worst);
  std::printf("status requests meanwhile: %d answered, the longest in %.1f ms; %d unanswered\n", answered,
              statusLongest, unanswered);
  for (const Phase* phase : {&check, &fill, &retr})
    PrintRatio(std::string("longest stall, ") + phase->name + ", worst round", phase->worst / 50, "50 ms");
  PrintRatio("longest wait for a --status answer (ms)", statusLongest / 100, "100 ms");
  if (unanswered > 0) PrintRatio("--status requests unanswered", unanswered, "none");
  return 0;
}
