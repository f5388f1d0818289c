// Unit Mime: the transfer encodings of mail turned back into bytes.
// Every text is a byte string; no character-set conversion happens here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The one error the decoders raise. Like Delphi's base Exception it is the base error class
// (std::runtime_error) itself, with this message.
inline constexpr const char* UUCodeFormatError = "UUCODE: Message format error";

// The header value with every encoded word ("=?charset?B|Q|U?text?=") decoded. The value is
// trimmed of spaces first; the search for "=?" starts again from the beginning after each
// word, so decoded text is searched too. Throws std::runtime_error(UUCodeFormatError) for a
// U word with a character outside the uuencode alphabet.
std::string DecodeHeader(std::string_view S);

// Quoted-printable decoding: "=XY" with upper-case hex digits only, soft line breaks
// (= CR LF, = LF CR, = CR, = LF) removed, everything else kept. Linear in the input.
std::string DecodeQP(std::string_view S);

// Base64 decoding into Buffer, which must hold at least S.size() bytes; returns the number of
// bytes written (never more than three quarters of S.size()). Bytes outside the alphabet are
// skipped; a last group of fewer than four values is dropped.
std::size_t DecodeBase64(std::string_view S, char* Buffer);

// One uuencoded line: writes all 45 bytes of Buffer (zero past the data) and returns the byte
// count n of the length character (0..63; only the first min(n, 45) bytes are data). An empty
// line returns 0 and writes nothing. Reads 60 data characters when n is 45 (a shorter line
// then fails), otherwise every character after the first, at most 60 (any further characters
// of an over-long line are ignored). Throws std::runtime_error(UUCodeFormatError).
using UULineBuffer = std::array<char, 45>;
int UUDecode(std::string_view S, UULineBuffer& Buffer);

// The 6-bit value of one uuencoded character ("`" and " " are 0, "!".."_" are 1..63);
// throws std::runtime_error(UUCodeFormatError) for any other byte.
int UUDecodeChar(char C);

// S without its leading and trailing spaces (code 32 only).
std::string TrimBlanks(std::string_view S);
