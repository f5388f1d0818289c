// The check's reading of a mailbox of 2,000 messages against Dovecot and GNU mailutils pop3d
// (scripts/bench starts both): one command at a time without and with immediate
// acknowledgements, pipelined, and the second check that skips known messages by UIDL.
#include "BenchRatio.h"
#include "app/MailFetch.h"
#include "mail/TX_Mail.h"
#include "platform/QtSocket.h"
#include "pop3/TX_POP3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const struct {
    const char* name;
    const char* portVariable;
    const char* user;
  } servers[] = {{"Dovecot", "TARVEX_BENCH_POP3_PORT", "bulk"},
                 {"mailutils pop3d", "TARVEX_BENCH_MAILUTILS_PORT", "bulk@example.org"}};
  for (const auto& server : servers) {
    const char* port = std::getenv(server.portVariable);
    if (!port) {
      std::fprintf(stderr, "%s is not set; run through scripts/bench\n", server.portVariable);
      return 2;
    }
    TMailBox empty, plainSlow, plain, fast, second;
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
    // The first check comes first, on the mailbox as the server holds it before any client: a
    // server may rewrite its mailbox once a client has asked for unique ids (mailutils does),
    // and a long session before it changes what the first check finds.
    const double piped = Fetch(port, server.user, empty, fast, TFetchWay::Fastest, ok3);
    TQtSocket::SetQuickAck(false);
    const double slow = Fetch(port, server.user, empty, plainSlow, TFetchWay::OneAtATime, ok1);
    TQtSocket::SetQuickAck(true);
    const double quick = Fetch(port, server.user, empty, plain, TFetchWay::OneAtATime, ok2);
    const double known = Fetch(port, server.user, fast, second, TFetchWay::Fastest, ok4);
    if (!(ok1 && ok2 && ok3 && ok4)) {
      std::fprintf(stderr, "a check against %s failed\n", server.name);
      return 1;
    }
    std::printf("%s, check of %d messages:\n", server.name, plain.Count());
    std::printf("  one at a time, delayed acks  %8.3f s  1.00\n", slow);
    std::printf("  one at a time, quick acks    %8.3f s  %.3f\n", quick, quick / slow);
    std::printf("  pipelined (first check)      %8.3f s  %.3f\n", piped, piped / slow);
    std::printf("  second check, known by UIDL  %8.3f s  %.3f\n", known, known / slow);
    const std::string what = std::string(server.name) + ", check of " + std::to_string(plain.Count()) + ", ";
    PrintRatio(what + "quick acks", quick / slow, "one at a time, delayed acks");
    PrintRatio(what + "pipelined", piped / slow, "one at a time, delayed acks");
    PrintRatio(what + "known by UIDL", known / slow, "one at a time, delayed acks");
    PrintRatio(what + "pipelined", piped / quick, "one at a time, quick acks");
    PrintRatio(what + "first check (s)", piped, "absolute (goal 0.8 s on mailutils)");
  }
  return 0;
}
