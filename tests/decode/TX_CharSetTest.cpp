// Unit TX_CharSet: the code-page table and the conversion.
#include "decode/Hourglass.h"
#include "decode/TX_CharSet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace std::string_literals;

namespace {
// Builds a string from byte values, each int cast to char, so values above 127 keep their bit
// pattern.
std::string Bytes(std::initializer_list<int> codes)
{
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}
// All 256 byte values, each at the index equal to its value, so tests can index the result by
// byte.
std::string AllBytes()
{
  std::string s;
  for (int c = 0; c < 256; ++c) s.push_back(static_cast<char>(c));
  return s;
}
}  // namespace

TEST(TX_CharSet, TableRowsHoldTheLettersInAlphabeticalOrder)
{
  // Checked against Python's cp866, cp1251 and koi8_r codecs for А..Я, а..я.
  EXPECT_EQ(CharSetTable[0][0], 0x80);
  // Row 0 is checked only at the ends of three runs: indices 0 and 31, 32 and 47, 48 and 63.
  EXPECT_EQ(CharSetTable[0][31], 0x9F);
  EXPECT_EQ(CharSetTable[0][32], 0xA0);
  EXPECT_EQ(CharSetTable[0][47], 0xAF);
  EXPECT_EQ(CharSetTable[0][48], 0xE0);
  EXPECT_EQ(CharSetTable[0][63], 0xEF);
  // Row 1 is a single run: entry j is 0xC0 + j.
  for (int j = 0; j < 64; ++j) EXPECT_EQ(CharSetTable[1][j], 0xC0 + j);
  const int koi8[64] = {0xE1, 0xE2, 0xF7, 0xE7, 0xE4, 0xE5, 0xF6, 0xFA, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                        0xF2, 0xF3, 0xF4, 0xF5, 0xE6, 0xE8, 0xE3, 0xFE, 0xFB, 0xFD, 0xFF, 0xF9, 0xF8, 0xFC, 0xE0, 0xF1,
                        0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
                        0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1};
  // Row 2 is not a run, so it is compared entry by entry, and the failing index is printed.
  for (int j = 0; j < 64; ++j) EXPECT_EQ(CharSetTable[2][j], koi8[j]) << j;
  // No row repeats a byte, so each byte in a row has exactly one position; conversion by position
  // and the round trip below depend on this.
  for (const auto& row : CharSetTable) EXPECT_EQ(std::set<int>(row.begin(), row.end()).size(), 64u);
}

TEST(TX_CharSet, Conversions)
{
  struct Case {
    std::string text;
    int from, to;
    std::string expected;
  };
  // Worked case: KOI8-R 0xE1 is at index 0 of row 2, and index 0 of row 1 is 0xC0; 0xC1 is at
  // index 32, giving 0xC0 + 32 = 0xE0. Bytes absent from the source row, such as ASCII and zero,
  // come out unchanged.
  const Case cases[] = {
      {Bytes({0xE1, 0xE2, 0xF7}), CharSetKOI8R, CharSetWin1251, Bytes({0xC0, 0xC1, 0xC2})},
      {Bytes({0xC1, 0xC2, 0xD7}), CharSetKOI8R, CharSetWin1251, Bytes({0xE0, 0xE1, 0xE2})},
      {Bytes({0x80, 0xAF, 0xE0, 0xEF}), CharSetCP866, CharSetWin1251, Bytes({0xC0, 0xEF, 0xF0, 0xFF})},
      {Bytes({0xC0}), CharSetCP866, CharSetWin1251, Bytes({0xC0})},  // a box-drawing byte stays
      {Bytes({0xF0, 0xF1}), CharSetCP866, CharSetWin1251, Bytes({0xF0, 0xF1})},  // Ё ё of CP866
      {Bytes({0xB3, 0xA3}), CharSetKOI8R, CharSetWin1251, Bytes({0xB3, 0xA3})},  // Ё ё of KOI8-R
      {Bytes({0xA8, 0xB8}), CharSetWin1251, CharSetKOI8R, Bytes({0xA8, 0xB8})},  // Ё ё of 1251
      {"", CharSetKOI8R, CharSetWin1251, ""},
      {"Hello, World 123", CharSetKOI8R, CharSetWin1251, "Hello, World 123"},
      {"a\0b"s, CharSetCP866, CharSetWin1251, "a\0b"s},
      {Bytes({0xC0, 0xFF}), CharSetWin1251, CharSetKOI8R, Bytes({0xE1, 0xD1})},  // А, я
      {Bytes({0xC0, 0xFF}), CharSetWin1251, CharSetCP866, Bytes({0x80, 0xEF})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
    EXPECT_EQ(ConvertCharSet(c.text, c.from, c.to), c.expected);
  }
}

TEST(TX_CharSet, SameLengthAndIdentityWhenFromIsTo)
{
  const std::string all = AllBytes();
  for (int id = 0; id <= 2; ++id) EXPECT_EQ(ConvertCharSet(all, id, id), all);
  // The length is kept for every source from -1 to 2 and every target row.
  for (int from = -1; from <= 2; ++from)
    for (int to = 0; to <= 2; ++to) EXPECT_EQ(ConvertCharSet(all, from, to).size(), all.size());
}

TEST(TX_CharSet, OnlyTheLettersMove)
{
  const std::string all = AllBytes();
  // converted[b] is byte b's result, because AllBytes puts b at index b and the length does not
  // change; bytes in the KOI8-R row are skipped because they do move.
  const std::string converted = ConvertCharSet(all, CharSetKOI8R, CharSetWin1251);
  std::set<unsigned char> koi8(CharSetTable[2].begin(), CharSetTable[2].end());
  for (int b = 0; b < 256; ++b) {
    if (!koi8.count(static_cast<unsigned char>(b))) {
      EXPECT_EQ(converted[b], all[b]) << b;
    }
  }
  // A round trip between two code pages gives the letters back.
  std::string letters = "ASCII stays: 0-9 ";
  // Appends the 64 letters of row 0, which must survive the trip to row 2 and back.
  letters.append(CharSetTable[0].begin(), CharSetTable[0].end());
  EXPECT_EQ(ConvertCharSet(ConvertCharSet(letters, 0, 2), 2, 0), letters);
}

TEST(TX_CharSet, NoChangeReturnsTheTextWithoutHourglass)
{
  int shown = 0;
  // shown goes up on each show and down on each restore.
  ScopedHourglassHook hook({[&] { ++shown; }, [&] { --shown; }});
  const std::string all = AllBytes();
  EXPECT_EQ(ConvertCharSet(all, CharSetNoChange, CharSetWin1251), all);
  EXPECT_EQ(shown, 0);
}

TEST(TX_CharSet, ConversionShowsAndRestoresTheHourglass)
{
  int shows = 0, restores = 0;
  // A single three-byte conversion shows and restores once each, not once per byte.
  ScopedHourglassHook hook({[&] { ++shows; }, [&] { ++restores; }});
  ConvertCharSet("abc", CharSetCP866, CharSetWin1251);
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(restores, 1);
}

TEST(TX_CharSet, IdentifiersOutsideTheTableChangeNothing)
{
  const std::string all = AllBytes();
  // Identifier 3 is past the table's three rows.
  EXPECT_EQ(ConvertCharSet(all, 3, CharSetWin1251), all);
  EXPECT_EQ(ConvertCharSet(all, CharSetKOI8R, -1), all);  // ToId -1: no caller passes it
}
