// The display-text pair of DESIGN.md: bytes -> QString for display given the code-page
// identifier, and back.
#include "platform/DisplayText.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

using namespace std::string_literals;

namespace {
std::string AllBytes()
{
  std::string s;
  for (int c = 0; c < 256; ++c) s.push_back(static_cast<char>(c));
  return s;
}
QString U(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace

TEST(DisplayText, Win1251AfterACyrillicConversion)
{
  for (int charSet : {0, 1, 2}) {
    SCOPED_TRACE(charSet);
    EXPECT_EQ(ToDisplayText("\xCF\xF0\xE8\xE2\xE5\xF2", charSet), U(u"Привет"));
    EXPECT_EQ(ToDisplayText("\xC0\xDF\xE0\xFF", charSet), U(u"АЯая"));
    EXPECT_EQ(ToDisplayText("\xA8\xB8", charSet), U(u"Ёё"));
    EXPECT_EQ(ToDisplayText("\x88\xB9\x98", charSet), U(u"€№\u0098"));
    EXPECT_EQ(ToDisplayText("abc", charSet), "abc");
  }
}

TEST(DisplayText, Win1251RoundTripsEveryByte)
{
  const std::string all = AllBytes();
  const QString shown = ToDisplayText(all, 1);
  EXPECT_EQ(shown.size(), 256);
  EXPECT_EQ(FromDisplayText(shown, 1), all);
}

TEST(DisplayText, Win1251BackGivesQuestionMarksForOtherCharacters)
{
  EXPECT_EQ(FromDisplayText(U(u"Привет ✓ é"), 1), "\xCF\xF0\xE8\xE2\xE5\xF2 ? ?");
}

TEST(DisplayText, ValidUtf8ShowsAsSuch)
{
  EXPECT_EQ(ToDisplayText("Gr\xC3\xBC\xC3\x9F" "e", -1), U(u"Grüße"));
  EXPECT_EQ(ToDisplayText("\xD0\x9F\xD1\x80\xD0\xB8", -1), U(u"При"));
  EXPECT_EQ(ToDisplayText("\xE2\x82\xAC \xF0\x9F\x93\xA7", -1), U(u"€ \U0001F4E7"));
  EXPECT_EQ(ToDisplayText("a\0b"s, -1), QString(QChar('a')) + QChar(0) + QChar('b'));
  EXPECT_EQ(ToDisplayText("", -1), QString());
}

TEST(DisplayText, InvalidUtf8BytesShowAsWin1252)
{
  struct Case {
    std::string bytes;
    QString expected;
  };
  const Case cases[] = {
      {"\xE9t\xE9", U(u"été")},               // Latin-1 text
      {"\x80\x9F", U(u"€Ÿ")},                 // lone continuation bytes
      {"\x81\x8D\x8F\x90\x9D", U(u"\u0081\u008D\u008F\u0090\u009D")},  // unassigned in 1252: kept
      {"\xC3", U(u"Ã")},                      // cut short at the end
      {"\xC3(", U(u"Ã(")},
      {"\xE2\x82", U(u"â‚")},                // the maximal subpart, both bytes shown
      {"\xE2\x82(", U(u"â‚(")},
      {"\xC0\xAF", U(u"À¯")},                 // overlong
      {"\xE0\x80\xAF", U(u"à€¯")},            // overlong three-byte form
      {"\xED\xA0\x80", U(u"í\u00A0€")},       // a surrogate
      {"\xF4\x90\x80\x80", U(u"ô\u0090€€")},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", U(u"øˆ€€€")},  // five-byte form
      {"\xFF\xFE", U(u"ÿþ")},
      {"ok \xC3\xA9 \xE9", U(u"ok é é")},     // valid and invalid in one text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ToDisplayText(c.bytes, -1), c.expected);
  }
}

// Long texts are read in runs of plain ASCII: every case above still gives its characters when
// it stands at any offset inside ASCII text, so that a run ends on or across it.
TEST(DisplayText, SequencesInsideLongAsciiRuns)
{
  const std::pair<std::string, QString> pieces[] = {
      {"\xC3\xA9", U(u"é")}, {"\xE2\x82", U(u"â‚")}, {"\xF0\x9F\x93\xA7", U(u"\U0001F4E7")}, {"\xFF", U(u"ÿ")}};
  for (const auto& [bytes, shown] : pieces)
    for (std::size_t before = 0; before < 17; ++before) {
      const std::string text = std::string(before, 'a') + bytes + std::string(17 - before, 'z');
      SCOPED_TRACE(testing::PrintToString(text));
      EXPECT_EQ(ToDisplayText(text, -1), QString(before, QChar('a')) + shown + QString(17 - before, QChar('z')));
    }
}

TEST(DisplayText, NothingIsDropped)
{
  // Every byte shows as at least one character: 256 single bytes give 256 characters.
  const std::string all = AllBytes();
  EXPECT_EQ(ToDisplayText(all, -1).size(), 256);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(ToDisplayText(std::string(1, static_cast<char>(b)), -1).size(), 1) << b;
}

TEST(DisplayText, Utf8BackIsUtf8)
{
  EXPECT_EQ(FromDisplayText(U(u"Grüße €"), -1), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  const std::string valid = "Message \xD0\x9F \xF0\x9F\x93\xA7";
  EXPECT_EQ(FromDisplayText(ToDisplayText(valid, -1), -1), valid);
}
