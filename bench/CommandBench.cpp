// What it costs a command on a message to confirm first that its number still names the message
// chosen (scripts/bench starts the Dovecot with the 2,000 messages of the user bulk): a whole
// command session (connect, login, the confirmation, RETR, QUIT) against the same session
// without the confirmation, by UIDL n and by TOP n 0; and one UIDL of all 2,000 messages, which
// a deletion of several messages asks for, against the session without it.
#include "BenchRatio.h"
#include "app/MessageConfirm.h"
#include "pop3/TX_POP3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 200;
constexpr int Chosen = 1000;  // the message the commands act on

// One command session: connect, log in, Step (false: it failed), QUIT. Seconds.
double Session(const std::string& Port, const std::function<bool(TPOP3Session&)>& Step, bool& Ok)
{
  QElapsedTimer timer;
  timer.start();
  TPOP3Session session;
  Ok = session.Open("127.0.0.1", Port, 60) && session.Login("bulk", "secret") && Step(session) && Ok;
  session.Quit();
  return timer.nsecsElapsed() / 1e9;
}

// The median of Rounds sessions, the variants taking turns so that the machine's ups and downs
// fall on all of them alike.
std::vector<double> Medians(const std::string& Port, const std::vector<std::function<bool(TPOP3Session&)>>& Steps,
                            bool& Ok)
{
  std::vector<std::vector<double>> times(Steps.size());
  for (int round = 0; round < Rounds; ++round)
    for (std::size_t i = 0; i < Steps.size(); ++i) times[i].push_back(Session(Port, Steps[i], Ok));
  std::vector<double> medians;
  for (auto& t : times) {
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    medians.push_back(t[t.size() / 2]);
  }
  return medians;
}

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const char* port = std::getenv("TARVEX_BENCH_POP3_PORT");
  if (!port) {
    std::fprintf(stderr, "TARVEX_BENCH_POP3_PORT is not set; run through scripts/bench\n");
    return 2;
  }

  // The message as a check saw it: its unique id and its header lines.
  TMessageMark byId{Chosen, {}, {}};
  bool ok = true;
  Session(port, [&](TPOP3Session& s) { return s.Uidl(Chosen, byId.uidl) && s.Top(Chosen, byId.headers); }, ok);
  TMessageMark byHeaders = byId;
  byHeaders.uidl.clear();

  const auto confirmed = [](TPOP3Session& s, const TMessageMark& mark) {
    return ConfirmMessages(s, {mark}).front().where == TWhere::Here;
  };
  const auto retr = [](TPOP3Session& s) {
    std::string text;
    const bool result = s.Retr(Chosen, text);
    benchmark::DoNotOptimize(text.size());
    return result;
  };
  const std::vector<double> t = Medians(
      port,
      {retr,
       [&](TPOP3Session& s) { return confirmed(s, byId) && retr(s); },
       [&](TPOP3Session& s) { return confirmed(s, byHeaders) && retr(s); },
       [](TPOP3Session&) { return true; },
       [](TPOP3Session& s) {
         std::vector<std::pair<int, std::string>> ids;
         return s.UidlAll(ids) && ids.size() == 2000;
       }},
      ok);
  // The round trip itself, without the noise of logging in: each step timed alone, Rounds times
  // in one session.
  std::vector<double> uidlOne, topOne, retrOne;
  Session(port, [&](TPOP3Session& s) {
    for (int round = 0; round < Rounds; ++round) {
      QElapsedTimer timer;
      std::string text;
      timer.start();
      ok = s.Uidl(Chosen, text) && ok;
      uidlOne.push_back(timer.nsecsElapsed() / 1e9);
      timer.start();
      ok = s.Top(Chosen, text) && ok;
      topOne.push_back(timer.nsecsElapsed() / 1e9);
      timer.start();
      ok = retr(s) && ok;
      retrOne.push_back(timer.nsecsElapsed() / 1e9);
    }
    return true;
  }, ok);
  const auto median = [](std::vector<double> t) {
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return t[t.size() / 2];
  };
  if (!ok) {
    std::fprintf(stderr, "a session against Dovecot failed\n");
    return 1;
  }
  std::printf("median of %d sessions against Dovecot, message %d of 2000:\n", Rounds, Chosen);
  std::printf("  open (RETR) as before           %7.3f ms\n", t[0] * 1e3);
  std::printf("  open confirmed by UIDL n        %7.3f ms  (+%.3f ms)\n", t[1] * 1e3, (t[1] - t[0]) * 1e3);
  std::printf("  open confirmed by TOP n 0       %7.3f ms  (+%.3f ms)\n", t[2] * 1e3, (t[2] - t[0]) * 1e3);
  std::printf("  session without a command       %7.3f ms\n", t[3] * 1e3);
  std::printf("  session with one UIDL of 2000   %7.3f ms  (+%.3f ms)\n", t[4] * 1e3, (t[4] - t[3]) * 1e3);
  std::printf("one command alone, in one session: UIDL n %.3f ms, TOP n 0 %.3f ms, RETR n %.3f ms\n",
              median(uidlOne) * 1e3, median(topOne) * 1e3, median(retrOne) * 1e3);
  PrintRatio("UIDL n / RETR n, each alone in a session", median(uidlOne) / median(retrOne), "RETR of the message");
  PrintRatio("TOP n 0 / RETR n, each alone in a session", median(topOne) / median(retrOne), "RETR of the message");
  PrintRatio("open: confirmed by UIDL n / RETR alone", t[1] / t[0], "the same session without UIDL n");
  PrintRatio("open: confirmed by TOP n 0 / RETR alone", t[2] / t[0], "the same session without TOP n 0");
  PrintRatio("delete of several: one UIDL of 2000 / none", t[4] / t[3], "the same session without UIDL");
  return 0;
}
