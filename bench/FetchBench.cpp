// The check's reading of a mailbox of 2,000 messages against Dovecot and GNU mailutils pop3d
// (scripts/bench starts both):
//  - the first check, pipelined, on mailboxes no session has opened yet (the users fresh1..6),
//    next to a bare pipelined client on fresh mailboxes of the same run;
//  - on the warm mailbox "bulk": one command at a time with immediate acknowledgements (as the
//    program runs), pipelined, the bare pipelined client, and the second check that skips known
//    messages by UIDL, each WarmRounds times; one command at a time with delayed
//    acknowledgements once, to show what the immediate ones save.
// Ratios are against one command at a time as the program runs it (immediate acknowledgements)
// or against the bare client; every time is the median of its runs, as a user pays one run.
#include "BarePipelined.h"
#include "BareSocket.h"
#include "BenchRatio.h"
#include "app/MailFetch.h"
#include "mail/TX_Mail.h"
#include "platform/QtSocket.h"
#include "pop3/TX_POP3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A server's first session on a mailbox costs it more than later ones (Dovecot builds its index;
// mailutils renames every message file at UIDL and rewrites every message at QUIT), and each
// fresh mailbox can have only one. scripts/bench gives each server 2 x FreshRounds of them: one
// per round for our check and one for the bare client, so that both are measured on first
// sessions alike.
constexpr int FreshRounds = 3;

double Fetch(const std::string& port, const std::string& user, const TMailBox& previous, TMailBox& fetched,
             TFetchWay way, bool& ok)
{
  QElapsedTimer timer;
  timer.start();
  TPOP3Session session;
  int count = 0;
  ok = session.Open("127.0.0.1", port, 600) && session.Login(user, "secret") && session.Stat(count);
  if (ok) ok = FetchMailbox(session, count, previous, fetched, way).whole && fetched.Count() == count;
  session.Quit();
  benchmark::DoNotOptimize(fetched.Count());
  return timer.nsecsElapsed() / 1e9;
}

std::string Times(const std::vector<double>& seconds)
{
  std::string text;
  char number[32];
  for (const double value : seconds) {
    std::snprintf(number, sizeof number, " %7.3f", value);
    text += number;
  }
  return text;
}

double Median(std::vector<double> seconds)
{
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

constexpr int WarmRounds = 3;

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const struct {
    const char* name;
    const char* portVariable;
    const char* domain;  // after the user name
    const char* absoluteReference;
  } servers[] = {{"Dovecot", "TARVEX_BENCH_POP3_PORT", "", "absolute"},
                 {"mailutils pop3d", "TARVEX_BENCH_MAILUTILS_PORT", "@example.org", "absolute (goal 0.8 s)"}};
  for (const auto& server : servers) {
    const char* port = std::getenv(server.portVariable);
    if (!port) {
      std::fprintf(stderr, "%s is not set; run through scripts/bench\n", server.portVariable);
      return 2;
    }
    const auto user = [&](const std::string& name) { return name + server.domain; };

    // The first check: each round one fresh mailbox for ours and one for the bare client, which
    // of the two goes first alternating, so that the load of the machine falls on both alike.
    std::vector<double> firsts, bareFirsts;
    int bareCount = 0;
    for (int round = 0; round < FreshRounds; ++round) {
      const bool oursFirst = round % 2 == 0;
      const std::string oursBox = user("fresh" + std::to_string(2 * round + (oursFirst ? 1 : 2)));
      const std::string bareBox = user("fresh" + std::to_string(2 * round + (oursFirst ? 2 : 1)));
      double bare = -1;
      if (!oursFirst) bare = BarePipelinedCheck(port, bareBox, bareCount);
      TMailBox empty, fetched;
      bool ok = false;
      firsts.push_back(Fetch(port, oursBox, empty, fetched, TFetchWay::Fastest, ok));
      if (oursFirst) bare = BarePipelinedCheck(port, bareBox, bareCount);
      if (!ok || bare < 0 || bareCount != fetched.Count()) {
        std::fprintf(stderr, "a first check against %s failed (mailboxes %s and %s; run through scripts/bench)\n",
                     server.name, oursBox.c_str(), bareBox.c_str());
        return 1;
      }
      bareFirsts.push_back(bare);
    }

    // The warm mailbox: its first session goes before the ones compared.
    TMailBox empty, warmUp, plainSlow;
    bool ok = false, all = true;
    const double firstOnBulk = Fetch(port, user("bulk"), empty, warmUp, TFetchWay::Fastest, ok);
    all &= ok;
    TQtSocket::SetQuickAck(false);
    const double slow = Fetch(port, user("bulk"), empty, plainSlow, TFetchWay::OneAtATime, ok);
    TQtSocket::SetQuickAck(true);
    all &= ok;
    std::vector<double> quicks, pipes, bares, knowns;
    int count = 0;
    for (int round = 0; round < WarmRounds && all; ++round) {
      TMailBox plain, fast, second;
      quicks.push_back(Fetch(port, user("bulk"), empty, plain, TFetchWay::OneAtATime, ok));
      all &= ok;
      pipes.push_back(Fetch(port, user("bulk"), empty, fast, TFetchWay::Fastest, ok));
      all &= ok;
      int bareWarmCount = 0;
      bares.push_back(BarePipelinedCheck(port, user("bulk"), bareWarmCount));
      all &= bares.back() >= 0 && bareWarmCount == plain.Count();
      knowns.push_back(Fetch(port, user("bulk"), fast, second, TFetchWay::Fastest, ok));
      all &= ok;
      count = plain.Count();
    }
    if (!all) {
      std::fprintf(stderr, "a check against %s failed\n", server.name);
      return 1;
    }

    const double first = Median(firsts), bareFirst = Median(bareFirsts);
    const double quick = Median(quicks), piped = Median(pipes), bareWarm = Median(bares), known = Median(knowns);
    std::printf("%s, check of %d messages (medians):\n", server.name, count);
    std::printf("  first check, each session on a mailbox no session has opened (median, then all %d):\n", FreshRounds);
    std::printf("    pipelined                  %8.3f s  (%s )  %.3f\n", first, Times(firsts).c_str(), first / bareFirst);
    std::printf("    bare pipelined client      %8.3f s  (%s )  1.00\n", bareFirst, Times(bareFirsts).c_str());
    std::printf("  the warm mailbox \"bulk\" (its first session, not compared: %.3f s), median of %d:\n", firstOnBulk, WarmRounds);
    std::printf("    one at a time (quick acks)   %8.3f s  1.00  (%s )\n", quick, Times(quicks).c_str());
    std::printf("    pipelined                    %8.3f s  %.3f  (%s )\n", piped, piped / quick, Times(pipes).c_str());
    std::printf("    bare pipelined client        %8.3f s  %.3f  (%s )\n", bareWarm, bareWarm / quick, Times(bares).c_str());
    std::printf("    second check, known by UIDL  %8.3f s  %.3f  (%s )\n", known, known / quick, Times(knowns).c_str());
    std::printf("    one at a time, delayed acks  %8.3f s  %.3f  (once; the program never runs so)\n", slow, slow / quick);
    const std::string what = std::string(server.name) + ", check of " + std::to_string(count) + ", ";
    PrintRatio(what + "pipelined", piped / quick, "one at a time, quick acks");
    PrintRatio(what + "known by UIDL", known / quick, "one at a time, quick acks");
    PrintRatio(what + "pipelined", piped / bareWarm, "bare pipelined client");
    PrintRatio(what + "first check", first / bareFirst, "bare pipelined client, first session");
    PrintRatio(what + "first check, median (s)", first, server.absoluteReference);
  }
  return 0;
}
