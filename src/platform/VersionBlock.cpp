#include "platform/VersionBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kMaxDepth = 16;  // a real block is four levels deep

std::size_t Align4(std::size_t Offset)
{
  return (Offset + 3) & ~std::size_t(3);
}

std::uint16_t Get16(std::string_view Bytes, std::size_t Offset)
{
  return static_cast<std::uint16_t>(static_cast<unsigned char>(Bytes[Offset]) |
                                    static_cast<unsigned char>(Bytes[Offset + 1]) << 8);
}

struct TNode {
  std::string_view Key;
  std::string_view Value;
  std::size_t ChildrenStart = 0;  // offset of the first child (may lie at or past End)
  std::size_t End = 0;            // offset just past the node
};

// The node that starts at Offset of Block and ends at or before Limit, or nothing when its
// header, key or value does not fit.
std::optional<TNode> ReadNode(std::string_view Block, std::size_t Offset, std::size_t Limit)
{
  if (Offset + 4 > Limit) return std::nullopt;
  const std::size_t length = Get16(Block, Offset);
  const std::size_t valueLength = Get16(Block, Offset + 2);
  if (length < 5 || Offset + length > Limit) return std::nullopt;
  TNode node;
  node.End = Offset + length;
  const std::size_t keyStart = Offset + 4;
  const void* nul = std::memchr(Block.data() + keyStart, '\0', node.End - keyStart);
  if (!nul) return std::nullopt;
  const std::size_t keyEnd = static_cast<const char*>(nul) - Block.data();
  node.Key = Block.substr(keyStart, keyEnd - keyStart);
  std::size_t contentEnd = keyEnd + 1;
  if (valueLength > 0) {
    const std::size_t valueStart = Align4(keyEnd + 1);
    if (valueStart + valueLength > node.End) return std::nullopt;
    node.Value = Block.substr(valueStart, valueLength);
    contentEnd = valueStart + valueLength;
  }
  node.ChildrenStart = Align4(contentEnd);
  return node;
}

// Calls Visit(child) for each child of Node until it returns true; false when a child does not
// fit. Visit's result tells whether to stop.
template <typename Visitor>
bool ForEachChild(std::string_view Block, const TNode& Node, Visitor&& Visit)
{
  for (std::size_t offset = Node.ChildrenStart; offset < Node.End;) {
    const std::optional<TNode> child = ReadNode(Block, offset, Node.End);
    if (!child) return false;
    if (Visit(*child)) return true;
    offset = Align4(child->End);
  }
  return true;
}

bool IsWholeNode(std::string_view Block, const TNode& Node, int Depth)
{
  if (Depth > kMaxDepth) return false;
  bool whole = true;
  const bool fits = ForEachChild(Block, Node, [&](const TNode& child) {
    whole = IsWholeNode(Block, child, Depth + 1);
    return !whole;
  });
  return fits && whole;
}

std::optional<TNode> ReadRoot(std::string_view Block)
{
  std::optional<TNode> root = ReadNode(Block, 0, Block.size());
  if (!root || root->Key != VersionBlockRootKey) return std::nullopt;
  return root;
}

bool SameKey(std::string_view A, std::string_view B)
{
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// Closes a file descriptor and unmaps a mapping when the scope ends.
struct TMappedFile {
  int Fd = -1;
  void* Data = MAP_FAILED;
  std::size_t Size = 0;
  ~TMappedFile()
  {
    if (Data != MAP_FAILED) munmap(Data, Size);
    if (Fd >= 0) close(Fd);
  }
};

} // namespace

bool IsVersionBlock(std::string_view Block)
{
  const std::optional<TNode> root = ReadRoot(Block);
  return root && root->End == Block.size() && IsWholeNode(Block, *root, 0);
}

std::optional<std::string> FindVersionBlock(std::string_view Bytes)
{
  // The root's key with its NUL; the node starts 4 bytes before it.
  const std::string_view anchor(VersionBlockRootKey.data(), VersionBlockRootKey.size() + 1);
  static_assert(VersionBlockRootKey.data()[VersionBlockRootKey.size()] == '\0');
  for (std::size_t at = Bytes.find(anchor, 4); at != std::string_view::npos; at = Bytes.find(anchor, at + 1)) {
    const std::size_t start = at - 4;
    const std::size_t length = Get16(Bytes, start);
    if (start + length > Bytes.size()) continue;
    const std::string_view block = Bytes.substr(start, length);
    if (IsVersionBlock(block)) return std::string(block);
  }
  return std::nullopt;
}

std::optional<std::string> ReadVersionBlock(const std::string& FileName)
{
  TMappedFile file;
  // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
  file.Fd = open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file.Fd < 0) return std::nullopt;
  struct stat info {};
  if (fstat(file.Fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return std::nullopt;
  file.Size = static_cast<std::size_t>(info.st_size);
  file.Data = mmap(nullptr, file.Size, PROT_READ, MAP_PRIVATE, file.Fd, 0);
  if (file.Data == MAP_FAILED) return std::nullopt;
  return FindVersionBlock(std::string_view(static_cast<const char*>(file.Data), file.Size));
}

bool VerQueryValue(std::string_view Block, std::string_view SubBlock, std::string_view& Value)
{
  if (!IsVersionBlock(Block)) return false;
  TNode node = *ReadRoot(Block);
  while (!SubBlock.empty()) {
    const std::size_t cut = SubBlock.find('\\');
    const std::string_view key = SubBlock.substr(0, cut);
    SubBlock = cut == std::string_view::npos ? std::string_view() : SubBlock.substr(cut + 1);
    if (key.empty()) continue;
    std::optional<TNode> found;
    ForEachChild(Block, node, [&](const TNode& child) {
      if (SameKey(child.Key, key)) found = child;
      return found.has_value();
    });
    if (!found) return false;
    node = *found;
  }
  Value = node.Value;
  return true;
}
