// Player profiles: the player file written and read with every field,
// damaged and foreign files, loading a players folder (order, limits, the
// current player, the partner import), file names that stay inside the
// folder and belong to their record, results of solved levels and totals;
// and the players pages on the real device, driven by keys and the mouse.
#include "game/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "game/pack.h"
#include "pages_fixture.h"
#include "shell/fixture.h"
#include "shell/reg.h"
#include "shell/token.h"
#include "shell/utf.h"
#include "ui/lang.h"
#include "ui/options.h"

namespace fs = std::filesystem;
using fixture::ReadFile;
using fixture::WriteFile;

namespace {

// Both fixtures open the registry under this key, so the CurrentPlayer value a test reads back is
// the one the player code stored there.
constexpr const char* kKey = "Software\\HarrowfenStudio\\Zembrola";

// The code under test keeps its state in globals: the player table and its count, the current
// player, the record being created, the packs and the play state. The fixture therefore clears
// them before each test, and a test plays "the next run" by calling PLAYER_Reset and
// PLAYER_LoadAll again, while the files and registry values stay.
class PlayerTest : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    // A fatal failure here leaves SetUp and the test body is not run, but TearDown still is.
    ASSERT_TRUE(REG_Init(kKey));
    // The helper texts carry LANGUAGE 0, and a file saved under another language is refused, so
    // the language has to be English before anything is loaded.
    LANG_Id = LANG_EN;
    PLAYER_Reset();
    PACK_Reset();
    PlayState = PlayStateRec{};
  }
  // Undoes SetUp in reverse: the globals go first, while the registry is still open, and the base
  // fixture is torn down last.
  void TearDown() override {
    PLAYER_Reset();
    PACK_Reset();
    LANG_Id = LANG_EN;
    REG_Close();
    ShellTest::TearDown();
  }

  fs::path Players() const { return dir / "Players"; }
  // Writes the text unscrambled. The loader reads such plain files as well as scrambled ones,
  // which lets the tests build damaged files by plain string work.
  void PlayerFile(const std::string& name, const std::string& text) const {
    fs::create_directories(Players());
    WriteFile(Players() / name, text);
  }
  // The size passed is in bytes, 160 for the 80 characters. A value that cannot be read gives a
  // marker that is no possible player name, so it cannot be mistaken for one.
  std::string CurrentInRegistry() const {
    char16_t name[80];
    return REG_ReadWideString("CurrentPlayer", name, sizeof name) ? UTF_ToUtf8(name) : "<absent>";
  }
  // A plain player file of the name with the given tags between the name and the end.
  static std::string Plain(const std::string& name, const std::string& middle = "", const std::string& head = "") {
    // The name is stored as decimal codes, each followed by a blank: "Ann" becomes 65 110 110
    // between the quotes. The cast to unsigned char keeps bytes above 127 from turning negative.
    // Text in head comes before the VER tag, so a test can put a different header first.
    std::string coded;
    for (char c : name) coded += std::to_string((int)(unsigned char)c) + " ";
    return head + " VER 1 PUB 1 LANGUAGE 0 NAM \"\"" + coded + "\"" + middle + " END";
  }
  // Defaults go in first because the reader sets just the fields whose tags it meets; without them
  // a test would compare uninitialised memory.
  static bool ReadText(const std::string& text, PlayerRecord* record) {
    PLAYER_SetDefaults(record);
    return PLAYER_ReadText(text.data(), text.size(), record);
  }
  // One puzzle pack whose current level has the title.
  static void CurrentLevelTitled(const std::string& title) {
    // Results are stored under the title of the current level, so the smallest pack that has one
    // is enough. The old packs are dropped first, which makes the new one index 0 for PACK_Select.
    PACK_Reset();
    const std::string list = "#Zembrola #GAME #NAME \"Puzzle\" #LEVEL \"x\" #NAME \"" + title + "\"";
    PACK_ReadListText(list.data(), list.size(), nullptr, "LED_T");
    PACK_Select(0, 0);
  }
};

// A record with something in every field.
PlayerRecord Full() {
  // Neighbouring fields get different values, so that two fields swapped in the file show up:
  // sound is 0.25 and music 0.75. The name mixes ASCII with letters above 127 and a blank.
  PlayerRecord r;
  PLAYER_SetDefaults(&r);
  const char16_t name[] = {u'Z', u'o', 0x00EB, u' ', 0x00D1, u'u', u'\u00df', 0};
  UTF_Copy(r.name, PLAYER_NAME_SIZE, name);
  r.soundVolume = 0.25f;
  r.musicVolume = 0.75f;
  r.hideTips = 1;
  r.mute = 1;
  r.arcadeLevel = 3;
  r.arcadeDifficulty = 0.8f;
  for (int i = 0; i < PLAYER_ARCADE_LEVELS; i++) r.arcadeBest[i] = 1000 * i + 7;
  strcpy(r.lastPuzzleLevel, "The Spiral");
  for (int i = 0; i < PLAYER_LEVELS; i++) {
    // Slots 2, 5, 8 and so on keep their defaults, so a reader that closed up the gaps would put
    // later results in the wrong slots.
    if (i % 3 == 2) continue;   // free slots between used ones
    snprintf(r.levelTitles[i], PLAYER_TITLE_SIZE, "Level %03d", i);
    // Stars run through 1 to 5. Slot 4, for example, gets 4 % 5 + 1 = 5 stars, a time of 401 and a
    // score of 4996, which the totals test below relies on.
    r.levelStars[i] = i % 5 + 1;
    r.levelBestTimes[i] = 100 * i + 1;
    r.levelBestScores[i] = 5000 - i;
  }
  return r;
}

// Floats are compared exactly, so their text form must bring back the same value. The checks do
// not stop at the first difference, and the trace names the slot. The record's file name is not
// compared.
void ExpectSameFields(const PlayerRecord& a, const PlayerRecord& b) {
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(UTF_Cmp(a.name, b.name), 0);
  EXPECT_EQ(a.soundVolume, b.soundVolume);
  EXPECT_EQ(a.musicVolume, b.musicVolume);
  EXPECT_EQ(a.hideTips, b.hideTips);
  EXPECT_EQ(a.mute, b.mute);
  EXPECT_EQ(a.arcadeLevel, b.arcadeLevel);
  EXPECT_EQ(a.arcadeDifficulty, b.arcadeDifficulty);
  EXPECT_EQ(memcmp(a.arcadeBest, b.arcadeBest, sizeof a.arcadeBest), 0);
  EXPECT_STREQ(a.lastPuzzleLevel, b.lastPuzzleLevel);
  for (int i = 0; i < PLAYER_LEVELS; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(a.levelTitles[i], b.levelTitles[i]);
    EXPECT_EQ(a.levelStars[i], b.levelStars[i]);
    EXPECT_EQ(a.levelBestTimes[i], b.levelBestTimes[i]);
    EXPECT_EQ(a.levelBestScores[i], b.levelBestScores[i]);
  }
}

/*---- the player file ----*/

TEST_F(PlayerTest, TheFileRoundTripsEveryField) {
  // PLAYER_Save is given a record and no folder, so the tests that save load the folder first,
  // even when it holds no players.
  PLAYER_LoadAll("Players");
  PlayerRecord* saved = PLAYER_New();
  *saved = Full();
  ASSERT_TRUE(PLAYER_Save(saved));
  ASSERT_TRUE(fs::exists(Players() / "Zo\u00eb \u00d1u\u00df.Plr"));
  const std::string bytes = ReadFile(Players() / "Zo\u00eb \u00d1u\u00df.Plr");
  ASSERT_FALSE(bytes.empty());
  // The plain text begins with a blank, 0x20, whose top bit is clear; a set top bit can therefore
  // come only from the scrambling.
  EXPECT_TRUE((unsigned char)bytes[0] & 0x80) << "the file is scrambled";
  EXPECT_EQ(bytes.find("VER"), std::string::npos);
  PlayerRecord loaded;
  PLAYER_SetDefaults(&loaded);
  ASSERT_TRUE(PLAYER_Load(UTF_FromUtf8((Players() / "Zo\u00eb \u00d1u\u00df.Plr").string()).c_str(), &loaded));
  ExpectSameFields(*saved, loaded);
  // Unscrambled, the text is the documented token stream.
  std::string plain = bytes;
  // Each byte is XORed with the same key, and XOR undoes itself, so applying the key once more
  // gives the plain text.
  for (char& c : plain) c = (char)(c ^ PARSE_SCRAMBLE_KEY);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The name is written as UTF-16 codes: 235 is one letter here, not the two bytes it has in
  // UTF-8. VOLS holds the music volume before the sound volume, and the scores start with 1000 * 0
  // + 7 and 1000 * 1 + 7.
  EXPECT_EQ(plain.rfind(" VER 1 PUB 1 LANGUAGE 0 NAM \"\"90 111 235 32 209 117 223 \" HTIPS t VOLS 0.75 0.25 MUTE t"
                        " ALVL 3 ADIF 0.8 ASC 20 7 1007 ", 0), 0u) << plain.substr(0, 120);
  // Each result is title, stars, time and score. Slot 2 is free and still written, as an empty
  // title and three zeros, which keeps the later results at their positions.
  EXPECT_NE(plain.find(" PLVL \"The Spiral\" PUZ 200 \"Level 000\" 1 1 5000 \"Level 001\" 2 101 4999 \"\" 0 0 0 "),
            std::string::npos);
  EXPECT_EQ(plain.substr(plain.size() - 4), " END");
}

TEST_F(PlayerTest, DamagedAndForeignFilesAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    bool loads;
  };
  const std::string ok = Plain("Ann");
  // A wrong VER is not repaired by the valid one after it, since the "another VER" text goes on
  // with a complete good file. The cut case loses its last four characters, " END". The noise is
  // given its length because it holds a zero byte, which would otherwise end the string early.
  const Case cases[] = {
    {"a plain file written by hand", ok, true},
    {"no VER, although every other tag reads", " PUB 1 LANGUAGE 0 NAM \"\"65 \" END", false},
    {"another VER", " VER 2" + ok, false},
    {"another PUB", " VER 1 PUB 3 LANGUAGE 0 NAM \"\"65 \" END", false},
    {"saved under another language", " VER 1 PUB 1 LANGUAGE 2 NAM \"\"65 \" END", false},
    {"cut off before its end", Plain("Ann").substr(0, ok.size() - 4), false},
    {"cut off inside the results", Plain("Ann", " PUZ 200 \"A\" 1 2 3 \"B\" 1"), false},
    {"a count far beyond the values", Plain("Ann", " ASC 2000000000 1 2 3"), false},
    {"a result without its quoted title", Plain("Ann", " PUZ 1 A 1 2 3"), false},
    {"no name", " VER 1 PUB 1 LANGUAGE 0 END", false},
    {"an empty name", Plain(""), false},
    {"a name that would leave the folder", Plain("../../x"), false},
    {"a name with a separator", Plain("a\\b"), false},
    {"a name with a control character", Plain(std::string("a\tb")), false},
    {"binary noise", std::string("\x01\x02\xff\xfe\x00\x10", 6), false},
    {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord r;
    EXPECT_EQ(ReadText(c.text, &r), c.loads);
  }
}

TEST_F(PlayerTest, TheReaderKeepsToItsBounds) {
  PlayerRecord r;
  // 25 arcade scores: 20 kept, the rest read past, and the tags after them still read.
  std::string scores;
  // The scores are 1 to 25, so index 19 must hold 20. MUTE stands after them and is read only if
  // the five surplus values were consumed too.
  for (int i = 1; i <= 25; i++) scores += " " + std::to_string(i);
  ASSERT_TRUE(ReadText(Plain("Ann", " ASC 25" + scores + " MUTE t"), &r));
  EXPECT_EQ(r.arcadeBest[19], 20);
  EXPECT_EQ(r.mute, 1);
  // A word that is no tag ends the reading; the tags after it are not read.
  ASSERT_TRUE(ReadText(Plain("Ann", " HTIPS t BOGUS MUTE t"), &r));
  // The text is still accepted, although the reading stops before END is reached. HTIPS came
  // before the unknown word and counts; MUTE came after it and keeps its default.
  EXPECT_EQ(r.hideTips, 1);
  EXPECT_EQ(r.mute, 0);
  // Long titles and names are cut; values out of range are brought into it.
  ASSERT_TRUE(ReadText(Plain(std::string(40, 'n'), " PLVL \"" + std::string(50, 't') + "\" VOLS 7 -1 PUZ 201" +
                                                      " \"" + std::string(40, 'a') + "\" 9 10 11" +
                                                      [] {
                                                        // Together with the first result this makes 201 for
                                                        // a table of 200, so the last one must be read
                                                        // without being stored.
                                                        std::string more;
                                                        for (int i = 0; i < 200; i++) more += " \"b\" -3 1 1";
                                                        return more;
                                                      }()),
                       &r));
  EXPECT_EQ(UTF_Len(r.name), 31u);
  EXPECT_EQ(strlen(r.lastPuzzleLevel), 31u);
  EXPECT_EQ(strlen(r.levelTitles[0]), 31u);
  // Stars are held to 0 to 5: the 9 becomes 5 and the -3 becomes 0. VOLS 7 -1 gives music 1 and
  // sound 0, the two ends of the volume range.
  EXPECT_EQ(r.levelStars[0], 5);
  EXPECT_EQ(r.levelStars[1], 0);
  EXPECT_EQ(r.musicVolume, 1.0f);
  EXPECT_EQ(r.soundVolume, 0.0f);
}

/*---- the players folder ----*/

TEST_F(PlayerTest, LoadingAFolderTakesSixPlayersInNameOrder) {
  // Seven good files, one more than the table holds, written out of order so that the order found
  // must come from sorting.
  const char* names[] = {"Gus", "Bea", "Fay", "Cid", "Eve", "Dot", "Al"};
  for (const char* n : names) PlayerFile(std::string(n) + ".Plr", Plain(n));
  PlayerFile("Aa.plr", " VER 1 PUB 1 LANGUAGE 3" + Plain("Aa"));   // another language: skipped
  PlayerFile("Ab.PLR", Plain("Bea"));                               // Bea.Plr then holds a second Bea
  PlayerFile("Ac.txt", Plain("Txt"));
  // A folder whose name ends like a player file must not be taken for one.
  fs::create_directories(Players() / "Ad.plr");
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, PLAYER_MAX);
  std::string order;
  for (int i = 0; i < PlayerCount; i++) order += UTF_ToUtf8(PlayerTable[i].name) + ",";
  // The order is that of the file names, not of the players: Ab.PLR comes first and holds Bea.
  // Skipped files use up no place, so Al, Cid, Dot, Eve and Fay fill the other five and Gus is
  // left out.
  EXPECT_EQ(order, "Bea,Al,Cid,Dot,Eve,Fay,") << "a seventh file is not read";
  EXPECT_EQ(UTF_ToUtf8(PlayerTable[1].file), "Al.Plr");
  ASSERT_NE(CurrentPlayer, nullptr);
  EXPECT_EQ(CurrentPlayer, &PlayerTable[0]) << "no current player remembered: the first";
  EXPECT_EQ(CurrentInRegistry(), "Bea");
  EXPECT_NE(Log().find("Player file skipped : Aa.plr"), std::string::npos);
  EXPECT_NE(Log().find("Player file skipped : Bea.Plr (its player is already loaded)"), std::string::npos);
  EXPECT_EQ(UTF_ToUtf8(PlayerTable[0].file), "Ab.PLR");
  // The next run finds the one remembered.
  ASSERT_TRUE(REG_WriteWideString("CurrentPlayer", u"eve"));
  PLAYER_Reset();
  PLAYER_LoadAll("Players");
  ASSERT_NE(CurrentPlayer, nullptr);
  EXPECT_EQ(UTF_ToUtf8(CurrentPlayer->name), "Eve");
  EXPECT_TRUE(fs::exists(Players() / "Eve.Mp3")) << "the current player's MP3 settings were read";
}

TEST_F(PlayerTest, ASkippedFileLeavesNothingInItsSlot) {
  // The first file fails after naming results; the second names none.
  PlayerFile("A.Plr", " PUZ 1 \"Old\" 5 100 4000 MUTE t VER 1 PUB 1 LANGUAGE 4 END");
  PlayerFile("B.Plr", Plain("Bo"));
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, 1);
  EXPECT_EQ(PlayerTable[0].mute, 0);
  EXPECT_STREQ(PlayerTable[0].levelTitles[0], "");
  EXPECT_EQ(PlayerTable[0].soundVolume, 0.8f) << "defaults before every load";
  // The slot behind the last player holds defaults too, with no name.
  EXPECT_EQ(PlayerTable[1].version, 1);
  EXPECT_EQ(PlayerTable[1].name[0], 0);
}

TEST_F(PlayerTest, ADamagedFileIsNeverOverwritten) {
  // Twenty characters end in the middle of the word LANGUAGE, so the file has neither a name nor
  // an end.
  const std::string damaged = Plain("Eve").substr(0, 20);
  PlayerFile("Eve.Plr", damaged);
  PLAYER_LoadAll("Players");
  EXPECT_EQ(PlayerCount, 0);
  EXPECT_NE(Log().find("Player file skipped : Eve.Plr"), std::string::npos);
  PlayerRecord* eve = PLAYER_New();
  UTF_Copy(eve->name, PLAYER_NAME_SIZE, u"Eve");
  CurrentPlayer = eve;
  // A null record means the current player.
  ASSERT_TRUE(PLAYER_Save(nullptr));
  EXPECT_EQ(ReadFile(Players() / "Eve.Plr"), damaged);
  // Eve.Plr is on disk but belongs to no loaded record, so the save must not take that name and
  // adds a number instead.
  EXPECT_EQ(UTF_ToUtf8(eve->file), "Eve_2.Plr");
  EXPECT_TRUE(fs::exists(Players() / "Eve_2.Plr"));
  // The player is found again in the next run, the damaged file still skipped.
  PLAYER_Reset();
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, 1);
  EXPECT_EQ(UTF_ToUtf8(PlayerTable[0].name), "Eve");
}

TEST_F(PlayerTest, EachRecordKeepsItsOwnFile) {
  PlayerFile("bob.plr", Plain("Bob"));
  PlayerFile("Ann.Plr", Plain("Ann"));
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, 2);
  // The search ignores letter case, so BOB finds Bob.
  PlayerRecord* bob = PLAYER_Find(u"BOB");
  ASSERT_NE(bob, nullptr);
  bob->mute = 1;
  ASSERT_TRUE(PLAYER_Save(bob));
  // The record goes back to bob.plr, the file it was loaded from, and not to a name built afresh
  // from the player's name.
  EXPECT_FALSE(fs::exists(Players() / "Bob.Plr"));
  PlayerRecord check;
  PLAYER_SetDefaults(&check);
  ASSERT_TRUE(PLAYER_Load(UTF_FromUtf8((Players() / "bob.plr").string()).c_str(), &check));
  EXPECT_EQ(check.mute, 1);
  // A new record under a taken name is dropped without touching the other player's file.
  PlayerRecord* again = PLAYER_New();
  UTF_Copy(again->name, PLAYER_NAME_SIZE, u"ann");
  EXPECT_TRUE(PLAYER_NameTaken(again));
  // This record was never saved, so no file is its own. A delete that went by the name instead of
  // the record's file could take Ann's.
  PLAYER_Delete(again, true);
  EXPECT_TRUE(fs::exists(Players() / "Ann.Plr"));
  EXPECT_EQ(PlayerCount, 2);
  // Deleting a player takes its own file.
  PLAYER_Delete(PLAYER_Find(u"Bob"), true);
  EXPECT_FALSE(fs::exists(Players() / "bob.plr"));
  EXPECT_TRUE(fs::exists(Players() / "Ann.Plr"));
  // After the deletes no player is current, although Ann is still in the table; the caller has to
  // choose one again.
  EXPECT_EQ(CurrentPlayer, nullptr);
  ASSERT_EQ(PlayerCount, 1);
  EXPECT_EQ(UTF_ToUtf8(PlayerTable[0].name), "Ann");
}

TEST_F(PlayerTest, NamesNeverMakeAPathLeaveTheFolder) {
  PLAYER_LoadAll("Players");
  struct Case {
    std::u16string name;
    std::string file;
  };
  // Dots at the front become underscores, one for one, so no file is called ".." or is hidden. A
  // dot inside a name stays.
  const Case cases[] = {{u"..", "__.Plr"}, {u".hidden", "_hidden.Plr"}, {u"Mr. Bean", "Mr. Bean.Plr"}};
  for (const Case& c : cases) {
    PlayerRecord* r = PLAYER_New();
    UTF_Copy(r->name, PLAYER_NAME_SIZE, c.name.c_str());
    ASSERT_TRUE(PLAYER_Save(r)) << c.file;
    EXPECT_EQ(UTF_ToUtf8(r->file), c.file);
    EXPECT_TRUE(fs::exists(Players() / c.file));
  }
  // Names a player cannot type are never saved at all.
  for (const char16_t* bad : {u"../up", u"a/b", u"c:d", u""}) {
    PlayerRecord* r = PLAYER_New();
    UTF_Copy(r->name, PLAYER_NAME_SIZE, bad);
    EXPECT_FALSE(PLAYER_Save(r)) << UTF_ToUtf8(bad);
    // Dropping the refused record frees its place; without this the table of six would fill up,
    // and PLAYER_New would return null before the test is done.
    PLAYER_Delete(r, true);
  }
  size_t files = 0;
  // The search starts at the test's own folder, above Players, so a file written one level up
  // would be counted as well. Three are expected, from the three good names.
  for (const auto& e : fs::recursive_directory_iterator(dir)) files += e.path().extension() == ".Plr";
  EXPECT_EQ(files, 3u);
  // A record still being typed is no player yet.
  PlayerRecord* typing = PLAYER_New();
  UTF_Copy(typing->name, PLAYER_NAME_SIZE, u"Half");
  // The current record is also the one being created, and that is what makes the save refuse it,
  // although its name is valid and free.
  CreatingPlayer = CurrentPlayer = typing;
  EXPECT_FALSE(PLAYER_Save(nullptr));
  EXPECT_FALSE(fs::exists(Players() / "Half.Plr"));
}

TEST_F(PlayerTest, TheLongestNameIsFoundAgainInTheNextRun) {
  PLAYER_LoadAll("Players");
  // 31 characters are the most that fit in a name.
  const std::u16string name(31, u'w');
  PlayerRecord* r = PLAYER_New();
  UTF_Copy(r->name, PLAYER_NAME_SIZE, name.c_str());
  ASSERT_TRUE(PLAYER_Save(r));
  // The file name is four characters longer than the name, so it needs a buffer of its own size;
  // one as long as the name's would cut the extension.
  EXPECT_EQ(UTF_Len(r->file), 35u) << "31 characters and \".Plr\"";
  PLAYER_Reset();
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, 1);
  EXPECT_EQ(std::u16string(PlayerTable[0].name), name);
}

TEST_F(PlayerTest, AFailedSaveKeepsTheOldFile) {
  PlayerFile("Kim.Plr", Plain("Kim"));
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, 1);
  const std::string before = ReadFile(Players() / "Kim.Plr");
  // With the slash at the end the path asks for a folder where a file already stands, so it cannot
  // be opened for writing.
  UTF_Copy(PlayerTable[0].file, PLAYER_FILE_NAME_SIZE, u"Kim.Plr/");   // no file can stand there
  EXPECT_FALSE(PLAYER_Save(&PlayerTable[0]));
  EXPECT_NE(Log().find("Player not saved : Kim"), std::string::npos);
  // The old file is plain text and a save writes scrambled bytes, so even a rewrite with the same
  // fields would show here.
  EXPECT_EQ(ReadFile(Players() / "Kim.Plr"), before);
}

TEST_F(PlayerTest, APartnerEditionsPlayersAreCopiedOnce) {
  // The partner's data lies beside the studio's folder, under another publisher but the same game
  // name. Pointing the data path at the first lets the loader find the second.
  const fs::path data = dir / "Harrowfen Studio" / "Zembrola";
  const fs::path partner = dir / "Norra Games" / "Zembrola" / "Players";
  fs::create_directories(data);
  fs::create_directories(partner);
  fixture::ShellTest::SetDataPath(data.string());
  WriteFile(partner / "Pat.Plr", Plain("Pat"));
  WriteFile(partner / "readme.txt", "not a player");
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, 1);
  EXPECT_EQ(UTF_ToUtf8(PlayerTable[0].name), "Pat");
  EXPECT_TRUE(fs::exists(data / "Players" / "Pat.Plr"));
  EXPECT_FALSE(fs::exists(data / "Players" / "readme.txt"));
  // With a player file of its own the folder takes nothing more.
  WriteFile(partner / "Quin.Plr", Plain("Quin"));
  PLAYER_Reset();
  PLAYER_LoadAll("Players");
  EXPECT_EQ(PlayerCount, 1);
  EXPECT_FALSE(fs::exists(data / "Players" / "Quin.Plr"));
}

/*---- results ----*/

TEST_F(PlayerTest, ASolvedLevelIsRecordedAsItsBest) {
  PLAYER_LoadAll("Players");
  CurrentPlayer = PLAYER_New();
  UTF_Copy(CurrentPlayer->name, PLAYER_NAME_SIZE, u"Ann");
  CurrentLevelTitled("Symmetry");
  // Times left and limits are in seconds, recorded times in hundredths: 60 - 0.5 seconds gives
  // 5950. The last three fields are what the record must hold after the solve.
  struct Solve {
    float timeLeft;
    int32_t limit, best;
    int32_t time, stars, score;
    bool newScore, newTime;
    int32_t storedStars, storedTime, storedScore;
  };
  // The order matters, since each solve is judged against what the earlier ones stored. The first
  // sets a new best time because a stored 0 means none, but its score of 0 does not beat the
  // stored 0.
  const Solve solves[] = {
    // 0.5 s left of 60 with a best time of 30: int(0.0867) raised to 1, and 1000 - 1983 below 0.
    {0.5f, 60, 30, 5950, 1, 0, false, true, 1, 5950, 0},
    // A quicker solve: five stars.
    {40.0f, 60, 30, 2000, 5, 4334, true, true, 5, 2000, 4334},
    // A slower one keeps the better time, score and stars.
    {20.0f, 60, 30, 4000, 3, 1667, false, false, 5, 2000, 4334},
  };
  for (const Solve& s : solves) {
    SCOPED_TRACE(s.time);
    PlayState.timeLeft = s.timeLeft;
    PlayState.timeLimit = s.limit;
    PlayState.bestTime = s.best;
    // Takes the play state and the current level's title, publishes this solve in
    // PlayerLevelResult and the stored best in PlayerLevelRecord.
    PLAYER_RecordResult();
    EXPECT_EQ(PlayerLevelResult.time, s.time);
    EXPECT_EQ(PlayerLevelResult.stars, s.stars);
    EXPECT_EQ(PlayerLevelResult.score, s.score);
    EXPECT_EQ(PlayerLevelResult.newBestScore, s.newScore);
    EXPECT_EQ(PlayerLevelResult.newBestTime, s.newTime);
    EXPECT_STREQ(CurrentPlayer->levelTitles[0], "Symmetry");
    EXPECT_EQ(CurrentPlayer->levelStars[0], s.storedStars);
    EXPECT_EQ(CurrentPlayer->levelBestTimes[0], s.storedTime);
    EXPECT_EQ(CurrentPlayer->levelBestScores[0], s.storedScore);
    EXPECT_EQ(PlayerLevelRecord.stars, s.storedStars);
  }
  EXPECT_EQ(PlayerLevelRecord.minutes, 0);
  // The best time of 2000 hundredths split up: 0 minutes, 20 seconds, 0 hundredths.
  EXPECT_EQ(PlayerLevelRecord.seconds, 20);
  EXPECT_EQ(PlayerLevelRecord.hundredths, 0);
  // A stored time of 0 is always replaced; the title matches without case.
  CurrentPlayer->levelBestTimes[0] = 0;
  CurrentLevelTitled("SYMMETRY");
  PlayState.timeLeft = 10.0f;
  PLAYER_RecordResult();
  // The limit is still 60 from the last solve, so 10 seconds left means 50 seconds used.
  EXPECT_EQ(CurrentPlayer->levelBestTimes[0], 5000);
  EXPECT_TRUE(PlayerLevelResult.newBestTime);
  // An empty second slot shows that the title in capitals went to the existing result and did not
  // open a new one.
  EXPECT_STREQ(CurrentPlayer->levelTitles[1], "");
}

TEST_F(PlayerTest, ResultSlotsAreBoundedAndFull) {
  PLAYER_LoadAll("Players");
  CurrentPlayer = PLAYER_New();
  UTF_Copy(CurrentPlayer->name, PLAYER_NAME_SIZE, u"Ann");
  // A long title is kept cut, and found again by the same cut.
  const std::string longTitle(60, 'L');
  CurrentLevelTitled(longTitle);
  // The first call claims a free slot by writing the title into it; the second must find that
  // slot. The title sought has to be cut to 31 characters like the stored one, or each solve of
  // this level would use up another slot.
  EXPECT_EQ(PLAYER_FindLevelSlot(), 0);
  EXPECT_EQ(PLAYER_FindLevelSlot(), 0);
  EXPECT_EQ(std::string(CurrentPlayer->levelTitles[0]), longTitle.substr(0, 31));
  // Fills the remaining 199 slots, so that no free one is left for a new title.
  for (int i = 1; i < PLAYER_LEVELS; i++) snprintf(CurrentPlayer->levelTitles[i], PLAYER_TITLE_SIZE, "T%d", i);
  CurrentLevelTitled("Another");
  EXPECT_EQ(PLAYER_FindLevelSlot(), -1);
  PlayState.timeLeft = 30;
  PlayState.timeLimit = 60;
  PlayState.bestTime = 30;
  PLAYER_RecordResult();
  EXPECT_EQ(PlayerLevelResult.stars, 5) << "published though the table is full";
  EXPECT_EQ(PlayerLevelRecord.stars, 0);
  // Without a title or a player nothing is recorded.
  CurrentLevelTitled("");
  EXPECT_EQ(PLAYER_FindLevelSlot(), -1);
  CurrentPlayer = nullptr;
  CurrentLevelTitled("Another");
  EXPECT_EQ(PLAYER_FindLevelSlot(), -1);
}

TEST_F(PlayerTest, TotalsSumTheCurrentPlayersResults) {
  PLAYER_LoadAll("Players");
  CurrentPlayer = PLAYER_New();
  *CurrentPlayer = Full();
  // Slot 4 of the full record: 5 stars, a time of 401, which is 4 seconds and 1 hundredth, and a
  // score of 4996.
  CurrentLevelTitled("Level 004");
  PLAYER_Totals();
  int32_t stars = 0, score = 0;
  // Free slots hold zeros and add nothing, so the sum can run over the whole table.
  for (int i = 0; i < PLAYER_LEVELS; i++) {
    stars += CurrentPlayer->levelStars[i];
    score += CurrentPlayer->levelBestScores[i];
  }
  EXPECT_EQ(PlayerTotals.totalStars, stars);
  EXPECT_EQ(PlayerTotals.totalBestScore, score);
  EXPECT_EQ(PlayerLevelRecord.stars, 5);
  EXPECT_EQ(PlayerLevelRecord.seconds, 4);
  EXPECT_EQ(PlayerLevelRecord.hundredths, 1);
  EXPECT_EQ(PlayerLevelRecord.bestScore, 4996);
  // The answer points into the record itself, so a score written through it is stored in the
  // player.
  EXPECT_EQ(PLAYER_ArcadeBest(CurrentPlayer, 19), &CurrentPlayer->arcadeBest[19]);
  EXPECT_EQ(PLAYER_ArcadeBest(CurrentPlayer, 20), nullptr) << "arcade levels beyond the twenty have no record";
  EXPECT_EQ(PLAYER_ArcadeBest(CurrentPlayer, -1), nullptr);
}

TEST_F(PlayerTest, ScoresAndTimes) {
  // The score is 1000 for each star less a third of the time, in whole numbers and not below 0:
  // 5000 - 1000 = 4000, then 1000 - 1983 gives 0, and 2 / 3 is 0, which leaves 2000.
  EXPECT_EQ(PLAYER_Score(5, 3000), 4000);
  EXPECT_EQ(PLAYER_Score(1, 5950), 0);
  EXPECT_EQ(PLAYER_Score(2, 2), 2000);
  // 18705 hundredths are 3 minutes, 7 seconds and 5 hundredths. Both pointers are kept before
  // either is compared, so the second call must not write over the first text.
  const char* a = GAME_FormatTime(6000 * 3 + 100 * 7 + 5);
  const char* b = GAME_FormatTime(99);
  EXPECT_STREQ(a, "3:07.05") << "two results can be used together";
  EXPECT_STREQ(b, "0:00.99");
  EXPECT_STREQ(GAME_FormatTime(-5), "0:00.00");
}

/*---- names ----*/

TEST_F(PlayerTest, TypedNamesAreCleanedAndUnique) {
  struct Case {
    std::u16string typed, clean;
  };
  // Blanks in front go and runs become one, but a single blank at the end stays. A name cleaned
  // after each typed letter needs it, or a second word could never be started.
  const Case cases[] = {
    {u"  Ann   Lee", u"Ann Lee"}, {u"Bo", u"Bo"}, {u"   ", u""}, {u"a  b  c ", u"a b c "},
    {std::u16string(40, u'x'), std::u16string(31, u'x')},
  };
  for (const Case& c : cases) {
    char16_t out[PLAYER_NAME_SIZE];
    PLAYER_CleanName(c.typed.c_str(), out, PLAYER_NAME_SIZE);
    EXPECT_EQ(std::u16string(out), c.clean) << UTF_ToUtf8(c.typed);
  }
  PlayerRecord* first = PLAYER_New();
  UTF_Copy(first->name, PLAYER_NAME_SIZE, u"\u00c9mile");
  PlayerRecord* second = PLAYER_New();
  // Case is ignored for accented letters as well, while the accent itself counts: Emile below is
  // another name.
  UTF_Copy(second->name, PLAYER_NAME_SIZE, u"\u00e9MILE");
  EXPECT_TRUE(PLAYER_NameTaken(second)) << "the same name in other letter case";
  EXPECT_EQ(PLAYER_Find(u"\u00c9MILE"), first);
  UTF_Copy(second->name, PLAYER_NAME_SIZE, u"Emile");
  EXPECT_FALSE(PLAYER_NameTaken(second));
  EXPECT_EQ(PLAYER_IndexOf(second), 1);
  EXPECT_EQ(PLAYER_Find(nullptr), nullptr) << "no name is the current player";
  // Two records exist already, so four more fill the table; the call after that returns null,
  // which callers must check.
  for (int i = 2; i < PLAYER_MAX; i++) EXPECT_NE(PLAYER_New(), nullptr);
  EXPECT_EQ(PLAYER_New(), nullptr) << "at most six";
}

TEST_F(PlayerTest, ApplyHandsTheSettingsOn) {
  PLAYER_LoadAll("Players");
  PLAYER_Apply();
  EXPECT_EQ(CurrentInRegistry(), "<absent>") << "nothing without a current player";
  CurrentPlayer = PLAYER_New();
  UTF_Copy(CurrentPlayer->name, PLAYER_NAME_SIZE, u"Ann");
  PLAYER_Apply();
  EXPECT_EQ(CurrentInRegistry(), "Ann");
  // Applying a player writes a settings file beside the player file, named after the player.
  EXPECT_TRUE(fs::exists(Players() / "Ann.Mp3"));
}

/*---- the players pages ----*/

class PlayerPages : public pages_fixture::PageDeviceTest {
 protected:
  void SetUp() override {
    PageDeviceTest::SetUp();
    // A skip or failure in the base only returns from the base's SetUp, so it has to be asked for
    // here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(REG_Init(kKey));
    LANG_Id = LANG_EN;
    PLAYER_Reset();
    PACK_Reset();
  }
  void TearDown() override {
    PLAYER_Reset();
    REG_Close();
    PageDeviceTest::TearDown();
  }
  bool Screen() override { return PLAYER_Screen(); }

  fs::path Players() const { return dir / "Players"; }
  // Unlike the helper of the same name above, this one takes the player's name and builds the
  // whole file text from it.
  void PlayerFile(const std::string& name, const std::string& person) const {
    fs::create_directories(Players());
    std::string coded;
    for (char c : person) coded += std::to_string((int)(unsigned char)c) + " ";
    WriteFile(Players() / name, " VER 1 PUB 1 LANGUAGE 0 NAM \"\"" + coded + "\" END");
  }

  // Each character gets a frame of its own, as the page takes in typing while it runs. The answer
  // is true if any of these frames answered true.
  bool Type(const std::u16string& text) {
    bool chosen = false;
    for (char16_t c : text) {
      KEY_OnChar(c);
      chosen |= Frame();
    }
    return chosen;
  }
  bool Enter() { return Key(VK_RETURN); }
  static const PageText* Element(const char* name) { return PAGE_FindText(name, 0); }
  bool Click(const char* name) { return PageDeviceTest::Click(0, name); }
  // Where the select page draws the name of player i.
  static void NameLine(int32_t i, float* x, float* y) {
    // The results come back through pointers because ASSERT_NE can be used only in a function that
    // returns nothing. A frame must have run first, so that the page is loaded.
    const PageText* t = Element("name");
    ASSERT_NE(t, nullptr);
    // A line is 0.07 of the element's vertical scale. At a scale of 0.8 that is 0.056, so player 1
    // is aimed at 1.1 lines, or 0.0616, below the element.
    const float line = t->ys * 0.07f;
    *x = t->x;
    *y = t->y + 0.1f * line + line * (float)i;
  }
  // Bright pixels of the back buffer in a band of rows.
  static int32_t BrightPixels(float y0, float y1) {
    const uint32_t w = 800, h = 600;
    std::vector<uint32_t> pixels((size_t)w * h);
    // A failed read gives -1, which fails the callers' "greater than" checks instead of passing
    // for an empty picture.
    if (DEV_Device->ReadBackBuffer(pixels.data(), w, h) != GFX_OK) return -1;
    int32_t n = 0;
    // The band is given in fractions of the height: 0.48 to 0.56 covers roughly rows 288 to 336 of
    // 600. A pixel counts as bright when its green byte is above 200.
    for (uint32_t y = (uint32_t)(y0 * h); y < (uint32_t)(y1 * h) && y < h; y++)
      for (uint32_t x = 0; x < w; x++) n += ((pixels[(size_t)y * w + x] >> 8) & 0xFF) > 200;
    return n;
  }
  std::string CurrentInRegistry() const {
    char16_t name[80];
    return REG_ReadWideString("CurrentPlayer", name, sizeof name) ? UTF_ToUtf8(name) : "<absent>";
  }
};

TEST_F(PlayerPages, TheFirstRunWelcomesAndMakesThePlayer) {
  PLAYER_LoadAll("Players");
  ASSERT_FALSE(PLAYER_Any());
  PLAYER_SetWelcome();
  EXPECT_FALSE(Frame());
  EXPECT_STREQ(PageSlots[0].name, "PAG_PIWELCOME");
  ASSERT_NE(CreatingPlayer, nullptr);
  EXPECT_TRUE(Element("create")->disabled) << "nothing typed yet";
  EXPECT_TRUE(Element("cancel")->disabled) << "the only player cannot be cancelled";
  // Blanks in front are dropped, runs of blanks become one.
  EXPECT_FALSE(Type(u"  Ann   Lee"));
  EXPECT_EQ(UTF_ToUtf8(CreatingPlayer->name), "Ann Lee");
  EXPECT_FALSE(Element("create")->disabled);
  Frame();
  EXPECT_GT(BrightPixels(0.48f, 0.56f), 50) << "the typed name is drawn in its field";
  EXPECT_TRUE(Enter());
  EXPECT_EQ(CreatingPlayer, nullptr);
  ASSERT_NE(CurrentPlayer, nullptr);
  EXPECT_EQ(UTF_ToUtf8(CurrentPlayer->name), "Ann Lee");
  EXPECT_EQ(PlayerWelcome, 0);
  EXPECT_TRUE(fs::exists(Players() / "Ann Lee.Plr"));
  EXPECT_EQ(CurrentInRegistry(), "Ann Lee");
  // The next frame shows the select page with the one player.
  EXPECT_FALSE(Frame());
  EXPECT_STREQ(PageSlots[0].name, "PAG_PISELECT");
}

TEST_F(PlayerPages, ANameTakenInOtherCaseCannotBeCreated) {
  PlayerFile("Ann.Plr", "Ann");
  PLAYER_LoadAll("Players");
  Frame();
  ASSERT_STREQ(PageSlots[0].name, "PAG_PISELECT");
  EXPECT_FALSE(Click("create"));
  ASSERT_NE(CreatingPlayer, nullptr);
  EXPECT_EQ(CurrentPlayer, CreatingPlayer) << "the new record is current while it is made";
  Frame();
  EXPECT_STREQ(PageSlots[0].name, "PAG_PICREATE");
  EXPECT_FALSE(Element("cancel")->disabled);
  Type(u"aNN");
  EXPECT_TRUE(Element("create")->disabled);
  // The key must obey the same rule as the disabled button, or it would be a way around the check
  // for taken names.
  EXPECT_FALSE(Enter()) << "Enter does not take a taken name";
  // The record being typed already takes a place in the table, so there are two until it is
  // cancelled.
  EXPECT_EQ(PlayerCount, 2);
  // Cancel drops the new record and touches no file.
  EXPECT_FALSE(Click("cancel"));
  EXPECT_EQ(CreatingPlayer, nullptr);
  EXPECT_EQ(PlayerCount, 1);
  Frame();
  EXPECT_EQ(CurrentPlayer, &PlayerTable[0]);
  EXPECT_TRUE(fs::exists(Players() / "Ann.Plr"));
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(Players())) files += e.path().extension() == ".Plr";
  EXPECT_EQ(files, 1u);
}

TEST_F(PlayerPages, TheSelectPageChoosesAndDeletesPlayers) {
  PlayerFile("A.Plr", "Ann");
  PlayerFile("B.Plr", "Bo");
  PlayerFile("C.Plr", "Cy");
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, 3);
  ASSERT_EQ(CurrentPlayer, &PlayerTable[0]);
  CurrentPlayer->mute = 1;   // saved when another player is picked
  EXPECT_FALSE(Frame());
  ASSERT_STREQ(PageSlots[0].name, "PAG_PISELECT");
  EXPECT_EQ(Element("name")->text[0], 0) << "the names are drawn by the game";
  // Three lines: the page is stretched by one line (0.8 x 0.07) over the two extra players.
  EXPECT_NEAR(Element("title")->y, 0.32f - 0.056f, 1e-4f);
  // The title moves up by 0.056 and the button down by as much, together 0.112, the height of the
  // two added lines.
  EXPECT_NEAR(Element("select")->y, 0.59f + 0.056f, 1e-4f);
  EXPECT_GT(BrightPixels(Element("name")->y - 0.02f, Element("name")->y + 0.02f), 20) << "the current name, bright";
  float x = 0, y = 0;
  NameLine(1, &x, &y);
  // The player changes on the press itself, without waiting for the release, and the page stays
  // open.
  EXPECT_FALSE(Frame(x, y, true));
  EXPECT_EQ(CurrentPlayer, &PlayerTable[1]);
  Frame(x, y, false);
  PlayerRecord check;
  PLAYER_SetDefaults(&check);
  // Read from disk into a fresh record, since the table would show the muting whether or not it
  // was saved.
  ASSERT_TRUE(PLAYER_Load(UTF_FromUtf8((Players() / "A.Plr").string()).c_str(), &check));
  EXPECT_EQ(check.mute, 1) << "the player left was saved";
  // A double click chooses and leaves the page.
  MouseState.doubleClick = 1;
  EXPECT_TRUE(Frame(x, y, true));
  EXPECT_EQ(CurrentInRegistry(), "Bo");
  // Otherwise the screen that follows would see the same press and act on it.
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].justPressed, 0) << "the press is consumed";
  Frame(x, y, false);
  // Delete the current player: its file goes, the first player becomes current.
  EXPECT_FALSE(Click("delete"));
  Frame();
  ASSERT_STREQ(PageSlots[0].name, "PAG_PIDELETE");
  EXPECT_EQ(UTF_ToUtf8(Element("Name")->text), "Bo");
  EXPECT_FALSE(Click("delete"));
  EXPECT_FALSE(fs::exists(Players() / "B.Plr"));
  EXPECT_EQ(PlayerCount, 2);
  EXPECT_EQ(CurrentPlayer, &PlayerTable[0]);
  EXPECT_EQ(UTF_ToUtf8(CurrentPlayer->name), "Ann");
  // The remembered name must follow, or the next run would look for a player who is gone.
  EXPECT_EQ(CurrentInRegistry(), "Ann");
  // Play with the current player.
  Frame();
  EXPECT_TRUE(Click("select"));
}

TEST_F(PlayerPages, SixPlayersLeaveNoRoomForAnother) {
  for (const char* n : {"P1", "P2", "P3", "P4", "P5", "P6"}) PlayerFile(std::string(n) + ".Plr", n);
  PLAYER_LoadAll("Players");
  ASSERT_EQ(PlayerCount, PLAYER_MAX);
  Frame();
  EXPECT_TRUE(Element("create")->disabled);
  // Clicking the disabled button has to do nothing: with the table full, there is no record to be
  // had for a new player.
  EXPECT_FALSE(Click("create"));
  EXPECT_EQ(CreatingPlayer, nullptr);
}

TEST_F(PlayerPages, TheOptionsPageSeesTheCurrentPlayer) {
  OptionsPlayer view{};
  EXPECT_FALSE(PLAYER_OptionsPlayer(&view));
  PlayerFile("A.Plr", "Ann");
  PLAYER_LoadAll("Players");
  ASSERT_TRUE(PLAYER_OptionsPlayer(&view));
  // The view holds pointers into the current record, so the options page changes the player's
  // settings in place. It has to be fetched again when another player becomes current.
  EXPECT_EQ(view.hideTips, &CurrentPlayer->hideTips);
  EXPECT_EQ(view.soundVolume, &CurrentPlayer->soundVolume);
  EXPECT_EQ(view.musicVolume, &CurrentPlayer->musicVolume);
}

}  // namespace
