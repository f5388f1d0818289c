#include "platform/RegistryStore.h"
#include "support/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

using namespace std::string_literals;


constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

class RegistryStoreTest : public testing::Test {
protected:
  void SetUp() override { RemoveSettingsFolder(); }
};

TEST_F(RegistryStoreTest, KeyIsTheUsersTarvexFileCreatedPrivateOnDemand)
{
  RegistryStore store;
  EXPECT_EQ(QFileInfo(store.FileName()).absoluteFilePath(), QFileInfo(ConfigFile()).absoluteFilePath());
  EXPECT_FALSE(store.KeyExists());
  EXPECT_FALSE(store.OpenKey(false));
  EXPECT_FALSE(QFileInfo::exists(ConfigFile()));

  ASSERT_TRUE(store.OpenKey(true));
  EXPECT_TRUE(store.KeyExists());
  EXPECT_EQ(FileMode(ConfigFile()), kPrivate);
  EXPECT_FALSE(store.ValueExists("Host"));
  EXPECT_EQ(store.GetDataType("Host"), RegDataType::Missing);
  EXPECT_EQ(store.ReadString("Host"), "");
}

// Values are bytes: whatever goes in comes back, also what INI files and QSettings give a
// meaning of their own (commas, quotes, a leading "@", line ends, zero bytes).
TEST_F(RegistryStoreTest, EveryByteStringComesBackExactly)
{
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const std::string values[] = {
    "", "plain", "a, b", "a,b,c", "@Variant(\\0\\0\\0\\x7f)", "@ByteArray(x)", "@Invalid()", "@@x",
    " lead", "trail ", "\"quoted\"", "semi;colon # hash = equals", "back\\slash", "line\r\nnext\ttab",
    "mid\0zero"s, "\0"s, "\xD0\x9F\xD1\x80\xD0\xB8", "\xFF\xFE\x80", allBytes, std::string(70000, 'z'),
  };
  {
    RegistryStore store;
    int i = 0;
    for (const std::string& value : values) store.WriteString("V" + std::to_string(i++), value);
    store.Flush();
  }
  RegistryStore store;
  int i = 0;
  for (const std::string& value : values) {
    const std::string name = "V" + std::to_string(i++);
    EXPECT_EQ(store.GetDataType(name), RegDataType::String) << name;
    EXPECT_EQ(store.ReadString(name), value) << name;
  }
}

TEST_F(RegistryStoreTest, ValueThatIsNotOneStringIsOfTheWrongType)
{
  WriteFileByHand("[General]\n"
                  "List=a, b\n"
                  "Bytes=@ByteArray(abc)\n"
                  "Rect=@Rect(1 2 3 4)\n"
                  "Invalid=@Invalid()\n"
                  "Good=text\n"
                  "Empty=\n");
  RegistryStore store;
  for (const char* name : {"List", "Bytes", "Rect", "Invalid"}) {
    EXPECT_TRUE(store.ValueExists(name)) << name;
    EXPECT_EQ(store.GetDataType(name), RegDataType::Other) << name;
    try {
      store.ReadString(name);
      ADD_FAILURE() << name << " read without an error";
    } catch (const RegistryException& error) {
      EXPECT_EQ(error.what(), "Invalid data type for '"s + name + "'");
    }
  }
  EXPECT_EQ(store.ReadString("Good"), "text");
  EXPECT_EQ(store.GetDataType("Empty"), RegDataType::String);
  EXPECT_EQ(store.ReadString("Empty"), "");
}

TEST_F(RegistryStoreTest, HandWrittenTextBeyondLatin1ReadsAsUtf8)
{
  WriteFileByHand("[General]\nHost=почта.example\nLatin=caf\xC3\xA9\n");
  RegistryStore store;
  EXPECT_EQ(store.ReadString("Host"), "почта.example");
  // Characters up to U+00FF are bytes of ours.
  EXPECT_EQ(store.ReadString("Latin"), "caf\xE9");
}

TEST_F(RegistryStoreTest, FileStaysReadableByTheUserAlone)
{
  {
    // Written before the key was opened: the first write creates the file private too.
    RegistryStore store;
    store.WriteString("Password", "scrambled");
  }
  EXPECT_EQ(FileMode(ConfigFile()), kPrivate);

  // A file opened up by hand is made private again by the next write.
  QFile::setPermissions(ConfigFile(), kPrivate | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  {
    RegistryStore store;
    store.WriteString("Host", "mail.example");
  }
  EXPECT_EQ(FileMode(ConfigFile()), kPrivate);
  RegistryStore store;
  EXPECT_EQ(store.ReadString("Password"), "scrambled");
}

TEST_F(RegistryStoreTest, WriteThatCannotReachTheFileRaisesNamingTheFirstValue)
{
  // The folder of the key is taken by a plain file, so the key cannot be created.
  const QString folder = QFileInfo(ConfigFile()).absolutePath();
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  RegistryStore store;
  EXPECT_FALSE(store.OpenKey(true));
  store.WriteString("Host", "mail.example");
  store.WriteString("Port", "110");
  try {
    store.Flush();
    FAIL() << "the write did not fail";
  } catch (const RegistryException& error) {
    EXPECT_STREQ(error.what(), "Failed to set data for 'Host'");
  }
}

// The process dies in the middle of writing the settings (here: it passes its file-size limit,
// whose signal ends it). The old file must stay whole: the write goes to a temporary file that
// would only then replace it.
TEST_F(RegistryStoreTest, CrashInTheMiddleOfAWriteLeavesTheOldFileWhole)
{
  {
    RegistryStore store;
    store.WriteString("Host", "old.example");
    store.WriteString("Password", "secret");
  }
  const QByteArray before = FileBytes();
  ASSERT_FALSE(before.isEmpty());

  const auto writeUntilKilled = [&before] {
    const rlim_t limit = static_cast<rlim_t>(before.size()) + 64;
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    RegistryStore store;
    store.WriteString("Host", std::string(1 << 20, 'x'));
    store.Flush();
    std::_Exit(0);
  };
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(writeUntilKilled(), testing::KilledBySignal(SIGXFSZ), "");

  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(FileMode(ConfigFile()), kPrivate);
  RegistryStore store;
  EXPECT_EQ(store.ReadString("Host"), "old.example");
  EXPECT_EQ(store.ReadString("Password"), "secret");
}

} // namespace
