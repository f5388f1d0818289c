// UUDecode of one line (and UUDecodeChar of each byte) against the bit-row algorithm,
// errors included.
#include "FuzzCheck.h"
#include "LiteralDecoders.h"
#include "decode/Mime.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string real = ResultOrError([&] {
    UULineBuffer buffer;
    buffer.fill('\x5A');  // an empty line writes nothing
    const int n = UUDecode(input, buffer);
    FUZZ_CHECK(n >= 0 && n <= 63);
    if (input.empty()) {
      FUZZ_CHECK(n == 0);
      for (const char c : buffer) FUZZ_CHECK(c == '\x5A');
      return std::string("0");
    }
    return std::to_string(n) + ":" + std::string(buffer.data(), buffer.size());
  });
  const std::string reference = ResultOrError([&] {
    if (input.empty()) return std::string("0");
    std::array<char, 45> buffer{};
    const int n = literal::UUDecode(input, buffer);
    return std::to_string(n) + ":" + std::string(buffer.data(), buffer.size());
  });
  FUZZ_CHECK(real == reference);
  // Each byte's value (an error is costly: the first bytes are enough).
  for (const char c : input.substr(0, 64)) {
    const std::string one = ResultOrError([&] { return std::to_string(UUDecodeChar(c)); });
    FUZZ_CHECK(one == ResultOrError([&] { return std::to_string(literal::UUDecodeChar(c)); }));
  }
  return 0;
}
