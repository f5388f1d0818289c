// Opening a big message in the source window: ShowSource of a message of 25, 50 and 200 MB (a
// Base64 attachment in lines of 76 characters), until the window has been shown and painted.
// The time per MB at 200 MB next to the time per MB at 25 MB shows whether the cost grows
// linearly; the 50 MB message is compared with the one second a user waits at most.
#include "BenchRatio.h"
#include "DecodeBenchData.h"
#include "windows/TX_Source.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

constexpr std::size_t MB = 1024 * 1024;

std::string Message(std::size_t mb)
{
  std::string text =
      "From: Sender <sender@example.org>\r\n"
      "To: user@example.net\r\n"
      "Subject: A big attachment\r\n"
      "Message-ID: <big." + std::to_string(mb) + "@example.org>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: application/octet-stream; name=\"big.bin\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n";
  text += decode_bench::Base64Body(mb * MB - text.size());
  return text;
}

void CloseAll()
{
  for (TSourceForm* form : SourceForms()) form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

double CpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Cost {
  double wall = 1e9, cpu = 1e9;
};

// From ShowSource until the window's first paint has been handled: wall time, and the CPU time
// of this process (which other programs on a shared machine do not inflate).
Cost Open(std::size_t mb)
{
  const std::string text = Message(mb);
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  ShowSource(text, -1);
  QCoreApplication::processEvents();
  const Cost cost{timer.nsecsElapsed() / 1e9, CpuSeconds() - cpu};
  if (SourceForms().size() != 1 || SourceForms().front()->Text().size() != text.size()) return {-1, -1};
  CloseAll();
  return cost;
}

}  // namespace

int main(int argc, char** argv)
{
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc > 1) {  // bench_Source MB: one message of that size, for a profiler
    const Cost cost = Open(std::strtoul(argv[1], nullptr, 10));
    std::printf("%.3f s, CPU %.3f s\n", cost.wall, cost.cpu);
    return 0;
  }
  Open(1);  // fonts, styles and the first window's set-up are not part of the measure
  struct Size {
    std::size_t mb;
    int rounds;
    Cost best;
  } sizes[] = {{25, 3}, {50, 3}, {200, 1}};
  for (auto& size : sizes)
    for (int round = 0; round < size.rounds; ++round) {
      const Cost cost = Open(size.mb);
      if (cost.wall < 0) {
        std::fprintf(stderr, "the source window did not show the %zu MB message\n", size.mb);
        return 1;
      }
      size.best.wall = std::min(size.best.wall, cost.wall);
      size.best.cpu = std::min(size.best.cpu, cost.cpu);
    }
  std::printf("opening a message in the source window (best of the rounds):\n");
  std::printf("           wall time             CPU time\n");
  for (const auto& size : sizes)
    std::printf("  %4zu MB  %7.3f s %6.2f ms/MB  %7.3f s %6.2f ms/MB\n", size.mb, size.best.wall,
                size.best.wall * 1000 / size.mb, size.best.cpu, size.best.cpu * 1000 / size.mb);
  PrintRatio("source window, wall time per MB at 200 MB", (sizes[2].best.wall / 200) / (sizes[0].best.wall / 25),
             "wall time per MB at 25 MB");
  PrintRatio("source window, CPU time per MB at 200 MB", (sizes[2].best.cpu / 200) / (sizes[0].best.cpu / 25),
             "CPU time per MB at 25 MB");
  PrintRatio("source window, opening 50 MB, wall time", sizes[1].best.wall / 1.0, "1 s");
  PrintRatio("source window, opening 50 MB, CPU time", sizes[1].best.cpu / 1.0, "1 s");
  return 0;
}
