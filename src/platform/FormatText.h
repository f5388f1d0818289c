#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// One argument of FormatText: a byte string or an integer.
class FormatArg {
public:
  FormatArg(std::string_view text) : FIsText(true), FText(text) {}
  FormatArg(const std::string& text) : FIsText(true), FText(text) {}
  FormatArg(const char* text) : FIsText(true), FText(text ? text : "") {}
  // A QString goes in as its UTF-8 bytes.
  FormatArg(const QString& text) : FIsText(true), FText(text.toStdString()) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                                    !std::is_same_v<T, char>>>
  FormatArg(T number)
    : FIsText(false), FNumber(static_cast<long long>(number)), FUnsigned(std::is_unsigned_v<T>)
  {}

  bool IsText() const { return FIsText; }
  const std::string& Text() const { return FText; }
  long long Number() const { return FNumber; }
  bool IsUnsigned() const { return FUnsigned; }

private:
  bool FIsText;
  std::string FText;
  long long FNumber = 0;
  bool FUnsigned = false;
};

// The program's formatted texts: %s (text), %d (signed), %u (unsigned), %x / %X (hexadecimal)
// and %% (one "%"); each placeholder takes the next argument. A placeholder without an argument
// of its kind, or an unknown one, throws std::invalid_argument naming the format. Arguments left
// over are ignored.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);
