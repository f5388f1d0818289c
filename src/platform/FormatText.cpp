/*
 * Walks the format once, copying plain characters and replacing each placeholder with the next
 * argument after checking it against the placeholder's kind; numbers are printed by snprintf. Any
 * malformed or mismatched placeholder ends in BadFormat's exception, so no partial text is
 * returned.
 */
#include "platform/FormatText.h"

#include <cstdio>
#include <stdexcept>

namespace {

[[noreturn]] void BadFormat(std::string_view format)
{
  throw std::invalid_argument("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

} // namespace

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args)
{
  std::string result;
  result.reserve(format.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      result += c;
      continue;
    }
    // A lone '%' at the end has no kind and throws.
    if (i + 1 >= format.size()) BadFormat(format);
    const char kind = format[++i];
    if (kind == '%') {
      result += '%';
      continue;
    }
    if (next == args.end()) BadFormat(format);
    const FormatArg& arg = *next++;
    // Large enough for any 64-bit value in decimal with its sign, or in hexadecimal.
    char buffer[32];
    switch (kind) {
    case 's':
      if (!arg.IsText()) BadFormat(format);
      result += arg.Text();
      break;
    case 'd':
      if (arg.IsText()) BadFormat(format);
      std::snprintf(buffer, sizeof buffer, "%lld", arg.Number());
      result += buffer;
      break;
    case 'u':
      // Example: -1 prints 4294967295. An unsigned argument above LLONG_MAX was stored wrapped,
      // and the cast back restores its value.
      if (arg.IsText()) BadFormat(format);
      // A negative number shows as its 32-bit pattern, as an unsigned 32-bit value would.
      std::snprintf(buffer, sizeof buffer, "%llu",
                    arg.IsUnsigned() || arg.Number() >= 0 ? static_cast<unsigned long long>(arg.Number())
                                                          : static_cast<unsigned long long>(static_cast<std::uint32_t>(arg.Number())));
      result += buffer;
      break;
    case 'x':
    case 'X':
      // Example: %x of -255 prints ffffff01.
      if (arg.IsText()) BadFormat(format);
      std::snprintf(buffer, sizeof buffer, kind == 'x' ? "%llx" : "%llX",
                    arg.IsUnsigned() || arg.Number() >= 0 ? static_cast<unsigned long long>(arg.Number())
                                                          : static_cast<unsigned long long>(static_cast<std::uint32_t>(arg.Number())));
      result += buffer;
      break;
    default:
      BadFormat(format);
    }
  }
  return result;
}
