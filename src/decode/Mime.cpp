#include "decode/Mime.h"

#include "decode/MimeDetail.h"

#include <cstring>
#include <stdexcept>

namespace {

// Base64 values; -1 outside the alphabet, 64 for the pad "=".
constexpr std::array<signed char, 256> MakeBase64Table()
{
  std::array<signed char, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<signed char>(i);
    table['a' + i] = static_cast<signed char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<signed char>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  table['='] = 64;
  return table;
}
constexpr auto Base64Table = MakeBase64Table();

// Quoted-printable hex digits: 0-9 and upper-case A-F only; -1 for any other byte.
constexpr int HexValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char CR = '\r';
constexpr char LF = '\n';

std::string CutAtZero(std::string S)
{
  const auto zero = S.find('\0');
  if (zero != std::string::npos) S.resize(zero);
  return S;
}

}  // namespace

namespace mime_detail {

std::string DecodeWord(std::string_view W)
{
  char encoding = 'Q';
  if (W.size() >= 2 && W[1] == '?') {
    const char letter = (W[0] >= 'a' && W[0] <= 'z') ? static_cast<char>(W[0] - 'a' + 'A') : W[0];
    if (letter == 'B' || letter == 'Q' || letter == 'U') encoding = letter;
  }
  const std::string_view X = W.size() > 2 ? W.substr(2) : std::string_view{};
  if (X.empty()) return {};
  switch (encoding) {
  case 'B': {
    std::string buffer(X.size(), '\0');
    buffer.resize(DecodeBase64(X, buffer.data()));
    return CutAtZero(std::move(buffer));
  }
  case 'U': {
    UULineBuffer line{};
    const int n = UUDecode(X, line);
    // A length character of 45 or more ("M" to "_") yields at most the 45 bytes a line holds.
    const std::size_t count = n < 45 ? static_cast<std::size_t>(n) : line.size();
    return CutAtZero(std::string(line.data(), count));
  }
  default: {
    std::string text(X);
    for (char& c : text)
      if (c == '_') c = ' ';
    return DecodeQP(text);
  }
  }
}

}  // namespace mime_detail

std::string TrimBlanks(std::string_view S)
{
  const auto first = S.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = S.find_last_not_of(' ');
  return std::string(S.substr(first, last - first + 1));
}

// Decoding replaces each encoded word in the text and searches again from the beginning.
// Since the text before the word held no "=?", the next "=?" can begin at the earliest one
// character before the word, so the search resumes there: the same results without rescanning
// the text already passed. The decoded text of a word is never longer than the word, so it is
// written in place at the word's end, and the text before the word (all but its last
// character) moves down once to the finished part at the front of the same buffer: one buffer
// of the text's size is all the memory a long value takes.
bool mime_detail::DecodeHeaderDirect(std::string_view T, std::size_t Budget, std::string& Result)
{
  std::string buf(T);   // finished text in buf[0..done), the text still to search in buf[start..]
  std::size_t done = 0;  // never beyond start
  std::size_t start = 0;
  std::size_t work = 0;
  for (;;) {
    const std::size_t p1 = buf.find("=?", start);
    if (p1 == std::string::npos) break;
    const std::size_t p2 = buf.find('?', p1 + 2);
    if (p2 == std::string::npos) break;
    std::size_t p3 = buf.find("?=", p2 + 1);
    if (p3 == std::string::npos) break;
    const std::size_t p4 = buf.find('?', p3 + 2);
    work += (p4 == std::string::npos ? buf.size() : p4) - start;
    if (work > Budget) return false;
    if (p4 != std::string::npos && p4 + 1 < buf.size() && buf[p4 + 1] == '=') p3 = p4;

    const std::string decoded = DecodeWord(std::string_view(buf).substr(p2 + 1, p3 - p2 - 1));
    const std::size_t end = p3 + 2;  // just past the word's "?="

    // Keep the character right before the word in front of the decoded text: it may be the
    // "=" of the next "=?".
    bool hasPrevious = false;
    char previous = 0;
    if (p1 > start) {
      const std::size_t moved = p1 - 1 - start;
      if (done != start) std::memmove(buf.data() + done, buf.data() + start, moved);
      done += moved;
      previous = buf[p1 - 1];
      hasPrevious = true;
    } else if (done > 0) {
      previous = buf[--done];
      hasPrevious = true;
    }
    // The word is at least five characters longer than its decoded text, so both fit.
    const std::size_t decodedStart = end - decoded.size();
    buf.replace(decodedStart, decoded.size(), decoded);
    start = decodedStart;
    if (hasPrevious) buf[--start] = previous;
  }
  buf.erase(done, start - done);
  Result = std::move(buf);
  return true;
}

// Most headers decode directly in a few passes over the text; a text that would make the
// direct way quadratic is decoded on indexed slots instead.
std::string DecodeHeader(std::string_view S)
{
  // The value without its leading and trailing blanks, as TrimBlanks gives it, without a copy.
  std::string_view T = S;
  const auto first = T.find_first_not_of(' ');
  T = first == std::string_view::npos ? std::string_view{} : T.substr(first, T.find_last_not_of(' ') - first + 1);
  std::string result;
  if (mime_detail::DecodeHeaderDirect(T, 8 * T.size() + 4096, result)) return result;
  return mime_detail::DecodeHeaderIndexed(T);
}

std::string DecodeQP(std::string_view S)
{
  std::string out;
  out.reserve(S.size());
  const std::size_t n = S.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t eq = S.find('=', i);
    if (eq == std::string_view::npos) {
      out.append(S.substr(i));
      break;
    }
    out.append(S.substr(i, eq - i));
    const std::size_t following = n - eq - 1;
    if (following < 2) {
      // "=" at the very end is dropped; "=" and one character stay.
      if (following == 1) out.append(S.substr(eq));
      break;
    }
    const char a = S[eq + 1];
    const char b = S[eq + 2];
    const int high = HexValue(a);
    const int low = HexValue(b);
    if (high >= 0 && low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i = eq + 3;
    } else if ((a == CR && b == LF) || (a == LF && b == CR)) {
      i = eq + 3;  // soft line break
    } else if (a == CR || a == LF) {
      i = eq + 2;  // a lone CR or LF after "=": a soft line break too
    } else {
      out.push_back('=');
      i = eq + 1;
    }
  }
  return out;
}

std::size_t DecodeBase64(std::string_view S, char* Buffer)
{
  std::size_t written = 0;
  int group[4];
  int filled = 0;
  for (const char ch : S) {
    const int value = Base64Table[static_cast<unsigned char>(ch)];
    if (value < 0) continue;
    group[filled++] = value;
    if (filled < 4) continue;
    filled = 0;
    int a = group[0], b = group[1], c = group[2], d = group[3];
    int count;
    if (c == 64) {
      c = 0;
      d = 0;
      count = 1;
    } else if (d == 64) {
      d = 0;
      count = 2;
    } else if (a == 64) {
      count = 0;
    } else {
      count = 3;
    }
    const unsigned char bytes[3] = {
        static_cast<unsigned char>((a * 4 + b / 16) % 256),
        static_cast<unsigned char>(((b % 16) * 16 + c / 4) % 256),
        static_cast<unsigned char>(((c % 4) * 64 + d) % 256),
    };
    for (int k = 0; k < count; ++k) Buffer[written++] = static_cast<char>(bytes[k]);
  }
  return written;
}

int UUDecodeChar(char C)
{
  const auto code = static_cast<unsigned char>(C);
  if (code == '`' || code == ' ') return 0;
  if (code >= '!' && code <= '_') return code - 32;
  throw std::runtime_error(UUCodeFormatError);
}

int UUDecode(std::string_view S, UULineBuffer& Buffer)
{
  if (S.empty()) return 0;
  const int n = UUDecodeChar(S[0]);
  std::size_t dataChars = S.size() - 1;
  if (n * 4 / 3 == 60) {
    // A full line: 60 data characters are read, also past the end of a shorter line, where
    // the terminating zero of the original's string is not in the alphabet.
    if (dataChars < 60) throw std::runtime_error(UUCodeFormatError);
    dataChars = 60;
  } else if (dataChars > 60) {
    dataChars = 60;  // a line holds 60 data characters: any beyond them are ignored
  }
  // Decoded into a row of its own first: an error leaves the caller's buffer as it was.
  UULineBuffer row{};
  unsigned int bits = 0;  // pending bits, most significant first
  int bitCount = 0;
  std::size_t out = 0;
  for (std::size_t k = 1; k <= dataChars; ++k) {
    bits = (bits << 6) | static_cast<unsigned int>(UUDecodeChar(S[k]));
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      row[out++] = static_cast<char>((bits >> bitCount) & 0xFF);
      bits &= (1u << bitCount) - 1;
    }
  }
  if (bitCount > 0 && out < row.size()) row[out] = static_cast<char>((bits << (8 - bitCount)) & 0xFF);
  Buffer = row;
  return n;
}
