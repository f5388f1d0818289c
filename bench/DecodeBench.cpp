// Decoding speed: Base64 and quoted-printable bodies next to `base64 -d` and Python's quopri on
// the same input, decoding time at 1, 4 and 16 MB to show that it grows linearly, and the
// Message-ID carry-over of a mail check of 10,000 messages.
//
// Every reference runs in the same program run; the summary after the table prints the ratios.
// The machine is shared, so the summary compares CPU time (ours: the benchmark's CPU time;
// base64 -d: the child process's user + system time; quopri: Python's process_time), which
// other programs running meanwhile disturb far less than wall time.
#include "BenchRatio.h"
#include "DecodeBenchData.h"

#include "decode/Mime.h"
#include "decode/TX_Decode.h"
#include "mail/TX_Mail.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace decode_bench;

namespace {

constexpr std::size_t MB = 1024 * 1024;

const std::string& Base64Input(std::size_t mb)
{
  static std::map<std::size_t, std::string> cache;
  auto& s = cache[mb];
  if (s.empty()) s = Base64Body(mb * MB);
  return s;
}

const std::string& QPInput(std::size_t mb)
{
  static std::map<std::size_t, std::string> cache;
  auto& s = cache[mb];
  if (s.empty()) s = QPBody(mb * MB);
  return s;
}

// The inputs of the external references are files in a folder of this run.
const fs::path& WorkDir()
{
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tarvex-decode-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

fs::path WriteInput(const std::string& name, const std::string& data)
{
  const fs::path path = WorkDir() / name;
  if (!fs::exists(path)) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  return path;
}

double ChildrenCpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string ReadCommand(const std::string& command)
{
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// ---- Base64 ---------------------------------------------------------------------------------

void BM_DecodeBase64Text(benchmark::State& state)
{
  const std::string& input = Base64Input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DecodeBase64Text(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeBase64Text)->Arg(1)->Arg(4)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

// `base64 -d -i` (-i: skip the CR of the CR LF line ends as our decoder skips every byte
// outside the alphabet), reading the file and writing to /dev/null; the CPU time of the shell
// and base64 together.
void BM_Reference_base64_d(benchmark::State& state)
{
  const fs::path input = WriteInput("base64-20.txt", Base64Input(20));
  const std::string command = "base64 -d -i '" + input.string() + "' > /dev/null";
  for (auto _ : state) {
    const double start = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("base64 -d failed");
      return;
    }
    state.SetIterationTime(ChildrenCpuSeconds() - start);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Base64Input(20).size()));
}
BENCHMARK(BM_Reference_base64_d)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Quoted-printable -----------------------------------------------------------------------

void BM_DecodeQPText(benchmark::State& state)
{
  const std::string& input = QPInput(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DecodeQPText(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeQPText)->Arg(1)->Arg(4)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

// Python's quopri.decodestring (binascii.a2b_qp, in C) on the same bytes, timed inside Python
// (process_time) so that the interpreter's start is not counted.
void BM_Reference_quopri(benchmark::State& state)
{
  const fs::path input = WriteInput("qp-20.txt", QPInput(20));
  const std::string command =
      "python3 -c 'import quopri, sys, time\n"
      "data = open(sys.argv[1], \"rb\").read()\n"
      "start = time.process_time()\n"
      "quopri.decodestring(data)\n"
      "print(time.process_time() - start)' '" + input.string() + "'";
  for (auto _ : state) {
    const std::string seconds = ReadCommand(command);
    if (seconds.empty()) {
      state.SkipWithError("python3 quopri failed");
      return;
    }
    state.SetIterationTime(std::stod(seconds));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * QPInput(20).size()));
}
BENCHMARK(BM_Reference_quopri)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Header values --------------------------------------------------------------------------

void BM_DecodeHeader(benchmark::State& state)
{
  const std::string input = EncodedWords(static_cast<std::size_t>(state.range(0)) * MB);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeHeader(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeHeader)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_DecodeHeaderNested(benchmark::State& state)
{
  const std::string input = NestedOpenWords(static_cast<std::size_t>(state.range(0)) * MB);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeHeader(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeHeaderNested)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// ---- The Message-ID carry-over of a check ---------------------------------------------------

// The previous check's mailbox and this check's: half of the messages are known (their
// Message-IDs differ in letter case only), half are new.
struct Check {
  TMailBox previous, current;
  explicit Check(int count)
  {
    for (int i = 0; i < count; ++i) previous.Add(i + 1, 900, HeaderText(i, "example.org"));
    for (int i = 0; i < count; ++i) current.Add(i + 1, 900, HeaderText(i + count / 2, "EXAMPLE.ORG"));
  }
};

// What a check does: for each new message, its Message-ID looked up in the previous mailbox.
// The previous mailbox is a new one in every check, so every iteration starts without an index.
void BM_CarryOver(benchmark::State& state)
{
  Check check(static_cast<int>(state.range(0)));
  int known = 0;
  for (auto _ : state) {
    check.previous.Items(0).SetText(check.previous.Items(0).Text());  // the index starts afresh
    known = 0;
    for (int i = 0; i < check.current.Count(); ++i)
      if (check.previous.IndexOfMessageID(check.current.Items(i).GetMessageID()) >= 0) ++known;
  }
  state.counters["known"] = known;
}
BENCHMARK(BM_CarryOver)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same look-ups as a search from index 0 that decodes every Message-ID it passes.
void BM_CarryOverLinearSearch(benchmark::State& state)
{
  Check check(static_cast<int>(state.range(0)));
  const auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  };
  int known = 0;
  for (auto _ : state) {
    known = 0;
    for (int i = 0; i < check.current.Count(); ++i) {
      const std::string id = upper(check.current.Items(i).GetMessageID());
      for (int j = 0; j < check.previous.Count(); ++j)
        if (upper(check.previous.Items(j).GetMessageID()) == id) {
          ++known;
          break;
        }
    }
  }
  state.counters["known"] = known;
}
BENCHMARK(BM_CarryOverLinearSearch)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Summary --------------------------------------------------------------------------------

// Prints the table as usual and keeps each benchmark's CPU time per iteration, in seconds (the
// manual time of the references, which is CPU time too).
class Collector : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override
  {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      for (const char* suffix : {"/manual_time", "/iterations:5", "/iterations:1"}) {
        const auto at = name.find(suffix);
        if (at != std::string::npos) name.erase(at, std::string(suffix).size());
      }
      const bool manual = run.benchmark_name().find("/manual_time") != std::string::npos;
      seconds[name] = (manual ? run.real_accumulated_time : run.cpu_accumulated_time) / static_cast<double>(run.iterations);
    }
  }
  double Get(const std::string& name) const
  {
    const auto it = seconds.find(name);
    return it == seconds.end() ? 0.0 : it->second;
  }
};

// ---- Linearity ------------------------------------------------------------------------------

double ThreadCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Time per MB at 1, 4 and 16 MB of input. Each round decodes the same number of bytes at every
// size (16 inputs of 1 MB, 4 of 4 MB, one of 16 MB), the sizes taking turns, and each size keeps
// its best round: the machine is shared, and what other programs take from a round is noise,
// not the decoder's cost.
void Linearity()
{
  constexpr int Rounds = 9;
  constexpr std::size_t Sizes[] = {1, 4, 16};
  struct Decoder {
    const char* name;
    std::string (*input)(std::size_t mb);
    std::string (*decode)(std::string_view text);
  } decoders[] = {
      {"DecodeBase64Text", [](std::size_t mb) { return Base64Input(mb); }, [](std::string_view t) { return DecodeBase64Text(t); }},
      {"DecodeQPText", [](std::size_t mb) { return QPInput(mb); }, [](std::string_view t) { return DecodeQPText(t); }},
      {"DecodeHeader", [](std::size_t mb) { return EncodedWords(mb * MB); }, [](std::string_view t) { return DecodeHeader(t); }},
      {"DecodeHeaderNested", [](std::size_t mb) { return NestedOpenWords(mb * MB); }, [](std::string_view t) { return DecodeHeader(t); }},
  };
  std::printf("\nLinearity: CPU time per MB at 1, 4 and 16 MB, best of %d rounds of 16 MB each (equal figures mean linear time)\n", Rounds);
  for (const auto& decoder : decoders) {
    std::string inputs[3];
    double best[3] = {1e9, 1e9, 1e9};
    for (int k = 0; k < 3; ++k) inputs[k] = decoder.input(Sizes[k]);
    for (int round = 0; round < Rounds; ++round)
      for (int k = 0; k < 3; ++k) {
        const double start = ThreadCpuSeconds();
        for (std::size_t n = 0; n < 16 / Sizes[k]; ++n) benchmark::DoNotOptimize(decoder.decode(inputs[k]));
        best[k] = std::min(best[k], ThreadCpuSeconds() - start);
      }
    const double perMB[3] = {best[0] * 1000 / 16, best[1] * 1000 / 16, best[2] * 1000 / 16};
    std::printf("  %-22s %7.2f  %7.2f  %7.2f ms/MB   per MB, 16 MB takes %5.2f times 1 MB\n", decoder.name, perMB[0],
                perMB[1], perMB[2], perMB[2] / perMB[0]);
    PrintRatio(std::string(decoder.name) + ", time per MB at 16 MB", perMB[2] / perMB[0], "time per MB at 1 MB");
  }
}

void Summary(const Collector& c)
{
  const auto ms = [](double s) { return s * 1000.0; };
  std::printf("\n== Summary (CPU time; ratio: ours / reference, below 1 means ours is faster)\n");
  const double b64 = c.Get("BM_DecodeBase64Text/20"), b64ref = c.Get("BM_Reference_base64_d");
  const double qp = c.Get("BM_DecodeQPText/20"), qpref = c.Get("BM_Reference_quopri");
  if (b64 > 0 && b64ref > 0)
    std::printf("Base64, 20 MB body:            DecodeBase64Text %8.1f ms   base64 -d %8.1f ms   ratio %.2f\n",
                ms(b64), ms(b64ref), b64 / b64ref);
  if (b64 > 0 && b64ref > 0) PrintRatio("Base64 body of 20 MB, CPU", b64 / b64ref, "base64 -d");
  if (qp > 0 && qpref > 0)
    std::printf("Quoted-printable, 20 MB body:  DecodeQPText     %8.1f ms   quopri    %8.1f ms   ratio %.2f\n",
                ms(qp), ms(qpref), qp / qpref);
  if (qp > 0 && qpref > 0) PrintRatio("quoted-printable body of 20 MB, CPU", qp / qpref, "Python quopri");
  Linearity();
  const double indexed1k = c.Get("BM_CarryOver/1000"), indexed10k = c.Get("BM_CarryOver/10000");
  const double linear500 = c.Get("BM_CarryOverLinearSearch/500"), linear1k = c.Get("BM_CarryOverLinearSearch/1000");
  std::printf("\nMessage-ID carry-over of a check (IndexOfMessageID for every message):\n");
  if (indexed1k > 0 && indexed10k > 0)
    std::printf("  indexed:        1,000 in 1,000 %9.1f ms   10,000 in 10,000 %9.1f ms  (x%.1f for 10 times the messages)\n",
                ms(indexed1k), ms(indexed10k), indexed10k / indexed1k);
  if (linear500 > 0 && linear1k > 0) {
    std::printf("  linear search:    500 in   500 %9.1f ms    1,000 in  1,000 %9.1f ms  (x%.1f for twice the messages)\n",
                ms(linear500), ms(linear1k), linear1k / linear500);
    std::printf("  linear search, 10,000 in 10,000, extrapolated from 1,000 (x100): %.1f s; the index is %.0f times faster\n",
                linear1k * 100, indexed10k > 0 ? linear1k * 100 / indexed10k : 0.0);
    if (indexed10k > 0)
      PrintRatio("Message-ID carry-over, 10,000 in 10,000", indexed10k / (linear1k * 100), "linear search (extrapolated)");
  }
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  Summary(collector);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(WorkDir(), ignored);
  return 0;
}
