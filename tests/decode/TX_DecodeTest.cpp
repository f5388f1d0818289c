// Unit TX_Decode: the body decoders and their hourglass.
#include "decode/Hourglass.h"
#include "decode/TX_Decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {
// Records the hook's calls.
struct HookLog {
  // Names of the hook's calls, in the order they came.
  std::vector<std::string> calls;
  HourglassHook Hook()
  {
    // The lambdas capture this, so the log must outlive the hook; the tests declare it first, so
    // the hook is destroyed before it.
    return {[this] { calls.push_back("show"); }, [this] { calls.push_back("restore"); }};
  }
};
}  // namespace

TEST(TX_Decode, DecodeBase64TextKeepsZeroBytes)
{
  EXPECT_EQ(DecodeBase64Text(""), "");
  EXPECT_EQ(DecodeBase64Text("QQBC"), "A\0B"s);  // a header's B word would stop at the zero
  EXPECT_EQ(DecodeBase64Text("AAAA"), "\0\0\0"s);
  // The CR LF between groups is skipped, and the "=" padding makes the last group yield two bytes.
  EXPECT_EQ(DecodeBase64Text("SGVs\r\nbG8=\r\n"), "Hello");
}

TEST(TX_Decode, DecodeQPTextIsDecodeQP)
{
  EXPECT_EQ(DecodeQPText(""), "");
  EXPECT_EQ(DecodeQPText("Gr=C3=BC=C3=9Fe aus=\r\n Berlin"), "Gr\xC3\xBC\xC3\x9F" "e aus Berlin");
  EXPECT_EQ(DecodeQPText("=4a"), "=4a");
}

TEST(TX_Decode, BothShowTheHourglassAndRestoreIt)
{
  HookLog log;
  ScopedHourglassHook hook(log.Hook());
  DecodeBase64Text("QUJD");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"show", "restore"}));
  log.calls.clear();
  DecodeQPText("=41");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"show", "restore"}));
  log.calls.clear();
  DecodeBase64Text("");  // also for an empty text
  EXPECT_EQ(log.calls, (std::vector<std::string>{"show", "restore"}));
}

// No ScopedHourglassHook is set here, and decoding still gives its results.
TEST(TX_Decode, WithoutAHookNothingHappens)
{
  EXPECT_EQ(DecodeQPText("=41"), "A");
  EXPECT_EQ(DecodeBase64Text("QUJD"), "ABC");
}
