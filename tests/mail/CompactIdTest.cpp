// The unique ids kept with each message: every length on both sides of what fits in place, with
// copies, moves and assignments that overlap, so that no id is cut, lost or read after its end.
#include "mail/CompactId.h"
#include "mail/TX_Mail.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string IdOfLength(std::size_t length)
{
  std::string id;
  for (std::size_t i = 0; i < length; ++i) id += static_cast<char>('A' + i % 26);
  if (length > 2) id[1] = '\0';  // ids are bytes: a zero byte inside is kept
  return id;
}

}  // namespace

TEST(CompactIdTest, KeepsEveryLengthThroughCopiesAndMoves)
{
  for (std::size_t length : {0u, 1u, 15u, 16u, 22u, 23u, 24u, 70u, 512u}) {
    SCOPED_TRACE(length);
    const std::string id = IdOfLength(length);
    TCompactId kept(id);
    EXPECT_EQ(kept.View(), id);
    EXPECT_EQ(kept.size(), length);
    EXPECT_EQ(kept.empty(), length == 0);

    TCompactId copy(kept);
    TCompactId moved(std::move(copy));
    EXPECT_EQ(moved.View(), id);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from id is empty

    TCompactId assigned("x");
    assigned = kept;
    EXPECT_EQ(assigned.View(), id);
    TCompactId other(IdOfLength(40));
    other = std::move(assigned);
    EXPECT_EQ(other.View(), id);
    other = other.View().substr(length / 2);  // from within itself
    EXPECT_EQ(other.View(), id.substr(length / 2));
    other = static_cast<const TCompactId&>(other);
    EXPECT_EQ(other.View(), id.substr(length / 2));
  }
}

TEST(CompactIdTest, AMailboxCopyKeepsEveryMessagesId)
{
  TMailBox box;
  std::vector<std::string> ids;
  for (int i = 0; i < 300; ++i) {
    ids.push_back(IdOfLength(static_cast<std::size_t>(i % 40)) + std::to_string(i));
    const int index = box.Add(i + 1, 100, "Subject: " + std::to_string(i) + "\r\n");
    box.Items(index).SetUidl(ids.back());
  }
  TMailBox copy;
  copy.Assign(box);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(box.Items(i).Uidl(), ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(copy.Items(i).Uidl(), ids[static_cast<std::size_t>(i)]);
  }
}
