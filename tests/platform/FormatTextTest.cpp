/*
 * Checks FormatText, which fills printf-style placeholders in order from a list of mixed text and
 * integer arguments, ignores spare arguments, and throws std::invalid_argument for a missing
 * argument, an unknown conversion, a trailing percent or a mismatched type.
 */
#include "platform/FormatText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

TEST(FormatText, FillsPlaceholdersInOrder)
{
  EXPECT_EQ(FormatText("Unexpected error. %s. Exception %s.", {"Socket closed", "Pop3Exception"}),
            "Unexpected error. Socket closed. Exception Pop3Exception.");
  EXPECT_EQ(FormatText("Messages: %d", {12}), "Messages: 12");
  EXPECT_EQ(FormatText("%d %u %x %X 100%%", {-5, std::uint32_t{4000000000u}, 255, 255}), "-5 4000000000 ff FF 100%");
  // -1 read as unsigned wraps to 2^32 - 1, so the value is taken as 32 bits.
  EXPECT_EQ(FormatText("%u", {-1}), "4294967295");
  // The string's length, not a zero byte, ends the argument.
  EXPECT_EQ(FormatText("bytes %s", {std::string("a\0b", 3)}), std::string("bytes a\0b", 9));
  EXPECT_EQ(FormatText("%s", {QString::fromUtf8("Привет")}), "Привет");
  EXPECT_EQ(FormatText("no placeholders", {1, "spare"}), "no placeholders");
}

TEST(FormatText, MismatchedFormatIsAClearError)
{
  for (const char* format : {"%s", "%d", "%q", "trailing %"}) {
    EXPECT_THROW(FormatText(format, {}), std::invalid_argument) << format;
  }
  EXPECT_THROW(FormatText("%d", {"text"}), std::invalid_argument);
  EXPECT_THROW(FormatText("%s", {7}), std::invalid_argument);
  try {
    FormatText("%s and %s", {"one"});
  } catch (const std::invalid_argument& error) {
    // The message quotes the whole format, not the placeholder that lacked its argument.
    EXPECT_STREQ(error.what(), "Format '%s and %s' invalid or incompatible with argument");
  }
}

} // namespace
