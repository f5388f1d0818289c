#pragma once

#include <cstdint>
#include <string>

// Scrambling of the stored password. Both functions return a byte string of the input's length;
// Decrypt with the same key gives back what Encrypt was given, for every byte string and key.
// This hides the password from a glance at the settings file; it is no protection against
// anyone who can read the file, which is why the file is kept readable by its owner alone.

// The key that the settings store uses for the password.
inline constexpr std::uint16_t kPasswordKey = 0x4E51;

std::string Encrypt(const std::string& S, std::uint16_t Key);
std::string Decrypt(const std::string& S, std::uint16_t Key);
