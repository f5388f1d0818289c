// Unit TX_CharSet: the Russian letters of a text moved from one Cyrillic code
// page to another.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Code-page identifiers: the menus' item tags and the stored "CharSet" value.
enum : int {
  CharSetNoChange = -1,
  CharSetCP866 = 0,    // "Cyrillic (DOS)"
  CharSetWin1251 = 1,  // "Cyrillic (Win1251)"
  CharSetKOI8R = 2,    // "Cyrillic (KOI8-R)"
};

// One row per code page 0, 1, 2: the codes of А..Я (U+0410..U+042F), then а..я
// (U+0430..U+044F). Ё and ё are not in the table.
extern const std::array<std::array<std::uint8_t, 64>, 3> CharSetTable;

// Text with every byte found in row FromId replaced by the entry at the same place of row
// ToId; every other byte stays. FromId -1 returns Text unchanged without the hourglass; so
// does any identifier outside 0..2 (ToId -1 included, which no caller passes).
// Otherwise the hourglass shows while it runs.
std::string ConvertCharSet(std::string_view Text, int FromId, int ToId);
