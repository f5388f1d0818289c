// Unit TX_Mail: the text functions and TMailMessage.
#include "LiteralDecoders.h"
#include "mail/TX_Mail.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {
// Gives an error the form "error: " plus its message, so that an error can be compared like any
// field value.
std::string Field(std::string_view text, std::string_view name)
{
  try {
    return GetHeaderField(text, name);
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

// Tests that the right field is found even when a look-alike name comes first, the name is in
// lower case and the value has extra blanks.
const std::string FourLines =
    "Received: from x by y\r\n"
    "X-Subject: test\r\n"
    "subject:   Hello  \r\n"
    "From: someone@example.org\r\n";
}  // namespace

TEST(TX_Mail, PosText)
{
  struct Case {
    std::string sub, s;
    int expected;
  };
  // PosText gives a 1-based position, or 0 when the substring is absent. For example, "SUBJECT:"
  // is found in "x subject: y" at 3 because only a..z are folded.
  const Case cases[] = {
      {"b", "abc", 2},
      {"SUBJECT:", "x subject: y", 3},
      {"subject:", "SUBJECT:", 1},
      {"x", "abc", 0},
      {"", "abc", 0},          // an empty SubStr is never found
      {"abcd", "abc", 0},
      {"\xE0", "\xC0\xE0", 2},  // letters outside ASCII must match exactly
      {"\xC0", "\xE0", 0},
      {"[", "{", 0},            // only a..z are folded
      {"aa", "baaa", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub + " in " + c.s);
    EXPECT_EQ(PosText(c.sub, c.s), c.expected);
    // Each case must hold for the literal reference too, so the two cannot drift apart.
    EXPECT_EQ(literal::PosText(c.sub, c.s), c.expected);
  }
}

TEST(TX_Mail, GetHeaderFieldExamples)
{
  struct Case {
    std::string text, name, expected;
  };
  // The rules: the name counts only at the start of the text or after CR or LF; it matches in any
  // letter case; the value ends at CR LF and is trimmed of bytes <= 32; encoded words are decoded;
  // the first occurrence wins; the body is searched as well.
  const std::vector<Case> cases = {
      {FourLines, "Subject:", "Hello"},  // the X-Subject line is skipped
      {FourLines, "Date:", ""},
      {FourLines, "SUBJECT:", "Hello"},  // any letter case
      {"Subject : x\r\n", "Subject:", ""},  // a blank before the colon: not the field
      {"Subject: first\r\nFrom: a\r\n", "Subject:", "first"},  // the very first line
      {"X-From: a\r\nFrom: b\r\n", "From:", "b"},  // inside another name first, then at a line start
      {"From: a\r\nSubject: last", "Subject:", "last"},  // no closing CR LF
      {"Subject: first\r\n second\r\n", "Subject:", "first"},  // folded: the first line only
      {"Subject:    \r\n", "Subject:", ""},
      {"Subject:\t\x01 x \x1F\r\n", "Subject:", "x"},  // every byte <= 32 trimmed
      {"Subject: a\nb\r\n", "Subject:", "a\nb"},  // only CR LF ends the value
      {"x\nSubject: lf\r\n", "Subject:", "lf"},   // a line start after LF
      {"x\rSubject: cr\r\n", "Subject:", "cr"},   // or after CR
      {"Subject: =?koi8-r?B?8NLJ18XU?=\r\n", "Subject:", "\xF0\xD2\xC9\xD7\xC5\xD4"},
      {"Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n", "Subject:", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"From: a\r\n\r\nSubject: in the body\r\n", "Subject:", "in the body"},  // the whole text is searched
      {"Subject: a\r\nSubject: b\r\n", "Subject:", "a"},
      {"", "Subject:", ""},
      {"Subject: x", "", ""},
      {"Subject:", "Subject:", ""},
      {"Subject: =?x?U?~?=\r\n", "Subject:", "error: UUCODE: Message format error"},
      {"Message-ID: <A@B>\r\n", "message-id:", "<A@B>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " / " + c.name);
    EXPECT_EQ(Field(c.text, c.name), c.expected);
    std::string reference;
    try {
      reference = literal::GetHeaderField(c.text, c.name);
    } catch (const std::runtime_error& e) {
      reference = std::string("error: ") + e.what();
    }
    // A failure here points at the reference, not at GetHeaderField.
    EXPECT_EQ(reference, c.expected) << "reference disagrees";
  }
}

TEST(TX_Mail, GetHeaderFieldAgreesWithTheLiteralSearchOnGeneratedTexts)
{
  std::mt19937 random(42);
  // The pieces are near misses of the name, every kind of line end, blanks, control bytes, a valid
  // and a broken encoded word, and the header/body separator.
  const std::string pieces[] = {"Subject:", "subject:", "X-Subject:", "Subject :", "\r\n", "\r", "\n", " ", "\t",
                                "a", "=?x?Q?y?=", "=?x?U?~?=", "From:", "\r\n\r\n", "\x01"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // 0 to 15 pieces per text, so the empty text and very short texts come up often.
    const int count = static_cast<int>(random() % 16);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(testing::PrintToString(text));
    std::string reference;
    try {
      reference = literal::GetHeaderField(text, "Subject:");
    } catch (const std::runtime_error& e) {
      reference = std::string("error: ") + e.what();
    }
    // Errors must match in their text, not merely in occurring.
    ASSERT_EQ(Field(text, "Subject:"), reference);
  }
}

TEST(TX_Mail, GetHeadersAndGetBody)
{
  struct Case {
    std::string text, headers, body;
  };
  const Case cases[] = {
      {"A: 1\r\nB: 2\r\n\r\nbody\r\n\r\nmore", "A: 1\r\nB: 2", "body\r\n\r\nmore"},
      {"A: 1\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n"},  // no empty line: the whole text twice
      {"\r\n\r\nbody", "", "body"},
      {"A: 1\r\n\r\n", "A: 1", ""},
      {"", "", ""},
      {"A\n\nB", "A\n\nB", "A\n\nB"},  // only CR LF CR LF counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(GetHeaders(c.text), c.headers);
    EXPECT_EQ(GetBody(c.text), c.body);
  }
}

TEST(TX_Mail, MessageCreateAndGetters)
{
  TMailMessage message(3, 1234,
                       "Date: Tue, 15 Dec 2026 08:00:00 +0100\r\nFrom: =?KOI8-R?B?8NLJ18XU?= <ivan@example.ru>\r\n"
                       "Message-ID: <m3@example.org>\r\nSubject: =?UTF-8?Q?Hi_there?=\r\n");
  EXPECT_EQ(message.Number(), 3);
  EXPECT_EQ(message.Size(), 1234);
  EXPECT_FALSE(message.Retrieved());
  EXPECT_EQ(message.GetDate(), "Tue, 15 Dec 2026 08:00:00 +0100");
  // The encoded word is decoded while the address after it is kept as written.
  EXPECT_EQ(message.GetFrom(), "\xF0\xD2\xC9\xD7\xC5\xD4 <ivan@example.ru>");
  EXPECT_EQ(message.GetMessageID(), "<m3@example.org>");
  // In the Q encoding the underscore stands for a space.
  EXPECT_EQ(message.GetSubject(), "Hi there");
  // The getters parse Text on every call, so they see the new text at once.
  message.SetText("Subject: changed\r\n");  // nothing cached
  EXPECT_EQ(message.GetSubject(), "changed");
  EXPECT_EQ(message.GetMessageID(), "");
}

TEST(TX_Mail, GettersPassTheErrorThrough)
{
  TMailMessage message(1, 1, "Subject: =?x?U?~?=\r\nMessage-ID: =?x?U?M?=\r\n");
  EXPECT_THROW(message.GetSubject(), std::runtime_error);
  EXPECT_THROW(message.GetMessageID(), std::runtime_error);
  // No From field gives an empty result; only the field that is asked for is decoded, so the
  // broken ones do not matter here.
  EXPECT_EQ(message.GetFrom(), "");
}

TEST(TX_Mail, MessageAssignCopiesTheTextOnly)
{
  TMailMessage source(1, 100, "Subject: source\r\n");
  source.SetRetrieved(true);
  TMailMessage target(7, 700, "Subject: target\r\n");
  // Only the text is copied: Number, Size and Retrieved keep the target's own values.
  target.Assign(source);
  EXPECT_EQ(target.Text(), "Subject: source\r\n");
  EXPECT_EQ(target.Number(), 7);
  EXPECT_EQ(target.Size(), 700);
  EXPECT_FALSE(target.Retrieved());
  target.Assign(target);
  EXPECT_EQ(target.Text(), "Subject: source\r\n");
}

TEST(TX_Mail, SharedTextIsHeldNotCopiedAndStillIndexed)
{
  TMailBox box;
  box.Add(1, 10, "Message-ID: <old@x>\r\n");
  auto text = std::make_shared<const std::string>("Message-ID: <new@x>\r\n\r\nbody\r\n");
  box.Items(0).SetText(text);
  // The same string object is held, not a copy of it.
  EXPECT_EQ(&box.Items(0).Text(), text.get());
  EXPECT_EQ(box.Items(0).SharedText(), text);
  EXPECT_EQ(box.IndexOfMessageID("<new@x>"), 0);
  EXPECT_EQ(box.IndexOfMessageID("<old@x>"), -1);
  // A null pointer reads as empty text.
  box.Items(0).SetText(std::shared_ptr<const std::string>());  // no text is an empty one
  EXPECT_EQ(box.Items(0).Text(), "");
  EXPECT_EQ(*text, "Message-ID: <new@x>\r\n\r\nbody\r\n");  // the shared text itself is never changed
}

TEST(TX_Mail, AssignFromAnotherClassRaisesTheCannotAssignError)
{
  TMailMessage message(1, 1, "x");
  TMailBox box;
  try {
    message.Assign(box);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    // The message names the source class first, then the target class.
    EXPECT_STREQ(e.what(), "Cannot assign a TMailBox to a TMailMessage");
  }
  try {
    box.Assign(message);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TMailMessage to a TMailBox");
  }
}

TEST(TX_Mail, EncodedFixture)
{
  // The mail fixtures shared with the other tests.
  const std::string text =
      "From: =?KOI8-R?B?8NLJ18XU?= <ivan@example.ru>\r\nTo: bob@example.org\r\n"
      "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\nMessage-ID: <encoded-3@example.org>\r\n\r\nGr=C3=BC=C3=9Fe aus Berlin\r\n";
  EXPECT_EQ(GetHeaderField(text, "Subject:"), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(GetHeaderField(text, "Message-ID:"), "<encoded-3@example.org>");
  // Only header fields are decoded; the body comes back with its Q-encoded bytes unchanged.
  EXPECT_EQ(GetBody(text), "Gr=C3=BC=C3=9Fe aus Berlin\r\n");
}
