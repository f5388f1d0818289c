// What the fuzz targets share: a check that aborts (a crash libFuzzer keeps) with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #condition, __FILE__, \
                   __LINE__);                                                      \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

// The literal algorithms are quadratic: compare only inputs up to this size with them.
inline constexpr std::size_t ReferenceLimit = 1 << 14;

// Runs f, giving its result or the text of the std::runtime_error it raised (prefixed "!").
template <typename F>
std::string ResultOrError(F&& f)
{
  try {
    return "=" + f();
  } catch (const std::runtime_error& e) {
    return std::string("!") + e.what();
  }
}
