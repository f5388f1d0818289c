// Unit Mime: examples and edge cases, table-driven, and the linear
// decoders against the literal algorithms (LiteralDecoders.h) on generated inputs.
#include "LiteralDecoders.h"
#include "decode/Mime.h"
#include "decode/MimeDetail.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

struct Case {
  std::string input;
  std::string expected;
};

std::string Base64(std::string_view s)
{
  std::string buffer(s.size(), '\0');
  buffer.resize(DecodeBase64(s, buffer.data()));
  return buffer;
}

// UUDecode's count and the first min(n, 45) bytes, or the error text.
std::string UU(std::string_view line)
{
  try {
    UULineBuffer buffer{};
    const int n = UUDecode(line, buffer);
    return std::to_string(n) + ":" + std::string(buffer.data(), n < 45 ? n : 45);
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

std::string Header(std::string_view value)
{
  try {
    return DecodeHeader(value);
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

// Each of DecodeHeader's two ways on its own.
std::string Direct(std::string_view value)
{
  try {
    std::string result;
    if (!mime_detail::DecodeHeaderDirect(TrimBlanks(value), static_cast<std::size_t>(-1), result)) return "gave up";
    return result;
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

std::string Indexed(std::string_view value)
{
  try {
    return mime_detail::DecodeHeaderIndexed(TrimBlanks(value));
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

std::string ReferenceHeader(const std::string& value)
{
  try {
    return literal::DecodeHeader(value);
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace

TEST(Mime, DecodeHeaderExamples)
{
  const std::vector<Case> cases = {
      {"  =?koi8-r?B?8NLJ18XU?=  ", "\xF0\xD2\xC9\xD7\xC5\xD4"},
      {"=?cs?Q?a_b=3Dc?=", "a b=c"},
      {"=?cs?q?x?=", "x"},                     // lower-case letter read as Q
      {"=?cs?b?QUJD?=", "ABC"},                // lower-case b
      {"=?cs?X?abc?=", "abc"},                 // other letters are Q
      {"=?cs?Q?=E0?=", "\xE0"},                // "?=" right after the letter: the end moves on
      {"=?a?Q?x?= =?a?Q?y?=", "x y"},          // the blank between two words stays
      {"=?cs?Q?abc", "=?cs?Q?abc"},            // no closing "?="
      {"=?cs?Q?abc =?cs?Q?def?=", "abc =?cs?Q?def"},
      {"=?cs", "=?cs"},                        // no "?" after the charset
      {"=?cs?", "=?cs?"},
      {"plain  text ", "plain  text"},         // only spaces trimmed, and only at the ends
      {"\tx\t", "\tx\t"},
      {"   ", ""},
      {"", ""},
      {"a=?cs?Q?_?=b", "a b"},
      {"=?cs?Q?=5F?=", "_"},                   // an escaped underscore stays "_"
      {"=?cs?Q?\?=", ""},                       // empty encoded text
      {"=?cs?B?\?=", ""},
      {"=?cs?U?\?=", ""},
      {"=?cs??\?=", ""},                        // W of one character: Q, empty text
      {"=??\?=", ""},                           // empty charset, empty W
      {"=?cs?abcd?=", "cd"},                   // no "?" after the letter: Q of W from its third character
      {"=?cs?B?QQBC?=", "A"},                  // a B word ends at its first zero byte
      {"=?cs?U?#86)C?=", "abc"},
      {"=?cs?U?&86)C?=", "abc"},               // length 6, zero bytes beyond the data cut it
      {"=?cs?Q?=3D?3F?=x?=", "3D?3F?=x?="},    // the next "?" is not followed by "=": the word is "=?cs?Q?="
      {"=?x?Q?=3D=3Fy=3FQ=3Fz=3F=3D?=", "z"},  // decoded text is itself an encoded word
      {"=?x?Q?=3D?=?y?Q?z?=", "z"},            // decoded "=" and the "?" behind the word make a new word
      {"=?x?U?~?=", "error: UUCODE: Message format error"},
      {"ok =?x?U?M86)C?=", "error: UUCODE: Message format error"},  // 45 bytes need 60 characters
      {"=?x?U?!?= =?x?U?~?=", "error: UUCODE: Message format error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ReferenceHeader(c.input), c.expected) << "reference disagrees";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Header(c.input), c.expected);
    EXPECT_EQ(Direct(c.input), c.expected);
    EXPECT_EQ(Indexed(c.input), c.expected);
  }
}

// Words whose Q text holds the next word, still open: every round decodes nearly the whole rest
// of the text again. DecodeHeader gives up on the direct way and decodes them on indexed slots.
TEST(Mime, DecodeHeaderOfNestedOpenWords)
{
  const auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::vector<std::string> inputs = {
      repeat("=?a?Q?z", 400) + repeat("?=", 400),
      repeat("=?a?Q?z", 300) + repeat("?=Z", 500),
      repeat("=?a?Q?z=3D", 300) + repeat("?=_=41", 400),
      repeat("=?a?Q?=", 300) + repeat("?=", 300),
      repeat("=?a?Q?z=\r\n", 200) + repeat("?=", 300),
      repeat("=?a?B?QUJD=?a?Q?z", 200) + repeat("?=", 300),
      repeat("=?a?U?#86)C=?a?Q?z", 100) + repeat("?=", 300),
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    const std::string expected = ReferenceHeader(input);
    EXPECT_EQ(Header(input), expected);
    EXPECT_EQ(Indexed(input), expected);
    EXPECT_EQ(Direct(input), expected);
  }
}

TEST(Mime, DecodeHeaderErrorLeavesNoValue)
{
  EXPECT_THROW(
      {
        try {
          DecodeHeader("=?us?U?~?=");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "UUCODE: Message format error");
          throw;
        }
      },
      std::runtime_error);
}

TEST(Mime, DecodeQPExamples)
{
  const std::vector<Case> cases = {
      {"=41=42", "AB"},
      {"=4a", "=4a"},  // lower-case hex is no hex
      {"=4G", "=4G"},
      {"abc=", "abc"},
      {"abc=4", "abc=4"},
      {"ab=\r\ncd", "abcd"},
      {"ab=\n\rcd", "abcd"},
      {"ab=\rcd", "abcd"},
      {"ab=\ncd", "abcd"},
      {"=3D41", "=41"},  // a decoded "=" is not read again
      {"a= b", "a= b"},
      {"=E0=\r\n=E1", "\xE0\xE1"},
      {"", ""},
      {"=", ""},
      {"==", "=="},     // "=" and one character stay
      {"===41", "==A"},
      {"=\r\n", ""},
      {"=\r\r", "\r"},  // CR not followed by LF: "=" and the CR go
      {"=\n\n", "\n"},
      {"=\r", "=\r"},   // one character after the "=": both stay
      {"a=\r\n=\r\nb", "ab"},
      {"=00", "\0"s},
      {"=FF=ff", "\xFF=ff"},
      {"x=3", "x=3"},
      {"_=5F", "__"},   // DecodeQP itself leaves underscores
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(DecodeQP(c.input), c.expected);
    EXPECT_EQ(literal::DecodeQP(c.input), c.expected) << "reference disagrees";
  }
}

TEST(Mime, DecodeBase64Examples)
{
  const std::vector<Case> cases = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QU", ""},          // an incomplete group is dropped
      {"", ""},
      {"QU JD", "ABC"},    // bytes outside the alphabet are skipped
      {"Q!U#J$D", "ABC"},
      {"QUJDQUJD", "ABCABC"},
      {"QUJDQU", "ABC"},
      {"=QUJ", ""},        // a is "=": no byte
      {"QU=J", "A"},       // c is "=": one byte, d counts 0
      {"====", "\x04"},    // c "=" wins over a "=": (64*4 + 64/16) mod 256
      {"QUI=QUJD", "ABABC"},
      {"AAAA", "\0\0\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Base64(c.input), c.expected);
    EXPECT_EQ(literal::DecodeBase64(c.input), c.expected) << "reference disagrees";
  }
}

TEST(Mime, DecodeBase64LineBreaksChangeNothing)
{
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7 % 256));
  // The same 1000 bytes, once on one line and once in lines of 76 characters with CR LF.
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string oneLine;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const unsigned a = static_cast<unsigned char>(data[i]);
    const unsigned b = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
    const unsigned c = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
    oneLine += alphabet[a >> 2];
    oneLine += alphabet[((a & 3) << 4) | (b >> 4)];
    oneLine += i + 1 < data.size() ? alphabet[((b & 15) << 2) | (c >> 6)] : '=';
    oneLine += i + 2 < data.size() ? alphabet[c & 63] : '=';
  }
  std::string lines;
  for (std::size_t i = 0; i < oneLine.size(); i += 76) lines += oneLine.substr(i, 76) + "\r\n";
  EXPECT_EQ(Base64(oneLine), data);
  EXPECT_EQ(Base64(lines), data);
}

TEST(Mime, DecodeBase64WritesAtMostThreeQuarters)
{
  std::string input(400, 'A');
  std::vector<char> buffer(input.size() + 16, '\x77');
  EXPECT_EQ(DecodeBase64(input, buffer.data()), 300u);
  for (std::size_t i = 300; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\x77') << i;
}

TEST(Mime, UUDecodeExamples)
{
  std::string full = "M";
  for (int i = 0; i < 15; ++i) full += "86)C";  // 45 bytes: "abc" 15 times
  std::string fullExpected;
  for (int i = 0; i < 15; ++i) fullExpected += "abc";
  const std::vector<Case> cases = {
      {"#86)C", "3:abc"},
      {"#86)~", "error: UUCODE: Message format error"},
      {"~86)C", "error: UUCODE: Message format error"},
      {"`", "0:"},
      {" ", "0:"},
      {"#", "3:\0\0\0"s},                            // bytes beyond the data are zero
      {"#8", "3:`\0\0"s},                            // "8" is 24: the first six bits of "a"
      {"#86)C ", "3:abc"},                           // characters after the data are read too
      {"#86) C", "3:ab@"},                           // ... and count: the space is 0 bits
      {"#  ``", "3:\0\0\0"s},                        // space and back quote are both 0
      {full, "45:" + fullExpected},
      {full + "xyz", "45:" + fullExpected},          // only 60 characters are read for 45 bytes
      {full.substr(0, 60), "error: UUCODE: Message format error"},  // 59 after the length
      {"M", "error: UUCODE: Message format error"},
      {"_86)C", "63:abc" + std::string(42, '\0')},   // above 45: the 45 bytes of the line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(UU(c.input), c.expected);
  }
}

TEST(Mime, UUDecodeOfEmptyLineWritesNothing)
{
  UULineBuffer buffer;
  buffer.fill('x');
  EXPECT_EQ(UUDecode("", buffer), 0);
  for (const char c : buffer) EXPECT_EQ(c, 'x');
}

TEST(Mime, UUDecodeErrorLeavesBuffer)
{
  UULineBuffer buffer;
  buffer.fill('x');
  EXPECT_THROW(UUDecode("#86)~", buffer), std::runtime_error);
  for (const char c : buffer) EXPECT_EQ(c, 'x');
}

TEST(Mime, UUDecodeCharAlphabet)
{
  EXPECT_EQ(UUDecodeChar('`'), 0);
  EXPECT_EQ(UUDecodeChar(' '), 0);
  EXPECT_EQ(UUDecodeChar('!'), 1);
  EXPECT_EQ(UUDecodeChar('#'), 3);
  EXPECT_EQ(UUDecodeChar('_'), 63);
  EXPECT_EQ(UUDecodeChar('M'), 45);
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const bool inAlphabet = code == '`' || (code >= ' ' && code <= '_');
    SCOPED_TRACE(code);
    if (inAlphabet) {
      EXPECT_NO_THROW(UUDecodeChar(c));
      EXPECT_EQ(UUDecodeChar(c), literal::UUDecodeChar(c));
    } else {
      try {
        UUDecodeChar(c);
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "UUCODE: Message format error");
      }
    }
  }
}

TEST(Mime, TrimBlanks)
{
  const std::vector<Case> cases = {
      {"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"}, {" \r\nx\r\n ", "\r\nx\r\n"}, {"x", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(TrimBlanks(c.input), c.expected);
  }
}

// Random texts made of the characters that matter (and a few others), checked against the
// literal algorithms: resuming the "=?" search and decoding QP in one pass must give
// exactly what editing the text in place gives.
TEST(Mime, DecodersAgreeWithTheLiteralAlgorithms)
{
  std::mt19937 random(20261215);
  const std::string pieces[] = {"=", "?", "=?", "?=", "_", " ", "\r", "\n", "\r\n", "B", "b", "Q", "q", "U", "u",
                                "3D", "3F", "E0", "a", "QUJD", "#86)C", "~", "M", "==", "5F", "x", "\x00"s, "\xE0"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(DecodeQP(text), literal::DecodeQP(text));
    ASSERT_EQ(Base64(text), literal::DecodeBase64(text));
    const std::string reference = ReferenceHeader(text);
    ASSERT_EQ(Header(text), reference);
    ASSERT_EQ(Direct(text), reference);
    ASSERT_EQ(Indexed(text), reference);
    std::string uuReference;
    try {
      std::array<char, 45> buffer{};
      const int n = literal::UUDecode(text, buffer);
      uuReference = std::to_string(n) + ":" + std::string(buffer.data(), n < 45 ? n : 45);
    } catch (const std::runtime_error& e) {
      uuReference = std::string("error: ") + e.what();
    }
    if (text.empty()) uuReference = "0:";
    ASSERT_EQ(UU(text), uuReference);
  }
}
