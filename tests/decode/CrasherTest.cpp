// Every input that ever crashed a fuzz target (tests/data/decode/crashers/<target>/) goes
// through the same checks as the target: the decoders agree with the literal algorithms
// and raise nothing but "UUCODE: Message format error".
#include "LiteralDecoders.h"
#include "decode/Mime.h"
#include "mail/TX_Mail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Reads each file in the target's crasher folder whole, in binary, as a pair of file name and
// contents; a target with no folder yields no cases, so its test checks nothing and passes.
std::vector<std::pair<std::string, std::string>> Crashers(const std::string& target)
{
  std::vector<std::pair<std::string, std::string>> files;
  const fs::path dir = fs::path(TARVEX_TEST_DATA) / "decode" / "crashers" / target;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    files.emplace_back(entry.path().filename().string(), data.str());
  }
  return files;
}

// Turns either outcome into one string: "=" before a result, "!" before a runtime_error's message.
// The two decoders must then agree on whether they throw and with what text; other exception types
// escape and fail the test.
template <typename F>
std::string ResultOrError(F&& f)
{
  try {
    return "=" + f();
  } catch (const std::runtime_error& e) {
    return std::string("!") + e.what();
  }
}
}  // namespace

TEST(Crashers, DecodeHeader)
{
  for (const auto& [name, data] : Crashers("DecodeHeader")) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ResultOrError([&] { return DecodeHeader(data); }),
              ResultOrError([&] { return literal::DecodeHeader(data); }));
  }
}

TEST(Crashers, DecodeQP)
{
  for (const auto& [name, data] : Crashers("DecodeQP")) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DecodeQP(data), literal::DecodeQP(data));
  }
}

TEST(Crashers, DecodeBase64)
{
  for (const auto& [name, data] : Crashers("DecodeBase64")) {
    SCOPED_TRACE(name);
    // The buffer is as long as the input, and the count DecodeBase64 returns trims it to the bytes
    // it wrote.
    std::string buffer(data.size(), '\0');
    buffer.resize(DecodeBase64(data, buffer.data()));
    EXPECT_EQ(buffer, literal::DecodeBase64(data));
  }
}

TEST(Crashers, UUDecode)
{
  for (const auto& [name, data] : Crashers("UUDecode")) {
    SCOPED_TRACE(name);
    // An empty line is skipped, as the literal decoder just returns 0 for it.
    if (data.empty()) continue;
    EXPECT_EQ(ResultOrError([&] {
                // Zero-filled, so bytes neither decoder writes still compare equal; the count and
                // all of the buffer are compared.
                UULineBuffer buffer{};
                return std::to_string(UUDecode(data, buffer)) + std::string(buffer.data(), buffer.size());
              }),
              ResultOrError([&] {
                std::array<char, 45> buffer{};
                return std::to_string(literal::UUDecode(data, buffer)) + std::string(buffer.data(), buffer.size());
              }));
  }
}

TEST(Crashers, GetHeaderField)
{
  const char* const names[] = {"Subject:", "From:", "Date:", "Message-ID:", "To:", "X:", "subject:", "MESSAGE-ID:"};
  for (const auto& [name, data] : Crashers("GetHeaderField")) {
    SCOPED_TRACE(name);
    if (data.empty()) continue;
    // The first byte picks the field name: byte 9 gives 9 % 8 = 1, "From:". The text is the bytes
    // after it, up to the first "\f\f" found from index 1.
    const std::string field = names[static_cast<unsigned char>(data[0]) % std::size(names)];
    const std::string text = data.substr(1, data.find("\f\f", 1) == std::string::npos ? std::string::npos : data.find("\f\f", 1) - 1);
    EXPECT_EQ(ResultOrError([&] { return GetHeaderField(text, field); }),
              ResultOrError([&] { return literal::GetHeaderField(text, field); }));
  }
}
