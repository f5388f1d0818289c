#include "platform/VersionBlock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

constexpr TVersionBlockData SampleData()
{
  TVersionBlockData data;
  data.Version = {1, 7, 3, 9};
  data.Tables.push_back({0x0409, 0x04e4, {{"FileDescription", "Sample program"}, {"Comments", "English"}}});
  data.Tables.push_back({0x0419, 0x04e3, {{"Comments", "Second"}}});
  return data;
}

constexpr std::string SampleBlock()
{
  return BuildVersionBlock(SampleData());
}

class VersionBlockFileTest : public testing::Test {
protected:
  std::string Write(const std::string& Name, const std::string& Bytes)
  {
    const std::string path = FDir.filePath(QString::fromStdString(Name)).toStdString();
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
  }
  QTemporaryDir FDir;
};

// The reader finds the block at any offset of a file, past false starts (the root's key with no
// whole block behind it, as the reader's own code holds it in the program file).
TEST_F(VersionBlockFileTest, FindsTheBlockAnywhereInAFilePastFalseStarts)
{
  const std::string block = SampleBlock();
  const std::string falseStart = std::string("\x10\x00\x00\x00", 4) + "VS_VERSION_INFO" + std::string(1, '\0');
  const std::string bytes = "\x7f" "ELF" + std::string(1001, '\xAB') + falseStart + "xyz" + block + falseStart;
  EXPECT_EQ(ReadVersionBlock(Write("program", bytes)), block);
  EXPECT_EQ(FindVersionBlock(falseStart + falseStart), std::nullopt);
}

TEST(VersionBlockTest, QueriesFollowKeyPaths)
{
  const std::string block = SampleBlock();
  ASSERT_TRUE(IsVersionBlock(block));
  struct Case {
    const char* Path;
    bool Found;
    std::string Value;
  } cases[] = {
    {"\\\\StringFileInfo\\\\040904e4\\\\FileDescription", true, std::string("Sample program\0", 15)},
    {"\\StringFileInfo\\041904e3\\Comments", true, std::string("Second\0", 7)},
    {"\\STRINGFILEINFO\\040904E4\\comments", true, std::string("English\0", 8)},  // keys ignore case
    {"\\VarFileInfo\\Translation", true, std::string("\x09\x04\xe4\x04\x19\x04\xe3\x04", 8)},
    {"\\StringFileInfo\\041904e3\\FileDescription", false, ""},
    {"\\StringFileInfo\\040904e4\\Comments\\More", false, ""},
    {"\\StringFileInfo\\0409", false, ""},
    {"\\Translation", false, ""},  // only at its own place
  };
  for (const Case& c : cases) {
    std::string_view value;
    EXPECT_EQ(VerQueryValue(block, c.Path, value), c.Found) << c.Path;
    if (c.Found) {
      EXPECT_EQ(value, c.Value) << c.Path;
    }
  }
}

// The root's value: signature, layout version and the version numbers, for the file and the product.
TEST(VersionBlockTest, RootHoldsTheFixedPartWithTheVersionNumbers)
{
  const std::string block = SampleBlock();
  for (const char* root : {"\\\\", "\\", ""}) {
    std::string_view value;
    ASSERT_TRUE(VerQueryValue(block, root, value)) << root;
    const std::string ms("\x07\x00\x01\x00", 4), ls("\x09\x00\x03\x00", 4);
    EXPECT_EQ(value, std::string("\xbd\x04\xef\xfe\x00\x00\x01\x00", 8) + ms + ls + ms + ls) << root;
  }
}

// Offsets in the sample block: the root's header at 0, its value at 20 (24 bytes), its first
// child ("StringFileInfo") at 44.
TEST(VersionBlockTest, DamagedBlocksAreRefused)
{
  struct Case {
    const char* Name;
    void (*Damage)(std::string&);
  } cases[] = {
    {"cut short", [](std::string& b) { b.pop_back(); }},
    {"other root key", [](std::string& b) { b[4] = 'W'; }},
    {"value longer than its node", [](std::string& b) { b[2] = '\xff', b[3] = '\xff'; }},
    {"child longer than its parent", [](std::string& b) { b[44] = '\xff', b[45] = '\x7f'; }},
    {"child too short for its header", [](std::string& b) { b[44] = 2, b[45] = 0; }},
    {"root longer than the bytes", [](std::string& b) { b[1] = '\x7f'; }},
  };
  for (const Case& c : cases) {
    std::string block = SampleBlock();
    ASSERT_EQ(block.substr(48, 14), "StringFileInfo");
    c.Damage(block);
    EXPECT_FALSE(IsVersionBlock(block)) << c.Name;
    EXPECT_EQ(FindVersionBlock("prefix" + block), std::nullopt) << c.Name;  // the block ends the file
    std::string_view value;
    EXPECT_FALSE(VerQueryValue(block, "\\StringFileInfo\\040904e4\\Comments", value)) << c.Name;
  }
}

// A translation list of any length is stored as given, for the About box to cope with.
TEST(VersionBlockTest, RawTranslationListIsKeptAsGiven)
{
  TVersionBlockData data = SampleData();
  data.RawTranslations = true;
  data.TranslationList = std::string_view("\x09\x04", 2);
  const std::string block = BuildVersionBlock(data);
  std::string_view value;
  ASSERT_TRUE(VerQueryValue(block, "\\VarFileInfo\\Translation", value));
  EXPECT_EQ(value, std::string("\x09\x04", 2));
}

TEST(VersionBlockTest, BlockBuildsAtCompileTime)
{
  constexpr std::size_t size = [] { return SampleBlock().size(); }();
  EXPECT_EQ(size, SampleBlock().size());
  EXPECT_EQ(size % 4, 0u);
}

// Files that hold no block, or are no regular files, give nothing at once (a FIFO with no
// writer must not make the reader wait).
TEST_F(VersionBlockFileTest, NoBlockFromOtherFiles)
{
  const std::string fifo = FDir.filePath("fifo").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {Write("empty", ""), Write("text", "no block here\n"), fifo,
                                  FDir.path().toStdString(), FDir.filePath("missing").toStdString()})
    EXPECT_EQ(ReadVersionBlock(path), std::nullopt) << path;
}

} // namespace
