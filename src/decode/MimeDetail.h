// The two ways DecodeHeader works, open to the tests and fuzz targets so that each can be
// checked on its own. Both give exactly the same results.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mime_detail {

// The decoded text of one encoded word from its W (encoding letter, "?", encoded text).
std::string DecodeWord(std::string_view W);

// Edits a copy of T (already trimmed) word by word. Fast on every header seen in mail, but a
// Q word whose text holds the next word unterminated makes each round decode nearly the whole
// rest again: after more than Budget characters of work it gives up and returns false.
bool DecodeHeaderDirect(std::string_view T, std::size_t Budget, std::string& Result);

// The same edits on a fixed row of character slots: a word's decoded text stays in the slots of
// its encoded text, deleted slots leave a linked list, and bit sets find the next "?", "?=",
// "_" and the next "=" that quoted-printable decoding changes without scanning. Each round
// costs in proportion to what it deletes, so the whole decoding is O(n log n) at worst.
std::string DecodeHeaderIndexed(std::string_view T);

}  // namespace mime_detail
