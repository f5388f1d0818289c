// Opening a big message in the source window: ShowSource of a message of 25, 50 and 200 MB (a
// Base64 attachment in lines of 76 characters), shared with the window as the main window shares
// it. Each size is opened Rounds times; the figures are the medians, the stalls the worst:
//  - until the window is shown and painted with the text's beginning;
//  - until the memo holds the whole text (it goes in a piece at a time while the event loop runs);
//  - the longest stall of the window's thread meanwhile (the largest gap of a 1 ms timer);
//  - the resident growth, at its peak (VmHWM) and once the text is in (VmRSS), beyond what was
//    resident when the opening began, against the message's size.
// The time per MB at 200 MB next to the time per MB at 25 MB shows whether the cost grows
// linearly; the 50 MB message is compared with the one second a user waits at most.
#include "BenchMemory.h"
#include "BenchRatio.h"
#include "DecodeBenchData.h"
#include "WindowProbes.h"
#include "windows/TX_Source.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

constexpr int Rounds = 3;

double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

struct Cost {
  double view = -1, whole = -1, stall = -1;
  long long peak = -1, resting = -1;
};

Cost Open(std::size_t mb)
{
  const auto text = std::make_shared<const std::string>(Message(mb));
  GapMeter meter;
  MemoryGrowth memory;
  if (!memory.Start()) return {};
  Cost cost;
  QElapsedTimer timer;
  meter.Start();
  timer.start();
  ShowSource(text, -1);
  QCoreApplication::processEvents();
  cost.view = timer.nsecsElapsed() / 1e9;
  const std::vector<TSourceForm*> forms = SourceForms();
  if (forms.size() != 1 || forms.front()->Text().size() != text->size()) return {};
  while (forms.front()->Filling()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  cost.whole = timer.nsecsElapsed() / 1e9;
  cost.stall = meter.StopMs();
  cost.peak = memory.PeakBytes();
  cost.resting = memory.RestingBytes();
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
    std::printf("shown %.3f s, whole %.3f s, longest stall %.1f ms, peak %.1f MB, resting %.1f MB\n", cost.view, cost.whole,
                cost.stall, cost.peak / 1e6, cost.resting / 1e6);
    return 0;
  }
  Open(1);  // fonts, styles and the first window's set-up are not part of the measure
  struct Size {
    std::size_t mb;
    Cost median;
    double stall = 0;
    long long peak = 0, resting = 0;
  } sizes[] = {{25, {}}, {50, {}}, {200, {}}};
  for (auto& size : sizes) {
    std::vector<double> view, whole;
    for (int round = 0; round < Rounds; ++round) {
      const Cost cost = Open(size.mb);
      if (cost.whole < 0) {
        std::fprintf(stderr, "the source window did not show the %zu MB message\n", size.mb);
        return 1;
      }
      view.push_back(cost.view);
      whole.push_back(cost.whole);
      size.stall = std::max(size.stall, cost.stall);
      size.peak = std::max(size.peak, cost.peak);
      size.resting = std::max(size.resting, cost.resting);
    }
    size.median.view = Median(view);
    size.median.whole = Median(whole);
  }
  std::printf("opening a message in the source window (median of %d rounds; stall and memory the worst):\n", Rounds);
  std::printf("  size     shown s   whole s   ms/MB   longest stall   peak growth   resting growth\n");
  for (const auto& size : sizes)
    std::printf("  %4zu MB  %7.3f   %7.3f  %6.2f   %8.1f ms   %8.1f MB   %8.1f MB\n", size.mb, size.median.view,
                size.median.whole, size.median.whole * 1000 / size.mb, size.stall, size.peak / 1e6, size.resting / 1e6);
  const double mb = 1024.0 * 1024.0;
  PrintRatio("source window, whole text per MB at 200 MB", (sizes[2].median.whole / 200) / (sizes[0].median.whole / 25),
             "whole text per MB at 25 MB");
  PrintRatio("source window, 50 MB shown (median)", sizes[1].median.view / 1.0, "1 s");
  PrintRatio("source window, 50 MB whole text in (median)", sizes[1].median.whole / 1.0, "1 s");
  PrintRatio("source window, longest stall opening 200 MB", sizes[2].stall / 100, "100 ms");
  PrintRatio("source window, peak resident growth, 200 MB", sizes[2].peak / (200 * mb), "the message's size");
  return 0;
}
