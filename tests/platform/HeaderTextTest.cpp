// Header fields as a mail reader shows them: encoded words by their charsets, folded lines
// joined, bytes that name no charset read as UTF-8, the message's charset or Windows-1252.
#include "platform/HeaderText.h"

#include "support/HeaderShapes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

TEST(HeaderText, RealWorldShapesReadAsAMailReaderShowsThem)
{
  for (const HeaderShape& shape : HeaderShapes()) {
    std::string message = "From: a@example.org\r\nSubject: " + shape.Value + "\r\n";
    if (!shape.ContentType.empty()) message += "Content-Type: " + shape.ContentType + "\r\n";
    message += "\r\nbody\r\n";
    EXPECT_EQ(HeaderFieldText(message, "Subject:").toStdString(), shape.Shown) << shape.Name;
  }
}

// Where the field is looked for: the header lines only, the name in any letter case at the start
// of a line; the first such line wins, and a field that is absent is empty.
TEST(HeaderText, FindsTheFieldInTheHeaderLinesOnly)
{
  const struct {
    const char* name;
    std::string message;
    const char* shown;
  } cases[] = {
      {"first line, any case", "SUBJECT: one\r\nSubject: two\r\n\r\n", "one"},
      {"a longer name that ends in it", "X-Subject: no\r\nsubject:   yes  \r\n\r\n", "yes"},
      {"only in the body", "From: a\r\n\r\nSubject: not this\r\n", ""},
      {"no empty line", "From: a\r\nSubject: last", "last"},
      {"line ends of LF alone", "From: a\nSubject: bare\n folded\n\nbody\n", "bare folded"},
      {"empty value", "Subject:\r\n\r\n", ""},
      {"no header at all", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderFieldText(c.message, "Subject:").toStdString(), c.shown) << c.name;
}

TEST(HeaderText, ContentCharsetIsTheContentTypesParameter)
{
  EXPECT_EQ(ContentCharset("Content-Type: text/plain; charset=\"ISO-8859-2\"\r\n\r\n"), "iso-8859-2");
  EXPECT_EQ(ContentCharset("Content-Type: multipart/mixed;\r\n boundary=x; charset=koi8-r\r\n\r\n"), "koi8-r");
  EXPECT_EQ(ContentCharset("Content-Type: text/plain\r\n\r\n"), "");
  EXPECT_EQ(ContentCharset("Subject: x\r\n\r\nContent-Type: text/plain; charset=utf-8\r\n"), "");
  EXPECT_EQ(ContentCharset("Content-Type: ;;;=\"\r\n\r\n"), "");
}

// Hostile values come back as text: no crash, no error, nothing lost that was not encoded.
TEST(HeaderText, MalformedWordsNeverFail)
{
  const char* values[] = {"=?", "=?=", "=?" "?=", "=?utf-8?", "=?utf-8?B?", "=?utf-8?B?=", "=?utf-8?X?abc?=",
                          "=?utf-8?B?!!!?=", "=?utf-8?Q?=?=", "=?utf-8*en?Q?x?=", "=?=?utf-8?Q?x?=?=",
                          "=?utf-8?Q?a b?=", "\x01\xFF\xFE=?\xFF?B?/w==?="};
  for (const char* value : values) {
    const QString text = DecodeHeaderText(value);
    (void)text;
  }
  EXPECT_EQ(DecodeHeaderText("=?utf-8?X?abc?=").toStdString(), "=?utf-8?X?abc?=");
  EXPECT_EQ(DecodeHeaderText("=?utf-8*en?Q?x?=").toStdString(), "x");  // a language tag
  EXPECT_EQ(DecodeHeaderText("=?utf-8?Q?a b?=").toStdString(), "=?utf-8?Q?a b?=");  // no blank inside a word
  EXPECT_EQ(DecodeHeaderText("  =?utf-8?Q?x?=  y  ").toStdString(), "x  y");
}

TEST(HeaderText, CharsetTextFallsBackWhenTheCharsetDoesNotRead)
{
  EXPECT_EQ(CharsetText("\xF0\xD2", "koi8-r").toStdString(), "Пр");
  EXPECT_EQ(CharsetText("\xC3\xA9", "no-such-charset").toStdString(), "é");
  EXPECT_EQ(CharsetText("\xE9", "no-such-charset", "iso-8859-5").toStdString(), "щ");
  EXPECT_EQ(CharsetText("\xE9", "utf-8").toStdString(), "é");
  EXPECT_EQ(CharsetText("\x80", "").toStdString(), "€");
}

// Values put together at random from the pieces encoded words are made of: whatever comes out,
// nothing fails, and no character is replaced by U+FFFD (every byte is read some way).
TEST(HeaderText, RandomPiecesOfWordsAlwaysReadAsText)
{
  const char* pieces[] = {"=?", "?=", "?", "=", "utf-8", "UTF-8", "koi8-r", "iso-2022-jp", "x-bad", "*en", "?B?",
                          "?q?", "?U?", "w6k=", "8NLJ", "GyRC", "=E9", "=c3=a9", "=C3", "=1B$B", "_", " ", "\t",
                          "\r\n ", "\xFF", "\xC3", "\xA9", "\x1B", "abc", "\x00"};
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string value;
    const int count = static_cast<int>(next() % 12);
    for (int k = 0; k < count; ++k) {
      const char* piece = pieces[next() % std::size(pieces)];
      value += *piece ? std::string(piece) : std::string(1, '\0');
    }
    const QString text = DecodeHeaderText(value, round % 2 ? "koi8-r" : "");
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << round;
  }
}
