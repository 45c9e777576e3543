// The registry key file: value forms, round trips through the file, the
// save through a temporary file, and files that are not ours.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "Software\\HarrowfenStudio\\Zembrola";

using testfiles::ReadFile;
using testfiles::WriteFile;

// Passes 4 as the buffer's capacity and gets the stored size back in the same variable. A failed
// query raises no test failure here, so callers that expect one pass result and compare the code.
// Type and size are checked on success alone, since a missing value has neither.
uint32_t Dword(RegistryKey* key, const char* name, RegistryResult* result = nullptr) {
  uint32_t type = 0, value = 0, size = 4;
  RegistryResult r = REGISTRY_Query(key, name, &type, &value, &size);
  if (result) *result = r;
  if (r == REGISTRY_OK) {
    EXPECT_EQ(type, (uint32_t)REGISTRY_DWORD);
    EXPECT_EQ(size, 4u);
  }
  return value;
}

std::string Text(RegistryKey* key, const char* name, RegistryResult* result = nullptr) {
  char buffer[256] = {};
  uint32_t type = 0, size = sizeof(buffer);
  RegistryResult r = REGISTRY_Query(key, name, &type, buffer, &size);
  if (result) *result = r;
  if (r != REGISTRY_OK) return "<none>";
  EXPECT_EQ(type, (uint32_t)REGISTRY_EXPAND_SZ);
  return std::string(buffer, size);
}

bool SetDword(RegistryKey* key, const char* name, uint32_t v) {
  return REGISTRY_Set(key, name, REGISTRY_DWORD, &v, 4);
}
// The extra byte is the NUL that c_str() puts after the text. The stored size therefore counts it:
// "abcdef" is stored as 7 bytes.
bool SetText(RegistryKey* key, const char* name, const std::string& text) {
  return REGISTRY_Set(key, name, REGISTRY_EXPAND_SZ, text.c_str(), (uint32_t)text.size() + 1);
}

// Gives each test a fresh temporary folder as its config home, so tests share no key file. The
// folders below it are not made here, because some tests check that opening the key creates them.
class RegistryFile : public ::testing::Test {
 protected:
  fs::path dir;
  fs::path file;
  void SetUp() override {
    dir = testfiles::MakeTempDir("registry");
    ASSERT_FALSE(dir.empty());
    // This must come before REGISTRY_Open, which takes the location from the environment. The
    // variable belongs to the whole process, and the next SetUp replaces it.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    file = dir / "HarrowfenStudio" / "Zembrola" / "registry.txt";
  }
  void TearDown() override {
    // Owner rights are given back first, because entries cannot be removed from a folder that
    // lacks write permission. The error code argument keeps a failure here from throwing.
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, ec);
    testfiles::RemoveDir(dir);
  }
  // Writes the key file by hand, then opens the key.
  RegistryKey* OpenWith(const std::string& bytes, std::vector<std::string>* ignored) {
    // No open has run yet to make the folders, so they must be created before the file can be
    // written.
    fs::create_directories(file.parent_path());
    WriteFile(file, bytes);
    return REGISTRY_Open(kKey, ignored);
  }
};

}  // namespace

TEST_F(RegistryFile, OpeningCreatesTheKeyFolderUnderTheConfigHome) {
  std::vector<std::string> ignored;
  RegistryKey* key = REGISTRY_Open(kKey, &ignored);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(fs::is_directory(file.parent_path()));
  EXPECT_EQ(REGISTRY_FilePath(key), file.string());
  EXPECT_FALSE(fs::exists(file));   // nothing written until a value is set
  EXPECT_TRUE(ignored.empty());
  RegistryResult r;
  // An open key with no file behind it is usable and simply holds no values.
  Dword(key, "C01", &r);
  EXPECT_EQ(r, REGISTRY_NOT_FOUND);
  REGISTRY_Close(key);
}

TEST_F(RegistryFile, ValuesSurviveReopeningAndNoTemporaryFileIsLeft) {
  RegistryKey* key = REGISTRY_Open(kKey, nullptr);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(SetDword(key, "C01", 1));
  // The largest 32-bit value shows that numbers are stored as unsigned decimals: it must appear as
  // 4294967295, not -1.
  EXPECT_TRUE(SetDword(key, "Calm", 0xFFFFFFFFu));
  EXPECT_TRUE(SetText(key, "CurrentPlayer", "3 66 111 98"));
  // The name and the text hold characters the file format uses itself: a space separates fields, a
  // newline ends a line, # starts a comment and % starts an escape. Left unescaped, they would
  // break the line apart on reading.
  EXPECT_TRUE(SetText(key, "Odd name%#", "two  words\nand\t100% #hash \xC3\xA9"));
  EXPECT_TRUE(SetText(key, "Empty", ""));
  REGISTRY_Close(key);

  std::string stored = ReadFile(file);
  EXPECT_NE(stored.find("dword C01 1\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("dword Calm 4294967295\n"), std::string::npos) << stored;
  // A space is byte 0x20, written as %20. An escape takes exactly two hex digits, so in "3%2066"
  // the 66 is plain text again and the whole reads back as "3 66".
  EXPECT_NE(stored.find("sz CurrentPlayer 3%2066%20111%2098\n"), std::string::npos) << stored;
  for (auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().filename(), "registry.txt");

  std::vector<std::string> ignored;
  // A second open has to read the file, so the checks below see stored values and not ones left in
  // memory by the first key.
  key = REGISTRY_Open(kKey, &ignored);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(ignored.empty());
  EXPECT_EQ(Dword(key, "C01"), 1u);
  EXPECT_EQ(Dword(key, "Calm"), 0xFFFFFFFFu);
  // The length is given because a string built from a plain literal would stop at the NUL and lose
  // the twelfth byte.
  EXPECT_EQ(Text(key, "CurrentPlayer"), std::string("3 66 111 98\0", 12));
  EXPECT_EQ(Text(key, "Odd name%#"), std::string("two  words\nand\t100% #hash \xC3\xA9") + '\0');
  // Empty text is still one byte long, the NUL, and so differs from a missing value.
  EXPECT_EQ(Text(key, "Empty"), std::string("\0", 1));
  REGISTRY_Close(key);
}

TEST_F(RegistryFile, NamesIgnoreCaseAndAReplacedValueKeepsItsSpelling) {
  RegistryKey* key = REGISTRY_Open(kKey, nullptr);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(SetDword(key, "Progress_Pack", 3));
  EXPECT_TRUE(SetDword(key, "PROGRESS_PACK", 4));
  EXPECT_EQ(Dword(key, "progress_pack"), 4u);
  // A type change replaces the value too.
  EXPECT_TRUE(SetText(key, "progress_PACK", "x"));
  uint32_t type = 0, size = 0;
  // A null data pointer asks for type and size alone. The text "x" and its NUL make 2 bytes.
  EXPECT_EQ(REGISTRY_Query(key, "Progress_Pack", &type, nullptr, &size), REGISTRY_OK);
  EXPECT_EQ(type, (uint32_t)REGISTRY_EXPAND_SZ);
  EXPECT_EQ(size, 2u);
  REGISTRY_Close(key);
  std::string stored = ReadFile(file);
  EXPECT_NE(stored.find("sz Progress_Pack x\n"), std::string::npos) << stored;
  // The search is case sensitive, so this proves that the second spelling never replaced the first
  // one in the file.
  EXPECT_EQ(stored.find("PROGRESS"), std::string::npos);
}

TEST_F(RegistryFile, QueryReportsSizesAndRefusesSmallBuffers) {
  RegistryKey* key = REGISTRY_Open(kKey, nullptr);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(SetText(key, "Name", "abcdef"));
  uint32_t type = 0, size = 0;
  EXPECT_EQ(REGISTRY_Query(key, "Name", &type, nullptr, &size), REGISTRY_OK);
  EXPECT_EQ(size, 7u);
  char small[4] = {'x', 'x', 'x', 'x'};
  // The size is the capacity on the way in and the needed size on the way out: 4 goes in and 7
  // comes back, so a caller can allocate and ask again.
  size = sizeof(small);
  EXPECT_EQ(REGISTRY_Query(key, "Name", &type, small, &size), REGISTRY_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(small[0], 'x');   // nothing written into a buffer that is too small
  REGISTRY_Close(key);
}

TEST_F(RegistryFile, RefusedValuesAndKeys) {
  RegistryKey* key = REGISTRY_Open(kKey, nullptr);
  ASSERT_NE(key, nullptr);
  // A number must come with exactly 4 bytes. Two bytes are refused and not widened.
  uint16_t shortValue = 1;
  EXPECT_FALSE(REGISTRY_Set(key, "Short", REGISTRY_DWORD, &shortValue, 2));
  EXPECT_FALSE(REGISTRY_Set(key, "Binary", 3, "abc", 3));
  EXPECT_FALSE(SetDword(key, "", 1));
  EXPECT_FALSE(SetDword(key, std::string(300, 'n').c_str(), 1));
  EXPECT_FALSE(SetDword(nullptr, "C01", 1));
  // None of the refused calls may trigger a save, so the file still does not exist.
  EXPECT_FALSE(fs::exists(file));
  REGISTRY_Close(key);

  EXPECT_EQ(REGISTRY_Open("Software\\..\\..\\escape", nullptr), nullptr);
  EXPECT_EQ(REGISTRY_Open("Software", nullptr), nullptr);
  EXPECT_EQ(REGISTRY_Open("", nullptr), nullptr);
  EXPECT_EQ(REGISTRY_Open(nullptr, nullptr), nullptr);
  // If every part were joined under the temporary folder, Software/../../escape would go down one
  // level and up two, and land beside that folder. This looks there for a stray result.
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
}

TEST_F(RegistryFile, AConfigHomeThatIsAFileCannotHoldTheKey) {
  fs::path blocker = dir / "blocker";
  WriteFile(blocker, "not a folder");
  // Replaces the value from SetUp. Folders cannot be made beneath a regular file, so the open
  // returns null instead of a key that could never save.
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  EXPECT_EQ(REGISTRY_Open(kKey, nullptr), nullptr);
}

TEST_F(RegistryFile, AFailedSaveKeepsTheOldFileAndTheOldValue) {
  RegistryKey* key = REGISTRY_Open(kKey, nullptr);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(SetDword(key, "C01", 1));
  std::string before = ReadFile(file);
  // A folder in the file's place makes the rename fail.
  fs::remove(file);
  // A rename cannot put a regular file over a folder, so the save fails at its last step, after
  // the temporary file has been written.
  fs::create_directory(file);
  EXPECT_FALSE(SetDword(key, "C01", 0));
  // The value in memory goes back as well, so a query still agrees with the last save that worked.
  EXPECT_EQ(Dword(key, "C01"), 1u);
  EXPECT_TRUE(fs::is_directory(file));
  size_t entries = 0;
  for (auto& entry : fs::directory_iterator(file.parent_path())) {
    (void)entry;
    entries++;
  }
  EXPECT_EQ(entries, 1u);   // the temporary file is removed again
  fs::remove(file);
  // With the obstacle gone the same key saves again: one failed save does not block later ones.
  EXPECT_TRUE(SetDword(key, "C01", 0));
  EXPECT_EQ(Dword(key, "C01"), 0u);
  REGISTRY_Close(key);
  EXPECT_NE(before.find("dword C01 1"), std::string::npos);
  EXPECT_NE(ReadFile(file).find("dword C01 0"), std::string::npos);
}

TEST_F(RegistryFile, GarbageLinesAreSkippedAndDescribed) {
  std::string bytes =
      "\xEF\xBB\xBF"
      "dword C01 1\r\n"
      "# a comment line\n"
      "\n"
      "dword Huge 99999999999999999999\n"
      "dword Negative -5\n"
      "dword Letters 12ab\n"
      "dword NoNumber\n"
      "sz\n"
      "qword Other 5\n"
      "sz Bad%zzescape x\n"
      "sz Text bad%4\n"
      "sz Good hello%20world\n"
      "dword Extra 1 2\n"
      "\x01\x02\xFF\xFE garbage \x80\n"
      "sz Nul%00name x\n"
      "dword C01 2\n" +
      std::string(5000, 'z') + "\n" + "dword Last 7";
  std::vector<std::string> ignored;
  RegistryKey* key = OpenWith(bytes, &ignored);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Dword(key, "C01"), 2u);   // a later line wins
  // A negative number wraps to 32 bits, so -5 reads as 4294967291, while the twenty digits of Huge
  // are refused and not cut down.
  EXPECT_EQ(Dword(key, "Negative"), (uint32_t)-5);
  EXPECT_EQ(Text(key, "Good"), std::string("hello world\0", 12));
  EXPECT_EQ(Dword(key, "Last"), 7u);
  for (const char* gone : {"Huge", "Letters", "NoNumber", "Other", "Text", "Extra"}) {
    RegistryResult r;
    Dword(key, gone, &r);
    EXPECT_EQ(r, REGISTRY_NOT_FOUND) << gone;
  }
  const std::vector<std::string> expected = {
      "line 4: bad number",        "line 6: bad number",      "line 7: bad number",
      "line 8: no value name",     "line 9: unknown value type", "line 10: bad value name",
      "line 11: bad text",         "line 13: text after the value", "line 14: unknown value type",
      "line 15: bad value name",   "line 17: no value name",
  };
  EXPECT_EQ(ignored, expected);

  // A save keeps every line that holds no value (the writer does not own
  // them) and drops the earlier of the two C01 lines; the file then reads
  // back with the same complaints and values.
  EXPECT_TRUE(SetDword(key, "New", 1));
  REGISTRY_Close(key);
  const std::string saved = ReadFile(file);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // mark stays although the value line it stood before is dropped.
  EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), 0u) << saved;
  for (const char* line : {"# a comment line\n", "dword Huge 99999999999999999999\n", "sz\n", "qword Other 5\n",
                           "\x01\x02\xFF\xFE garbage \x80\n", "dword C01 2\n", "dword New 1\n"})
    EXPECT_EQ(testfiles::CountOf(saved, line), 1u) << line;
  EXPECT_EQ(saved.find("dword C01 1"), std::string::npos) << saved;
  EXPECT_LT(saved.find("# a comment line"), saved.find("sz Good hello%20world"));
  ignored.clear();
  key = REGISTRY_Open(kKey, &ignored);
  ASSERT_NE(key, nullptr);
  // Only the number of complaints is compared: dropping the first C01 line can shift the line
  // numbers in their texts.
  EXPECT_EQ(ignored.size(), expected.size());
  EXPECT_EQ(Dword(key, "C01"), 2u);
  EXPECT_EQ(Dword(key, "New"), 1u);
  REGISTRY_Close(key);
}

TEST_F(RegistryFile, ValuesAreRewrittenInTheirOwnPlaceAndCommentsStay) {
  RegistryKey* key = OpenWith("# my notes\ndword A 1\n\n# about B\nsz B old\n", nullptr);
  ASSERT_NE(key, nullptr);
  // The lower case name finds the line for B, which keeps its place and its spelling. C below has
  // no line yet and goes to the end.
  EXPECT_TRUE(SetText(key, "b", "new"));
  EXPECT_TRUE(SetDword(key, "A", 5));
  EXPECT_TRUE(SetDword(key, "C", 7));
  REGISTRY_Close(key);
  EXPECT_EQ(ReadFile(file), "# my notes\ndword A 5\n\n# about B\nsz B new\ndword C 7\n");

  // A new file starts with our header line, written once.
  fs::remove(file);
  key = REGISTRY_Open(kKey, nullptr);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(SetDword(key, "A", 1));
  EXPECT_TRUE(SetDword(key, "B", 2));
  REGISTRY_Close(key);
  const std::string fresh = ReadFile(file);
  EXPECT_EQ(fresh.rfind("# Zembrola registry key", 0), 0u) << fresh;
  // Two saves have run by now, so a count of one shows that the second did not add the header
  // again.
  EXPECT_EQ(testfiles::CountOf(fresh, "# Zembrola"), 1u) << fresh;
  EXPECT_NE(fresh.find("dword A 1\ndword B 2\n"), std::string::npos) << fresh;
}

// A file that is there but could not be read whole is never replaced: what
// it holds stays, and changes fail as any failed save does.
TEST_F(RegistryFile, AFileThatCouldNotBeReadIsNeverRewritten) {
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"too big", [&] { WriteFile(file, "dword C01 1\n" + std::string((1 << 20) + 10, '\n')); }},
      {"a folder", [&] { fs::create_directory(file); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    fs::create_directories(file.parent_path());
    // Clears what the previous case left. It may be a folder or a FIFO, so the call must handle
    // more than plain files.
    fs::remove_all(file);
    c.make();
    const auto kind = fs::symlink_status(file).type();
    // Only a regular file is read here: opening a FIFO for reading would wait for a writer that
    // never comes. For the other two kinds before stays empty and the type check stands in for
    // comparing contents.
    const std::string before = fs::is_regular_file(file) ? ReadFile(file) : "";
    std::vector<std::string> ignored;
    RegistryKey* key = REGISTRY_Open(kKey, &ignored);   // a FIFO must not hold the open
    ASSERT_NE(key, nullptr) << c.what;
    // The file is refused as a whole, so there is one message and none for single lines.
    ASSERT_EQ(ignored.size(), 1u) << c.what;
    EXPECT_NE(ignored[0].find("nothing is saved"), std::string::npos) << ignored[0];
    EXPECT_FALSE(SetDword(key, "C01", 0)) << c.what;
    RegistryResult r;
    Dword(key, "C01", &r);
    // Neither the C01 line in the big file nor the failed change above may show up as a value.
    EXPECT_EQ(r, REGISTRY_NOT_FOUND) << c.what;
    REGISTRY_Close(key);
    EXPECT_EQ(fs::symlink_status(file).type(), kind) << c.what;
    if (!before.empty()) {
      EXPECT_EQ(ReadFile(file), before) << c.what;
    }
    for (auto& entry : fs::directory_iterator(file.parent_path()))
      EXPECT_EQ(entry.path().filename(), "registry.txt") << c.what;
  }
}

TEST_F(RegistryFile, AnOversizedOrOddFileIsIgnoredWhole) {
  std::vector<std::string> ignored;
  // The one good line comes first, followed by 2,097,152 newlines, so a reader that kept the part
  // before its limit would wrongly find C01.
  RegistryKey* key = OpenWith("dword C01 1\n" + std::string(2 << 20, '\n'), &ignored);
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_NE(ignored[0].find("too big"), std::string::npos) << ignored[0];
  RegistryResult r;
  Dword(key, "C01", &r);
  EXPECT_EQ(r, REGISTRY_NOT_FOUND);
  REGISTRY_Close(key);

  fs::remove(file);
  fs::create_directory(file);
  ignored.clear();
  key = REGISTRY_Open(kKey, &ignored);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ignored.size(), 1u);
  REGISTRY_Close(key);
}

TEST_F(RegistryFile, EveryByteValueRoundTrips) {
  RegistryKey* key = REGISTRY_Open(kKey, nullptr);
  ASSERT_NE(key, nullptr);
  std::string all;
  // Zero is left out because it ends the text. The other 255 byte values plus the NUL fill the 256
  // byte buffer in Text exactly. The counter is an int since a single byte could never reach 256
  // and end the loop.
  for (int c = 1; c < 256; c++) all += (char)c;
  ASSERT_TRUE(SetText(key, "All", all));
  REGISTRY_Close(key);
  std::vector<std::string> ignored;
  key = REGISTRY_Open(kKey, &ignored);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(ignored.empty());
  EXPECT_EQ(Text(key, "All"), all + std::string(1, '\0'));
  REGISTRY_Close(key);
}
