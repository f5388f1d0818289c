// The decoders and the header-field search written the plain, slow way: the text edited in place,
// the search for "=?" started again from the beginning, the bit row of a uuencoded line, the
// line-start search by repeated PosText. Quadratic where editing in place is; the
// tests and the fuzz targets check the real, linear decoders against them.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace literal {

inline bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
inline int Hex(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// DecodeQP: positions 1-based in the comments, 0-based in code.
inline std::string DecodeQP(std::string s)
{
  std::size_t scan = 0;  // the next "=" is searched from here
  for (;;) {
    const std::size_t eq = s.find('=', scan);
    if (eq == std::string::npos) return s;
    const std::size_t following = s.size() - eq - 1;
    if (following < 2) {
      if (following == 0) s.erase(eq, 1);
      return s;
    }
    const char a = s[eq + 1], b = s[eq + 2];
    if (IsHex(a) && IsHex(b)) {
      s.replace(eq, 3, 1, static_cast<char>(Hex(a) * 16 + Hex(b)));
      scan = eq + 1;
    } else if ((a == '\r' && b == '\n') || (a == '\n' && b == '\r')) {
      s.erase(eq, 3);
      scan = eq;
    } else if ((a == '\r' && b != '\n') || (a == '\n' && b != '\r')) {
      s.erase(eq, 2);
      scan = eq;
    } else {
      scan = eq + 1;
    }
  }
}

inline int Base64Value(char c)
{
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return 64;
  return -1;
}

inline std::string DecodeBase64(const std::string& s)
{
  std::string out;
  std::vector<int> group;
  for (char ch : s) {
    const int v = Base64Value(ch);
    if (v < 0) continue;
    group.push_back(v);
    if (group.size() < 4) continue;
    int a = group[0], b = group[1], c = group[2], d = group[3];
    group.clear();
    int count = 3;
    if (c == 64) { c = 0; d = 0; count = 1; }
    else if (d == 64) { d = 0; count = 2; }
    else if (a == 64) { count = 0; }
    const int bytes[3] = {(a * 4 + b / 16) % 256, ((b % 16) * 16 + c / 4) % 256, ((c % 4) * 64 + d) % 256};
    for (int k = 0; k < count; ++k) out.push_back(static_cast<char>(bytes[k]));
  }
  return out;
}

inline int UUDecodeChar(char c)
{
  static const std::string alphabet = [] {
    std::string a = "`";
    for (int code = '!'; code <= '_'; ++code) a.push_back(static_cast<char>(code));
    return a;
  }();
  if (c == ' ') return 0;
  const auto pos = alphabet.find(c);
  if (pos == std::string::npos || c == '\0') throw std::runtime_error("UUCODE: Message format error");
  return static_cast<int>(pos + 1) - 1;
}

// Returns n; buffer gets the 45 bytes. Reading past the end gives the string's terminating
// zero, which is outside the alphabet. More than 60 data characters: the first 60 count.
inline int UUDecode(const std::string& s, std::array<char, 45>& buffer)
{
  if (s.empty()) return 0;
  const int n = UUDecodeChar(s[0]);
  std::size_t count = (n * 4 / 3 == 60) ? 60 : s.size() - 1;
  if (count > 60) count = 60;
  std::vector<int> bits(360, 0);
  std::size_t fill = 0;
  for (std::size_t k = 1; k <= count; ++k) {
    const char c = k < s.size() ? s[k] : '\0';
    const int v = UUDecodeChar(c);
    for (int bit = 5; bit >= 0; --bit) bits[fill++] = (v >> bit) & 1;
  }
  for (std::size_t i = 0; i < 45; ++i) {
    int byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = byte * 2 + bits[i * 8 + bit];
    buffer[i] = static_cast<char>(byte);
  }
  return n;
}

inline std::string TrimBlanks(const std::string& s)
{
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return {};
  std::size_t j = s.size();
  while (s[j - 1] == ' ') --j;
  return s.substr(i, j - i);
}

inline std::string CutAtZero(const std::string& s) { return s.substr(0, s.find('\0')); }

inline std::string DecodeHeader(const std::string& value)
{
  std::string t = TrimBlanks(value);
  for (;;) {
    const std::size_t p1 = t.find("=?");
    if (p1 == std::string::npos) return t;
    const std::size_t p2 = t.find('?', p1 + 2);
    if (p2 == std::string::npos) return t;
    std::size_t p3 = t.find("?=", p2 + 1);
    if (p3 == std::string::npos) return t;
    const std::size_t p4 = t.find('?', p3 + 2);
    if (p4 != std::string::npos && p4 + 1 < t.size() && t[p4 + 1] == '=') p3 = p4;
    const std::string w = t.substr(p2 + 1, p3 - p2 - 1);
    char enc = 'Q';
    if (w.size() >= 2 && w[1] == '?') {
      const char up = (w[0] >= 'a' && w[0] <= 'z') ? static_cast<char>(w[0] - 32) : w[0];
      if (up == 'B' || up == 'Q' || up == 'U') enc = up;
    }
    const std::string x = w.size() > 2 ? w.substr(2) : std::string();
    std::string decoded;
    if (!x.empty()) {
      if (enc == 'B') {
        decoded = CutAtZero(DecodeBase64(x));
      } else if (enc == 'U') {
        std::array<char, 45> line{};
        const int n = UUDecode(x, line);
        decoded = CutAtZero(std::string(line.data(), n < 45 ? n : 45));
      } else {
        std::string q = x;
        for (char& c : q)
          if (c == '_') c = ' ';
        decoded = DecodeQP(q);
      }
    }
    t.replace(p1, p3 + 2 - p1, decoded);
  }
}

inline char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline std::string UpperAscii(std::string s)
{
  for (char& c : s) c = Up(c);
  return s;
}

// PosText: 1-based, 0 when none.
inline int PosText(const std::string& sub, const std::string& s)
{
  if (sub.empty()) return 0;
  const auto pos = UpperAscii(s).find(UpperAscii(sub));
  return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

// GetHeaderField with the search by PosText going on after each occurrence that is not at a
// line start (for names without CR or LF, after its first character or after its end is the same).
inline std::string GetHeaderField(const std::string& text, const std::string& name)
{
  std::size_t offset = 0;  // 0-based start of the rest of the text searched
  std::size_t found = std::string::npos;
  for (;;) {
    const int p = PosText(name, text.substr(offset));
    if (p == 0) break;
    const std::size_t at = offset + static_cast<std::size_t>(p) - 1;
    if (at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n') {
      found = at;
      break;
    }
    offset = at + 1;
  }
  if (found == std::string::npos) return {};
  const std::size_t start = found + name.size();
  std::size_t end = text.find("\r\n", start);
  if (end == std::string::npos) end = text.size();
  std::string value = text.substr(start, end - start);
  while (!value.empty() && static_cast<unsigned char>(value.front()) <= 32) value.erase(0, 1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.pop_back();
  return DecodeHeader(value);
}

}  // namespace literal
