// Token reader and writer: separators, numbers, quoted and coded texts,
// keys, writer goldens, scrambling, pending saves and bad files.
#include "shell/token.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fixture.h"

using namespace fixture;

namespace {

// Drives the token reader and writer through the global ParseState: a test points the reader at a
// text or file, or opens a writer, then checks returned values, ParseState fields or the saved
// bytes. Output goes to the temporary folder dir from ShellTest, and the log is opened first so
// that a failed save can be found there. Since the parse state outlives a single test, TearDown
// ends whatever is still open before the base class is torn down.
class TokenTest : public ShellTest {
 protected:
  std::string text;   // kept alive while the reader points into it

  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
  }
  void TearDown() override {
    PARSE_End();
    ShellTest::TearDown();
  }
  void Read(const std::string& t, bool commas = false) {
    // The argument may be a temporary, so it is copied into the member before PARSE_Begin gets a
    // pointer; later PARSE calls still read from that buffer.
    text = t;
    PARSE_Begin(text.data(), commas);
  }
  std::u16string Path(const char* name) const { return UTF_FromUtf8((dir / name).string()); }
  // What a writer call appends to an empty text.
  std::string Written(void (*write)()) {
    // The callback is a plain function pointer, so only lambdas without captures fit; they reach
    // the writer through the global state.
    std::u16string path = Path("w.txt");
    PARSE_BeginWrite(path.c_str(), 64);
    write();
    // Copied by length while the text is still open, because PARSE_End closes it.
    std::string out(ParseState.text, (size_t)ParseState.length);
    PARSE_End();
    return out;
  }
  // Drains the reader until it returns null. Each word becomes its own std::string at once, so the
  // next PARSE_Word call cannot alter it.
  std::vector<std::string> Words() {
    std::vector<std::string> words;
    while (char* w = PARSE_Word()) words.push_back(w);
    return words;
  }
};

struct WordsCase {
  const char* text;
  bool commas;
  std::vector<std::string> words;
};

// Runs of separators yield no empty words, so " \t\r\n()" gives none at all. Quotes mean nothing
// to PARSE_Word: a quoted text with a space splits in two and keeps its quote marks.
TEST_F(TokenTest, SeparatorsSplitWords) {
  const WordsCase cases[] = {
      {"abc(def", false, {"abc", "def"}},
      {"  #WIDTH(1024)\r\n#HEIGHT 768\t", false, {"#WIDTH", "1024", "#HEIGHT", "768"}},
      {"1,2", true, {"1", "2"}},
      {"1,2", false, {"1,2"}},
      {"a \"quoted word\" b", false, {"a", "\"quoted", "word\"", "b"}},
      {"", false, {}},
      {" \t\r\n()", false, {}},
  };
  for (const WordsCase& c : cases) {
    Read(c.text, c.commas);
    EXPECT_EQ(Words(), c.words) << c.text;
    // Asking again after the end must keep returning null, as callers loop on it.
    EXPECT_EQ(PARSE_Word(), nullptr);
  }
}

TEST_F(TokenTest, CommasReadAsTwoIntegersOnlyWhenSeparating) {
  Read("1,2", true);
  EXPECT_EQ(PARSE_Int(), 1);
  EXPECT_EQ(PARSE_Int(), 2);
  Read("1,2", false);
  EXPECT_EQ(PARSE_Int(), 1);
  // Without comma separation "1,2" is a single word: the first call reads the prefix 1 and drops
  // the rest, so the second finds no word and gives 0.
  EXPECT_EQ(PARSE_Int(), 0);
}

struct IntCase {
  const char* word;
  int32_t value;
};

// Reading stops at the first character that is no digit, so "0x1F" gives 0 from its leading zero.
// Values beyond 32 bits stick at INT32_MAX or INT32_MIN instead of wrapping.
TEST_F(TokenTest, IntReadsADecimalPrefix) {
  const IntCase cases[] = {
      {"1024", 1024}, {"-5", -5}, {"+7", 7}, {"12abc", 12}, {"abc", 0}, {"-", 0},
      {"2147483647", INT32_MAX}, {"99999999999999999999", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN}, {"0x1F", 0},
  };
  for (const IntCase& c : cases) {
    Read(c.word);
    EXPECT_EQ(PARSE_Int(), c.value) << c.word;
  }
  // The end of the text also reads as 0, so the result alone cannot tell a missing number from a
  // zero.
  Read("");
  EXPECT_EQ(PARSE_Int(), 0);
}

struct FloatCase {
  const char* word;
  float value;
};

// The comparison is exact, so the reader must arrive at the same float as the literal, even for
// 0.1. Overflow, nan and inf all give 0, which keeps non-finite values from reaching callers.
TEST_F(TokenTest, FloatReadsWithoutTheLocale) {
  const FloatCase cases[] = {
      {"1.5", 1.5f}, {"-2.25", -2.25f}, {"+3", 3.0f}, {"0.1", 0.1f}, {"4.5xyz", 4.5f}, {"1e3", 1000.0f},
      {"abc", 0.0f}, {"1e999", 0.0f}, {"nan", 0.0f}, {"inf", 0.0f},
  };
  for (const FloatCase& c : cases) {
    Read(c.word);
    EXPECT_EQ(PARSE_Float(), c.value) << c.word;
  }
  Read("");
  EXPECT_EQ(PARSE_Float(), 0.0f);
}

TEST_F(TokenTest, BoolIsAWordBeginningWithLowerT) {
  Read("true t tx f 1 yes True");
  // The text holds seven words but eight results are expected: the last call runs past the end and
  // must give false.
  const bool expected[] = {true, true, true, false, false, false, false, false};
  for (bool e : expected) EXPECT_EQ(PARSE_Bool(), e);
}

TEST_F(TokenTest, FindKeyIgnoresCaseAndReadsTheValue) {
  Read("#WIDTH(1024)");
  // The key is passed without its '#'. A hit leaves the cursor just behind the key, so the next
  // PARSE_Int reads its value.
  EXPECT_TRUE(PARSE_FindKey(text.data(), "width"));
  EXPECT_EQ(PARSE_Int(), 1024);
  Read("#windowed #Height 600,#x");
  EXPECT_TRUE(PARSE_FindKey(text.data(), "HEIGHT"));
  EXPECT_EQ(PARSE_Int(), 600);
  EXPECT_TRUE(PARSE_FindKey(text.data(), "WINDOWED"));   // restarts from the beginning
  EXPECT_FALSE(PARSE_FindKey(text.data(), "DEPTH"));
  // A failed search leaves nothing to read, so a value read after it yields the default and not
  // some other key's number.
  EXPECT_EQ(PARSE_Word(), nullptr);
  EXPECT_FALSE(PARSE_FindKey(text.data(), "WID"));       // the whole word must match
}

// A null result means that no quoted text comes next. The cursor then stays put, so a caller can
// try another reader on the same spot.
TEST_F(TokenTest, StringReadsQuotedTextOrNone) {
  Read("\"hello world\" next");
  ASSERT_NE(PARSE_String(), nullptr);
  EXPECT_STREQ(ParseState.word, "hello world");
  EXPECT_STREQ(PARSE_Word(), "next");
  Read("plain");
  EXPECT_EQ(PARSE_String(), nullptr);
  EXPECT_STREQ(PARSE_Word(), "plain");   // the cursor did not move
  Read("\"never closed");
  // Six bytes hold five characters and the NUL, so the text is cut to "never". The rest is still
  // consumed, and the end of the text serves as the missing closing quote.
  char small[6];
  EXPECT_STREQ(PARSE_String(small, sizeof small), "never");
  EXPECT_EQ(PARSE_Word(), nullptr);
}

// What does not fit is skipped, never handed out as the next word: with four bytes "abcdef" gives
// "abc", and the following call gives "ghi", not "def". Without a buffer argument the limit is 511
// characters.
TEST_F(TokenTest, OverlongWordsAndTextsAreCutAndSkipped) {
  std::string big(3000, 'x');
  Read(big + " after \"" + big + "\" tail");
  char* w = PARSE_Word();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(strlen(w), 511u);
  EXPECT_STREQ(PARSE_Word(), "after");
  char* s = PARSE_String();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strlen(s), 511u);
  EXPECT_STREQ(PARSE_Word(), "tail");
  char tiny[4];
  Read("abcdef ghi");
  EXPECT_STREQ(PARSE_Word(tiny, sizeof tiny), "abc");
  EXPECT_STREQ(PARSE_Word(tiny, sizeof tiny), "ghi");
}

// Two opening quotes announce the coded form, decimal UTF-16 units up to a closing quote: 66 111
// is "Bo". Three quotes in a row are therefore a coded text without units, which is how the writer
// stores an empty string.
TEST_F(TokenTest, WideStringCodedAndPlainForms) {
  Read(" \"\"66 111 \" \"Bo\" \"\"\" end");
  char16_t* coded = PARSE_WideString();
  ASSERT_NE(coded, nullptr);
  EXPECT_EQ(std::u16string(coded), u"Bo");
  char16_t* plain = PARSE_WideString();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::u16string(plain), u"Bo");
  char16_t* empty = PARSE_WideString();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(std::u16string(empty), u"");
  EXPECT_EQ(PARSE_WideString(), nullptr);
  EXPECT_STREQ(PARSE_Word(), "end");
}

TEST_F(TokenTest, WideStringIsBounded) {
  std::string codes = "\"\"";
  for (int i = 0; i < 2000; i++) codes += "65 ";
  // These codes lie past the cut, yet they must be consumed up to the closing quote, even the huge
  // number and the non-number, or "tail" would not be the next word.
  codes += "99999999999999 x- 66 \" tail";
  Read(codes);
  char16_t* w = PARSE_WideString();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(UTF_Len(w, 600), 511u);
  EXPECT_STREQ(PARSE_Word(), "tail");
  // A code above 65535 becomes 0xFFFF; simple truncation would turn 70000 into 4464, a different
  // character.
  Read("\"\"1 70000 99999999 66 \"");
  char16_t small[8];
  ASSERT_NE(PARSE_WideString(small, 8), nullptr);
  EXPECT_EQ(std::u16string(small), std::u16string({1, 0xFFFF, 0xFFFF, 66}));   // oversized codes saturate
  Read("\"\"12 34");   // no closing quote
  ASSERT_NE(PARSE_WideString(small, 8), nullptr);
  EXPECT_EQ(std::u16string(small), std::u16string({12, 34}));
}

// PARSE_SkipSpace returns the next character without consuming it, so the following PARSE_Word
// still starts with 'v'. Only with true does it also pass over comments to the end of their line;
// 0 means the end of the text.
TEST_F(TokenTest, SkipSpaceAndComments) {
  Read("  // a comment\n\r\n  value // another\nlast");
  EXPECT_EQ(PARSE_SkipSpace(false), '/');
  EXPECT_EQ(PARSE_SkipSpace(true), 'v');
  EXPECT_STREQ(PARSE_Word(), "value");
  EXPECT_EQ(PARSE_SkipSpace(true), 'l');
  EXPECT_STREQ(PARSE_Word(), "last");
  EXPECT_EQ(PARSE_SkipSpace(true), 0);
}

struct WriteCase {
  const char* name;
  void (*write)();
  const char* text;
};

// Each token brings its own leading space, so calls can follow one another without separators. The
// second argument of PARSE_WriteFloat caps the decimals, with -1 for no cap; surplus digits are
// cut, not rounded (1.239 with 2 gives 1.23), and trailing zeros are left out. No exponent is
// written, so 1e20f appears with all its digits. INT32_MIN needs its own case because its negation
// does not fit in 32 bits.
TEST_F(TokenTest, WriterGoldens) {
  const WriteCase cases[] = {
      {"key", [] { PARSE_WriteKey("#NAME"); }, " #NAME"},
      {"string", [] { PARSE_WriteString("Bo Bo"); }, " \"Bo Bo\""},
      {"wide", [] { PARSE_WriteWideString(u"Bo"); }, " \"\"66 111 \""},
      {"wide empty", [] { PARSE_WriteWideString(u""); }, " \"\"\""},
      {"int", [] { PARSE_WriteInt(-42); }, " -42"},
      {"int min", [] { PARSE_WriteInt(INT32_MIN); }, " -2147483648"},
      {"bool", [] { PARSE_WriteBool(true); PARSE_WriteBool(false); }, " t f"},
      {"float 1.5", [] { PARSE_WriteFloat(1.5f, -1); }, " 1.5"},
      {"float 2.0", [] { PARSE_WriteFloat(2.0f, -1); }, " 2"},
      {"float 1.23456 n2", [] { PARSE_WriteFloat(1.23456f, 2); }, " 1.23"},
      {"float 1.239 n2", [] { PARSE_WriteFloat(1.239f, 2); }, " 1.23"},
      {"float 3.7 n0", [] { PARSE_WriteFloat(3.7f, 0); }, " 3"},
      {"float 0.1", [] { PARSE_WriteFloat(0.1f, -1); }, " 0.1"},
      {"float 0", [] { PARSE_WriteFloat(0.0f, -1); }, " 0"},
      {"float -0.5 n9", [] { PARSE_WriteFloat(-0.5f, 9); }, " -0.5"},
      {"float 100", [] { PARSE_WriteFloat(100.0f, 3); }, " 100"},
      {"float 1e20", [] { PARSE_WriteFloat(1e20f, -1); }, " 100000002004087734272"},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(Written(c.write), c.text) << c.name;
}

TEST_F(TokenTest, WideStringRoundTripsThroughTheWriter) {
  // The last character lies outside the 16-bit range and takes two units, 55357 and 56832; both
  // must come back for the strings to match.
  const std::u16string name = u"B\u00f6rge \u4e2d\U0001F600";
  PARSE_BeginWrite(Path("p.txt").c_str(), 16);
  PARSE_WriteKey("#NAME");
  PARSE_WriteWideString(name.c_str());
  PARSE_WriteFloat(0.25f, -1);
  ASSERT_TRUE(PARSE_End());
  ASSERT_TRUE(PARSE_BeginFile(Path("p.txt").c_str(), false));
  EXPECT_STREQ(PARSE_Word(), "#NAME");
  EXPECT_EQ(std::u16string(PARSE_WideString()), name);
  EXPECT_EQ(PARSE_Float(), 0.25f);
}

TEST_F(TokenTest, ScrambledFileReadsBackIdentically) {
  PARSE_BeginWrite(Path("player.dat").c_str(), 50000);
  PARSE_WriteKey("#PLAYER");
  PARSE_WriteWideString(u"Bo");
  PARSE_WriteInt(1234);
  PARSE_WriteBool(true);
  PARSE_WriteFloat(2.5f, -1);
  // Kept before PARSE_Scramble, which changes the open text in place.
  std::string plain(ParseState.text, (size_t)ParseState.length);
  PARSE_Scramble();
  ASSERT_TRUE(PARSE_End());
  std::string stored = ReadFile(dir / "player.dat");
  ASSERT_EQ(stored.size(), plain.size());
  for (size_t i = 0; i < stored.size(); i++) {
    EXPECT_EQ((uint8_t)stored[i], (uint8_t)(plain[i] ^ PARSE_SCRAMBLE_KEY));
    // The plain text is pure ASCII, so the high bit found in each stored byte comes from the key.
    EXPECT_TRUE((uint8_t)stored[i] & 0x80);
  }
  ASSERT_TRUE(PARSE_BeginFile(Path("player.dat").c_str(), false));
  // Has to run before the first read, as the words would otherwise be taken from scrambled bytes.
  PARSE_Unscramble();
  EXPECT_EQ(std::string(ParseState.text, (size_t)ParseState.length), plain);
  EXPECT_STREQ(PARSE_Word(), "#PLAYER");
  EXPECT_EQ(std::u16string(PARSE_WideString()), u"Bo");
  EXPECT_EQ(PARSE_Int(), 1234);
  EXPECT_TRUE(PARSE_Bool());
  EXPECT_EQ(PARSE_Float(), 2.5f);
}

// Unscrambling leaves an ordinary ASCII text as it is, so the same loading steps serve both
// scrambled and hand-written files.
TEST_F(TokenTest, PlainFileReadsAsItIsAfterUnscramble) {
  WriteFile(dir / "hand.txt", "#PLAYER \"\"66 111 \" 7");
  ASSERT_TRUE(PARSE_BeginFile(Path("hand.txt").c_str(), false));
  PARSE_Unscramble();
  EXPECT_STREQ(PARSE_Word(), "#PLAYER");
  EXPECT_EQ(std::u16string(PARSE_WideString()), u"Bo");
  EXPECT_EQ(PARSE_Int(), 7);
}

// Scrambling is an XOR, so a second pass over scrambled text would undo the first. Bytes with the
// high bit set count as already scrambled and stay unchanged.
TEST_F(TokenTest, ScrambleLeavesAMarkedTextAlone) {
  std::string marked = "\xC1\xC2\xC3";
  Read(marked);
  PARSE_Scramble();
  EXPECT_EQ(text, marked);
}

// A byte equal to the key scrambles to NUL; the file keeps every byte anyway.
TEST_F(TokenTest, ScrambledNulByteIsNotLost) {
  std::string withKey = std::string(" a") + (char)PARSE_SCRAMBLE_KEY + "b";
  PARSE_BeginWrite(Path("k.dat").c_str(), 8);
  PARSE_WriteString(withKey.c_str() + 1);
  std::string plain(ParseState.text, (size_t)ParseState.length);
  PARSE_Scramble();
  ASSERT_TRUE(PARSE_End());
  // The key byte is the fourth of six, after the space, the quote and 'a'. A save that stopped at
  // the NUL would leave only three bytes.
  EXPECT_EQ(ReadFile(dir / "k.dat").size(), plain.size());
  ASSERT_TRUE(PARSE_BeginFile(Path("k.dat").c_str(), false));
  PARSE_Unscramble();
  EXPECT_EQ(std::string(ParseState.text, (size_t)ParseState.length), plain);
}

TEST_F(TokenTest, NextBeginSavesAPendingText) {
  PARSE_BeginWrite(Path("pending.txt").c_str(), 32);
  PARSE_WriteKey("#A");
  PARSE_WriteInt(1);
  // Written text stays in memory until it is ended, so no file exists yet.
  EXPECT_FALSE(std::filesystem::exists(dir / "pending.txt"));
  Read("other");
  EXPECT_EQ(ReadFile(dir / "pending.txt"), " #A 1");
  PARSE_BeginWrite(Path("pending2.txt").c_str(), 32);
  PARSE_WriteKey("#B");
  std::string t = "#B(3)";
  // PARSE_FindKey starts on a new text just as PARSE_Begin does, so it too must save the pending
  // one first.
  EXPECT_TRUE(PARSE_FindKey(t.data(), "B"));
  EXPECT_EQ(ReadFile(dir / "pending2.txt"), " #B");
}

TEST_F(TokenTest, WriterGrowsInsteadOfOverflowing) {
  // The size is only a starting capacity: the first round alone writes 27 bytes into a text opened
  // with 4.
  PARSE_BeginWrite(Path("big.txt").c_str(), 4);
  std::string expected;
  for (int i = 0; i < 5000; i++) {
    PARSE_WriteInt(i);
    PARSE_WriteString("title with some length");
    expected += " " + std::to_string(i) + " \"title with some length\"";
  }
  ASSERT_TRUE(PARSE_End());
  EXPECT_EQ(ReadFile(dir / "big.txt"), expected);
}

TEST_F(TokenTest, FailedSaveIsReportedAndLogged) {
  const std::string name = testfiles::UnsavableName();
  WriteFile(dir / name, "old");
  PARSE_BeginWrite(Path(name.c_str()).c_str(), 32);
  PARSE_WriteKey("#NEW");
  EXPECT_FALSE(PARSE_End());
  // A failed save must leave the previous file content intact.
  EXPECT_EQ(ReadFile(dir / name), "old");
  EXPECT_NE(Log().find("PARSE_End : Couldn't save \""), std::string::npos);
  EXPECT_TRUE(PARSE_End());   // nothing pending any more
}

TEST_F(TokenTest, MissingFileOpensNothing) {
  EXPECT_FALSE(PARSE_BeginFile(Path("none.txt").c_str(), false));
  // After a failed open there is no text, and each reader must answer with its empty value, null
  // or 0, instead of following the null pointer.
  EXPECT_EQ(ParseState.text, nullptr);
  EXPECT_EQ(PARSE_Word(), nullptr);
  EXPECT_EQ(PARSE_Int(), 0);
  EXPECT_EQ(PARSE_String(), nullptr);
  EXPECT_EQ(PARSE_WideString(), nullptr);
  EXPECT_EQ(PARSE_SkipSpace(true), 0);
  PARSE_Unscramble();
  PARSE_Scramble();
  PARSE_WriteInt(3);   // no text open: ignored
}

// The mark's bytes have the high bit set, as scrambled text does, so it must be passed over before
// PARSE_Unscramble judges the content. PARSE_FindKey has to skip it as well, or the first word
// would not match its key.
TEST_F(TokenTest, ByteOrderMarkIsSkippedAndNotTakenForScrambling) {
  WriteFile(dir / "bom.txt", "\xEF\xBB\xBF#WIDTH(1024) #HEIGHT(768)");
  ASSERT_TRUE(PARSE_BeginFile(Path("bom.txt").c_str(), true));
  PARSE_Unscramble();
  EXPECT_STREQ(PARSE_Word(), "#WIDTH");
  std::string t = "\xEF\xBB\xBF#WIDTH(1024)";
  EXPECT_TRUE(PARSE_FindKey(t.data(), "WIDTH"));
  EXPECT_EQ(PARSE_Int(), 1024);
}

// Numbers are read and written the same under a locale with a decimal comma.
// A German locale (decimal comma): the system's, or one compiled into the
// temporary folder from the locale sources when the system has none.
static bool UseGermanLocale(const std::filesystem::path& dir) {
  if (setlocale(LC_ALL, "de_DE.UTF-8") || setlocale(LC_ALL, "de_DE")) return true;
  if (dir.empty()) return false;
  const std::string target = (dir / "de_DE.UTF-8").string();
  const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
  // A non-zero exit counts as failure only if no output exists, since localedef can report
  // problems and still leave a usable locale.
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(target)) return false;
  // glibc looks in LOCPATH for a folder with the locale's name, so this must be set before the
  // next setlocale, and the target folder is named to match.
  setenv("LOCPATH", dir.c_str(), 1);
  return setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST_F(TokenTest, NumbersIgnoreTheLocale) {
  const std::filesystem::path localeDir = testfiles::MakeTempDir("locale");
  const bool german = UseGermanLocale(localeDir);
  std::string written;
  float value = 0.0f;
  if (german) {
    EXPECT_STREQ(localeconv()->decimal_point, ",");
    written = Written([] { PARSE_WriteFloat(1.5f, -1); });
    Read("2.25");
    value = PARSE_Float();
  }
  // Locale and environment belong to the whole process, so they are restored before GTEST_SKIP can
  // leave the test. The results wait in local variables and are checked afterwards.
  setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  testfiles::RemoveDir(localeDir);
  if (!german) GTEST_SKIP() << "no German locale and none could be made";
  EXPECT_EQ(written, " 1.5");
  EXPECT_EQ(value, 2.25f);
}

// Whatever the bytes, every reader stops inside the text.
TEST_F(TokenTest, GarbageNeverCrashes) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  uint32_t seed = 1;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return (uint8_t)(seed >> 16);
  };
  const char alphabet[] = "\"#(),- \t\r\n09azAZ.e+\x80\xff\xef\xbb\xbf";
  for (int round = 0; round < 200; round++) {
    std::string bytes;
    int length = next() % 200;
    for (int i = 0; i < length; i++) {
      uint8_t b = next();
      // Odd values go in raw, even ones pick from characters the reader treats specially. The "-
      // 1" leaves out the literal's closing NUL, so the input itself holds none.
      bytes += (b & 1) ? (char)b : alphabet[b % (sizeof alphabet - 1)];
    }
    WriteFile(dir / "g.txt", bytes);
    ASSERT_TRUE(PARSE_BeginFile(Path("g.txt").c_str(), round % 2 == 0));
    if (round % 3 == 0) PARSE_Unscramble();
    for (int step = 0; step < 400 && ParseState.cursor && *ParseState.cursor; step++) {
      switch (next() % 7) {
        case 0: PARSE_Word(); break;
        case 1: PARSE_Int(); break;
        case 2: PARSE_Float(); break;
        case 3: PARSE_Bool(); break;
        // A null result has not moved the cursor, so a plain word is read instead to make
        // progress; the cap of 400 steps bounds the loop in any case.
        case 4: if (!PARSE_String()) PARSE_Word(); break;
        case 5: if (!PARSE_WideString()) PARSE_Word(); break;
        case 6: PARSE_SkipSpace(true); PARSE_Word(); break;
      }
    }
    PARSE_End();
    text = bytes;
    PARSE_FindKey(text.data(), "WIDTH");
    // Reads on whether or not the key was found, since both outcomes must leave a usable cursor.
    PARSE_Int();
  }
}

}  // namespace
