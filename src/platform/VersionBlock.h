// The program's version block: named strings (description, version, copyright, comments) under
// one or more translations, stamped into the executable at build time and read back at run time
// out of any file.
//
// Layout (every integer little-endian). The block is a tree of nodes; each node is
//   uint16 Length       bytes of the node: header, key, value and children (no trailing padding)
//   uint16 ValueLength  bytes of the value
//   Key                 bytes ended by one NUL
//   padding             zero bytes up to the next multiple of 4 (counted from the block's start)
//   Value               ValueLength bytes
//   padding             up to the next multiple of 4
//   children            nodes, each starting on a multiple of 4, filling the node up to Length
// The root's key is "VS_VERSION_INFO" and its value a fixed part (signature 0xFEEF04BD, layout
// version, the four version numbers twice). Its children:
//   "StringFileInfo" -> one node per translation, keyed by 8 lower-case hex digits (language,
//                       code page) -> one node per string, value = the string's bytes and a NUL
//   "VarFileInfo"    -> "Translation", value = a list of 4-byte entries (uint16 language,
//                       uint16 code page)
// A file holds the block anywhere in it; the reader looks for the root's key and takes the first
// place where a whole, consistent tree starts. In the executable the block sits in the ELF
// section ".tarvex_version" (readelf -x .tarvex_version tarvex shows it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view VersionBlockRootKey = "VS_VERSION_INFO";
inline constexpr std::uint32_t VersionBlockSignature = 0xFEEF04BD;

struct TVersionString {
  std::string_view Name;
  std::string_view Value;
};

struct TVersionTable {
  std::uint16_t Language = 0;
  std::uint16_t CodePage = 0;
  std::vector<TVersionString> Strings;
};

struct TVersionBlockData {
  std::array<std::uint16_t, 4> Version{};  // major, minor, patch, build
  std::vector<TVersionTable> Tables;
  // The translation list is made from the tables, in their order, unless RawTranslations is set:
  // then TranslationList is stored as it stands (any length, for blocks that are not well made).
  bool RawTranslations = false;
  std::string_view TranslationList;
};

namespace VersionBlockDetail {

constexpr void Put16(std::string& Out, std::uint16_t V)
{
  Out.push_back(static_cast<char>(V & 0xFF));
  Out.push_back(static_cast<char>(V >> 8));
}

constexpr void Put32(std::string& Out, std::uint32_t V)
{
  Put16(Out, static_cast<std::uint16_t>(V & 0xFFFF));
  Put16(Out, static_cast<std::uint16_t>(V >> 16));
}

// Zero bytes until Out's size (the offset from the block's start) is a multiple of 4.
constexpr void Align(std::string& Out)
{
  while (Out.size() % 4 != 0) Out.push_back('\0');
}

// One node at the end of Out: Children appends the child nodes.
template <typename Children>
constexpr void Node(std::string& Out, std::string_view Key, std::string_view Value, Children&& AppendChildren)
{
  Align(Out);
  const std::size_t start = Out.size();
  Put16(Out, 0);
  Put16(Out, static_cast<std::uint16_t>(Value.size()));
  Out.append(Key);
  Out.push_back('\0');
  Align(Out);
  Out.append(Value);
  AppendChildren(Out);
  const std::size_t length = Out.size() - start;
  if (length > 0xFFFF) throw std::length_error("version block node over 64 KiB");
  Out[start] = static_cast<char>(length & 0xFF);
  Out[start + 1] = static_cast<char>((length >> 8) & 0xFF);
}

constexpr void Leaf(std::string& Out, std::string_view Key, std::string_view Value)
{
  Node(Out, Key, Value, [](std::string&) {});
}

constexpr char HexDigit(unsigned V)
{
  return static_cast<char>(V < 10 ? '0' + V : 'a' + (V - 10));
}

} // namespace VersionBlockDetail

// The translation's key: language and code page as four lower-case hex digits each.
constexpr std::string VersionTableKey(std::uint16_t Language, std::uint16_t CodePage)
{
  std::string key;
  for (std::uint16_t part : {Language, CodePage})
    for (int shift = 12; shift >= 0; shift -= 4) key.push_back(VersionBlockDetail::HexDigit((part >> shift) & 0xF));
  return key;
}

// The block for Data. Usable in constant expressions, so that the build can place the bytes in
// the executable's own section. Every node must stay below 64 KiB.
constexpr std::string BuildVersionBlock(const TVersionBlockData& Data)
{
  using namespace VersionBlockDetail;
  std::string fixed;
  Put32(fixed, VersionBlockSignature);
  Put32(fixed, 0x00010000);  // layout version 1.0
  const std::uint32_t ms = std::uint32_t(Data.Version[0]) << 16 | Data.Version[1];
  const std::uint32_t ls = std::uint32_t(Data.Version[2]) << 16 | Data.Version[3];
  for (int i = 0; i < 2; ++i) {  // the file's version, then the product's
    Put32(fixed, ms);
    Put32(fixed, ls);
  }

  std::string translations;
  if (Data.RawTranslations) {
    translations.append(Data.TranslationList);
  } else {
    for (const TVersionTable& table : Data.Tables) {
      Put16(translations, table.Language);
      Put16(translations, table.CodePage);
    }
  }

  std::string block;
  Node(block, VersionBlockRootKey, fixed, [&](std::string& out) {
    Node(out, "StringFileInfo", "", [&](std::string& out) {
      for (const TVersionTable& table : Data.Tables)
        Node(out, VersionTableKey(table.Language, table.CodePage), "", [&](std::string& out) {
          for (const TVersionString& s : table.Strings) {
            std::string value(s.Value);
            value.push_back('\0');
            Leaf(out, s.Name, value);
          }
        });
    });
    Node(out, "VarFileInfo", "", [&](std::string& out) { Leaf(out, "Translation", translations); });
  });
  return block;
}

// The first whole version block in the file FileName (a path in bytes), or nothing: no block, no
// such file, not a regular file (a FIFO or a device is never read), or a read error.
std::optional<std::string> ReadVersionBlock(const std::string& FileName);

// The first whole version block in Bytes, or nothing.
std::optional<std::string> FindVersionBlock(std::string_view Bytes);

// True when Block is one whole, consistent tree (what FindVersionBlock accepts).
bool IsVersionBlock(std::string_view Block);

// Looks up the value at SubBlock in Block: a path of keys separated by backslashes, empty parts
// skipped ("\\" and "" are the root, "\\StringFileInfo\\040904e4\\Comments" a string). Keys are
// compared without regard to the case of ASCII letters. On success Value views the value's bytes
// inside Block (a string's trailing NUL included). False when a key is missing or Block is not a
// whole block.
bool VerQueryValue(std::string_view Block, std::string_view SubBlock, std::string_view& Value);
