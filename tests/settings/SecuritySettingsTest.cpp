// The settings that secure the connection: the security mode, the pinned certificates, and the
// scrambling key taken from the settings where one is stored.
#include "platform/RegistryStore.h"
#include "settings/EncryptIt.h"
#include "settings/TX_Options.h"

#include <gtest/gtest.h>

namespace {

void Store(const char* name, const std::string& value)
{
  RegistryStore store;
  store.OpenKey(true);
  store.WriteString(name, value);
  store.Flush();
}

std::string Stored(const char* name)
{
  RegistryStore store;
  store.OpenKey(true);
  return store.ValueExists(name) ? store.ReadString(name) : std::string("(none)");
}

}  // namespace

// A settings file that names a server and has no valid security value was written before the
// choice existed: STLS when offered, as then.
TEST(SecuritySettings, SecurityDefaultsToStlsWhenOfferedAndKeepsValidModes)
{
  EXPECT_EQ(TOptions().Security, 3);  // a new profile: TLS from the start
  Store("Host", "pop.example.org");
  {
    RegistryStore store;
    store.OpenKey(true);
    store.DeleteValue("Security");
    store.Flush();
  }
  EXPECT_EQ(TOptions().Security, 1);  // a profile without the value
  const struct {
    const char* stored;
    int expected;
  } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 1}, {"-1", 1}, {"abc", 1}, {"", 1}};
  for (const auto& c : cases) {
    Store("Security", c.stored);
    EXPECT_EQ(TOptions().Security, c.expected) << c.stored;
  }
  {
    TOptions options;
    options.Security = 3;
    options.Save();
  }
  EXPECT_EQ(Stored("Security"), "3");
}

TEST(SecuritySettings, PinsArePerHostAndPortAndSurviveASave)
{
  {
    TOptions options;
    EXPECT_EQ(options.PinnedCertificate("mail.example.org", "995"), "");
    options.PinCertificate("mail.example.org", "995", "aa11");
    options.PinCertificate("mail.example.org", "110", "bb22");
    options.PinCertificate("::1", "995", "cc33");
    options.PinCertificate("mail.example.org", "995", "dd44");  // replaces the first
    options.Save();
  }
  TOptions again;
  EXPECT_EQ(again.PinnedCertificate("mail.example.org", "995"), "dd44");
  EXPECT_EQ(again.PinnedCertificate("mail.example.org", "110"), "bb22");
  EXPECT_EQ(again.PinnedCertificate("::1", "995"), "cc33");
  EXPECT_EQ(again.PinnedCertificate("mail.example.org", "99"), "");
  EXPECT_EQ(again.PinnedCertificate("example.org", "995"), "");
}

TEST(SecuritySettings, AStoredPasswordKeyScramblesThePassword)
{
  {
    TOptions options;
    options.Password = "secret";
    options.Save();
  }
  EXPECT_EQ(Stored("Password"), Encrypt("secret", kPasswordKey));  // the program's own key
  EXPECT_EQ(Stored("PasswordKey"), "(none)");                      // and no value written for it

  Store("PasswordKey", "4660");  // 0x1234
  Store("Password", Encrypt("other", 0x1234));
  TOptions options;
  EXPECT_EQ(options.PasswordKey(), 0x1234);
  EXPECT_EQ(options.Password, "other");
  options.Save();
  EXPECT_EQ(Stored("Password"), Encrypt("other", 0x1234));
  EXPECT_EQ(Stored("PasswordKey"), "4660");
}
