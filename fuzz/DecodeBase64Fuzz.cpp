// DecodeBase64 into a buffer of exactly the input's size (AddressSanitizer sees any byte
// written past it), against the literal algorithm; at most three quarters of the input.
#include "FuzzCheck.h"
#include "LiteralDecoders.h"
#include "decode/Mime.h"
#include "decode/TX_Decode.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto buffer = std::make_unique<char[]>(size);
  const std::size_t count = DecodeBase64(input, buffer.get());
  FUZZ_CHECK(count <= size / 4 * 3);
  const std::string decoded(buffer.get(), count);
  FUZZ_CHECK(DecodeBase64Text(input) == decoded);
  if (size <= ReferenceLimit) FUZZ_CHECK(decoded == literal::DecodeBase64(input));
  return 0;
}
