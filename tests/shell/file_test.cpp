// File functions: path joining, whole-file load and save (with the old file
// kept on failure), folders, and the bounded quoted-text readers.
#include "shell/file.h"

#include "fixture.h"
#include "shell/mem.h"

using namespace fixture;

namespace {

class FileTest : public ShellTest {
 protected:
  std::u16string Dir() const { return UTF_FromUtf8(dir.string()); }

  // A file with the given bytes, opened for reading in text mode.
  FILE* OpenWith(const std::string& bytes) {
    WriteFile(dir / "q.txt", bytes);
    return FILE_Open("r", Dir().c_str(), u"q.txt");
  }
};

struct PathCase {
  const char16_t* folder;
  const char16_t* name;
  const char16_t* path;
};

TEST_F(FileTest, MakePathJoinsWithOneSeparator) {
  const PathCase cases[] = {
      {u"C:\\data", u"a.txt", u"C:/data/a.txt"},
      {u"C:\\data\\", u"a.txt", u"C:/data/a.txt"},
      {u"/home/u/data", u"a.txt", u"/home/u/data/a.txt"},
      {u"/home/u/data/", u"a.txt", u"/home/u/data/a.txt"},
      {u"/home/u/data", nullptr, u"/home/u/data"},
      {u"", u"a.txt", u"a.txt"},
      {u"data", u"Scores\\Bo.sco", u"data/Scores/Bo.sco"},
  };
  for (const PathCase& c : cases) {
    const char16_t* path = FILE_MakePath(c.folder, c.name);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), c.path) << UTF_ToUtf8(c.path);
  }
}

TEST_F(FileTest, MakePathRefusesWhatDoesNotFit) {
  std::u16string folder(500, u'f');
  std::u16string fits(10, u'n');    // 500 + 1 + 10 = 511
  std::u16string over(11, u'n');    // 512 needs room for the NUL too
  ASSERT_NE(FILE_MakePath(folder.c_str(), fits.c_str()), nullptr);
  EXPECT_EQ(UTF_Len(FILE_MakePath(folder.c_str(), fits.c_str())), 511u);
  EXPECT_EQ(FILE_MakePath(folder.c_str(), over.c_str()), nullptr);
  std::u16string unterminatedLength(4000, u'x');
  EXPECT_EQ(FILE_MakePath(unterminatedLength.c_str(), u"a"), nullptr);
  EXPECT_EQ(FILE_Open("rb", folder.c_str(), over.c_str()), nullptr);
  EXPECT_FALSE(FILE_Save(folder.c_str(), over.c_str(), "x", 1));
}

TEST_F(FileTest, LoadGivesDataWithNulAndSize) {
  std::string bytes("ab\0cd\xff", 6);
  WriteFile(dir / "bin.dat", bytes);
  int32_t size = -1;
  uint8_t* data = FILE_Load(Dir().c_str(), u"bin.dat", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::string((char*)data, 6), bytes);
  EXPECT_EQ(data[6], 0);
  MEM_Free(data, nullptr);
}

TEST_F(FileTest, LoadOfEmptyFileGivesOneNul) {
  WriteFile(dir / "empty.txt", "");
  int32_t size = -1;
  uint8_t* data = FILE_Load(Dir().c_str(), u"empty.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data[0], 0);
  MEM_Free(data, nullptr);
}

TEST_F(FileTest, LoadRefusesMissingFilesAndFolders) {
  std::filesystem::create_directory(dir / "folder");
  int32_t size = 77;
  EXPECT_EQ(FILE_Load(Dir().c_str(), u"missing.txt", &size), nullptr);
  EXPECT_EQ(FILE_Load(Dir().c_str(), u"folder", &size), nullptr);
  EXPECT_EQ(size, 77);
  EXPECT_FALSE(FILE_Exists(Dir().c_str(), u"folder"));
  EXPECT_FALSE(FILE_Exists(Dir().c_str(), u"missing.txt"));
  WriteFile(dir / "here.txt", "x");
  EXPECT_TRUE(FILE_Exists(Dir().c_str(), u"here.txt"));
}

TEST_F(FileTest, SaveWritesAndReplaces) {
  EXPECT_TRUE(FILE_Save(Dir().c_str(), u"s.txt", "first version", 13));
  EXPECT_EQ(ReadFile(dir / "s.txt"), "first version");
  EXPECT_TRUE(FILE_Save(Dir().c_str(), u"s.txt", "2nd", 3));
  EXPECT_EQ(ReadFile(dir / "s.txt"), "2nd");
  EXPECT_TRUE(FILE_Save(Dir().c_str(), u"s.txt", nullptr, 0));
  EXPECT_EQ(ReadFile(dir / "s.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.tmp"));
}

TEST_F(FileTest, FailedSaveKeepsTheOldFile) {
  WriteFile(dir / "keep.txt", "precious");
  // The temporary file cannot be created: a folder stands in its place.
  std::filesystem::create_directory(dir / "keep.txt.tmp");
  EXPECT_FALSE(FILE_Save(Dir().c_str(), u"keep.txt", "new", 3));
  EXPECT_EQ(ReadFile(dir / "keep.txt"), "precious");
  // A folder that does not exist, a folder as the target, bad arguments.
  EXPECT_FALSE(FILE_Save((Dir() + u"/nowhere").c_str(), u"x.txt", "new", 3));
  std::filesystem::create_directory(dir / "target");
  EXPECT_FALSE(FILE_Save(Dir().c_str(), u"target", "new", 3));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "target"));
  EXPECT_FALSE(FILE_Save(Dir().c_str(), u"keep.txt", "new", -1));
  EXPECT_FALSE(FILE_Save(Dir().c_str(), u"keep.txt", nullptr, 3));
  EXPECT_EQ(ReadFile(dir / "keep.txt"), "precious");
}

TEST_F(FileTest, CreateDirAndDelete) {
  FILE_CreateDir(Dir().c_str(), u"Players");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Players"));
  FILE_CreateDir(Dir().c_str(), u"Players");   // an existing folder is fine
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Players"));
  WriteFile(dir / "gone.txt", "x");
  FILE_Delete(Dir().c_str(), u"gone.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "gone.txt"));
  FILE_Delete(Dir().c_str(), u"gone.txt");     // no error either
  FILE_Close(nullptr);
}

TEST_F(FileTest, OpenWritesThroughUtf8Names) {
  FILE* f = FILE_Open("wb", Dir().c_str(), u"B\u00f6rge \u4e2d.txt");
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  FILE_Close(f);
  EXPECT_TRUE(std::filesystem::exists(dir / "B\xC3\xB6rge \xE4\xB8\xAD.txt"));
}

struct QuotedCase {
  const char* bytes;
  size_t cap;
  const char* first;
  bool firstOk;
  const char* second;   // the next quoted text, or none
};

TEST_F(FileTest, ReadQuotedIsBoundedAndStopsAtEnd) {
  const QuotedCase cases[] = {
      {"name \"Hello\" \"World\"", 64, "Hello", true, "World"},
      {"\"two\r\nlines\"", 64, "two\nlines", true, nullptr},
      {"\"keeps\rlone CR\"", 64, "keeps\rlone CR", true, nullptr},
      {"\"\"\"b\"", 64, "", true, "b"},
      {"\"abcdefgh\" \"next\"", 4, "abc", true, "nex"},
      {"no quote at all", 64, "", false, nullptr},
      {"\"never closed", 64, "never closed", false, nullptr},
      {"", 64, "", false, nullptr},
  };
  for (const QuotedCase& c : cases) {
    FILE* f = OpenWith(c.bytes);
    ASSERT_NE(f, nullptr);
    char buffer[80];
    memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(FILE_ReadQuoted(f, buffer, c.cap), c.firstOk) << c.bytes;
    EXPECT_STREQ(buffer, c.first) << c.bytes;
    EXPECT_EQ(buffer[c.cap], 'Z') << "wrote past the capacity: " << c.bytes;
    if (c.second) {
      EXPECT_TRUE(FILE_ReadQuoted(f, buffer, c.cap));
      EXPECT_STREQ(buffer, c.second);
    }
    EXPECT_FALSE(FILE_ReadQuoted(f, buffer, c.cap)) << c.bytes;
    FILE_Close(f);
  }
}

TEST_F(FileTest, ReadQuotedWideWidensWindows1252) {
  FILE* f = OpenWith("\"\x80 caf\xE9\" \"" + std::string(2000, 'w') + "\"");
  ASSERT_NE(f, nullptr);
  char16_t wide[16];
  EXPECT_TRUE(FILE_ReadQuotedWide(f, wide, 16));
  EXPECT_EQ(std::u16string(wide), u"\u20ac caf\u00e9");
  char16_t big[4096];
  EXPECT_TRUE(FILE_ReadQuotedWide(f, big, 4096));
  EXPECT_EQ(UTF_Len(big), 1023u);   // the narrow stage holds 1024 bytes
  EXPECT_FALSE(FILE_ReadQuotedWide(f, wide, 16));
  EXPECT_EQ(wide[0], 0);
  FILE_Close(f);
}

}  // namespace
