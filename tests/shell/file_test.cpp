// File functions: path joining, whole-file load and save (with the old file
// kept on failure), folders, and the bounded quoted-text readers.
#include "shell/file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "shell/mem.h"

using namespace fixture;

namespace {

// The functions under test take UTF-16 folders and names. The checks go through std::filesystem
// and the fixture's own readers, so a mistake in the file functions cannot hide itself.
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
  // Backslashes turn into '/', and a separator at the end of the folder is not doubled. A null
  // name gives the folder alone, and an empty folder gives the name without a leading '/'.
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
  // Here the folder alone is already longer than the limit.
  EXPECT_EQ(FILE_MakePath(unterminatedLength.c_str(), u"a"), nullptr);
  // Opening and saving pass the refusal on. They must not go on with a shortened path, which would
  // name some other file.
  EXPECT_EQ(FILE_Open("rb", folder.c_str(), over.c_str()), nullptr);
  EXPECT_FALSE(FILE_Save(folder.c_str(), over.c_str(), "x", 1));
}

TEST_F(FileTest, LoadGivesDataWithNulAndSize) {
  // The length is given because the data has a zero byte in the middle. The size must count all
  // six bytes and not stop at that zero.
  std::string bytes("ab\0cd\xff", 6);
  WriteFile(dir / "bin.dat", bytes);
  int32_t size = -1;
  uint8_t* data = FILE_Load(Dir().c_str(), u"bin.dat", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::string((char*)data, 6), bytes);
  // One zero follows the data and is not counted in the size, so text can be used as a C string.
  EXPECT_EQ(data[6], 0);
  // The loaded block belongs to the caller, who gives it back through MEM_Free.
  MEM_Free(data, nullptr);
}

TEST_F(FileTest, LoadOfEmptyFileGivesOneNul) {
  WriteFile(dir / "empty.txt", "");
  int32_t size = -1;
  uint8_t* data = FILE_Load(Dir().c_str(), u"empty.txt", &size);
  ASSERT_NE(data, nullptr);
  // An empty file is a success with size 0 and differs from a failed load, which gives null.
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data[0], 0);
  MEM_Free(data, nullptr);
}

TEST_F(FileTest, LoadRefusesMissingFilesAndFolders) {
  std::filesystem::create_directory(dir / "folder");
  // A marker value: a failed load must leave the caller's size untouched.
  int32_t size = 77;
  EXPECT_EQ(FILE_Load(Dir().c_str(), u"missing.txt", &size), nullptr);
  EXPECT_EQ(FILE_Load(Dir().c_str(), u"folder", &size), nullptr);
  EXPECT_EQ(size, 77);
  // A folder does not count as an existing file.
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
  // Null data is accepted with length 0 and empties the file; with any other length it is refused.
  EXPECT_TRUE(FILE_Save(Dir().c_str(), u"s.txt", nullptr, 0));
  EXPECT_EQ(ReadFile(dir / "s.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.tmp"));
}

TEST_F(FileTest, FailedSaveKeepsTheOldFile) {
  WriteFile(dir / "keep.txt", "precious");
  // The temporary file cannot be created: its name would be too long.
  const std::string unsavable = testfiles::UnsavableName();
  WriteFile(dir / unsavable, "precious");
  EXPECT_FALSE(FILE_Save(Dir().c_str(), UTF_FromUtf8(unsavable).c_str(), "new", 3));
  EXPECT_EQ(ReadFile(dir / unsavable), "precious");
  // A folder that does not exist, a folder as the target, bad arguments.
  EXPECT_FALSE(FILE_Save((Dir() + u"/nowhere").c_str(), u"x.txt", "new", 3));
  std::filesystem::create_directory(dir / "target");
  EXPECT_FALSE(FILE_Save(Dir().c_str(), u"target", "new", 3));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "target"));
  // A negative length, or null data with a length, is refused before the old file is touched.
  EXPECT_FALSE(FILE_Save(Dir().c_str(), u"keep.txt", "new", -1));
  EXPECT_FALSE(FILE_Save(Dir().c_str(), u"keep.txt", nullptr, 3));
  EXPECT_EQ(ReadFile(dir / "keep.txt"), "precious");
}

// Two games saving one file at the same time: every save of both succeeds,
// a reader only ever sees one whole version, and no temporary is left.
TEST_F(FileTest, TwoProcessesSavingOneFileNeverMix) {
  constexpr int kSaves = 150;
  constexpr size_t kSize = 3000;
  const std::u16string folder = Dir();
  pid_t writers[2];
  for (int w = 0; w < 2; w++) {
    // Real processes are used, as with two running games. The temporary names carry the process
    // number, which threads would share.
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      // Each writer uses a single letter, so a mixed file can be recognised by its content.
      const std::string text(kSize, w == 0 ? 'a' : 'b');
      int failed = 0;
      for (int i = 0; i < kSaves; i++)
        if (!FILE_Save(folder.c_str(), u"Settings.txt", text.data(), (int32_t)text.size())) failed++;
      _exit(failed == 0 ? 0 : 1);
    }
  }
  int torn = 0, reads = 0;
  // Keeps reading while the writers work and ends when both have been collected.
  for (int live = 2; live > 0;) {
    const std::string seen = ReadFile(dir / "Settings.txt");
    // Nothing can be read before the first save, and such a pass is not counted.
    if (!seen.empty()) {
      reads++;
      // A whole version has 3000 characters, all equal to the first. Another length or a second
      // letter means that parts were seen.
      if (seen.size() != kSize || seen.find_first_not_of(seen[0]) != std::string::npos) torn++;
    }
    live = 0;
    for (pid_t& p : writers) {
      int status = 0;
      // WNOHANG only looks whether the writer has ended, so the reading goes on meanwhile.
      if (p > 0 && waitpid(p, &status, WNOHANG) == p) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
        // Marks the writer as collected. Passing 0 to waitpid would mean any child of the group,
        // which the test for p > 0 prevents.
        p = 0;
      }
      if (p > 0) live++;
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "Settings.txt") << "left behind";
}

// Temporaries an interrupted save left go with the next save of that file,
// once their process has ended; anything else stays.
TEST_F(FileTest, TemporariesOfEndedProcessesAreRemoved) {
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  // Collecting the child frees its process number. Until then the ended process would still be in
  // the system's table and could pass for a living one.
  waitpid(ended, nullptr, 0);
  // The parent of the test surely has a different number and serves as the process that is still
  // running.
  const std::string dead = std::to_string(ended), live = std::to_string(getppid());
  // The two forms that are removed: the file name with a process number, and the same with a
  // further number behind it.
  const std::string gone[] = {"s.txt." + dead + ".tmp", "s.txt." + dead + ".7.tmp"};
  // Each of these misses one condition: the process is alive, there is no process number, the file
  // is another one, or what follows the number is not a single number.
  const std::string kept[] = {"s.txt." + live + ".tmp", "s.txt.notes.tmp", "s.txt.tmp", "other.txt." + dead + ".tmp",
                              "s.txt." + dead + ".x.tmp", "s.txt." + dead + ".1.2.tmp"};
  for (const std::string& name : gone) WriteFile(dir / name, "x");
  for (const std::string& name : kept) WriteFile(dir / name, "x");
  ASSERT_TRUE(FILE_Save(Dir().c_str(), u"s.txt", "new", 3));
  EXPECT_EQ(ReadFile(dir / "s.txt"), "new");
  for (const std::string& name : gone) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

// A FIFO where a file is expected is refused at once: nothing waits for a
// writer that never comes, and a save does not replace it.
TEST_F(FileTest, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir / "Config.txt").c_str(), 0600), 0);
  const std::u16string folder = Dir();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);   // a hang ends the child, which the parent sees
    int32_t size = 0;
    // Every way to reach the file is tried in turn. Opening a FIFO for writing would wait as well,
    // for a reader.
    bool refused = FILE_Load(folder.c_str(), u"Config.txt", &size) == nullptr &&
                   FILE_Open("w", folder.c_str(), u"Config.txt") == nullptr &&
                   FILE_Open("r", folder.c_str(), u"Config.txt") == nullptr &&
                   !FILE_Exists(folder.c_str(), u"Config.txt") &&
                   !FILE_Save(folder.c_str(), u"Config.txt", "x", 1);
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "hung on the FIFO";
  // Code 0 says that all five calls refused; a child ended by the alarm counts as -1.
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  // FILE_IsPresent tells that something has this name, whatever its kind, where FILE_Exists
  // accepts only a file.
  EXPECT_TRUE(FILE_IsPresent(Dir().c_str(), u"Config.txt"));
  EXPECT_FALSE(FILE_IsPresent(Dir().c_str(), u"nothing.txt"));
  struct stat st;
  ASSERT_EQ(lstat((dir / "Config.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(FileTest, KeepAsideRenamesWithoutReplacingEarlierCopies) {
  char16_t kept[64];
  WriteFile(dir / "a.sco", "first");
  ASSERT_TRUE(FILE_KeepAside(Dir().c_str(), u"a.sco", kept, 64));
  // The caller gets the new name without the folder, to show or log it.
  EXPECT_EQ(std::u16string(kept), u"a.sco.damaged");
  WriteFile(dir / "a.sco", "second");
  ASSERT_TRUE(FILE_KeepAside(Dir().c_str(), u"a.sco", kept, 64));
  // The plain ending is taken by the first copy, so a number is added and both copies survive.
  EXPECT_EQ(std::u16string(kept), u"a.sco.damaged2");
  EXPECT_EQ(ReadFile(dir / "a.sco.damaged"), "first");
  EXPECT_EQ(ReadFile(dir / "a.sco.damaged2"), "second");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.sco"));
  EXPECT_FALSE(FILE_KeepAside(Dir().c_str(), u"a.sco", kept, 64));   // nothing to move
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
  // Closing null is allowed, so a caller need not check whether the open worked.
  FILE_Close(nullptr);
}

TEST_F(FileTest, OpenWritesThroughUtf8Names) {
  // The UTF-16 name reaches the disk as UTF-8: the o with dots becomes C3 B6 and the Chinese
  // character E4 B8 AD.
  FILE* f = FILE_Open("wb", Dir().c_str(), u"B\u00f6rge \u4e2d.txt");
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  FILE_Close(f);
  EXPECT_TRUE(std::filesystem::exists(dir / "B\xC3\xB6rge \xE4\xB8\xAD.txt"));
}

struct QuotedCase {
  const char* bytes;
  // The capacity includes the terminator, so 4 leaves room for three characters.
  size_t cap;
  const char* first;
  // False when the closing quote is missing, even though the text up to the end is still
  // delivered.
  bool firstOk;
  const char* second;   // the next quoted text, or none
};

TEST_F(FileTest, ReadQuotedIsBoundedAndStopsAtEnd) {
  // A carriage return before a line feed is dropped, a lone one stays. A text that is too long is
  // cut but read to its closing quote: with capacity 4, "abcdefgh" gives "abc", and the next call
  // starts at "next" and not in the middle of the rest.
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
    // The filling shows a write past the capacity, as the byte at that index must still be 'Z'.
    memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(FILE_ReadQuoted(f, buffer, c.cap), c.firstOk) << c.bytes;
    EXPECT_STREQ(buffer, c.first) << c.bytes;
    EXPECT_EQ(buffer[c.cap], 'Z') << "wrote past the capacity: " << c.bytes;
    if (c.second) {
      EXPECT_TRUE(FILE_ReadQuoted(f, buffer, c.cap));
      EXPECT_STREQ(buffer, c.second);
    }
    // After the last text each row ends with a refusal, so a caller's loop comes to an end.
    EXPECT_FALSE(FILE_ReadQuoted(f, buffer, c.cap)) << c.bytes;
    FILE_Close(f);
  }
}

TEST_F(FileTest, ReadQuotedWideWidensWindows1252) {
  // In Windows-1252 the byte 0x80 is the euro sign and 0xE9 an accented e; both must become the
  // matching UTF-16 characters.
  FILE* f = OpenWith("\"\x80 caf\xE9\" \"" + std::string(2000, 'w') + "\"");
  ASSERT_NE(f, nullptr);
  char16_t wide[16];
  EXPECT_TRUE(FILE_ReadQuotedWide(f, wide, 16));
  EXPECT_EQ(std::u16string(wide), u"\u20ac caf\u00e9");
  char16_t big[4096];
  // The wide buffer could hold all 2000 letters, but the narrow step before it cuts them to 1023.
  EXPECT_TRUE(FILE_ReadQuotedWide(f, big, 4096));
  EXPECT_EQ(UTF_Len(big), 1023u);   // the narrow stage holds 1024 bytes
  EXPECT_FALSE(FILE_ReadQuotedWide(f, wide, 16));
  // When there is nothing left to read, the buffer is emptied, so no earlier text remains in it.
  EXPECT_EQ(wide[0], 0);
  FILE_Close(f);
}

}  // namespace
