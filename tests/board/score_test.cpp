// The score file (codec, checksum, tampered files, the load path) and the
// pop-ups (tally, commit, timing, drawing through the text hook).
#include "board/score.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "shell/app.h"
#include "shell/fixture.h"

namespace fs = std::filesystem;
using fixture::ReadFile;
using fixture::WriteFile;
using fixture::Count;

namespace {

class ScoreTest : public fixture::ShellTest {
 protected:
  // The score module keeps its tag, pop-ups, hook and record in globals, and the points in
  // PlayState, so they are put back before each test. The base class goes first, since it prepares
  // the folder and the log that the rest relies on.
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    SCORE_SetTag("VRAX");
    SCORE_ClearPopups();
    SCORE_SetTextHook(nullptr);
    PlayState = PlayStateRec{};
  }
  void TearDown() override {
    SCORE_SetTextHook(nullptr);
    ShellTest::TearDown();
  }

  // A valid record of our own with its checksum set.
  static ScoreRecord Custom(int32_t first) {
    // The record is built in the global SCORE_Record and then returned as a copy, so a call also
    // replaces what was there; some tests use it just for that. The checksum is set last, because
    // each edit before it changes the sum.
    SCORE_Defaults(u"Classic");
    SCORE_Record.entries[0].score = first;
    strcpy(SCORE_Record.entries[0].name, "Ada");
    SCORE_Record.checksum = SCORE_Checksum(SCORE_Record);
    return SCORE_Record;
  }

  // Keeps the capital letters and drops the frame lines and line breaks. A full record of 260
  // bytes gives 520 letters, two for each byte, so the tests can cut the result at exact pair
  // counts.
  static std::string Letters(const std::string& text) {
    std::string out;
    for (char c : text)
      if (c >= 'A' && c <= 'Z') out += c;
    return out;
  }

  // Passes the length along with the text, so that inputs with a zero byte inside reach the
  // decoder whole.
  static bool Decode(const std::string& text, ScoreRecord* out) {
    return SCORE_Decode(text.data(), text.size(), out);
  }

  fs::path ScoreFile(const char* name) const { return dir / "Scores" / (std::string(name) + ".sco"); }
};

/*---- codec ----*/

TEST_F(ScoreTest, DefaultsHoldTheDocumentedRecord) {
  // The offsets below fix the byte layout that is summed and written: checksum at 0, tag at 4,
  // list name at 9, a fixed text at 41, a padding byte at 51, the count at 52 and three entries of
  // 68 bytes from 56. That ends at 260. Moving a field would make existing score files unreadable.
  SCORE_Defaults(u"Classic");
  const uint8_t* bytes = (const uint8_t*)&SCORE_Record;
  // The defaults leave the checksum at 0, so whoever encodes them has to set it first.
  EXPECT_EQ(SCORE_Record.checksum, 0);
  EXPECT_EQ(memcmp(bytes + 4, "VRAX\0", 5), 0);
  EXPECT_STREQ((const char*)bytes + 9, "Classic");
  EXPECT_STREQ((const char*)bytes + 41, "SCOREFILE");
  // The padding byte belongs to the summed range, so it needs a fixed value; a stray one would
  // make equal records differ in their checksums.
  EXPECT_EQ(bytes[51], 0);
  int32_t count;
  memcpy(&count, bytes + 52, 4);
  EXPECT_EQ(count, 3);
  const int32_t scores[3] = {3000, 2000, 1000};
  for (int i = 0; i < 3; i++) {
    const uint8_t* entry = bytes + 56 + 68 * i;
    int32_t score;
    memcpy(&score, entry, 4);
    EXPECT_EQ(score, scores[i]);
    EXPECT_STREQ((const char*)entry + 4, "Zembrola");
    EXPECT_STREQ((const char*)entry + 36, "");
  }
}

TEST_F(ScoreTest, ChecksumIsTheSumOfBytesFourOn) {
  ScoreRecord record;
  memset(&record, 0xFF, sizeof record);
  // 256 bytes of 255 each: the 260 bytes of the record less the four that hold the checksum.
  EXPECT_EQ(SCORE_Checksum(record), 256 * 255);
  memset(&record, 0, sizeof record);
  record.checksum = 0x7FFFFFFF;   // not part of its own sum
  ((uint8_t*)&record)[4] = 7;
  ((uint8_t*)&record)[259] = 9;
  // The 7 and the 9 sit in the first and the last byte of the summed range, so 16 shows that both
  // ends are included and the checksum field is not.
  EXPECT_EQ(SCORE_Checksum(record), 16);
}

TEST_F(ScoreTest, EncodeLayout) {
  const ScoreRecord record = Custom(5000);
  const std::string text = SCORE_Encode(record);
  ASSERT_EQ(text.rfind(">>>\n", 0), 0u);
  ASSERT_EQ(text.substr(text.size() - 4), "\n<<<");
  // 16 lines of 32 letters, then one of 8.
  std::vector<std::string> lines;
  size_t at = 4;
  // Collects the pieces that end in a line break. The closing line has none after it and is left
  // out, which leaves the 17 lines of letters: 16 x 32 + 8 = 520.
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 17u);
  for (int i = 0; i < 16; i++) EXPECT_EQ(lines[i].size(), 32u) << i;
  EXPECT_EQ(lines[16].size(), 8u);
  // One letter stands for half a byte, A for 0 up to P for 15.
  for (char c : Letters(text)) EXPECT_TRUE(c >= 'A' && c <= 'P') << c;
}

TEST_F(ScoreTest, RoundTrip) {
  const ScoreRecord record = Custom(4321);
  ScoreRecord back;
  // Filled with a pattern first, so a byte that the decoder leaves out, padding included, shows up
  // in the comparison.
  memset(&back, 0x55, sizeof back);
  ASSERT_TRUE(Decode(SCORE_Encode(record), &back));
  EXPECT_EQ(memcmp(&back, &record, sizeof record), 0);
}

// A pair is the low half followed by the high half, and the decoder adds low + 16 x high. "BC" is
// 1 + 32 = 33, and so is "RB", 17 + 16. Such pairs must be accepted as long as the byte comes out
// the same.
TEST_F(ScoreTest, LettersPastPOverflowIntoTheNextNibble) {
  const ScoreRecord record = Custom(77);
  std::string text = SCORE_Encode(record);
  // Rewrite one pair (low l, high h) as (l + 16, h - 1): the same byte mod 256.
  size_t first = text.find_first_of("ABCDEFGHIJKLMNOP", 4);
  bool rewritten = false;
  for (size_t i = first; i + 1 < text.size() && !rewritten; i += 2) {
    // Lines hold 32 letters, so a break falls between two pairs and skipping it keeps the index on
    // the low letter.
    if (text[i] == '\n') i++;
    const int low = text[i] - 'A', high = text[i + 1] - 'A';
    // The low letter may rise by 16 only up to Z, which is 25, so it can be 9 at most. The high
    // half needs at least 1 to give away.
    if (low <= 9 && high >= 1) {
      text[i] = (char)('A' + low + 16);
      text[i + 1] = (char)('A' + high - 1);
      rewritten = true;
    }
  }
  ASSERT_TRUE(rewritten);
  ScoreRecord back;
  ASSERT_TRUE(Decode(text, &back));
  EXPECT_EQ(memcmp(&back, &record, sizeof record), 0);
  // "ZZ" is (25 x 16 + 25) mod 256 = 169: a valid pair that changes the byte.
  std::string zz = SCORE_Encode(record);
  // The second line starts with byte 16 of the record, the zero that ends the name "Classic". It
  // becomes 169, and the checksum no longer agrees.
  zz.replace(zz.find('\n', 4) + 1, 2, "ZZ");
  EXPECT_FALSE(Decode(zz, &back));
}

TEST_F(ScoreTest, TamperedTexts) {
  const ScoreRecord record = Custom(999);
  const std::string good = SCORE_Encode(record);
  const std::string letters = Letters(good);
  ScoreRecord other = record;
  memcpy(other.tag, "ABCD", 4);
  // The checksum is made right for the foreign tag, so the tag alone can be the reason for turning
  // this record down.
  other.checksum = SCORE_Checksum(other);
  ScoreRecord highBits = record;
  // The sum is at most 65280 and has no bits this high. The case shows that all 32 bits of the
  // stored checksum are compared.
  highBits.checksum |= 0x01000000;

  std::string rewrapped = ">>>";
  // Breaking after every seventh letter splits pairs across lines, so the decoder has to pair
  // letters over line breaks and blanks.
  for (size_t i = 0; i < letters.size(); i++) {
    if (i % 7 == 0) rewrapped += "\r\n ";
    rewrapped += letters[i];
  }
  rewrapped += "\r\n<<<\r\n";
  std::string oneChanged = good;
  // Position 10 is the seventh letter, the low half of byte 3. The change therefore hits the
  // stored checksum and not the data it covers.
  oneChanged[10] = oneChanged[10] == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"as written", good, true},
      {"re-wrapped with CR LF and blanks", rewrapped, true},
      {"no closing line", ">>>\n" + letters, true},
      {"one letter changed", oneChanged, false},
      {"another game's tag", SCORE_Encode(other), false},
      {"a checksum with high bits", SCORE_Encode(highBits), false},
      {"261 pairs", ">>>" + letters + "AA<<<", false},
      {"259 pairs then <", ">>>" + letters.substr(0, 518) + "<<<", false},
      {"a lone trailing letter", ">>>" + letters + "A<<<", false},
      {"an early <", ">>>" + letters.substr(0, 100) + "<" + letters.substr(100), false},
      {"empty", "", false},
      {"no letters", ">>>\n\n<<<", false},
      {"binary", std::string("\0\xff\x80\x01", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreRecord out;
    memset(&out, 0x33, sizeof out);
    // The copy of the filled record shows that a failed decode leaves the caller's record as it
    // was, so a live record can be passed in.
    ScoreRecord untouched = out;
    EXPECT_EQ(Decode(c.text, &out), c.valid);
    if (c.valid) {
      EXPECT_EQ(memcmp(&out, &record, sizeof record), 0);
    } else {
      EXPECT_EQ(memcmp(&out, &untouched, sizeof out), 0);   // never written
    }
  }
  EXPECT_FALSE(SCORE_Decode(nullptr, 10, &SCORE_Record));
}

TEST_F(ScoreTest, DecodedTextsAlwaysEndInTheirFields) {
  SCORE_Defaults(u"Classic");
  memset(SCORE_Record.name, 'X', sizeof SCORE_Record.name);
  memset(SCORE_Record.reserved, 'R', sizeof SCORE_Record.reserved);
  memset(SCORE_Record.entries[2].text, 'T', sizeof SCORE_Record.entries[2].text);
  // The fields are filled to their last byte, without an ending zero, and the checksum is taken
  // over that. The text is therefore accepted, and it is the decoder that must end each field: 31
  // letters remain of 32, and 9 of 10.
  SCORE_Record.checksum = SCORE_Checksum(SCORE_Record);
  ScoreRecord out;
  ASSERT_TRUE(Decode(SCORE_Encode(SCORE_Record), &out));
  EXPECT_EQ(strlen(out.name), 31u);
  EXPECT_EQ(strlen(out.reserved), 9u);
  EXPECT_EQ(strlen(out.entries[2].text), 31u);
}

/*---- the file ----*/

TEST_F(ScoreTest, PathStaysInTheScoresFolder) {
  char16_t path[SYS_PATH_MAX];
  ASSERT_TRUE(SCORE_Path(u"Classic", path, SYS_PATH_MAX));
  EXPECT_EQ(fs::path(UTF_ToUtf8(path)), ScoreFile("Classic"));
  // Separators and colons in a list name are replaced, so a name cannot lead out of the folder;
  // the case below shows them turned into underscores.
  ASSERT_TRUE(SCORE_Path(u"../../etc/x", path, SYS_PATH_MAX));
  EXPECT_EQ(fs::path(UTF_ToUtf8(path)).parent_path(), dir / "Scores");
  ASSERT_TRUE(SCORE_Path(u"a\\b:c", path, SYS_PATH_MAX));
  EXPECT_EQ(fs::path(UTF_ToUtf8(path)).filename(), "a_b_c.sco");
  EXPECT_FALSE(SCORE_Path(u"", path, SYS_PATH_MAX));
  EXPECT_FALSE(SCORE_Path(nullptr, path, SYS_PATH_MAX));
  // A buffer too small for the whole path makes the call fail, instead of giving a path cut short
  // that would name another file.
  EXPECT_FALSE(SCORE_Path(u"Classic", path, 8));
}

TEST_F(ScoreTest, WriteThenReadGivesEqualBytes) {
  // The folder is made by the test, because saving does not create it.
  fs::create_directories(dir / "Scores");
  Custom(1234);
  SCORE_Record.checksum = 0;   // Write sets it
  const std::u16string path = UTF_FromUtf8(ScoreFile("Classic").string());
  ASSERT_TRUE(SCORE_Write(path.c_str()));
  const ScoreRecord written = SCORE_Record;
  EXPECT_EQ(written.checksum, SCORE_Checksum(written));
  // No temporary file may remain beside the finished one after a successful write.
  EXPECT_FALSE(fs::exists(ScoreFile("Classic").string() + ".tmp"));
  // The record in memory is wiped, so what the comparison finds afterwards must have come from the
  // file.
  memset(&SCORE_Record, 0, sizeof SCORE_Record);
  ASSERT_TRUE(SCORE_Read(path.c_str()));
  EXPECT_EQ(memcmp(&SCORE_Record, &written, sizeof written), 0);
}

TEST_F(ScoreTest, LoadKeepsAValidFileAndReplacesABadOne) {
  fs::create_directories(dir / "Scores");
  const ScoreRecord record = Custom(8888);
  const std::string good = SCORE_Encode(record);
  std::string oneChanged = good;
  oneChanged[20] = oneChanged[20] == 'C' ? 'D' : 'C';
  ScoreRecord other = record;
  memcpy(other.tag, "ZZZZ", 4);
  other.checksum = SCORE_Checksum(other);

  SCORE_Defaults(u"Classic");
  SCORE_Record.checksum = SCORE_Checksum(SCORE_Record);
  // The exact text a replaced file must have: the default record with its checksum set, encoded in
  // the same way.
  const std::string defaults = SCORE_Encode(SCORE_Record);

  struct Case {
    const char* what;
    std::string text;   // empty: no file
    bool kept;
  };
  const Case cases[] = {
      {"valid", good, true},
      {"one letter changed", oneChanged, false},
      {"another tag", SCORE_Encode(other), false},
      {"missing", "", false},
  };
  const fs::path aside = ScoreFile("Classic").string() + ".damaged";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(ScoreFile("Classic"));
    fs::remove(aside);
    // The log goes on growing through the loop, so each case compares with the count from before
    // its own load.
    const size_t logged = Count(Log(), "Score file damaged");
    if (!c.text.empty()) WriteFile(ScoreFile("Classic"), c.text);
    memset(&SCORE_Record, 0x44, sizeof SCORE_Record);
    SCORE_Load(u"Classic");
    EXPECT_EQ(SCORE_Record.entries[0].score, c.kept ? 8888 : 3000);
    EXPECT_EQ(ReadFile(ScoreFile("Classic")), c.kept ? good : defaults);
    // A damaged file is the player's: logged and kept beside the new one.
    const bool damaged = !c.kept && !c.text.empty();
    EXPECT_EQ(fs::exists(aside), damaged);
    if (damaged) {
      EXPECT_EQ(ReadFile(aside), c.text);
    }
    EXPECT_EQ(Count(Log(), "Score file damaged"), logged + (damaged ? 1 : 0)) << Log();
  }
}

TEST_F(ScoreTest, ADamagedFileThatCannotBeMovedAsideIsLeftAlone) {
  fs::create_directories(dir / "Scores");
  const std::string damaged = ">>>\nnot a score file\n<<<";
  WriteFile(ScoreFile("Classic"), damaged);
  // Every name it could be kept under is taken.
  WriteFile(ScoreFile("Classic").string() + ".damaged", "older");
  // The kept copies are numbered from 2 after the plain name. With all of them up to 20 taken,
  // loading gives up on moving the file and does not write over it, so the player's data stays.
  for (int n = 2; n <= 20; n++) WriteFile(ScoreFile("Classic").string() + ".damaged" + std::to_string(n), "older");
  SCORE_Load(u"Classic");
  EXPECT_EQ(SCORE_Record.entries[0].score, 3000);   // the defaults, in memory only
  EXPECT_EQ(ReadFile(ScoreFile("Classic")), damaged);
  EXPECT_EQ(ReadFile(ScoreFile("Classic").string() + ".damaged"), "older");
  EXPECT_NE(Log().find("could not be moved aside"), std::string::npos) << Log();
}

TEST_F(ScoreTest, WithoutAScoresFolderTheDefaultsStayInMemory) {
  // The pattern makes sure that the values checked below were set by the load and not left from
  // earlier.
  memset(&SCORE_Record, 0x44, sizeof SCORE_Record);
  SCORE_Load(u"Large");
  EXPECT_EQ(SCORE_Record.entries[2].score, 1000);
  EXPECT_STREQ(SCORE_Record.name, "Large");
  EXPECT_FALSE(fs::exists(dir / "Scores"));
  EXPECT_NE(Log().find("Score file not saved"), std::string::npos);
  SCORE_Load(u"");   // no name: defaults, no file
  EXPECT_EQ(SCORE_Record.entries[0].score, 3000);
}

TEST_F(ScoreTest, LongAndWideNamesFitTheNameField) {
  SCORE_Defaults(u"ÄÖÜ very long list name that does not fit the field");
  // The field has 32 bytes and the last is needed for the ending zero, so at most 31 bytes of
  // UTF-8 fit. Each of the three umlauts takes two.
  EXPECT_LT(strlen(SCORE_Record.name), 32u);
  // Cut on a character boundary: no half of a two-byte letter at the end.
  const size_t n = strlen(SCORE_Record.name);
  // The first byte of a longer UTF-8 letter has its two top bits set. Such a byte at the very end
  // would mean that the rest of the letter was cut off.
  EXPECT_NE((uint8_t)SCORE_Record.name[n - 1] & 0xC0, 0xC0);
  // A tag holds four characters, and a longer one is cut rather than refused.
  SCORE_SetTag("TOOLONG");
  EXPECT_STREQ(SCORE_Tag, "TOOL");
}

/*---- tally and pop-ups ----*/

TEST_F(ScoreTest, BeginTallySetsTheLookAndDefaultFades) {
  SCORE_BeginTally(2.0f, 0.1f, 0.2f, 0.3f, 0.5f, 3);
  EXPECT_FLOAT_EQ(SCORE_Tally.life, 2.0f);
  EXPECT_FLOAT_EQ(SCORE_Tally.colour[1], 0.2f);
  EXPECT_FLOAT_EQ(SCORE_Tally.size, 0.5f);
  EXPECT_EQ(SCORE_Tally.style, 3);
  EXPECT_FLOAT_EQ(SCORE_Tally.fadeIn, 0.2f);
  EXPECT_FLOAT_EQ(SCORE_Tally.fadeOut, 0.5f);
  EXPECT_EQ(SCORE_Tally.value, 0);
  EXPECT_EQ(SCORE_TallyCount, 0);
  // The first argument gives the direction alone and is brought to length 1 before the speed is
  // applied: (0,0,2) with 0.5 gives 0.5 in z, where a plain product would give 1.
  SCORE_SetPopupVelocity({0, 0, 2}, 0.5f);
  EXPECT_FLOAT_EQ(SCORE_Tally.velocity.z, 0.5f);
  // The fades are set after the tally is begun, because BeginTally puts its own defaults there.
  SCORE_SetPopupFades(0.3f, 1.7f);
  EXPECT_FLOAT_EQ(SCORE_Tally.fadeOut, 1.7f);
}

// The three positions average to x = (0+3+0)/3 = 1, y = (0+0+6)/3 = 2 and z = (0+1+2)/3 = 1. The
// points are added up, not averaged, and go to the score at commit.
TEST_F(ScoreTest, CommitAveragesThePositionsAndAddsThePoints) {
  PlayState.score = 100;
  SCORE_BeginTally(1.5f, 1, 0, 0, 1, 0);
  SCORE_AddToTally(25, {0, 0, 0});
  SCORE_AddToTally(25, {3, 0, 1});
  SCORE_AddToTally(25, {0, 6, 2});
  SCORE_CommitTally();
  EXPECT_EQ(PlayState.score, 175);
  EXPECT_EQ(SCORE_TallyCount, 0);
  const ScorePopup& popup = SCORE_Popups[0];
  EXPECT_EQ(popup.value, 75);
  EXPECT_FLOAT_EQ(popup.position.x, 1);
  EXPECT_FLOAT_EQ(popup.position.y, 2);
  EXPECT_FLOAT_EQ(popup.position.z, 1);
  EXPECT_FLOAT_EQ(popup.life, 1.5f);
  EXPECT_EQ(SCORE_FindFreePopup(), &SCORE_Popups[1]);
  // Nothing added: nothing committed.
  SCORE_CommitTally();
  // The first commit has set the tally's count back to 0. A second one must then leave everything
  // alone, since there is no position to average.
  EXPECT_EQ(PlayState.score, 175);
  EXPECT_EQ(SCORE_Popups[1].value, 0);
}

TEST_F(ScoreTest, PointsCountEvenWithEverySlotShowing) {
  for (int i = 0; i < SCORE_POPUPS + 1; i++) {
    SCORE_BeginTally(2, 1, 1, 1, 1, 0);
    SCORE_AddToTally(10 + i, {(float)i, 0, 0});
    SCORE_CommitTally();
  }
  int64_t expected = 0;
  for (int i = 0; i < SCORE_POPUPS + 1; i++) expected += 10 + i;
  EXPECT_EQ(PlayState.score, expected);
  EXPECT_EQ(SCORE_FindFreePopup(), nullptr);
  // The extra tally found no slot: the last one still shows the value it was given, and the extra
  // points went into the score alone.
  EXPECT_EQ(SCORE_Popups[SCORE_POPUPS - 1].value, 10 + SCORE_POPUPS - 1);
  SCORE_ClearPopups();
  EXPECT_EQ(SCORE_FindFreePopup(), &SCORE_Popups[0]);
}

// The size grows in a straight line over fadeIn, so half of 0.3 s gives half of size 2. The alpha
// is (life - age) / fadeOut, held at 1 from above: at 0.3 s it is 1.7 / 1.7, at 1.15 s 0.85 / 1.7.
// In the last step it falls below 0 and the call returns false.
TEST_F(ScoreTest, PopupGrowsFadesAndIsFreed) {
  ScorePopup popup{};
  popup.value = 50;
  popup.size = 2;
  popup.life = 2;
  popup.fadeIn = 0.3f;
  popup.fadeOut = 1.7f;
  popup.velocity = {0, 0, 1};
  struct Step {
    float age;   // after the step
    float size, alpha;
    bool alive;
  };
  // From age 0 in steps of 0.15 s: the size grows until 0.3 s, then the alpha falls.
  const Step steps[] = {
      {0.15f, 1.0f, 1.0f, true},
      {0.30f, 2.0f, 1.0f, true},
      {0.45f, 2.0f, 1.55f / 1.7f, true},
      {1.15f, 2.0f, 0.85f / 1.7f, true},
      {1.90f, 2.0f, 0.1f / 1.7f, true},
      {2.05f, 2.0f, -0.05f / 1.7f, false},
  };
  float age = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.age);
    float size = -1, alpha = -1;
    // The call takes the time since the last step and not the age, so the step from 0.45 to 1.15
    // passes 0.7.
    const bool alive = SCORE_AdvancePopup(&popup, step.age - age, &size, &alpha);
    age = step.age;
    EXPECT_NEAR(popup.age, step.age, 1e-5f);
    EXPECT_EQ(alive, step.alive);
    EXPECT_NEAR(size, step.size, 1e-4f);
    EXPECT_NEAR(alpha, step.alpha, 1e-4f);
  }
  // Setting the value to 0 is what frees the slot. The position has moved with the last step too:
  // 2.05 s at speed 1.
  EXPECT_EQ(popup.value, 0);
  EXPECT_NEAR(popup.position.z, 2.05f, 1e-5f);
}

TEST_F(ScoreTest, PopupWithoutALifeIsOverAtOnce) {
  ScorePopup popup{};
  popup.value = 5;
  float size, alpha;
  // Age and life are both 0, and an age equal to the life already counts as over.
  EXPECT_FALSE(SCORE_AdvancePopup(&popup, 0, &size, &alpha));
  EXPECT_EQ(popup.value, 0);
}

struct Drawn {
  // The text is copied into a string, so the record does not depend on how long the drawing code
  // keeps its buffer.
  std::string text;
  float size, alpha;
  float colour[3];
};
// The hook is a plain function without a context argument, so it needs a global to write to. The
// test clears it before use.
std::vector<Drawn> drawn;
void RecordText(const ScorePopup& popup, const char* text, float, float, float size, float alpha) {
  drawn.push_back({text, size, alpha, {popup.colour[0], popup.colour[1], popup.colour[2]}});
}

TEST_F(ScoreTest, DrawPopupsAdvancesAndDrawsThroughTheHook) {
  drawn.clear();
  SCORE_SetTextHook(RecordText);
  SCORE_BeginTally(0.25f, 0.2f, 0.4f, 0.6f, 1, 0);
  SCORE_AddToTally(300, {1, 1, 1});
  SCORE_CommitTally();
  SCORE_BeginTally(10, 1, 1, 1, 1, 0);
  SCORE_AddToTally(-40, {1, 1, 1});   // any non-zero value shows
  SCORE_CommitTally();
  FrameTimer.scaledFrameSeconds = 0.1f;
  SCORE_DrawPopups();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "300");
  EXPECT_FLOAT_EQ(drawn[0].colour[2], 0.6f);
  EXPECT_EQ(drawn[1].text, "-40");
  SCORE_DrawPopups();
  SCORE_DrawPopups();   // age 0.3: the first is over
  EXPECT_EQ(SCORE_Popups[0].value, 0);
  // The first two calls draw both pop-ups. In the third the first one reaches 0.3 s, past its life
  // of 0.25 s, and is freed without being drawn, so 2 + 2 + 1 make 5.
  EXPECT_EQ(drawn.size(), 5u);
  // Without a hook they still age.
  SCORE_SetTextHook(nullptr);
  // A single step of 20 s is longer than the second pop-up's life of 10 s, so it must be over even
  // though nothing was drawn.
  FrameTimer.scaledFrameSeconds = 20;
  SCORE_DrawPopups();
  EXPECT_EQ(SCORE_FindFreePopup(), &SCORE_Popups[0]);
  EXPECT_EQ(SCORE_Popups[1].value, 0);
  // The frame time is global and is set back, so that it does not carry over into other tests.
  FrameTimer.scaledFrameSeconds = 0;
}

}  // namespace
