#include "settings/EncryptIt.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(EncryptIt, DecryptUndoesEncryptForAnyBytesAndKey)
{
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 64), key(0, 0xFFFF);
  for (int round = 0; round < 2000; ++round) {
    std::string plain(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : plain) c = static_cast<char>(byte(random));
    const auto k = static_cast<std::uint16_t>(key(random));
    const std::string scrambled = Encrypt(plain, k);
    ASSERT_EQ(scrambled.size(), plain.size());
    ASSERT_EQ(Decrypt(scrambled, k), plain) << "round " << round << " key " << k;
  }
  EXPECT_EQ(Encrypt("", kPasswordKey), "");
  EXPECT_EQ(Decrypt("", kPasswordKey), "");
}

TEST(EncryptIt, EachByteDependsOnTheKeyAndOnTheBytesBeforeIt)
{
  // The first byte is masked with the key's high byte alone.
  EXPECT_EQ(static_cast<unsigned char>(Encrypt("A", 0x1234)[0]), 'A' ^ 0x12);
  // A change in one byte changes the scrambled bytes after it, not those before it.
  const std::string a = Encrypt("password", kPasswordKey), b = Encrypt("passXord", kPasswordKey);
  EXPECT_EQ(a.substr(0, 4), b.substr(0, 4));
  EXPECT_NE(a.substr(4), b.substr(4));
  EXPECT_NE(Encrypt("password", kPasswordKey), Encrypt("password", kPasswordKey ^ 0x0100));
}

// Stored passwords must stay readable by later builds: the constants may not change.
TEST(EncryptIt, ScrambledFormIsFixedForTheBuild)
{
  EXPECT_EQ(Encrypt("secret", kPasswordKey), std::string("\x3d\x75\xfd\xa7\x7a\xcf", 6));
}

} // namespace
