// DecodeHeader against the literal algorithm (each word replaced, the search started again from
// the beginning), "UUCODE: Message format error" included; the result is never longer.
#include "FuzzCheck.h"
#include "LiteralDecoders.h"
#include "decode/Mime.h"
#include "decode/MimeDetail.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string real = ResultOrError([&] { return DecodeHeader(input); });
  if (real[0] == '=') FUZZ_CHECK(real.size() - 1 <= input.size());
  else FUZZ_CHECK(real == std::string("!") + UUCodeFormatError);
  // Both ways on their own: the direct one without a limit, and the indexed one.
  const std::string trimmed = TrimBlanks(input);
  FUZZ_CHECK(real == ResultOrError([&] { return mime_detail::DecodeHeaderIndexed(trimmed); }));
  FUZZ_CHECK(real == ResultOrError([&] {
               std::string result;
               FUZZ_CHECK(mime_detail::DecodeHeaderDirect(trimmed, static_cast<std::size_t>(-1), result));
               return result;
             }));
  if (size <= ReferenceLimit)
    FUZZ_CHECK(real == ResultOrError([&] { return literal::DecodeHeader(input); }));
  return 0;
}
