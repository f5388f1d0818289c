#include "settings/TX_Options.h"

#include "platform/RegistryStore.h"
#include "settings/EncryptIt.h"
#include "support/SettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

void Store(const std::string& name, const std::string& value)
{
  RegistryStore store;
  store.WriteString(name, value);
}

std::string Stored(const std::string& name)
{
  RegistryStore store;
  return store.ReadString(name);
}

class OptionsTest : public testing::Test {
protected:
  void SetUp() override { RemoveSettingsFolder(); }
};

TEST_F(OptionsTest, FirstRunGivesTheDefaultsAndCreatesThePrivateKey)
{
  ASSERT_FALSE(QFileInfo::exists(ConfigFile()));
  {
    TOptions options;
    EXPECT_EQ(options.Host, "");
    EXPECT_EQ(options.Port, "995");
    EXPECT_EQ(options.Security, 3);  // TLS from the start
    EXPECT_EQ(options.UserName, "");
    EXPECT_EQ(options.Password, "");
    EXPECT_TRUE(options.Checking);
    EXPECT_EQ(options.CheckInterval, 5);
    EXPECT_TRUE(options.CheckOnStartup);
    EXPECT_EQ(options.TimeOut, 60);
    EXPECT_TRUE(options.MessageBox);
    EXPECT_TRUE(options.MessageBeep);
    EXPECT_FALSE(options.ShowReader);
    EXPECT_TRUE(options.ShowNotification);
    EXPECT_EQ(options.MailReader, "");
    EXPECT_TRUE(options.Visible);
    // The empty key exists from the load on, readable by the user alone.
    ASSERT_TRUE(QFileInfo::exists(ConfigFile()));
    EXPECT_EQ(FileBytes(), "");
    EXPECT_EQ(FileMode(ConfigFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  // At exit every value is written, as text.
  EXPECT_EQ(Stored("Port"), "995");
  EXPECT_EQ(Stored("Security"), "3");
  EXPECT_EQ(Stored("Checking"), "1");
  EXPECT_EQ(Stored("ShowReader"), "0");
  EXPECT_EQ(Stored("ShowNotification"), "1");
  EXPECT_EQ(Stored("CheckInterval"), "5");
  EXPECT_EQ(Stored("Password"), "");
  EXPECT_EQ(FileMode(ConfigFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A new setup proposes TLS from the start on 995; a settings file that names a server keeps what
// it stores, and one written before the security setting existed the defaults of its day.
TEST_F(OptionsTest, SecureDefaultsOnlyForANewSetup)
{
  const struct {
    const char* name;
    QByteArray file;  // the settings file's content; empty: no file
    const char* port;
    int security;
  } rows[] = {
      {"no file", "", "995", 3},
      {"a server with its values", "[General]\nHost=pop.example.org\nPort=110\nSecurity=1\n", "110", 1},
      {"a server, no port or security stored", "[General]\nHost=pop.example.org\n", "110", 1},
      {"a server over the clear", "[General]\nHost=pop.example.org\nPort=110\nSecurity=0\n", "110", 0},
      {"a cancelled first run: no server, the old defaults", "[General]\nHost=\nPort=110\nSecurity=1\n", "995", 3},
      {"no server but a port of its own", "[General]\nHost=\nPort=2110\nSecurity=1\n", "2110", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RemoveSettingsFolder();
    if (!row.file.isEmpty()) WriteFileByHand(row.file);
    TOptions options;
    EXPECT_EQ(options.Port, row.port);
    EXPECT_EQ(options.Security, row.security);
  }
}

// The servers that offered STLS are remembered by host and port, across a restart.
TEST_F(OptionsTest, StlsServersAreRemembered)
{
  {
    TOptions options;
    EXPECT_FALSE(options.StlsSeen("pop.example.org", "110"));
    options.RememberStls(" pop.example.org ", "110");
    options.RememberStls("pop.example.org", "110");
    EXPECT_TRUE(options.StlsSeen("pop.example.org", "110"));
    EXPECT_FALSE(options.StlsSeen("pop.example.org", "2110"));
    EXPECT_FALSE(options.StlsSeen("pop.example.com", "110"));
  }
  EXPECT_EQ(Stored("StlsServers"), "pop.example.org:110=1");
  EXPECT_TRUE(TOptions().StlsSeen("pop.example.org", "110"));
}

TEST_F(OptionsTest, SaveThenLoadKeepsEveryField)
{
  TOptions saved;
  saved.Host = "pop.example.org";
  saved.Port = "pop3";
  saved.UserName = "ivan";
  saved.Password = "p\xE4ss w0rd";
  saved.Checking = false;
  saved.CheckInterval = 120;
  saved.CheckOnStartup = false;
  saved.TimeOut = -15;
  saved.MessageBox = false;
  saved.MessageBeep = false;
  saved.ShowReader = true;
  saved.ShowNotification = false;
  saved.MailReader = "/usr/bin/mail reader";
  saved.Visible = false;
  saved.Save();

  EXPECT_EQ(Stored("Checking"), "0");
  EXPECT_EQ(Stored("ShowReader"), "1");
  EXPECT_EQ(Stored("ShowNotification"), "0");
  EXPECT_EQ(Stored("TimeOut"), "-15");
  EXPECT_EQ(Stored("Password"), Encrypt(saved.Password, kPasswordKey));

  const TOptions loaded;
  EXPECT_EQ(loaded.Host, saved.Host);
  EXPECT_EQ(loaded.Port, saved.Port);
  EXPECT_EQ(loaded.UserName, saved.UserName);
  EXPECT_EQ(loaded.Password, saved.Password);
  EXPECT_EQ(loaded.Checking, saved.Checking);
  EXPECT_EQ(loaded.CheckInterval, saved.CheckInterval);
  EXPECT_EQ(loaded.CheckOnStartup, saved.CheckOnStartup);
  EXPECT_EQ(loaded.TimeOut, saved.TimeOut);
  EXPECT_EQ(loaded.MessageBox, saved.MessageBox);
  EXPECT_EQ(loaded.MessageBeep, saved.MessageBeep);
  EXPECT_EQ(loaded.ShowReader, saved.ShowReader);
  EXPECT_EQ(loaded.ShowNotification, saved.ShowNotification);
  EXPECT_EQ(loaded.MailReader, saved.MailReader);
  EXPECT_EQ(loaded.Visible, saved.Visible);
}

struct ReadCase {
  const char* Name;
  std::string Text;
  int Expected;   // the integer, or 0 / 1 for a Boolean
};

TEST_F(OptionsTest, StoredTextsReadAsNumbersOrTheDefault)
{
  const ReadCase cases[] = {
    {"CheckInterval", "abc", 5},     {"CheckInterval", "", 5},      {"CheckInterval", "0x1E", 30},
    {"CheckInterval", "$1E", 30},    {"CheckInterval", "0X1e", 30}, {"CheckInterval", "0", 0},
    {"CheckInterval", "  7", 7},     {"CheckInterval", "7 ", 5},    {"CheckInterval", "0x", 5},
    {"CheckInterval", "12abc", 5},   {"TimeOut", "-45", -45},       {"TimeOut", "+90", 90},
    {"Checking", "2", 1},            {"Checking", "-1", 1},         {"Checking", "0", 0},
    {"Checking", "yes", 1},          {"ShowReader", "yes", 0},      {"ShowReader", "$10", 1},
    {"Visible", "", 1},              {"MessageBox", "0", 0},
  };
  for (const ReadCase& c : cases) {
    SetUp();
    Store(c.Name, c.Text);
    const TOptions options;
    const std::string name = c.Name;
    const int got = name == "CheckInterval" ? options.CheckInterval
                  : name == "TimeOut"       ? options.TimeOut
                  : name == "Checking"      ? options.Checking
                  : name == "ShowReader"    ? options.ShowReader
                  : name == "Visible"       ? options.Visible
                                            : options.MessageBox;
    EXPECT_EQ(got, c.Expected) << c.Name << " = \"" << c.Text << "\"";
  }
}

// Every stored name, read from a file written by hand (as an earlier run of the program or a
// user with an editor leaves it) and written back under the same name: a name misspelt alike in
// the reading and the writing would pass a save followed by a load, and lose every user's value.
TEST_F(OptionsTest, EveryStoredNameReadsFromAFileWrittenByHand)
{
  const struct {
    const char* name;
    const char* text;  // as stored, and as written back
    std::function<std::string(const TOptions&)> field;
    std::string expected;
  } cases[] = {
      {"Host", "pop.example.org", [](const TOptions& o) { return o.Host; }, "pop.example.org"},
      {"Port", "995", [](const TOptions& o) { return o.Port; }, "995"},
      {"UserName", "ivan", [](const TOptions& o) { return o.UserName; }, "ivan"},
      {"Checking", "0", [](const TOptions& o) { return std::to_string(o.Checking); }, "0"},
      {"CheckInterval", "17", [](const TOptions& o) { return std::to_string(o.CheckInterval); }, "17"},
      {"CheckOnStartup", "0", [](const TOptions& o) { return std::to_string(o.CheckOnStartup); }, "0"},
      {"TimeOut", "33", [](const TOptions& o) { return std::to_string(o.TimeOut); }, "33"},
      {"MessageBox", "0", [](const TOptions& o) { return std::to_string(o.MessageBox); }, "0"},
      {"MessageBeep", "0", [](const TOptions& o) { return std::to_string(o.MessageBeep); }, "0"},
      {"ShowReader", "1", [](const TOptions& o) { return std::to_string(o.ShowReader); }, "1"},
      {"MailReader", "/usr/bin/mutt", [](const TOptions& o) { return o.MailReader; }, "/usr/bin/mutt"},
      {"Visible", "0", [](const TOptions& o) { return std::to_string(o.Visible); }, "0"},
      {"Security", "3", [](const TOptions& o) { return std::to_string(o.Security); }, "3"},
      {"ShowNotification", "0", [](const TOptions& o) { return std::to_string(o.ShowNotification); }, "0"},
      {"PinnedCertificates", "pop.example.org:995=ab12",
       [](const TOptions& o) { return o.PinnedCertificate("pop.example.org", "995"); }, "ab12"},
      {"ServerQuirks", "pop.example.org:995=2",
       [](const TOptions& o) { return std::to_string(o.ServerQuirks("pop.example.org", "995")); }, "2"},
  };
  QByteArray file = "[General]\n";
  for (const auto& c : cases) file += QByteArray(c.name) + "=" + c.text + "\n";
  WriteFileByHand(file);
  {
    TOptions options;
    for (const auto& c : cases) EXPECT_EQ(c.field(options), c.expected) << c.name;
    options.Save();
  }
  for (const auto& c : cases) EXPECT_EQ(Stored(c.name), c.text) << c.name;
}

TEST(StrToIntDef, ReadsDecimalAndHexadecimalWithinThe32BitRange)
{
  const std::pair<std::string, int> cases[] = {
    {"2147483647", 2147483647},  {"-2147483648", -2147483647 - 1}, {"2147483648", -9},
    {"-2147483649", -9},         {"$7FFFFFFF", 2147483647},        {"$80000000", -9},
    {"99999999999999999999", -9}, {"-$10", -16},                    {"$", -9},
    {"-", -9},                   {"0x1G", -9},                      {"\t5", -9},
    {"007", 7},                  {"1 2", -9},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(StrToIntDef(text, -9), expected) << '"' << text << '"';
}

TEST_F(OptionsTest, TextValuesStopAtTheirFirstZeroByte)
{
  Store("Host", "mail.example\0junk"s);
  Store("MailReader", "\0"s);
  const TOptions options;
  EXPECT_EQ(options.Host, "mail.example");
  EXPECT_EQ(options.MailReader, "");
}

TEST_F(OptionsTest, PasswordsComeBackWhole)
{
  // The first byte scrambles to zero: it is masked with the key's high byte.
  const std::string zeroFirst = static_cast<char>(kPasswordKey >> 8) + "rest"s;
  ASSERT_EQ(Encrypt(zeroFirst, kPasswordKey)[0], '\0');

  std::vector<std::string> passwords = {"", "secret", zeroFirst, "a\0b"s};
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(1, 255), length(1, 24);
  for (int i = 0; i < 20; ++i) {
    std::string password(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : password) c = static_cast<char>(byte(random));
    passwords.push_back(password);
  }
  for (const std::string& password : passwords) {
    {
      TOptions options;
      options.Password = password;
      options.Save();
    }
    // The stored form is the scrambled password byte for byte, zero bytes included.
    EXPECT_EQ(Stored("Password"), Encrypt(password, kPasswordKey));
    const TOptions loaded;
    EXPECT_EQ(loaded.Password, password);
  }
}

TEST_F(OptionsTest, MissingPasswordIsEmpty)
{
  Store("Host", "mail.example");
  const TOptions options;
  EXPECT_EQ(options.Password, "");
}

// A hand-edited "Host=a, b" is a list, not a string: the load stops with the store's error and
// nothing of the half-loaded settings may reach the file.
TEST_F(OptionsTest, ValueOfTheWrongTypeStopsTheLoadAndWritesNothing)
{
  const QByteArray content = "[General]\nHost=a, b\nPort=995\nUserName=ivan\n";
  WriteFileByHand(content);
  try {
    TOptions options;
    FAIL() << "the load did not stop";
  } catch (const RegistryException& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'Host'");
  }
  EXPECT_EQ(FileBytes(), content);
}

TEST_F(OptionsTest, ReloadThatStopsHalfWayLeavesTheStoredSettingsAlone)
{
  // Settings saved, then edited by another program so that "Checking" is no longer a string, and
  // loaded again: the load stops at the bad value.
  const auto halfLoaded = [] {
    WriteFileByHand({});  // a fresh start each time
    auto options = std::make_unique<TOptions>();
    options->Host = "old.example";
    options->CheckInterval = 9;
    options->Save();
    WriteFileByHand(FileBytes()
                      .replace("Host=old.example", "Host=new.example")
                      .replace("Checking=1", "Checking=@Rect(1 2 3 4)")
                      .replace("CheckInterval=9", "CheckInterval=11"));
    EXPECT_TRUE(FileBytes().contains("@Rect"));
    EXPECT_THROW(options->Load(), RegistryException);
    return options;
  };
  {
    std::unique_ptr<TOptions> options = halfLoaded();
    // Read up to the bad value, in the load's order; the rest is what it was.
    EXPECT_EQ(options->Host, "new.example");
    EXPECT_EQ(options->CheckInterval, 9);
    // The half-loaded object writes nothing when it ends...
    const QByteArray edited = FileBytes();
    options.reset();
    EXPECT_EQ(FileBytes(), edited);
  }
  // ...but saving it on purpose (the Options dialog's OK) writes, and mends the value.
  halfLoaded()->Save();
  EXPECT_EQ(Stored("Checking"), "1");
  EXPECT_EQ(Stored("Host"), "new.example");
  EXPECT_EQ(Stored("CheckInterval"), "9");
}

TEST_F(OptionsTest, SaveThatCannotWriteRaisesAndEndsQuietly)
{
  // The folder of the key is taken by a plain file.
  QFile blocker(QFileInfo(ConfigFile()).absolutePath());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto options = std::make_unique<TOptions>();
  try {
    options->Save();
    FAIL() << "the save did not fail";
  } catch (const RegistryException& error) {
    EXPECT_STREQ(error.what(), "Failed to set data for 'Host'");
  }
  options.reset();   // the write at its end fails too, and is dropped
  QFile::remove(blocker.fileName());
}

} // namespace

// A remembered quirk of a server: read in the older form ("flags" alone) and the present one,
// used for a week or QuirkChecks checks, and forgotten when the server changes.
TEST_F(OptionsTest, ServerQuirksLastAWeekOrFiftyChecksAndBelongToTheirServer)
{
  constexpr std::int64_t now = 1'800'000'000;
  constexpr std::int64_t week = TOptions::QuirkSeconds;
  TOptions options;
  options.Host = "pop.example.org";
  options.Port = "110";
  const auto use = [&] { return options.UseServerQuirks("pop.example.org", "110", now); };
  const struct {
    const char* name;
    std::string stored;
    int used;             // what a check goes by
    std::string after;    // the entry once that check has counted itself
  } cases[] = {
      {"the older form, first used now", "pop.example.org:110=1", 1, "pop.example.org:110=1,1800000000,1"},
      {"found a moment ago", "pop.example.org:110=3,1800000000,1", 3, "pop.example.org:110=3,1800000000,2"},
      {"a second short of a week", "pop.example.org:110=5,1799395201,7", 5, "pop.example.org:110=5,1799395201,8"},
      {"a week old", "pop.example.org:110=5,1799395200,7", 0, ""},
      {"its 50th check", "pop.example.org:110=1,1800000000,49", 1, "pop.example.org:110=1,1800000000,50"},
      {"after its 50th check", "pop.example.org:110=1,1800000000,50", 0, ""},
      {"found in the future (a clock set back)", "pop.example.org:110=1,1900000000,2", 1,
       "pop.example.org:110=1,1800000000,3"},
      {"another server's", "imap.example.org:110=1,1800000000,1", 0, ""},
      {"another port's", "pop.example.org:995=1,1800000000,1", 0, ""},
      {"another server's before this one's", "old.example.org:110=2;pop.example.org:110=1,1800000000,1", 1,
       "pop.example.org:110=1,1800000000,2"},
      {"unreadable", "pop.example.org:110=x,y,z", 0, ""},
      {"unreadable time", "pop.example.org:110=1,soon,1", 1, "pop.example.org:110=1,1800000000,2"},
  };
  static_assert(1'800'000'000 - 1'799'395'200 == week);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.ServerQuirkList = c.stored;
    EXPECT_EQ(use(), c.used);
    EXPECT_EQ(options.ServerQuirkList, c.after);
  }

  // Found now: counted as its first check.
  options.RememberServerQuirks(" pop.example.org ", "110", 5, now);
  EXPECT_EQ(options.ServerQuirkList, "pop.example.org:110=5,1800000000,1");
  EXPECT_EQ(options.ServerQuirks("pop.example.org", "110"), 5);

  // Saved and read back for the same server; a changed port forgets it when saved.
  options.Save();
  EXPECT_EQ(Stored("ServerQuirks"), "pop.example.org:110=5,1800000000,1");
  EXPECT_EQ(TOptions().ServerQuirks("pop.example.org", "110"), 5);
  options.Port = "995";
  options.Save();
  EXPECT_EQ(Stored("ServerQuirks"), "");
  options.RememberServerQuirks("pop.example.org", "995", 1, now);
  options.Host = "mail.example.org";
  options.Save();
  EXPECT_EQ(Stored("ServerQuirks"), "");
  EXPECT_EQ(TOptions().ServerQuirks("pop.example.org", "995"), 0);
}
