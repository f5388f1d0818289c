// DecodeQP against the in-place algorithm (LiteralDecoders.h); the result never grows.
#include "FuzzCheck.h"
#include "LiteralDecoders.h"
#include "decode/Mime.h"
#include "decode/TX_Decode.h"

#include <cstdint>

// A mismatch aborts through FUZZ_CHECK, which libFuzzer keeps as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = DecodeQP(input);
  FUZZ_CHECK(decoded.size() <= input.size());
  FUZZ_CHECK(DecodeQPText(input) == decoded);
  // The literal decoder is quadratic, so it is compared only on inputs up to ReferenceLimit
  // (16384) bytes.
  if (size <= ReferenceLimit) FUZZ_CHECK(decoded == literal::DecodeQP(input));
  return 0;
}
