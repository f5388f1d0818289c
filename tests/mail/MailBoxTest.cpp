// TMailBox, and the Message-ID index against the plain linear search.
#include "LiteralDecoders.h"
#include "mail/TX_Mail.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Puts the id verbatim after "Message-ID: ", so any encoded word in it is left for the lookup to
// decode, and any decoding error surfaces during the lookup.
std::string WithId(const std::string& id) { return "From: a\r\nMessage-ID: " + id + "\r\nSubject: s\r\n"; }

// IndexOfMessageID the plain way: from index 0, each Message-ID decoded afresh.
std::string Linear(const TMailBox& box, const std::string& id)
{
  // Turns a decoding error into text so that Linear and Indexed can be compared as plain strings:
  // the two searches must agree on the error message as well as on the index.
  try {
    // Stops at the first match, so among ids that differ only in letter case the lowest index
    // wins. A broken Message-ID before the match throws; one after it is never read.
    for (int i = 0; i < box.Count(); ++i)
      if (literal::UpperAscii(box.Items(i).GetMessageID()) == literal::UpperAscii(id)) return std::to_string(i);
    // Matches the -1 that IndexOfMessageID returns when nothing is found.
    return "-1";
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

// Uses the same string form as Linear, so a wrong index and a different error text both show up in
// one comparison.
std::string Indexed(const TMailBox& box, const std::string& id)
{
  try {
    return std::to_string(box.IndexOfMessageID(id));
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what();
  }
}

const std::string Broken = "Message-ID: =?x?U?~?=\r\n";  // raises "UUCODE: Message format error"
}  // namespace

// Add appends and returns the new index (0, then 1); a new message starts out not retrieved.
TEST(TMailBox, AddCountItems)
{
  TMailBox box;
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(box.Add(1, 10, "a"), 0);
  EXPECT_EQ(box.Add(2, 20, "b"), 1);
  EXPECT_EQ(box.Count(), 2);
  EXPECT_EQ(box.Items(1).Number(), 2);
  EXPECT_EQ(box.Items(1).Size(), 20);
  EXPECT_EQ(box.Items(1).Text(), "b");
  EXPECT_FALSE(box.Items(1).Retrieved());
}

TEST(TMailBox, ItemsOutsideTheListRaiseTheIndexError)
{
  TMailBox box;
  box.Add(1, 1, "a");
  // In a one-item box, 1 is just past the end; the error text repeats the index as given, -1
  // included.
  for (int index : {-1, 1, 100}) {
    try {
      box.Items(index);
      // Reached only when Items did not throw.
      ADD_FAILURE() << index;
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  // Delete checks bounds the same way Items does.
  EXPECT_THROW(box.Delete(1), std::out_of_range);
}

TEST(TMailBox, DeleteIndexOfNumberRenumber)
{
  TMailBox box;
  box.Add(1, 10, "a");
  box.Add(2, 20, "b");
  box.Add(3, 30, "c");
  EXPECT_EQ(box.IndexOfNumber(4), -1);
  // Delete leaves the numbers alone: number 1 is gone and number 2 now sits at index 0 until
  // Renumber numbers the two items 1 and 2.
  box.Delete(0);
  EXPECT_EQ(box.IndexOfNumber(1), -1);
  EXPECT_EQ(box.IndexOfNumber(2), 0);
  EXPECT_EQ(box.Items(0).Text(), "b");
  box.Renumber();
  EXPECT_EQ(box.Items(0).Number(), 1);
  EXPECT_EQ(box.Items(1).Number(), 2);
  box.Clear();
  EXPECT_EQ(box.Count(), 0);
}

TEST(TMailBox, AssignCopies)
{
  TMailBox source;
  source.Add(1, 10, WithId("<1>"));
  source.Add(2, 20, WithId("<2>"));
  source.Add(3, 30, WithId("<3>"));
  source.Items(1).SetRetrieved(true);
  TMailBox copy;
  copy.Add(9, 9, "old");
  // Assign drops the old content (number 9, "old") and holds separate copies, as the distinct
  // addresses checked below show.
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.Items(i).Number(), source.Items(i).Number());
    EXPECT_EQ(copy.Items(i).Size(), source.Items(i).Size());
    EXPECT_EQ(copy.Items(i).Text(), source.Items(i).Text());
    EXPECT_EQ(copy.Items(i).Retrieved(), source.Items(i).Retrieved());
    EXPECT_NE(&copy.Items(i), &source.Items(i));
  }
  // The copy keeps its own texts and its own index: "<3>" is still found at 2 after source deletes
  // it.
  source.Items(0).SetText("changed");
  source.Delete(2);
  EXPECT_EQ(copy.Items(0).Text(), WithId("<1>"));
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.IndexOfMessageID("<3>"), 2);
  copy.Assign(copy);  // onto itself: unchanged
  EXPECT_EQ(copy.Count(), 3);
}

TEST(TMailBox, IndexOfMessageID)
{
  TMailBox box;
  box.Add(1, 1, WithId("<One@Example.org>"));
  box.Add(2, 1, "Subject: no id\r\n");
  box.Add(3, 1, WithId("<one@example.org>"));
  box.Add(4, 1, WithId("=?x?Q?<enc=40x>?="));
  box.Add(5, 1, "Subject: no id either\r\n");
  // Messages 1 and 3 differ only in letter case; the earlier one is returned for both spellings.
  EXPECT_EQ(box.IndexOfMessageID("<ONE@EXAMPLE.ORG>"), 0);  // the first, any letter case
  EXPECT_EQ(box.IndexOfMessageID("<one@example.org>"), 0);
  // Message 2 has no Message-ID field, and its empty value matches the empty id.
  EXPECT_EQ(box.IndexOfMessageID(""), 1);                   // empty matches empty
  EXPECT_EQ(box.IndexOfMessageID("<enc@x>"), 3);            // the decoded Message-ID
  EXPECT_EQ(box.IndexOfMessageID("one@example.org"), -1);   // angle brackets count
  EXPECT_EQ(box.IndexOfMessageID("<two@example.org>"), -1);
  TMailBox empty;
  // An empty box gives -1 even for the empty id.
  EXPECT_EQ(empty.IndexOfMessageID(""), -1);
}

TEST(TMailBox, IndexOfMessageIDPassesTheErrorThrough)
{
  TMailBox box;
  box.Add(1, 1, WithId("<a>"));
  box.Add(2, 1, Broken);
  box.Add(3, 1, WithId("<c>"));
  // The search stops at index 0, so the broken message at index 1 is never decoded.
  EXPECT_EQ(Indexed(box, "<a>"), "0");  // found before the broken message: no error
  // Any search that has to pass index 1 throws, whether or not the id exists further on.
  EXPECT_EQ(Indexed(box, "<c>"), "error: UUCODE: Message format error");
  EXPECT_EQ(Indexed(box, "<none>"), "error: UUCODE: Message format error");
  box.Delete(1);
  EXPECT_EQ(Indexed(box, "<c>"), "1");
  // With the broken text at index 0, every lookup fails at once.
  box.Items(0).SetText(Broken);
  EXPECT_EQ(Indexed(box, "<a>"), "error: UUCODE: Message format error");
  EXPECT_EQ(Indexed(box, "<c>"), "error: UUCODE: Message format error");
}

// Each change must keep the index in step: Add, Delete (which shifts indices), SetText, a
// message's Assign, the box's Assign and Clear.
TEST(TMailBox, IndexStaysRightAcrossChanges)
{
  TMailBox box;
  box.Add(1, 1, WithId("<a>"));
  box.Add(2, 1, WithId("<b>"));
  EXPECT_EQ(box.IndexOfMessageID("<b>"), 1);
  box.Add(3, 1, WithId("<c>"));  // Add after a lookup
  EXPECT_EQ(box.IndexOfMessageID("<c>"), 2);
  box.Add(4, 1, WithId("<B>"));  // a later duplicate does not win
  EXPECT_EQ(box.IndexOfMessageID("<b>"), 1);
  box.Delete(0);  // everything moves up
  EXPECT_EQ(box.IndexOfMessageID("<b>"), 0);
  EXPECT_EQ(box.IndexOfMessageID("<a>"), -1);
  box.Items(0).SetText(WithId("<x>"));  // a change of Text
  // The box is now <b>, <c>, <B>. Replacing <b> at index 0 leaves the case-duplicate <B> at index
  // 2 as the only match.
  EXPECT_EQ(box.IndexOfMessageID("<b>"), 2);
  EXPECT_EQ(box.IndexOfMessageID("<x>"), 0);
  TMailMessage other(0, 0, WithId("<y>"));
  // Item 1 held <c> until this call.
  box.Items(1).Assign(other);  // Assign of a message changes its text too
  EXPECT_EQ(box.IndexOfMessageID("<y>"), 1);
  EXPECT_EQ(box.IndexOfMessageID("<c>"), -1);
  TMailBox source;
  source.Add(1, 1, WithId("<z>"));
  box.Assign(source);
  EXPECT_EQ(box.IndexOfMessageID("<z>"), 0);
  EXPECT_EQ(box.IndexOfMessageID("<x>"), -1);
  box.Clear();
  EXPECT_EQ(box.IndexOfMessageID("<z>"), -1);
  box.Add(1, 1, WithId("<z>"));
  EXPECT_EQ(box.IndexOfMessageID("<z>"), 0);
}

TEST(TMailBox, IndexAgreesWithTheLinearSearchUnderRandomChanges)
{
  // The fixed seed makes any failing step repeat. The ids include case duplicates, the empty id,
  // an encoded one and a broken one.
  std::mt19937 random(7);
  const std::string ids[] = {"<a>", "<A>", "<b>", "", "<c@x>", "=?x?Q?<c=40x>?=", "=?x?U?~?=", "<B>"};
  TMailBox box;
  for (int step = 0; step < 5000; ++step) {
    const auto pick = [&] { return ids[random() % std::size(ids)]; };
    // One text in five has no Message-ID field at all.
    const std::string text = random() % 5 == 0 ? std::string("Subject: none\r\n") : WithId(pick());
    // Add takes 3 of the 8 cases; Clear and Assign run only rarely, so the box can grow between
    // resets.
    switch (random() % 8) {
    case 0: case 1: case 2: box.Add(step, 0, text); break;
    case 3: if (box.Count()) box.Delete(static_cast<int>(random() % box.Count())); break;
    case 4: if (box.Count()) box.Items(static_cast<int>(random() % box.Count())).SetText(text); break;
    case 5: if (random() % 20 == 0) box.Clear(); break;
    case 6: if (random() % 10 == 0) {
        TMailBox other;
        for (int i = 0; i < 5; ++i) other.Add(i, 0, WithId(pick()));
        box.Assign(other);
      }
      break;
    default: break;
    }
    for (const auto& id : ids) {
      SCOPED_TRACE(step);
      // ASSERT stops at the first disagreement, and the trace names the step that caused it.
      ASSERT_EQ(Indexed(box, id), Linear(box, id)) << id;
    }
  }
}

TEST(TMailBox, CarryOverOfACheckOfTenThousand)
{
  // The carry-over of a check: 10,000 lookups in a box of 10,000. With the index this takes
  // milliseconds; a linear search would decode 10^8 header fields.
  TMailBox previous, current;
  for (int i = 0; i < 10000; ++i) previous.Add(i + 1, 100, WithId("<m" + std::to_string(i) + "@example.org>"));
  // current holds M5000..M14999 in upper case, so ids 5000..9999 match previous only when letter
  // case is ignored: 5000 hits, each at i + 5000.
  for (int i = 0; i < 10000; ++i) current.Add(i + 1, 100, WithId("<M" + std::to_string(i + 5000) + "@EXAMPLE.ORG>"));
  int known = 0;
  for (int i = 0; i < current.Count(); ++i) {
    const int index = previous.IndexOfMessageID(current.Items(i).GetMessageID());
    if (index >= 0) {
      EXPECT_EQ(index, i + 5000);
      ++known;
    }
  }
  EXPECT_EQ(known, 5000);
}
