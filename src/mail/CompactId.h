// A short byte string that keeps up to 23 bytes within itself (24 bytes in all) and only a longer
// one on the heap. The servers' unique ids of messages are often 16 to 23 characters (Dovecot's
// are 16): more than std::string keeps in place, so each would cost a heap block of its own, and
// a mailbox of tens of thousands of messages holds one for each.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

class TCompactId {
public:
  TCompactId() noexcept { FBytes[Last] = Last; }
  explicit TCompactId(std::string_view Text) { Set(Text); }
  TCompactId(const TCompactId& Other) { Set(Other.View()); }
  TCompactId(TCompactId&& Other) noexcept
  {
    std::memcpy(FBytes, Other.FBytes, sizeof FBytes);
    Other.FBytes[Last] = Last;
  }
  TCompactId& operator=(const TCompactId& Other)
  {
    if (this != &Other) *this = Other.View();
    return *this;
  }
  TCompactId& operator=(TCompactId&& Other) noexcept
  {
    if (this != &Other) {
      Free();
      std::memcpy(FBytes, Other.FBytes, sizeof FBytes);
      Other.FBytes[Last] = Last;
    }
    return *this;
  }
  TCompactId& operator=(std::string_view Text)
  {
    TCompactId copy(Text);  // Text may lie within this string
    return *this = std::move(copy);
  }
  ~TCompactId() { Free(); }

  std::string_view View() const noexcept
  {
    if (!OnHeap()) return {reinterpret_cast<const char*>(FBytes), InlineLength()};
    const char* data = nullptr;
    std::size_t size = 0;
    std::memcpy(&data, FBytes, sizeof data);
    std::memcpy(&size, FBytes + sizeof data, sizeof size);
    return {data, size};
  }
  operator std::string_view() const noexcept { return View(); }
  bool empty() const noexcept { return View().empty(); }
  std::size_t size() const noexcept { return View().size(); }

private:
  // The last byte tells where the bytes are: HeapMark, or 23 minus the length of an inline text
  // (so that a text of 23 bytes has a zero there).
  static constexpr std::size_t Last = 23;
  static constexpr unsigned char HeapMark = 0xFF;

  bool OnHeap() const noexcept { return FBytes[Last] == HeapMark; }
  std::size_t InlineLength() const noexcept { return Last - FBytes[Last]; }
  void Set(std::string_view Text)
  {
    if (Text.size() <= Last) {
      if (!Text.empty()) std::memcpy(FBytes, Text.data(), Text.size());
      FBytes[Last] = static_cast<unsigned char>(Last - Text.size());
      return;
    }
    char* data = new char[Text.size()];
    std::memcpy(data, Text.data(), Text.size());
    const std::size_t size = Text.size();
    std::memcpy(FBytes, &data, sizeof data);
    std::memcpy(FBytes + sizeof data, &size, sizeof size);
    FBytes[Last] = HeapMark;
  }
  void Free() noexcept
  {
    if (OnHeap()) delete[] View().data();
    FBytes[Last] = Last;  // empty
  }

  alignas(8) unsigned char FBytes[Last + 1];
};
