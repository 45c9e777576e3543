// The level catalogue: level lists read by tag and position, broken lists,
// the custom folder scan and its rescans, the current indices and their
// bounds, level files resolved from the archive, the progress values in the
// registry and the unlock table; and the game's own catalogue from the built
// archive: every pack level solved by its recorded moves through the rules,
// every arcade board played unattended at the start speed.
#include "game/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board/arcade.h"
#include "board/block.h"
#include "board/level.h"
#include "board/start.h"
#include "game/game.h"
#include "shell/fixture.h"
#include "shell/maths.h"
#include "shell/lmo.h"
#include "shell/reg.h"
#include "shell/utf.h"
#include "support/board_bench.h"
#include "support/content.h"
#include "support/solutions.h"
#include "tools/lib/lmo_write.h"

namespace fs = std::filesystem;
using fixture::ReadFile;
using fixture::WriteFile;

namespace {

constexpr const char* kKey = "Software\\HarrowfenStudio\\Zembrola";

// Gives each test an empty catalogue and an open registry key. The pack tables, the current
// indices and the progress are globals, so without the resets a test would see the packs of the
// one before it.
class PackTest : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown.
    ASSERT_TRUE(REG_Init(kKey));
    PACK_Reset();
  }
  // Undoes SetUp with the base class last. LMO_Shutdown is here for the tests that open an
  // archive; the others never touch one.
  void TearDown() override {
    PACK_Reset();
    LMO_Shutdown();
    REG_Close();
    ShellTest::TearDown();
  }

  // Reads a list held in memory. With no folder prefix a level becomes an archive item name, "abc"
  // giving LEV_ABC, and no level file is looked for. The id ends up as the pack's source.
  static void Read(const std::string& text, const char* id = "LED_TEST") {
    PACK_ReadListText(text.data(), text.size(), nullptr, id);
  }
  // A marker stands in for a value that cannot be read, so that a missing value and a stored empty
  // text compare differently.
  static std::string Stored(const char* name) {
    char value[600];
    return REG_ReadString(name, value, sizeof value) ? value : "<absent>";
  }
  fs::path Custom() const { return dir / "Custom"; }
  // Writes a minimal level file, creating the folder first if needed. The kind is joined straight
  // to the version number, as in PUZZLE1.000000, and may carry leading blanks or a comment mark to
  // test how the first token is found.
  void Level(const fs::path& folder, const std::string& name, const std::string& kind) const {
    fs::create_directories(folder);
    WriteFile(folder / name, kind + "1.000000\n\nDIM 1 1\nSHA 1\nTIM 60\nEND\n");
  }
};

// Flattens a pack into one text such as "LEV_A=A;LEV_B=;", so a single comparison checks the
// number of levels, their order, their files and their titles. A level without a name shows
// nothing after the equals sign.
std::string Names(const LevelPack& pack) {
  std::string out;
  for (int32_t i = 0; i < pack.count; i++) out += pack.entries[i].file + "=" + pack.entries[i].title + ";";
  return out;
}

/*---- level lists ----*/

TEST_F(PackTest, ListsAreReadByTagAndPosition) {
  struct Case {
    const char* what;
    std::string text;
    int32_t packs;           // packs added
    std::string name, description, levels;
    int32_t arcade;          // arcade levels added
    std::string arcadeLevels;
  };
  const Case cases[] = {
    {"a pack names itself before its first level and each level after it",
     "#Zembrola\n#GAME\n#NAME \"Puzzle\"\n#DESC \"T_PACK\"\n#LEVEL \"Symmetry\"\n#NAME \"Symmetry\"\n"
     "#DESC \"T_LVD_01\"\n#LEVEL \"abc\"\n#NAME \"Barrels of Fun\"\n#END\n",
     1, "Puzzle", "T_PACK", "LEV_SYMMETRY=Symmetry;LEV_ABC=Barrels of Fun;", 0, ""},
    {"a name after the first level names that level, not the pack",
     "#ZEMBROLA #GAME #LEVEL \"one\" #NAME \"First\"", 1, "", "", "LEV_ONE=First;", 0, ""},
    {"the product tag is skipped wherever it stands; #EN ends the list",
     "#zembrola #GAME #LEVEL \"a\" #Zembrola #NAME \"A\" #END #LEVEL \"b\"", 1, "", "", "LEV_A=A;", 0, ""},
    {"without the product tag first nothing is read",
     "#GAME #Zembrola #LEVEL \"a\"", 0, "", "", "", 0, ""},
    {"a pack without levels is not added", "#Zembrola #GAME #NAME \"Empty\" #END", 0, "", "", "", 0, ""},
    {"any other second word makes an arcade list",
     "#Zembrola\n#LEVEL \"Classic\" #NAME \"Classic\" #DESC \"T_ARC1\"\n#LEVEL \"Large\"\n#END", 0, "", "", "", 2,
     "LEV_CLASSIC=Classic;LEV_LARGE=;"},
    {"an arcade name before any level names nothing",
     "#Zembrola #NAME \"Nobody\" #LEVEL \"wall\" #NAME \"Wall\"", 0, "", "", "", 1, "LEV_WALL=Wall;"},
    {"quoted texts keep their blanks; a quote cut off by the end ends the text",
     "#Zembrola #GAME #NAME \"Two Words\" #LEVEL \"x\" #NAME \"Unfinished", 1, "Two Words", "",
     "LEV_X=Unfinished;", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lists add to the tables, so the counts of a case hold only if the packs and arcade levels of
    // the previous case are gone.
    PACK_Reset();
    Read(c.text);
    ASSERT_EQ(PACK_Count, c.packs);
    // A case that adds no pack has no entry 0 to look at.
    if (c.packs) {
      EXPECT_EQ(PACK_Packs[0].name, c.name);
      EXPECT_EQ(PACK_Packs[0].description, c.description);
      EXPECT_EQ(PACK_Packs[0].source, "LED_TEST");
      EXPECT_EQ(Names(PACK_Packs[0]), c.levels);
    }
    ASSERT_EQ(PACK_ArcadeCount(), c.arcade);
    std::string arcade;
    for (int32_t i = 0; i < PACK_ArcadeCount(); i++)
      arcade += PACK_ArcadeLevel(i)->file + "=" + PACK_ArcadeLevel(i)->title + ";";
    EXPECT_EQ(arcade, c.arcadeLevels);
    EXPECT_EQ(AppState.quit, 0);
  }
  EXPECT_TRUE(fixture::boxes.empty());
}

TEST_F(PackTest, AnUnknownTagIsAnInvalidInstallationAndReadingGoesOn) {
  Read("#Zembrola #GAME #NAME \"P\" #LEVEL \"a\" #BOGUS #LEVEL \"b\" #END");
  ASSERT_EQ(PACK_Count, 1);
  // #BOGUS stands between the two levels, so a count of 2 shows that the level after the bad tag
  // was still taken.
  EXPECT_EQ(PACK_Packs[0].count, 2) << "the list is read to its end";
  ASSERT_EQ(fixture::boxes.size(), 1u);
  EXPECT_EQ(fixture::boxes[0].caption, "Illegal Tag : GM01");
  EXPECT_EQ(AppState.quit, 1);
  AppState.quit = 0;
  // The next check expects exactly one box, so the box of the first list has to go.
  fixture::boxes.clear();
  // The arcade list reports its own code; "#ARCADE" as the second word is such a tag.
  Read("#Zembrola #ARCADE #LEVEL \"a\"");
  EXPECT_EQ(PACK_ArcadeCount(), 1);
  ASSERT_EQ(fixture::boxes.size(), 1u);
  EXPECT_EQ(fixture::boxes[0].caption, "Illegal Tag : GM02");
}

TEST_F(PackTest, FullTablesTakeNoMore) {
  std::string list = "#Zembrola #GAME #NAME \"Big\"";
  // L0 to L200 is one level more than the table holds. The refused L200 brings its own #NAME, and
  // that must not fall on the last level kept: entry 199 has to stay T199, not become T200.
  for (int i = 0; i < 201; i++) list += " #LEVEL \"L" + std::to_string(i) + "\" #NAME \"T" + std::to_string(i) + "\"";
  Read(list);
  ASSERT_EQ(PACK_Count, 1);
  EXPECT_EQ(PACK_Packs[0].count, PACK_LEVELS);
  EXPECT_EQ(PACK_Packs[0].entries[199].title, "T199") << "the last level kept is still named";
  // Fifty packs, then no more.
  for (int i = 1; i < 60; i++) Read("#Zembrola #GAME #LEVEL \"x\"");
  EXPECT_EQ(PACK_Count, PACK_MAX);
  std::string arcade = "#Zembrola";
  // Offers A0 to A59. Numbering starts at 0, so A49 in the last slot means fifty were kept, and
  // asking one index further gives null.
  for (int i = 0; i < 60; i++) arcade += " #LEVEL \"A" + std::to_string(i) + "\"";
  Read(arcade);
  EXPECT_EQ(PACK_ArcadeCount(), PACK_ARCADE_MAX);
  EXPECT_EQ(PACK_ArcadeLevel(PACK_ARCADE_MAX - 1)->file, "LEV_A49");
  EXPECT_EQ(PACK_ArcadeLevel(PACK_ARCADE_MAX), nullptr);
  // A text over 255 characters is cut there.
  PACK_Reset();
  // The reset before this is needed because the pack table is full: the list would not be added
  // and entry 0 would still be "Big".
  Read("#Zembrola #GAME #NAME \"" + std::string(300, 'n') + "\" #LEVEL \"a\"");
  EXPECT_EQ(PACK_Packs[0].name, std::string(255, 'n'));
}

// With a folder prefix, levels are files that are opened and checked while the list is read,
// unlike the archive names that Read produces.
TEST_F(PackTest, ListsInAFolderTakeOnlyLevelsOfTheirKind) {
  const fs::path folder = dir / "Lists";
  Level(folder, "p1.lev", "PUZZLE");
  Level(folder, "a1.lev", "ARCADE");
  // The prefix is put directly before the file name, so it needs its closing slash: prefix +
  // "p1.lev".
  const std::string prefix = folder.string() + "/";
  // The names after refused levels are traps. "gone" follows the missing file, and if it went to
  // the last level accepted, p1 would lose its title "Kept".
  WriteFile(folder / "pack.txt", "#Zembrola #GAME #NAME \"Folder\" #LEVEL \"a1\" #NAME \"skipped\" #DESC \"skipped\" "
                                 "#LEVEL \"p1\" #NAME \"Kept\" #LEVEL \"missing\" #NAME \"gone\"");
  PACK_ReadList(UTF_FromUtf8((folder / "pack.txt").string()).c_str(), prefix.c_str(), "LED_X", nullptr);
  ASSERT_EQ(PACK_Count, 1);
  EXPECT_EQ(PACK_Packs[0].source, prefix);
  EXPECT_EQ(Names(PACK_Packs[0]), prefix + "p1.lev=Kept;");
  // A list that cannot be opened scans the folder under the fallback name.
  PACK_ReadList(u"/nonexistent/list.txt", folder.string().c_str(), "LED_Y", "Fallback");
  ASSERT_EQ(PACK_Count, 2);
  EXPECT_EQ(PACK_Packs[1].name, "Fallback");
  // A scan differs from a list: the entry holds the bare file name without the folder, the title
  // is that name without its extension, and the arcade level and the text file stay out of the
  // pack.
  EXPECT_EQ(Names(PACK_Packs[1]), "p1.lev=p1;");
}

/*---- the custom folder ----*/

TEST_F(PackTest, TheCustomFolderIsPackZeroAndRescansReplaceIt) {
  PACK_InitFolders("Custom", "Zembrola");
  EXPECT_TRUE(fs::is_directory(Custom()));
  ASSERT_EQ(PACK_Count, 1) << "the custom pack holds its slot while the folder is empty";
  EXPECT_EQ(PACK_Packs[0].name, "Custom");
  EXPECT_EQ(PACK_Packs[0].count, 0);
  // Read after PACK_InitFolders, so the custom pack already holds slot 0 and this one lands in
  // slot 1.
  Read("#Zembrola #GAME #NAME \"Puzzle\" #LEVEL \"Symmetry\" #NAME \"Symmetry\"");
  Read("#Zembrola #LEVEL \"Classic\" #NAME \"Classic\"");
  ASSERT_EQ(PACK_Count, 2);

  // The names are chosen to show order and filtering. Capitals sort before small letters, so Zeta
  // comes before alpha, and .LEV counts as the extension too. Left out of the pack are the arcade
  // level, the file with another extension, the one whose first token is not PUZZLE, the name of
  // 32 characters and the directory that is called like a level.
  Level(Custom(), "Zeta.lev", "PUZZLE");
  Level(Custom(), "alpha.LEV", "PUZZLE");
  Level(Custom(), "Ring.lev", "ARCADE");
  Level(Custom(), "notes.txt", "PUZZLE");
  Level(Custom(), "commented.lev", "/// PUZZLE");
  Level(Custom(), std::string(28, 'x') + ".lev", "PUZZLE");   // 32 characters: too long
  Level(Custom(), std::string(27, 'y') + ".lev", "PUZZLE");   // 31: listed
  fs::create_directories(Custom() / "folder.lev");
  // The second pass scans an unchanged folder. Its results must equal the first, which shows that
  // a rescan replaces the custom entries and does not append them again.
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    PACK_RescanCustom();
    ASSERT_EQ(PACK_Count, 2);
    EXPECT_EQ(PACK_Packs[1].name, "Puzzle") << "the stock pack keeps its slot";
    EXPECT_EQ(Names(PACK_Packs[0]), "Zeta.lev=Zeta;alpha.LEV=alpha;" + std::string(27, 'y') + ".lev=" +
                                        std::string(27, 'y') + ";");
    EXPECT_EQ(PACK_Packs[0].entries[0].description, "No description has been given for 'Zeta'.");
    EXPECT_EQ(PACK_Packs[0].description, "No description has been given for 'Custom'.");
    // The stock arcade level keeps index 0; the folder's follows once, with its folder.
    ASSERT_EQ(PACK_ArcadeCount(), 2);
    EXPECT_EQ(PACK_ArcadeLevel(0)->file, "LEV_CLASSIC");
    // Arcade levels from the folder share one table with the stock ones and belong to no pack, so
    // the entry itself carries the full path. Puzzle entries carry just the name, and the path is
    // completed through the pack.
    EXPECT_EQ(PACK_ArcadeLevel(1)->file, (Custom() / "Ring.lev").string());
    EXPECT_EQ(PACK_ArcadeLevel(1)->title, "Ring");
  }
  // A custom pack level resolves inside the custom folder.
  PACK_Select(0, 1);
  EXPECT_EQ(UTF_ToUtf8(PACK_CurrentLevelPath()), (Custom() / "alpha.LEV").string());
  PACK_CurrentArcadeIndex = 1;
  EXPECT_EQ(UTF_ToUtf8(PACK_ArcadeLevelPath()), (Custom() / "Ring.lev").string());
}

TEST_F(PackTest, AFolderOfTwoHundredAndFiftyLevelsGivesAPackOfTwoHundred) {
  // The files exist before PACK_InitFolders, so the first scan is tested here, not a rescan.
  // Starting at 1000 gives all names four digits, which makes name order equal number order: entry
  // 199 is L1199.
  for (int i = 0; i < 250; i++) Level(Custom(), "L" + std::to_string(1000 + i) + ".lev", "PUZZLE");
  PACK_InitFolders("Custom", "Zembrola");
  EXPECT_EQ(PACK_Packs[0].count, PACK_LEVELS);
  EXPECT_EQ(PACK_Packs[0].entries[199].file, "L1199.lev") << "in name order";
}

/*---- current indices ----*/

TEST_F(PackTest, CurrentIndicesStayInRange) {
  EXPECT_EQ(PACK_CurrentPack(), nullptr);
  // With nothing loaded the pack is null, but the current level is still a valid pointer to an
  // empty entry, so callers may read its fields without a check.
  EXPECT_TRUE(PACK_CurrentLevel()->file.empty());
  EXPECT_TRUE(PACK_CurrentArcadeLevel()->file.empty());
  Read("#Zembrola #GAME #NAME \"Puzzle\" #LEVEL \"a\" #NAME \"Alpha\" #LEVEL \"b\" #NAME \"Beta\"");
  Read("#Zembrola #GAME #NAME \"Bonus01\" #LEVEL \"c\"");
  Read("#Zembrola #LEVEL \"x\" #LEVEL \"y\" #LEVEL \"z\"");
  EXPECT_EQ(PACK_FindPack("BONUS01"), 1);
  EXPECT_EQ(PACK_FindPack("Nothing"), -1);
  PACK_Select(0, 0);
  EXPECT_EQ(PACK_FindLevel("beta"), 1);
  // The two searches fail differently: an unknown pack gives -1, while an unknown level gives 0,
  // the first level. A caller of PACK_FindLevel therefore cannot tell a miss from a hit on level
  // 0.
  EXPECT_EQ(PACK_FindLevel("Gamma"), 0);
  PACK_CurrentPackIndex = 7;
  PACK_CurrentLevelIndex = 5;
  // This call is what repairs the stray indices, so it has to come before the two checks on them.
  // There are two packs, so 7 goes back to 0, and 5 goes back to 0 as well.
  EXPECT_EQ(PACK_CurrentLevel()->file, "LEV_A");
  EXPECT_EQ(PACK_CurrentPackIndex, 0);
  EXPECT_EQ(PACK_CurrentLevelIndex, 0);
  // The pack has two levels. The first step goes from 0 to 1 and returns false; the second would
  // leave the pack, returns true and starts again at level 0.
  EXPECT_FALSE(PACK_NextLevel());
  EXPECT_TRUE(PACK_NextLevel()) << "past the pack's last level";
  EXPECT_EQ(PACK_CurrentLevel()->file, "LEV_A");
  // The arcade index wraps at both ends.
  PACK_CurrentArcadeIndex = 0;
  PACK_StepArcade(-1);
  EXPECT_EQ(PACK_CurrentArcadeIndex, 2);
  PACK_StepArcade(1);
  EXPECT_EQ(PACK_CurrentArcadeIndex, 0);
  PACK_CurrentArcadeIndex = 9;
  EXPECT_EQ(PACK_CurrentArcadeLevel()->file, "LEV_X");
  // Levels reached never locks a level, but bounds the last playable one.
  PACK_Progress.levelsReached = 5;
  // Five levels reached in a pack of two gives index 1, its last level; none reached gives index
  // 0, never -1.
  EXPECT_EQ(PACK_LastPlayable(), 1);
  PACK_Progress.levelsReached = 0;
  EXPECT_EQ(PACK_LastPlayable(), 0);
}

// The same title stands in another pack, read first, so a search that ignored the pack name would
// return LEV_WRONG. The level without a title must not match either.
TEST_F(PackTest, FindLevelFileMatchesTitlesOfThePackWithoutCase) {
  Read("#Zembrola #GAME #NAME \"Other\" #LEVEL \"wrong\" #NAME \"Symmetry\"");
  Read("#Zembrola #GAME #NAME \"Puzzle\" #LEVEL \"unnamed\" #LEVEL \"sym\" #NAME \"Symmetry\"");
  ASSERT_NE(PACK_FindLevelFile("puzzle", "SYMMETRY"), nullptr);
  EXPECT_STREQ(PACK_FindLevelFile("puzzle", "SYMMETRY"), "LEV_SYM");
  EXPECT_EQ(PACK_FindLevelFile("Puzzle", "Spiral"), nullptr);
  EXPECT_EQ(PACK_FindLevelFile("Missing", "Symmetry"), nullptr);
}

TEST_F(PackTest, CustomPacksAreTheOnesThatAreNotStock) {
  PACK_InitFolders("Custom", "Zembrola");
  Read("#Zembrola #GAME #NAME \"puzzle\" #LEVEL \"a\"");
  Read("#Zembrola #GAME #NAME \"Extra\" #LEVEL \"b\"");
  Read("#Zembrola #GAME #NAME \"BONUS02\" #LEVEL \"c\"");
  Read("#Zembrola #GAME #NAME \"Editor\" #LEVEL \"d\"");
  PACK_ListCustomPacks();
  ASSERT_EQ(PACK_CustomListCount, 1) << "an empty custom folder is not offered";
  // The slots are Custom 0, puzzle 1, Extra 2, BONUS02 3 and Editor 4. The list holds pack
  // indices: Extra alone at first, then also slot 0 once the custom folder has a level. Stock
  // names are matched without case.
  EXPECT_EQ(PACK_CustomList[0], 2);
  Level(Custom(), "mine.lev", "PUZZLE");
  PACK_RescanCustom();
  PACK_ListCustomPacks();
  ASSERT_EQ(PACK_CustomListCount, 2);
  EXPECT_EQ(PACK_CustomList[0], 0);
}

/*---- level files ----*/

TEST_F(PackTest, ArchiveLevelsAreWrittenToTheTemporaryFile) {
  PACK_InitFolders("Custom", "Zembrola");
  const std::string level = "PUZZLE1.000000\nDIM 1 1\nEND\n";
  const std::string archive = (dir / "test.lmo").string();
  std::string error;
  ASSERT_TRUE(LMOW_Write(archive, {{"LEV_ABC", std::vector<uint8_t>(level.begin(), level.end())}}, &error)) << error;
  ASSERT_TRUE(LMO_OpenArchive(archive.c_str(), false));
  Read("#Zembrola #GAME #NAME \"P\" #LEVEL \"abc\" #LEVEL \"gone\"");
  // The archive list is pack 1 because PACK_InitFolders has already given slot 0 to the custom
  // folder.
  PACK_Select(1, 0);
  const char16_t* path = PACK_CurrentLevelPath();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(UTF_ToUtf8(path), (dir / "Zembrola_Temp").string());
  EXPECT_EQ(ReadFile(dir / "Zembrola_Temp"), level);
  PACK_DeleteTempLevel();
  EXPECT_FALSE(fs::exists(dir / "Zembrola_Temp"));
  PACK_Select(-1, 1);
  EXPECT_EQ(PACK_CurrentLevelPath(), nullptr) << "an item missing from the archive gives no path";
  // A name that is no archive item comes back unchanged, without a check that the file exists;
  // this one is never created. An empty name gives null.
  EXPECT_EQ(UTF_ToUtf8(PACK_ResolveLevelPath("some/file.lev")), "some/file.lev");
  EXPECT_EQ(PACK_ResolveLevelPath(""), nullptr);
}

TEST_F(PackTest, LevelKindReadsTheFirstToken) {
  Level(dir, "p.lev", "PUZZLE");
  Level(dir, "a.lev", "  \n ARCADE");
  WriteFile(dir / "short.lev", "PUZ");
  const auto kind = [&](const char* name, const char* word) {
    // The converted path is a temporary that lives until the call has returned, so passing its
    // c_str() is valid here. Storing the pointer for later would not be.
    return PACK_LevelKind(UTF_FromUtf8((dir / name).string()).c_str(), word);
  };
  // The token ends where the version number begins: the file starts with PUZZLE1.000000 and still
  // matches PUZZLE. Leading blanks and line breaks are skipped, and a file that is too short or
  // missing is simply not of the kind.
  EXPECT_TRUE(kind("p.lev", "PUZZLE"));
  EXPECT_FALSE(kind("p.lev", "ARCADE"));
  EXPECT_TRUE(kind("a.lev", "ARCADE"));
  EXPECT_FALSE(kind("short.lev", "PUZZLE"));
  EXPECT_FALSE(kind("missing.lev", "PUZZLE"));
}

/*---- progress and unlocking ----*/

TEST_F(PackTest, ProgressValuesRoundTripThroughTheRegistry) {
  PACK_InitFolders("Custom", "Zembrola");
  Level(Custom(), "a.lev", "PUZZLE");
  PACK_RescanCustom();
  // The value is named after the pack and holds the levels reached, then twenty star counts, so
  // the stars of level n stand at position n + 1. Here 3 levels are reached, level 0 has 5 stars
  // and level 1 has 4.
  ASSERT_TRUE(REG_WriteString("Progress_Custom", "3,5,4,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
  // Set before PACK_Select, which must clear the whole star array and not just the twenty it reads
  // back.
  PACK_Progress.stars[30] = 4;   // another pack's stars beyond the stored twenty
  PACK_Select(0, 0);
  EXPECT_EQ(PACK_Progress.levelsReached, 3);
  EXPECT_EQ(PACK_Progress.stars[0], 5);
  EXPECT_EQ(PACK_Progress.stars[1], 4);
  EXPECT_EQ(PACK_Progress.stars[30], 0);
  EXPECT_EQ(PROGRESS_GetStars(), 5);
  // Stars are only raised; levels reached follows the level played.
  PACK_CurrentLevelIndex = 1;
  PROGRESS_SetStars(2);
  EXPECT_EQ(PACK_Progress.stars[1], 4);
  // Nine is cut to five, the most a level can have, and then raises the stored 4.
  PROGRESS_SetStars(9);
  EXPECT_EQ(PACK_Progress.stars[1], 5);
  // The pack has one level, yet index 6 is used as it stands. Playing it raises the levels reached
  // from 3 to 6 + 1 = 7, and its 3 stars appear at position 7 of the stored text.
  PACK_CurrentLevelIndex = 6;
  PROGRESS_SetStars(3);
  EXPECT_EQ(PACK_Progress.levelsReached, 7);
  EXPECT_EQ(Stored("Progress_Custom"), "7,5,5,0,0,0,0,3,0,0,0,0,0,0,0,0,0,0,0,0,0");
  // Damaged values are bounded; a pack without a value starts afresh and writes one.
  ASSERT_TRUE(REG_WriteString("Progress_Custom", "999,-4,77,x"));
  PACK_Select(0, 0);
  EXPECT_EQ(PACK_Progress.levelsReached, PACK_LEVELS);
  EXPECT_EQ(PACK_Progress.stars[0], 0);
  EXPECT_EQ(PACK_Progress.stars[1], 5);
  EXPECT_EQ(PACK_Progress.stars[2], 0);
  Read("#Zembrola #GAME #NAME \"Fresh\" #LEVEL \"a\"");
  PACK_Select(1, 0);
  EXPECT_EQ(PACK_Progress.levelsReached, 0);
  // Level 1 of the previous pack had 5 stars a moment ago, so a 0 shows that they are not carried
  // over.
  EXPECT_EQ(PACK_Progress.stars[1], 0);
  EXPECT_EQ(Stored("Progress_Fresh"), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(PackTest, TheStarTableOpensLevelsAsStarsGrow) {
  // Pairs of a level index, counted from 0, and the stars it needs. The steps are uneven: 5 stars
  // from index 5, 10 from index 7, 15 from index 11. From index 99 on the need stays at 400, and a
  // negative index needs nothing.
  const int32_t spots[][2] = {{0, 0},    {4, 0},    {5, 5},     {6, 5},     {7, 10},  {10, 10}, {11, 15},
                              {22, 40},  {40, 100}, {88, 290},  {89, 300},  {90, 310}, {98, 390},
                              {99, 400}, {159, 400}, {160, 400}, {5000, 400}, {-1, 0}};
  for (const auto& s : spots) EXPECT_EQ(PACK_StarsNeeded(s[0]), s[1]) << "level " << s[0];
  EXPECT_TRUE(PACK_IsLevelOpen(4, 0, false));
  // The limit is inclusive: level 5 needs 5 stars, so 4 keep it shut and 5 open it.
  EXPECT_FALSE(PACK_IsLevelOpen(5, 4, false));
  EXPECT_TRUE(PACK_IsLevelOpen(5, 5, false));
  EXPECT_FALSE(PACK_IsLevelOpen(99, 399, false));
  EXPECT_TRUE(PACK_IsLevelOpen(99, 0, true)) << "the typed key sequence opens every level";
}

/*---- the game's own catalogue ----*/

class GameCatalogueTest : public PackTest {
 protected:
  // Order matters: the custom folder takes slot 0 first, and the archive must be open before its
  // LED items are passed to GAME_OnLedChunk, which fills the lists. The file types are reset here
  // and in TearDown so that no handler carries over between tests.
  void SetUp() override {
    PackTest::SetUp();
    PACK_InitFolders("Custom", "Zembrola");
    LMO_ResetFileTypes();
    ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true)) << "made by the content build";
    ASSERT_TRUE(LMO_LoadType("LED", GAME_OnLedChunk, 1));
  }
  void TearDown() override {
    LMO_ResetFileTypes();
    PackTest::TearDown();
  }
};

// An unknown pack gives an empty list, not a failure, so callers have to check the size or the
// total themselves.
std::vector<std::string> Titles(const char* packName) {
  std::vector<std::string> titles;
  const int32_t p = PACK_FindPack(packName);
  if (p < 0) return titles;
  for (int32_t i = 0; i < PACK_Packs[p].count; i++) titles.push_back(PACK_Packs[p].entries[i].title);
  return titles;
}

// The source file (in content/levels) of a level's content id.
std::string SourceOf(const std::string& cid) {
  for (const ManifestLine& line : testcontent::ManifestLines())
    if (line.cid == cid) return fs::path(line.source).filename().string();
  return "";
}

TEST_F(GameCatalogueTest, ThePacksAndTheArcadeListHoldTheirLevels) {
  EXPECT_EQ(Titles("Puzzle"), (std::vector<std::string>{"Stack'Em", "Up We Go", "Symmetry", "Mind Your Head",
                                                         "Climb the Mountain", "What a Gem", "Barrels of Fun",
                                                         "Stacks of Time", "The Spiral", "Mixed Gems"}));
  EXPECT_GE(Titles("Bonus01").size(), 3u);
  EXPECT_GE(Titles("Bonus02").size(), 3u);
  std::vector<std::string> arcade;
  for (int32_t i = 0; i < PACK_ArcadeCount(); i++) arcade.push_back(PACK_ArcadeLevel(i)->title);
  EXPECT_EQ(arcade, (std::vector<std::string>{"Classic", "Large", "Doughnut", "Wall", "Double"}));
  EXPECT_STREQ(PACK_FindLevelFile("Puzzle", "Symmetry"), "LEV_SYMMETRY") << "the editor's background preset";
  PACK_ListCustomPacks();
  EXPECT_EQ(PACK_CustomListCount, 0) << "the stock packs are no custom packs";
  // Every level is in the archive, of its list's kind, with a description.
  for (int32_t p = 1; p < PACK_Count; p++)
    for (int32_t i = 0; i < PACK_Packs[p].count; i++) {
      // The walk starts at pack 1 since slot 0 is the custom folder, empty here. The level is
      // unpacked to the temporary file by PACK_CurrentLevelPath, so it is deleted before the next
      // one is selected.
      PACK_Select(p, i);
      SCOPED_TRACE(PACK_CurrentLevel()->file);
      EXPECT_FALSE(PACK_CurrentLevel()->description.empty());
      const char16_t* path = PACK_CurrentLevelPath();
      ASSERT_NE(path, nullptr);
      EXPECT_TRUE(PACK_LevelKind(path, "PUZZLE"));
      EXPECT_TRUE(LEVEL_Load(path, false, LevelSource::Game)) << LEVEL_RefusalText();
      PACK_DeleteTempLevel();
    }
  for (int32_t i = 0; i < PACK_ArcadeCount(); i++) {
    PACK_CurrentArcadeIndex = i;
    const char16_t* path = PACK_ArcadeLevelPath();
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(PACK_LevelKind(path, "ARCADE")) << i;
    EXPECT_TRUE(LEVEL_Load(path, false, LevelSource::Game)) << LEVEL_RefusalText();
    PACK_DeleteTempLevel();
  }
  EXPECT_EQ(AppState.quit, 0);
  EXPECT_TRUE(fixture::boxes.empty());
}

using boardbench::Bench;
TEST_F(GameCatalogueTest, EveryPackLevelIsSolvedByItsRecordedMoves) {
  int32_t solved = 0;
  for (const char* packName : {"Puzzle", "Bonus01", "Bonus02"})
    for (const std::string& title : Titles(packName)) {
      SCOPED_TRACE(title);
      const solutions::Solution* recorded = solutions::Find(title);
      ASSERT_NE(recorded, nullptr) << "no recorded solution";
      const solutions::Solution& s = *recorded;
      // PACK_FindLevel searches the current pack, so the pack has to be selected before the title
      // is looked up.
      PACK_Select(PACK_FindPack(packName), 0);
      PACK_CurrentLevelIndex = PACK_FindLevel(title.c_str());
      const std::string file = SourceOf(PACK_CurrentLevel()->file);
      ASSERT_FALSE(file.empty());
      Bench bench;
      ASSERT_TRUE(bench.LoadLevel(file));
      ASSERT_EQ(GameKind, 2);
      ASSERT_TRUE(bench.Settle()) << bench.Picture();
      bench.Frame();
      for (size_t i = 0; i < s.moves.size(); i++) {
        const auto& m = s.moves[i];
        // The level must still be running before each move, so a recording with moves left over
        // after the solution fails here.
        EXPECT_EQ(LevelEndState, 0) << "solved before move " << i + 1;
        ASSERT_TRUE(bench.Drag(m[0], m[1], m[2], m[3])) << "move " << i + 1 << "\n" << bench.Picture();
        ASSERT_TRUE(bench.Settle()) << bench.Picture();
        // Even a solution with a wait of 0 gets one frame before the move count is read.
        bench.Frames(s.wait + 1);
        ASSERT_TRUE(bench.Settle()) << bench.Picture();
        // An accepted drag raises the count by exactly one. After a refused one the later moves
        // would meet the wrong board, so the test stops at once.
        ASSERT_EQ(PlayState.movesMade, (int32_t)i + 1) << "move " << i + 1 << " was refused\n" << bench.Picture();
      }
      EXPECT_EQ(LevelEndState, 2) << bench.Picture();
      EXPECT_EQ(bench.CountCalls("result"), 1);
      EXPECT_LE(PlayState.movesMade, PlayState.moveLimit);
      // Together with the line above, the limit may exceed the recorded moves by three at most: a
      // solution of 10 moves allows a limit of 10 to 13.
      EXPECT_LT(PlayState.moveLimit, PlayState.movesMade + 4) << "the limit leaves little to spare";
      // With a best time of 100, more than 97 must still be left on the clock.
      EXPECT_GT(PlayState.timeLeft, (float)PlayState.bestTime * 0.97f) << "five stars are within reach";
      solved++;
    }
  // Catches what the loops cannot: a missing pack gives no titles and would pass silently, and a
  // recording whose level no longer exists would go unnoticed.
  EXPECT_EQ(solved, (int32_t)solutions::All().size());
}

TEST_F(GameCatalogueTest, ArcadeBoardsHoldOutAtTheStartSpeed) {
  for (int32_t i = 0; i < PACK_ArcadeCount(); i++) {
    const LevelEntry* entry = PACK_ArcadeLevel(i);
    SCOPED_TRACE(entry->title);
    Bench bench;
    ASSERT_TRUE(bench.LoadLevel(SourceOf(entry->file)));
    ASSERT_EQ(GameKind, 3);
    const int32_t scenery = bench.Count(BT_SCENERY01);
    // The easiest start: the clock at 0 and two layers filled.
    MATH_TestSetRandState(77 + (uint32_t)i);
    // The reset comes first so that it cannot overwrite the values set by hand below.
    BOARD_ResetPlayState();
    PlayState.arcadeMinutes = 0;
    PlayState.arcadeLevel = -1;
    ARCADE_ResetColours();
    BOARD_ResetDrop();
    ARCADE_FillBoard(2);
    // Keeps the recorded height at least as high as the two layers just filled.
    PlayState.stackHeight = std::max(PlayState.stackHeight, 2);
    PlayState.transitionLevel = 0;
    int32_t drops = 0;
    // 60 * 90 = 5400 frames of 1/60 second, that is 90 seconds of play with no input.
    for (int32_t frame = 0; frame < 60 * 90; frame++) {
      // The call record keeps growing over the run, so remembering its size limits the check below
      // to what this frame added.
      const size_t before = bench.calls.size();
      bench.Frame(1.0f / 60.0f);
      for (size_t c = before; c < bench.calls.size(); c++) {
        const auto& call = bench.calls[c];
        // Blocks spawned below the drop layer are not new drops and are not counted.
        if (call.what != "spawn" || call.at.z < (float)ARCADE_DROP_LAYER) continue;
        drops++;
        // The shape is stored row by row: on a board 6 wide, x 2 and y 3 give cell 2 + 3 * 6 = 20.
        // A zero there means the cell is not part of the board, as in the hole of a ring.
        ASSERT_TRUE(BOARD_Map.shape[(int32_t)call.at.x + (int32_t)call.at.y * BOARD_Map.width])
            << "a drop off the board at " << call.at.x << "," << call.at.y;
      }
    }
    // Ninety unattended seconds: blocks keep coming, the stack is still far from danger.
    EXPECT_GE(drops, 15);
    // 15 to 60 drops in 90 seconds means one every 1.5 to 6 seconds on average.
    EXPECT_LE(drops, 60);
    EXPECT_LT(PlayState.stackHeight, 8) << bench.Picture();
    EXPECT_EQ(PlayState.danger, 0);
    EXPECT_EQ(bench.Count(BT_SCENERY01), scenery) << "the scenery stands";
  }
}

}  // namespace
