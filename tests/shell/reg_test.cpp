// The registry values: DWORD, bool, string and wide-string forms, absent
// values, the bounds of the wide reader, and REG_Init's log lines.
#include "shell/reg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "Software\\HarrowfenStudio\\Zembrola";

class Registry : public fixture::ShellTest {
 protected:
  void SetUp() override {
    fixture::ShellTest::SetUp();
    ASSERT_TRUE(REG_Init(kKey));
  }
  void TearDown() override {
    REG_Close();
    fixture::ShellTest::TearDown();
  }
  fs::path KeyFile() const { return dir / "HarrowfenStudio" / "Zembrola" / "registry.txt"; }
};

}  // namespace

TEST_F(Registry, IntAndBoolValues) {
  int32_t n = 42;
  EXPECT_FALSE(REG_ReadInt("Calm", &n));
  EXPECT_EQ(n, 42);   // absent: the out value is left alone

  EXPECT_TRUE(REG_WriteInt("Calm", -7));
  EXPECT_TRUE(REG_ReadInt("Calm", &n));
  EXPECT_EQ(n, -7);

  uint8_t flag = 9;
  EXPECT_FALSE(REG_ReadBool("C01", &flag));
  EXPECT_EQ(flag, 9);
  EXPECT_TRUE(REG_WriteInt("C01", 5));
  EXPECT_TRUE(REG_ReadBool("C01", &flag));
  EXPECT_EQ(flag, 1);   // any non-zero value
  EXPECT_TRUE(REG_WriteBool("C01", false));
  EXPECT_TRUE(REG_ReadBool("C01", &flag));
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(REG_WriteBool("C01", true));
  EXPECT_TRUE(REG_ReadInt("C01", &n));
  EXPECT_EQ(n, 1);   // stored as DWORD 0 or 1

  // The values persist in the key file and a new REG_Init reads them.
  REG_Close();
  ASSERT_TRUE(REG_Init(kKey));
  EXPECT_TRUE(REG_ReadInt("Calm", &n));
  EXPECT_EQ(n, -7);
  EXPECT_TRUE(REG_ReadBool("c01", &flag));   // names ignore case
  EXPECT_EQ(flag, 1);
}

TEST_F(Registry, TypesDoNotMix) {
  ASSERT_TRUE(REG_WriteString("CurrentPlayer", "1234"));
  int32_t n = 3;
  EXPECT_FALSE(REG_ReadInt("CurrentPlayer", &n));
  EXPECT_EQ(n, 3);
  ASSERT_TRUE(REG_WriteInt("Calm", 1));
  char text[16] = "keep";
  EXPECT_FALSE(REG_ReadString("Calm", text, sizeof(text)));
  EXPECT_STREQ(text, "keep");
}

TEST_F(Registry, StringsAreReadOnlyWhenTheyFit) {
  ASSERT_TRUE(REG_WriteString("Name", "abcdef"));
  char buffer[7];
  EXPECT_TRUE(REG_ReadString("Name", buffer, 7));   // six characters and the NUL
  EXPECT_STREQ(buffer, "abcdef");
  char small[6] = "xxxxx";
  EXPECT_FALSE(REG_ReadString("Name", small, 6));
  EXPECT_FALSE(REG_ReadString("Name", small, 0));
  EXPECT_FALSE(REG_ReadString("Missing", buffer, 7));
  ASSERT_TRUE(REG_WriteString("Empty", ""));
  EXPECT_TRUE(REG_ReadString("Empty", buffer, 7));
  EXPECT_STREQ(buffer, "");
}

TEST_F(Registry, WideStringsAreStoredAsDecimalCodes) {
  ASSERT_TRUE(REG_WriteWideString("CurrentPlayer", u"Bo"));
  char narrow[32];
  ASSERT_TRUE(REG_ReadString("CurrentPlayer", narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, "2 66 111");
  char16_t wide[16];
  EXPECT_TRUE(REG_ReadWideString("CurrentPlayer", wide, sizeof(wide)));
  EXPECT_EQ(std::u16string(wide), u"Bo");

  ASSERT_TRUE(REG_WriteWideString("Empty", u""));
  ASSERT_TRUE(REG_ReadString("Empty", narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, "0");
  wide[0] = 'x';
  EXPECT_TRUE(REG_ReadWideString("Empty", wide, sizeof(wide)));
  EXPECT_EQ(wide[0], 0);

  const char16_t unusual[] = {0x00E9, 0x4E2D, 0xFFFF, 0};
  ASSERT_TRUE(REG_WriteWideString("Unusual", unusual));
  EXPECT_TRUE(REG_ReadWideString("Unusual", wide, sizeof(wide)));
  EXPECT_EQ(std::u16string(wide), std::u16string(unusual));
}

TEST_F(Registry, StoredWideValuesThatAreNotWhole) {
  struct Case {
    const char* stored;
    bool ok;
    const char16_t* text;
  } cases[] = {
      {"", false, nullptr},
      {"3 66 111", false, nullptr},        // one code missing
      {"2 66 111", true, u"Bo"},
      {"2  66  111", true, u"Bo"},
      {"2 66 111 9", true, u"Bo"},         // more codes than counted
      {"-1 66", false, nullptr},
      {"abc", false, nullptr},
      {"2 66 x", false, nullptr},
      {"1 70000", false, nullptr},         // not a 16-bit code
      {"1 -3", false, nullptr},
      {"99999999999 1", false, nullptr},
      {"8 1 2 3 4 5 6 7 8", false, nullptr},   // needs 9 codes of room, the buffer has 8
      {"7 1 2 3 4 5 6 7", true, u"\1\2\3\4\5\6\7"},   // fills the 16 bytes exactly
      {"3 65 66 67 68", true, u"ABC"},
      {"4 100 101 102 103", false, nullptr},   // the narrow form passes the 16 bytes
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(REG_WriteString("W", c.stored));
    char16_t guard[12];
    for (char16_t& g : guard) g = 0x7777;
    // Room for 8 codes; the rest of the array shows any write beyond it.
    bool ok = REG_ReadWideString("W", guard, 8 * (int32_t)sizeof(char16_t));
    EXPECT_EQ(ok, c.ok) << c.stored;
    if (ok && c.text) {
      EXPECT_EQ(std::u16string(guard), c.text) << c.stored;
    }
    for (int i = 8; i < 12; i++) EXPECT_EQ(guard[i], 0x7777) << c.stored;
  }
}

TEST_F(Registry, WideReadsAreBoundedByTheirBuffer) {
  // A count far beyond the buffer is refused instead of overrunning it.
  std::string big = "500";
  for (int i = 0; i < 200; i++) big += " 65";
  ASSERT_TRUE(REG_WriteString("W", big.c_str()));
  char16_t buffer[4] = {1, 2, 3, 4};
  EXPECT_FALSE(REG_ReadWideString("W", buffer, 2 * (int32_t)sizeof(char16_t)));
  EXPECT_EQ(buffer[2], 3);
  EXPECT_FALSE(REG_ReadWideString("W", buffer, 1));
  EXPECT_FALSE(REG_ReadWideString("W", nullptr, 64));

  // A narrow value beyond 1024 bytes is never read.
  std::string longValue = "600";
  for (int i = 0; i < 600; i++) longValue += " 66";
  ASSERT_TRUE(REG_WriteString("Long", longValue.c_str()));
  std::vector<char16_t> large(4096);
  EXPECT_FALSE(REG_ReadWideString("Long", large.data(), (int32_t)(large.size() * sizeof(char16_t))));

  // Writing a text whose value would pass 1023 characters is refused; the old value stays.
  ASSERT_TRUE(REG_WriteWideString("Player", u"Al"));
  std::u16string tooLong(300, u'\u00E9');   // 3 + 300 x 4 characters
  EXPECT_FALSE(REG_WriteWideString("Player", tooLong.c_str()));
  char16_t wide[8];
  EXPECT_TRUE(REG_ReadWideString("Player", wide, sizeof(wide)));
  EXPECT_EQ(std::u16string(wide), u"Al");
  std::u16string fits(250, u'A');   // "250" and 250 x " 65": 1003 characters
  EXPECT_TRUE(REG_WriteWideString("Player", fits.c_str()));
  std::vector<char16_t> room(512);
  EXPECT_TRUE(REG_ReadWideString("Player", room.data(), (int32_t)(room.size() * sizeof(char16_t))));
  EXPECT_EQ(std::u16string(room.data()), fits);
}

TEST_F(Registry, EverythingFailsQuietlyWhileTheKeyIsClosed) {
  REG_Close();
  EXPECT_FALSE(REG_IsOpen());
  int32_t n = 5;
  uint8_t b = 5;
  char s[8] = "keep";
  char16_t w[8] = u"keep";
  EXPECT_FALSE(REG_WriteInt("A", 1));
  EXPECT_FALSE(REG_WriteBool("A", true));
  EXPECT_FALSE(REG_WriteString("A", "x"));
  EXPECT_FALSE(REG_WriteWideString("A", u"x"));
  EXPECT_FALSE(REG_ReadInt("A", &n));
  EXPECT_FALSE(REG_ReadBool("A", &b));
  EXPECT_FALSE(REG_ReadString("A", s, sizeof(s)));
  EXPECT_FALSE(REG_ReadWideString("A", w, sizeof(w)));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(b, 5);
  EXPECT_STREQ(s, "keep");
  EXPECT_EQ(std::u16string(w), u"keep");
  EXPECT_FALSE(fs::exists(KeyFile()));
}

TEST_F(Registry, ValueCallsNeverLog) {
  LOG_Open();
  std::string before = Log();
  char16_t w[4];
  int32_t n;
  REG_ReadInt("Missing", &n);
  REG_ReadWideString("Missing", w, sizeof(w));
  REG_WriteInt("A", 1);
  EXPECT_EQ(Log(), before);
}

TEST_F(Registry, AFailedInitIsLoggedOnceTheLogIsOpen) {
  REG_Close();
  fixture::WriteFile(dir / "notafolder", "x");
  setenv("XDG_CONFIG_HOME", (dir / "notafolder").c_str(), 1);
  EXPECT_FALSE(REG_Init(kKey));
  EXPECT_FALSE(REG_IsOpen());
  EXPECT_FALSE(REG_WriteInt("A", 1));

  LOG_Open();
  REG_FlushLog();
  REG_FlushLog();   // a second flush has nothing left to say
  const std::string line =
      "REG_Init : Could not create a registry key in HKEY_CURRENT_USER : Software\\HarrowfenStudio\\Zembrola";
  EXPECT_EQ(fixture::Count(Log(), line), 1u) << Log();

  // With the log already open the line is written at once.
  EXPECT_FALSE(REG_Init(kKey));
  EXPECT_EQ(fixture::Count(Log(), line), 2u);
}

TEST_F(Registry, AGarbageKeyFileOpensAndTheLogSaysWhatWasIgnored) {
  REG_Close();
  fixture::WriteFile(KeyFile(), std::string("\xEF\xBB\xBF") + "dword C01 1\r\n" + "dword Calm 123456789012\n" +
                                    "\x01\x02\x03\n" + "sz CurrentPlayer 2%2066%20111\n");
  ASSERT_TRUE(REG_Init(kKey));
  LOG_Open();
  REG_FlushLog();
  uint8_t flag = 0;
  EXPECT_TRUE(REG_ReadBool("C01", &flag));
  EXPECT_EQ(flag, 1);
  int32_t calm = -1;
  EXPECT_FALSE(REG_ReadInt("Calm", &calm));
  EXPECT_EQ(calm, -1);
  char16_t wide[8];
  EXPECT_TRUE(REG_ReadWideString("CurrentPlayer", wide, sizeof(wide)));
  EXPECT_EQ(std::u16string(wide), u"Bo");
  std::string log = Log();
  EXPECT_NE(log.find("REG_Init : ignored in " + KeyFile().string() + " : line 2: bad number"), std::string::npos)
      << log;
  EXPECT_NE(log.find("line 3: no value name"), std::string::npos) << log;
}

// A file of a thousand bad lines must leave the log room for the rest of the
// start-up: a few are named, the others counted in one line.
TEST_F(Registry, ManyBadLinesAreSummedUpInTheLog) {
  REG_Close();
  std::string bytes = "dword C01 1\n";
  for (int i = 0; i < 1000; i++) bytes += "nonsense line " + std::to_string(i) + "\n";
  fixture::WriteFile(KeyFile(), bytes);
  ASSERT_TRUE(REG_Init(kKey));
  LOG_Open();
  REG_FlushLog();
  const std::string log = Log();
  EXPECT_EQ(fixture::Count(log, "REG_Init : ignored in"), 11u) << log;
  EXPECT_NE(log.find("line 2: unknown value type"), std::string::npos) << log;
  EXPECT_EQ(log.find("line 12: "), std::string::npos) << log;
  EXPECT_NE(log.find(" : 990 more lines"), std::string::npos) << log;
  uint8_t flag = 0;
  EXPECT_TRUE(REG_ReadBool("C01", &flag));
}
