// The display text of DESIGN.md ("Byte strings and what the user sees"): the one pair of
// functions that turns the program's byte strings into QString for the windows, and typed or
// shown text back into bytes.
//
// - After a Cyrillic conversion (code page 0, 1 or 2 chosen) the bytes are Windows-1251 and
//   are decoded with the table of our own below (0x98, which Windows-1251 leaves unassigned,
//   shows as U+0098).
// - Otherwise (-1, "&No Change", or any other identifier) the bytes are in the system's code
//   page, UTF-8: valid UTF-8 shows as such, and each byte of an invalid sequence as its
//   Windows-1252 character (the five bytes Windows-1252 leaves unassigned as U+0081, U+008D,
//   U+008F, U+0090, U+009D). Nothing is dropped; NUL shows as U+0000.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// Bytes -> text for display, for the code-page identifier CharSet (-1, 0, 1, 2).
QString ToDisplayText(std::string_view Bytes, int CharSet);

// Text -> bytes, the reverse: Windows-1251 for 0, 1, 2 (a character that Windows-1251 lacks
// becomes "?"), UTF-8 otherwise. Bytes that were shown as Windows-1252 characters come back as
// the UTF-8 of those characters.
std::string FromDisplayText(const QString& Text, int CharSet);
