// GetHeaderField, GetHeaders and GetBody of a message text, and the mailbox's Message-ID
// index against the plain linear search.
//
// Input: the first byte picks the field name, the rest is split at "\f\f" into messages;
// the first message is also the text whose fields are read.
#include "FuzzCheck.h"
#include "LiteralDecoders.h"
#include "mail/TX_Mail.h"

#include <cstdint>
#include <vector>

namespace {
const char* const Names[] = {"Subject:", "From:", "Date:", "Message-ID:", "To:", "X:", "subject:", "MESSAGE-ID:"};

std::vector<std::string> Split(const std::string& s)
{
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find("\f\f", start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 2;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0) return 0;
  const std::string name = Names[data[0] % (sizeof Names / sizeof Names[0])];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> texts = Split(input);
  const std::string& text = texts[0];

  const std::string field = ResultOrError([&] { return GetHeaderField(text, name); });
  if (text.size() <= ReferenceLimit)
    FUZZ_CHECK(field == ResultOrError([&] { return literal::GetHeaderField(text, name); }));

  const std::string headers = GetHeaders(text), body = GetBody(text);
  const std::size_t blank = text.find("\r\n\r\n");
  if (blank == std::string::npos) {
    FUZZ_CHECK(headers == text && body == text);
  } else {
    FUZZ_CHECK(headers + "\r\n\r\n" + body == text);
  }

  // The index against the linear search, for every message's own Message-ID and an empty one.
  if (texts.size() > 64) return 0;
  TMailBox box;
  for (std::size_t i = 0; i < texts.size(); ++i) box.Add(static_cast<int>(i + 1), 0, texts[i]);
  const auto linear = [&](const std::string& id) {
    return ResultOrError([&] {
      for (int i = 0; i < box.Count(); ++i)
        if (literal::UpperAscii(box.Items(i).GetMessageID()) == literal::UpperAscii(id)) return std::to_string(i);
      return std::string("-1");
    });
  };
  std::vector<std::string> ids = {"", name};
  for (const auto& t : texts) ids.push_back(ResultOrError([&] { return GetHeaderField(t, "Message-ID:"); }).substr(1));
  for (const auto& id : ids)
    FUZZ_CHECK(ResultOrError([&] { return std::to_string(box.IndexOfMessageID(id)); }) == linear(id));
  // Changes to the box keep the index right.
  if (box.Count() > 1) {
    box.Delete(0);
    box.Items(0).SetText(text);
    box.Add(99, 0, texts.back());
    for (const auto& id : ids)
      FUZZ_CHECK(ResultOrError([&] { return std::to_string(box.IndexOfMessageID(id)); }) == linear(id));
  }
  return 0;
}
