// Which store holds the password, against a keyring of the test's own: moving a scrambled password
// out of the file, falling back when the keyring does not answer, following the account.
#include "platform/Keyring.h"
#include "platform/RegistryStore.h"
#include "settings/TX_Options.h"
#include "MemoryKeyring.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

bool FileHoldsPassword()
{
  return RegistryStore().ValueExists("Password");
}

// Settings of one account with its password, saved to the file alone, as before the keyring.
void SaveToFileOnly(const std::string& password)
{
  TOptions options(nullptr);
  options.Host = "pop.example.org";
  options.Port = "110";
  options.UserName = "alice";
  options.Password = password;
  options.Save();
}

const std::string kPassword("s\xC3\xA9same\0 ouvre-toi", 19);  // UTF-8, a zero byte inside
const std::string kKey = "alice@pop.example.org:110";

} // namespace

// A scrambled password in the file moves into the keyring at the next save, and leaves the file
// only when the keyring has taken it; a keyring that does not answer leaves it in the file, and
// says so once.
TEST(KeyringPassword, MovesOutOfTheFileOnlyOnceTheKeyringHasIt)
{
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the keyring answers" : "the keyring does not answer");
    SaveToFileOnly(kPassword);
    auto keyring = std::make_shared<MemoryKeyring>();
    keyring->Answers = answers;
    {
      TOptions options(keyring);
      EXPECT_EQ(options.Password, kPassword);
      options.Save();
      EXPECT_EQ(options.TakeKeyringNotice(), answers ? "" : KeyringNotAvailableText());
      options.Save();
      EXPECT_EQ(options.TakeKeyringNotice(), "");  // once
    }
    EXPECT_EQ(FileHoldsPassword(), !answers);
    EXPECT_EQ(keyring->Entries.count(kKey), answers ? 1u : 0u);
    if (answers) {
      EXPECT_EQ(keyring->Entries[kKey], kPassword);
    }
    // Wherever it went, the next start finds it.
    TOptions next(keyring);
    EXPECT_EQ(next.Password, kPassword);
  }
}

// A keyring that cannot be read at start-up keeps its password: the window gets no password,
// hears of it once, and an exit writes no empty password over it, in the file or the keyring.
TEST(KeyringPassword, AKeyringThatCannotBeReadKeepsItsPassword)
{
  auto keyring = std::make_shared<MemoryKeyring>();
  {
    TOptions options(keyring);
    options.Host = "pop.example.org";
    options.UserName = "alice";
    options.Password = kPassword;
    options.Save();
  }
  ASSERT_FALSE(FileHoldsPassword());
  keyring->Answers = false;
  {
    TOptions options(keyring);
    EXPECT_EQ(options.Password, "");
    EXPECT_EQ(options.TakeKeyringNotice(), KeyringNotReadText());
  }  // saved at exit
  EXPECT_FALSE(FileHoldsPassword());
  keyring->Answers = true;
  EXPECT_EQ(TOptions(keyring).Password, kPassword);
}

// A changed account takes its password to its own key; an emptied password leaves no entry and
// nothing in the file.
TEST(KeyringPassword, FollowsTheAccount)
{
  auto keyring = std::make_shared<MemoryKeyring>();
  TOptions options(keyring);
  options.Host = "pop.example.org";
  options.UserName = "alice";
  options.Password = kPassword;
  options.Save();
  options.Host = "mail.example.net";
  options.UserName = "bob";
  options.Port = "995";
  options.Save();
  EXPECT_EQ(keyring->Entries, (std::map<std::string, std::string>{{"bob@mail.example.net:995", kPassword}}));
  EXPECT_EQ(TOptions(keyring).Password, kPassword);

  options.Password.clear();
  options.Save();
  EXPECT_TRUE(keyring->Entries.empty());
  EXPECT_FALSE(FileHoldsPassword());
  EXPECT_EQ(TOptions(keyring).Password, "");
}

// A password the keyring could not give at start-up is taken before a later login once the keyring
// answers, unless something has taken its place meanwhile; it is never asked for otherwise.
TEST(KeyringPassword, AnUnreadPasswordIsAskedForAgainBeforeALogin)
{
  struct Case {
    const char* Name;
    std::function<void(TOptions&)> Meanwhile;
    bool Taken;
    std::string Password;
  } cases[] = {
    {"nothing changed", [](TOptions&) {}, true, kPassword},
    {"a password typed since", [](TOptions& o) { o.Password = "typed"; }, false, "typed"},
    {"another account", [](TOptions& o) { o.UserName = "bob"; }, false, ""},
  };
  for (const Case& c : cases) {
    auto keyring = std::make_shared<MemoryKeyring>();
    keyring->Entries[kKey] = kPassword;
    {
      TOptions options(nullptr);
      options.Host = "pop.example.org";
      options.Port = "110";
      options.UserName = "alice";
      options.Save();
    }
    RegistryStore store;
    store.DeleteValue("Password");
    store.Flush();
    keyring->Answers = false;
    TOptions options(keyring);
    ASSERT_EQ(options.Password, "") << c.Name;
    EXPECT_FALSE(options.RetryKeyringPassword()) << c.Name;  // still no answer: nothing changes
    EXPECT_EQ(options.Password, "") << c.Name;
    keyring->Answers = true;
    c.Meanwhile(options);
    EXPECT_EQ(options.RetryKeyringPassword(), c.Taken) << c.Name;
    EXPECT_EQ(options.Password, c.Password) << c.Name;
    EXPECT_FALSE(options.RetryKeyringPassword()) << c.Name;  // asked for once at the most
  }
}
