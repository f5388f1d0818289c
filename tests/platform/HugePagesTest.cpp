// The advice for large buffers: whatever the buffer's size and alignment, its contents stay.
#include "platform/HugePages.h"

#include <gtest/gtest.h>

#include <string>

TEST(HugePages, AdviceLeavesEveryBufferAsItWas)
{
  PreferHugePages(nullptr, 64 << 20);  // nothing to advise
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3} << 20, (std::size_t{9} << 20) + 13}) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string before = text;
    // An odd start as well: the advice covers only whole huge pages inside the buffer.
    PreferHugePages(text.data() + (size > 1 ? 1 : 0), size > 1 ? size - 1 : size);
    PreferHugePages(text.data(), text.capacity());
    EXPECT_EQ(text, before) << size;
    text.append(std::string(1000, 'z'));  // the buffer is still the string's own
    EXPECT_EQ(text.size(), size + 1000);
  }
}
