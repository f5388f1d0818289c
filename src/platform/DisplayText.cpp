/*
 * Decodes the program's byte strings into QString and encodes them back, choosing the code page
 * from the CharSet identifier. Decoding writes through a raw char16_t pointer into a QString
 * allocated at the input's byte count. The Windows-1251 path writes exactly one unit per byte. The
 * UTF-8 path checks each sequence by hand, falls back to the Windows-1252 table byte by byte and
 * trims the unused tail. Encoding to Windows-1251 looks each unit up in a reverse map built from
 * the same forward table, so both directions use one mapping.
 */
#include "platform/DisplayText.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

// Windows-1251, bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> Win1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Windows-1252, bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> Win1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

bool IsWin1251(int CharSet) { return CharSet >= 0 && CharSet <= 2; }

// Bytes below 0x80 are their own code unit; the rest index the table at b - 0x80, which always
// falls within its 128 entries.
char16_t Win1252(unsigned char b) { return b < 0x80 ? char16_t(b) : Win1252High[b - 0x80]; }

// Writes cp at out (one UTF-16 unit, or two for a code point beyond U+FFFF).
char16_t* PutCodePoint(char16_t* out, char32_t cp)
{
  // Example: U+1F600 less 0x10000 is 0xF600, giving the pair 0xD83D 0xDE00. The decoder's
  // lead-byte ranges keep cp at or below U+10FFFF, so both units stay in their surrogate ranges.
  if (cp >= 0x10000) {
    *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    *out++ = static_cast<char16_t>(cp);
  }
  return out;
}

// UTF-8 as the Unicode standard defines it (no overlong forms, no surrogates, nothing above
// U+10FFFF). An invalid sequence is its lead byte and the continuation bytes that were still
// possible (the "maximal subpart"); each of its bytes shows as Windows-1252.
// No byte gives more than one UTF-16 unit (a four-byte sequence gives two), so the text is
// written into one buffer of the input's size and cut to length at the end: a message of many
// megabytes converts in one pass.
QString FromUtf8OrWin1252(std::string_view s)
{
  QString result(static_cast<qsizetype>(s.size()), Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(result.data());
  char16_t* out = begin;
  std::size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII, eight bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t eight;
      std::memcpy(&eight, s.data() + i, 8);
      // Any byte with its high bit set ends the fast path; the code below then takes the input one
      // sequence at a time.
      if (eight & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) out[k] = static_cast<char16_t>(static_cast<unsigned char>(s[i + k]));
      out += 8;
      i += 8;
    }
    // The fast path may have consumed the rest of the input.
    if (i == s.size()) break;
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      *out++ = static_cast<char16_t>(b0);
      ++i;
      continue;
    }
    // Lead bytes 0x80..0xC1 and 0xF5..0xFF leave length at 0, so each shows as one Windows-1252
    // character. E0 and F0 raise the second byte's floor to refuse overlong forms, ED lowers its
    // ceiling to refuse surrogates, and F4 lowers it to stop at U+10FFFF.
    int length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) { length = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3; cp = b0 & 0x0F;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4; cp = b0 & 0x07;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    }
    std::size_t taken = 1;
    if (length > 0) {
      // Example: E2 82 41 takes E2 and 82, then stops at 41; taken is 2, not 3, so both bytes show
      // as Windows-1252 and 41 starts the next pass.
      while (taken < static_cast<std::size_t>(length) && i + taken < s.size()) {
        const auto b = static_cast<unsigned char>(s[i + taken]);
        const unsigned char lo = taken == 1 ? low : 0x80, hi = taken == 1 ? high : 0xBF;
        if (b < lo || b > hi) break;
        // Example: C3 A9 starts at 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
        cp = (cp << 6) | (b & 0x3F);
        ++taken;
      }
    }
    if (length > 0 && taken == static_cast<std::size_t>(length)) {
      out = PutCodePoint(out, cp);
    } else {
      for (std::size_t k = 0; k < taken; ++k) *out++ = Win1252(static_cast<unsigned char>(s[i + k]));
    }
    i += taken;
  }
  // Drops the tail that multi-byte sequences left unwritten: C3 A9 fills one of its two units.
  result.truncate(static_cast<qsizetype>(out - begin));
  return result;
}

}  // namespace

QString ToDisplayText(std::string_view Bytes, int CharSet)
{
  if (!IsWin1251(CharSet)) return FromUtf8OrWin1252(Bytes);
  // One unit per byte fills the buffer exactly, so no truncation is needed.
  QString out(static_cast<qsizetype>(Bytes.size()), Qt::Uninitialized);
  char16_t* at = reinterpret_cast<char16_t*>(out.data());
  for (const char c : Bytes) {
    const auto b = static_cast<unsigned char>(c);
    *at++ = b < 0x80 ? char16_t(b) : Win1251High[b - 0x80];
  }
  return out;
}

std::string FromDisplayText(const QString& Text, int CharSet)
{
  if (!IsWin1251(CharSet)) {
    const QByteArray utf8 = Text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  }
  // Built once, on the first Windows-1251 encode, from the forward table, so the two directions
  // share one mapping.
  static const std::unordered_map<char16_t, char> reverse = [] {
    std::unordered_map<char16_t, char> map;
    for (int b = 0; b < 128; ++b) map.emplace(Win1251High[b], static_cast<char>(0x80 + b));
    return map;
  }();
  std::string out;
  out.reserve(static_cast<std::size_t>(Text.size()));
  // Iterates UTF-16 units, so a character beyond U+FFFF arrives as two surrogate units, each
  // looked up on its own.
  for (const QChar ch : Text) {
    const char16_t u = ch.unicode();
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else {
      const auto found = reverse.find(u);
      // A unit the table lacks becomes one '?', keeping one output byte per unit.
      out.push_back(found == reverse.end() ? '?' : found->second);
    }
  }
  return out;
}
