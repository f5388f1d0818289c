/*
 * Scrambles a byte string with a 16-bit running state. Each byte is XORed with the state's high
 * byte, and the state then steps from the resulting cipher byte, so Decrypt rebuilds the same
 * sequence of states.
 */
#include "settings/EncryptIt.h"

namespace {

// The state steps as (cipher byte + state) * kMultiplier + kAddend, modulo 2^16.
constexpr std::uint16_t kMultiplier = 0x6F35;
constexpr std::uint16_t kAddend = 0x3B27;

std::uint16_t Step(std::uint16_t state, unsigned char cipher)
{
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(cipher) + state) * kMultiplier + kAddend);
}

} // namespace

std::string Encrypt(const std::string& S, std::uint16_t Key)
{
  std::string result = S;
  std::uint16_t state = Key;
  for (char& c : result) {
    const auto out = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ (state >> 8));
    c = static_cast<char>(out);
    state = Step(state, out);
  }
  return result;
}

std::string Decrypt(const std::string& S, std::uint16_t Key)
{
  std::string result = S;
  std::uint16_t state = Key;
  for (char& c : result) {
    const auto in = static_cast<unsigned char>(c);
    c = static_cast<char>(in ^ (state >> 8));
    // Steps from the cipher byte read in, not the plain byte written, matching the order Encrypt
    // uses.
    state = Step(state, in);
  }
  return result;
}
