// Level files: the writer's exact layout, a round trip over every tag, the
// reader's rules on small snippets, broken files, the grid operations, safe
// save names, and the game's own levels from the content folder and an archive.
#include "board/level.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/fixture.h"
#include "shell/lmo.h"
#include "tools/lib/lmo_write.h"
#include "support/content.h"
#include "tools/lib/manifest.h"
#include "world/obj.h"

namespace fs = std::filesystem;
using fixture::boxes;
using fixture::Count;
using fixture::ReadFile;
using fixture::WriteFile;

namespace {

// The level hooks are plain functions without a context argument, so what they receive is kept in
// these variables for the tests to read.
int measured = 0;
float orbitAngle = 0, orbitDistance = 0;
void CountMeasure() { measured++; }
void TakeOrbit(float angle, float distance) {
  orbitAngle = angle;
  orbitDistance = distance;
}

// Writes w * h ones, one for each column: for 2 x 2 the line is "SHA 1 1 1 1". The reader takes as
// many numbers as DIM announced, so the two must agree.
std::string FullShape(int w, int h) {
  std::string s = "SHA";
  for (int i = 0; i < w * h; i++) s += " 1";
  return s + "\n";
}

// A sound 4 x 4 puzzle around the given lines.
std::string Level(const std::string& body) {
  // DIM and SHA come before the body because a BLK line needs the board size. The line break
  // before END means that the body needs no separator of its own.
  return "PUZZLE1.000000\nDIM 4 4\n" + FullShape(4, 4) + body + "\nEND\n";
}

// Each test starts with a new default level, an empty board grid and both hooks counting or
// recording. Blocks placed with Put go to the board grid, which the writer and the capture work
// from; Read fills LevelGrid, which GridAt looks into.
class LevelTest : public fixture::ShellTest {
 protected:
  // Sized once and not grown, so the pointers in the board grid stay valid. A test can place at
  // most 64 blocks.
  std::vector<Object> objects = std::vector<Object>(64);
  std::vector<Block> blocks = std::vector<Block>(64);
  int used = 0;

  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    measured = 0;
    orbitAngle = orbitDistance = -1;
    LevelHooks hooks{CountMeasure, TakeOrbit, nullptr};
    // The hooks must be in place before LEVEL_New below, which calls them.
    LEVEL_SetHooks(&hooks);
    // With an empty folder name, levels are saved under Custom in the test's own directory.
    LevelFolder[0] = 0;
    UTF_Copy(LevelName, LEVEL_NAME_MAX, u"MY LEVEL");
    BOARD_ClearBlockPointers();
    BOARD_ResetFiller();
    PlayState = PlayStateRec{};
    GameKind = 2;
    LevelKind = 2;
    LEVEL_BgReset();
    LEVEL_ClearGrid();
    LEVEL_New();
    // LEVEL_New has just called the measure hook, so the count starts again at zero for the test.
    measured = 0;
  }

  // The hooks and the grid outlive the test, and the grid points at this fixture's blocks, so both
  // are let go before the base class shuts down.
  void TearDown() override {
    LEVEL_SetHooks(nullptr);
    BOARD_ClearBlockPointers();
    ShellTest::TearDown();
  }

  // A block registered in the board grid, as its process would.
  Block* Put(int32_t type, float x, float y, float z) {
    // Takes the next unused pair from the fixed vectors. The block is reset first, then given its
    // object and type, which registration needs.
    Object* obj = &objects[used];
    Block* block = &blocks[used++];
    obj->transform.position = {x, y, z};
    *block = Block{};
    block->object = obj;
    block->type = type;
    BOARD_RegisterBlock(block, obj);
    return block;
  }

  // Passes the length explicitly, so text with NUL bytes inside is read to its end. The name
  // test.lev is what refusals and log lines quote.
  static bool Read(const std::string& text, LevelSource source = LevelSource::Player, bool envOnly = false) {
    return LEVEL_ReadText(text.data(), text.size(), envOnly, source, "test.lev");
  }

  // Reads the types of LevelGrid, not the block pointers of the board grid. Off the board it gives
  // -1, which cannot be mistaken for an empty cell's 0.
  static int32_t GridAt(int32_t x, int32_t y, int32_t z) {
    int32_t cell = BOARD_CellIndex(x, y, z);
    return cell < 0 ? -1 : LevelGrid[cell];
  }

  // A 6 x 2 map with a pattern, so a refused read can be seen to leave it.
  static void SentinelMap() {
    BOARD_Map = BoardMap{};
    BOARD_Map.width = 6;
    BOARD_Map.height = 2;
    BOARD_Map.layers = 14;
    // The pattern is 0 1 1 repeated, unlike both a new level and a full shape, so an overwritten
    // map is noticed.
    for (int i = 0; i < 12; i++) BOARD_Map.shape[i] = (uint8_t)(i % 3 != 0);
    // The size record has to agree with the map: 6 * 2 * 14 = 168 cells.
    BOARD_Size = {6, 2, 14, 168};
  }
};

/*---- writer ----*/

TEST_F(LevelTest, WriterGivesTheDocumentedLayout) {
  BOARD_Map = BoardMap{};
  BOARD_Map.width = BOARD_Map.height = 2;
  BOARD_Map.layers = 14;
  // The map keeps column (x, y) at x + y * width, but SHA lists the whole of one x before the
  // next. The 1, 0, 1, 1 set here in memory is therefore written as 1 1 0 1.
  BOARD_Map.shape[0] = 1;   // (0, 0)
  BOARD_Map.shape[2] = 1;   // (0, 1)
  BOARD_Map.shape[3] = 1;   // (1, 1)
  BOARD_Size = {2, 2, 14, 56};
  PlayState.moveLimit = 5;
  PlayState.timeLimit = 60;
  PlayState.bestTime = 18;
  Put(BT_RED, 0, 0, 0);
  Put(BT_RED, 0, 1, 0);
  Put(BT_RED, 1, 1, 0);
  // The exact text matters, spaces and all. There is no line end after the CAM numbers, so DIM
  // follows directly on 2.500000, and the reader has to accept that.
  EXPECT_EQ(LEVEL_WriteText(),
            "PUZZLE1.000000\n"
            "\n"
            "BTEX BG00\n"
            "BSC 2.000000 2.000000 0.000000\n"
            "BANIM 0 1.000000 1.000000\n"
            "BMOV 0.000000 0.000000\n"
            "BFOG 600.000000 0.000000 0.000000 0.000000\n"
            "BRGBS 0 0.500000 0.500000 0.500000 0 0.500000 0.500000 0.500000\n"
            "CBS 1.500000\n"
            "EFOG 0.000000\n"
            "FNEAR -100.000000\n"
            "PAR 1.000000\n"
            "CAM 0.150000 2.500000DIM 2 2\n"
            "SHA 1 1 0 1 \n"
            "\n"
            "MOV 5\n"
            "TIM 60\n"
            "BES 18\n"
            "BLK 0 0 0 Red\n"
            "BLK 0 1 0 Red\n"
            "BLK 1 1 0 Red\n"
            "\n"
            "END\n");
}

TEST_F(LevelTest, RoundTripOverEveryTag) {
  // A non-rectangular 4 x 3 board, both background layers, a big block.
  BOARD_Map = BoardMap{};
  BOARD_Map.width = 4;
  BOARD_Map.height = 3;
  BOARD_Map.layers = 14;
  // In memory order, x + y * 4: rows 1110, 1111 and 0111. The unlike sides and corners reveal an
  // exchange of x and y in SHA.
  const uint8_t shape[12] = {1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1};
  memcpy(BOARD_Map.shape, shape, sizeof shape);
  BOARD_Size = {4, 3, 14, 168};
  LevelKind = 2;
  PlayState.moveLimit = 7;
  PlayState.timeLimit = 120;
  PlayState.bestTime = 40;
  // The layer and camera values differ from the defaults where they are set, so that a tag lost by
  // the writer or the reader shows as a default value afterwards.
  LevelOrbitAngle = 0.75f;
  LevelOrbitDistance = 3.25f;
  BgLayer& a = BgLayers[0];
  strcpy(a.texture, "STARS");
  a.xScale = 3;
  a.yScale = 1.5f;
  a.yOffset = 0.25f;
  a.animType = 4;
  a.animSpeed = 0.5f;
  a.animScale = 2;
  a.xScroll = -0.125f;
  a.yScroll = 0.0625f;
  a.fogFar = 450;
  a.fogColour[0] = 0.1f;
  a.fogColour[1] = 0.2f;
  a.fogColour[2] = 0.3f;
  a.fogFlag = 1;
  a.colour1[0] = 0.9f;
  a.colourMode = 7;
  a.colour2[2] = 0.125f;
  a.colourSpeed = 2.5f;
  a.fogAmount = 0.5f;
  a.fogNear = -50;
  a.parallax = 0.75f;
  // A merge mode other than 0 makes the writer add the second layer behind a BG2 tag that carries
  // the mode.
  BgMergeMode = 2;
  BgLayer& b = BgLayers[1];
  strcpy(b.texture, "CLOUDS");
  b.vClamp = 1;
  b.colourMode = 5;
  b.parallax = 0.5f;
  // Copies are needed because LEVEL_BgReset wipes both layers before the file is read back.
  const BgLayer savedA = a, savedB = b;

  Put(BT_RED, 0, 0, 0);
  Put(BT_BLUE, 0, 0, 1);
  Put(BT_BLOCK2, 1, 1, 0);      // columns (1..2, 1..2), layers 0..1
  Put(BT_GREEN_SLIDER, 3, 2, 0);
  Put(BT_BOMB3, 2, 0, 13);      // the top layer
  Put(BT_YELLOW, 3, 2, 16);     // above the board, where drops appear
  ASSERT_TRUE(LEVEL_Save(u"Round Trip"));
  const fs::path file = dir / "Custom" / "Round Trip.lev";
  ASSERT_TRUE(fs::exists(file));
  const std::string text = ReadFile(file);
  // The Block2 fills eight cells, yet is written once, from its base cell.
  EXPECT_EQ(Count(text, "Block2"), 1u) << text;
  EXPECT_EQ(Count(text, "BG2 2\n"), 1u);
  EXPECT_EQ(Count(text, "BVCLAMP"), 1u);
  // A successful save also makes the given name the current level name.
  EXPECT_EQ(std::u16string(LevelName), u"Round Trip");

  // Forget it all, then read it back.
  const BoardMap map = BOARD_Map;
  // From here the state is set to defaults or wrong values, such as kind 3 and a zero orbit, so
  // that what matches later must have come from the file.
  LEVEL_New();
  LEVEL_BgReset();
  LEVEL_ClearGrid();
  PlayState = PlayStateRec{};
  LevelKind = 3;
  LevelOrbitAngle = LevelOrbitDistance = 0;
  // LEVEL_New above called the measure hook; the load is to be counted alone.
  measured = 0;
  ASSERT_TRUE(LEVEL_Load(UTF_FromUtf8(file.string()).c_str(), false, LevelSource::Player));

  EXPECT_EQ(BOARD_Map.width, 4);
  EXPECT_EQ(BOARD_Map.height, 3);
  EXPECT_EQ(BOARD_Map.layers, 14);
  EXPECT_EQ(memcmp(BOARD_Map.shape, map.shape, 4 * 3), 0);   // the board's columns
  EXPECT_EQ(BOARD_Size.width, 4);
  EXPECT_EQ(BOARD_Size.height, 3);
  EXPECT_EQ(BOARD_Size.cells, 4 * 3 * 14);
  EXPECT_EQ(PlayState.moveLimit, 7);
  EXPECT_EQ(PlayState.timeLimit, 120);
  EXPECT_EQ(PlayState.bestTime, 40);
  // Reading TIM also starts the clock at the full limit.
  EXPECT_FLOAT_EQ(PlayState.timeLeft, 120);
  EXPECT_FLOAT_EQ(LevelOrbitAngle, 0.75f);
  EXPECT_FLOAT_EQ(LevelOrbitDistance, 3.25f);
  EXPECT_FLOAT_EQ(orbitAngle, 0.75f);   // the camera got it too
  EXPECT_FLOAT_EQ(orbitDistance, 3.25f);
  EXPECT_EQ(LevelKind, 2);
  // A load measures the board once, when it is done.
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(BgMergeMode, 2);
  EXPECT_EQ(memcmp(&BgLayers[0], &savedA, sizeof savedA), 0);
  EXPECT_EQ(memcmp(&BgLayers[1], &savedB, sizeof savedB), 0);
  // The height is the highest layer number used, here the yellow block's 16, not a count of
  // blocks.
  EXPECT_EQ(PlayState.stackHeight, 16);

  std::set<int32_t> filled;
  for (int32_t i = 0; i < BOARD_CELLS; i++)
    if (LevelGrid[i]) filled.insert(i);
  // Six blocks were placed, and the big one takes a single cell of LevelGrid.
  EXPECT_EQ(filled.size(), 6u);
  EXPECT_EQ(GridAt(0, 0, 0), BT_RED);
  EXPECT_EQ(GridAt(0, 0, 1), BT_BLUE);
  EXPECT_EQ(GridAt(1, 1, 0), BT_BLOCK2);
  EXPECT_EQ(GridAt(2, 2, 1), 0);   // the big block's other cells stay empty
  EXPECT_EQ(GridAt(3, 2, 0), BT_GREEN_SLIDER);
  EXPECT_EQ(GridAt(2, 0, 13), BT_BOMB3);
  EXPECT_EQ(GridAt(3, 2, 16), BT_YELLOW);
}

TEST_F(LevelTest, TextureNamesAreWrittenAsOneWord) {
  // An empty name would leave BTEX without its word, and the reader would take the next tag for
  // the name. The writer puts the default BG00 instead.
  BgLayers[0].texture[0] = 0;
  // The reader takes one word, so the name is cut at the blank. Written whole, WORDS would be read
  // as an unknown tag and the level refused.
  strcpy(BgLayers[1].texture, "TWO WORDS");
  // Turns the second layer on, so that its BTEX line is written as well.
  BgMergeMode = 1;
  const std::string text = LEVEL_WriteText();
  EXPECT_NE(text.find("\nBTEX BG00\nBSC"), std::string::npos) << text;
  EXPECT_NE(text.find("\nBTEX TWO\nBSC"), std::string::npos) << text;
  EXPECT_TRUE(Read(text));
}

TEST_F(LevelTest, ArcadeKindIsWrittenAndRead) {
  LevelKind = 3;
  const std::string text = LEVEL_WriteText();
  // Searching backwards from position 0 can match at the start alone, so this checks that the text
  // begins with the arcade header.
  EXPECT_EQ(text.rfind("ARCADE1.000000\n\n", 0), 0u);
  // Set to the other kind first, so the 3 below must come from the header.
  LevelKind = 2;
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(LevelKind, 3);
}

/*---- reader rules ----*/

TEST_F(LevelTest, ReaderSnippets) {
  // Each check looks at the global level state right after its text was read.
  struct Case {
    const char* what;
    std::string text;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"CAM glued to DIM", "PUZZLE1.000000 CAM 0.5 3.0DIM 4 4 " + FullShape(4, 4) + "END",
       [] {
         EXPECT_FLOAT_EQ(LevelOrbitAngle, 0.5f);
         EXPECT_FLOAT_EQ(LevelOrbitDistance, 3.0f);
         EXPECT_EQ(BOARD_Map.width, 4);
       }},
      {"numbers glued to the next tag", "PUZZLE DIM 2 3SHA 1 1 1 1 1 1MOV 4END",
       [] {
         EXPECT_EQ(BOARD_Map.height, 3);
         EXPECT_EQ(PlayState.moveLimit, 4);
       }},
      {"a short time limit", Level("TIM 8"),
       [] {
         // The limit 8 is raised to the least allowed, 10. The best time is three tenths of the
         // limit, 3 here, which is raised to its own least, 5.
         EXPECT_EQ(PlayState.timeLimit, 10);
         EXPECT_EQ(PlayState.bestTime, 5);
         EXPECT_FLOAT_EQ(PlayState.timeLeft, 10);
       }},
      {"TIM sets the best time", Level("TIM 100"), [] { EXPECT_EQ(PlayState.bestTime, 30); }},
      {"BES after TIM overrides it", Level("TIM 100 BES 40"), [] { EXPECT_EQ(PlayState.bestTime, 40); }},
      {"comments run to the line end",
       "/// DIM 11 11 and //x are only words here\r\nPUZZLE ///BLK 0 0 0 Red\rDIM 1 1 SHA 1 END",
       [] {
         // The comment holding the BLK line ends at the carriage return alone, so DIM after it is
         // read, while the red block in cell 0 is not.
         EXPECT_EQ(BOARD_Map.width, 1);
         EXPECT_EQ(LevelGrid[0], 0);
       }},
      {"an unknown key name leaves the cell empty", Level("BLK 0 0 0 Red BLK 0 0 0 Nope BLK 1 0 0 Nope"),
       [] {
         // The later line for the same cell wins: its unknown name clears the red block placed
         // before. Unlike an unknown tag, it does not refuse the level.
         EXPECT_EQ(LevelGrid[0], 0);
         EXPECT_EQ(LevelGrid[1], 0);
       }},
      {"retired colour modes", Level("BRGBS 1 0.1 0.2 0.3 3 0.4 0.5 0.6 BG2 4 BRGBS 0 0 0 0 6 0 0 0"),
       [] {
         // Colour mode 3 is read as 1, and mode 6 below as 5. The numbers after the mode are still
         // taken.
         EXPECT_EQ(BgLayers[0].colourMode, 1);
         EXPECT_EQ(BgLayers[0].fogFlag, 1);
         EXPECT_FLOAT_EQ(BgLayers[0].colour2[2], 0.6f);
         EXPECT_EQ(BgLayers[1].colourMode, 5);
         EXPECT_EQ(BgMergeMode, 4);
       }},
      {"kept colour modes", Level("BRGBS 0 0 0 0 4 0 0 0"), [] { EXPECT_EQ(BgLayers[0].colourMode, 4); }},
      {"BG2 sends later tags to layer 1", Level("BTEX LOW BG2 1 BTEX HIGH BVCLAMP PAR 0.5"),
       [] {
         // Tags ahead of BG2 go to layer 0 and those after it to layer 1, so the order of the tags
         // in a file matters.
         EXPECT_STREQ(BgLayers[0].texture, "LOW");
         EXPECT_STREQ(BgLayers[1].texture, "HIGH");
         EXPECT_EQ(BgLayers[0].vClamp, 0);
         EXPECT_EQ(BgLayers[1].vClamp, 1);
         EXPECT_FLOAT_EQ(BgLayers[1].parallax, 0.5f);
       }},
      {"tags by their first three letters", Level("BTEXTURE SKY BANIMATION 6 2 3 BFOGGY 100 1 1 1 EFOGS 0.5"),
       [] {
         EXPECT_STREQ(BgLayers[0].texture, "SKY");
         EXPECT_EQ(BgLayers[0].animType, 6);
         EXPECT_FLOAT_EQ(BgLayers[0].fogFar, 100);
         EXPECT_FLOAT_EQ(BgLayers[0].fogAmount, 0.5f);
       }},
      {"arcade", "ARCADE1.000000 DIM 2 2 SHA 1 1 1 1 END", [] { EXPECT_EQ(LevelKind, 3); }},
      {"stack height from accepted lines only", Level("BLK 0 0 2 Red BLK 9 0 7 Red BLK 0 -1 9 Red"),
       [] {
         // The lines at x 9 and y -1 are off the 4 x 4 board and are dropped, so their layers 7
         // and 9 must not raise the height above 2.
         EXPECT_EQ(PlayState.stackHeight, 2);
         EXPECT_EQ(GridAt(0, 0, 2), BT_RED);
       }},
      {"huge coordinates are ignored",
       Level("BLK 0 0 2147483647 Red BLK 0 0 99999999999 Red BLK -2147483648 0 0 Red BLK 1 1 1 Blue"),
       [] {
         // Coordinates at the ends of the 32-bit range, or beyond it, must drop the line and not
         // wrap round into a valid cell. The blue block in layer 1 sets the height.
         EXPECT_EQ(PlayState.stackHeight, 1);
         EXPECT_EQ(GridAt(1, 1, 1), BT_BLUE);
       }},
      {"a texture name of 31 characters", Level("BTEX ABCDEFGHIJKLMNOPQRSTUVWXYZ12345"),
       [] { EXPECT_STREQ(BgLayers[0].texture, "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345"); }},
      {"NUL bytes separate like blanks", std::string("PUZZLE\0DIM 2 2\0\0SHA 1 1 1 1 END", 31),
       [] { EXPECT_EQ(BOARD_Map.width, 2); }},
      {"signs and exponents", Level("BSC +2 -1.5e0 3E-1"),
       [] {
         // A leading plus, an exponent and a capital E are accepted: -1.5e0 is -1.5 and 3E-1 is
         // 0.3.
         EXPECT_FLOAT_EQ(BgLayers[0].xScale, 2);
         EXPECT_FLOAT_EQ(BgLayers[0].yScale, -1.5f);
         EXPECT_FLOAT_EQ(BgLayers[0].yOffset, 0.3f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Play limits and layers are put back before each snippet, so no case passes on what the one
    // before left.
    PlayState = PlayStateRec{};
    LEVEL_BgReset();
    // Stops the test here on a refusal, since the check would then look at values the text did not
    // set.
    ASSERT_TRUE(Read(c.text)) << LEVEL_RefusalText();
    c.check();
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(LevelTest, ReadResetsCameraKindAndGridFirst) {
  // Cell 7 is on the 3 x 3 board read below, and no BLK line mentions it, so the reset has to
  // empty it.
  LevelGrid[7] = BT_RED;
  LevelKind = 3;
  LevelOrbitAngle = 9;
  BgLayers[0].frameColour[1] = 0.7f;   // the drawing's, never the file's
  // The text names no kind, camera or texture of its own beyond PUZZLE, so the values checked
  // below are the reader's defaults.
  ASSERT_TRUE(Read("PUZZLE DIM 3 3 SHA 1 1 1 1 1 1 1 1 1 END"));
  EXPECT_FLOAT_EQ(BgLayers[0].frameColour[1], 0.7f);
  EXPECT_EQ(LevelGrid[7], 0);
  EXPECT_EQ(LevelKind, 2);
  EXPECT_FLOAT_EQ(LevelOrbitAngle, 0.15f);
  EXPECT_FLOAT_EQ(LevelOrbitDistance, 2.5f);
  EXPECT_STREQ(BgLayers[0].texture, "BG00");
}

TEST_F(LevelTest, EnvironmentOnlyStopsAtCam) {
  SentinelMap();
  const BoardMap map = BOARD_Map;
  LevelGrid[5] = BT_GREEN;
  LevelKind = 2;
  LevelOrbitAngle = 1.25f;
  PlayState.stackHeight = 4;
  PlayState.moveLimit = 9;
  // After CAM come a new size, a limit, a block and the unknown tag //x. In the game's own file
  // that tag would set quit, so reading even one tag too far is noticed. END is not needed either.
  ASSERT_TRUE(Read("ARCADE1.000000 BTEX SKY BG2 3 BTEX TOP CAM 0.3 4 DIM 5 5 MOV 2 BLK 0 0 0 Red //x",
                   LevelSource::Game, true));
  EXPECT_EQ(LevelKind, 3);
  EXPECT_STREQ(BgLayers[0].texture, "SKY");
  EXPECT_STREQ(BgLayers[1].texture, "TOP");
  EXPECT_EQ(BgMergeMode, 3);
  // A full read clears the grid first; this one must leave it, as the level being played may still
  // use it.
  EXPECT_EQ(LevelGrid[5], BT_GREEN);
  EXPECT_EQ(memcmp(&BOARD_Map, &map, sizeof map), 0);
  // The reading stops before the numbers of CAM: the angle keeps 1.25 and does not become 0.3.
  EXPECT_FLOAT_EQ(LevelOrbitAngle, 1.25f);
  EXPECT_EQ(PlayState.moveLimit, 9);
  // The stack height is reset even here, unlike the grid and the limits.
  EXPECT_EQ(PlayState.stackHeight, 0);
  EXPECT_EQ(AppState.quit, 0);   // nothing after CAM was read
}

/*---- unknown tags ----*/

TEST_F(LevelTest, UnknownTagInTheGamesOwnFileIsAnInvalidInstallation) {
  // Two slashes do not start a comment, three do. So //x is a tag that the reader does not know.
  ASSERT_TRUE(Read(Level("//x BLK 1 0 0 Red"), LevelSource::Game));
  EXPECT_EQ(AppState.quit, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Illegal Tag : BO01");
  EXPECT_EQ(GridAt(1, 0, 0), BT_RED);   // reading went on
  EXPECT_NE(Log().find("Get Latest Version : Illegal Tag : BO01"), std::string::npos);
}

TEST_F(LevelTest, UnknownTagInAPlayersFileRefusesOnlyThatLevel) {
  SentinelMap();
  const BoardMap map = BOARD_Map;
  // The BLK line ahead of the bad tag is sound, but nothing of a refused level may reach the grid
  // or the map.
  EXPECT_FALSE(Read(Level("BLK 1 0 0 Red BOGUS 1")));
  EXPECT_EQ(AppState.quit, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Zembrola");
  EXPECT_NE(boxes[0].text.find("BOGUS"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("test.lev"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(memcmp(&BOARD_Map, &map, sizeof map), 0);
  // The refused file was 4 x 4 while BOARD_Size is still 6 x 2, so the cell it would have filled
  // is worked out with the file's own size: index 1.
  EXPECT_EQ(LevelGrid[BOARD_CellIndexIn(4, 4, 1, 0, 0)], 0);
  EXPECT_NE(Log().find("Level Refused : test.lev : unknown tag \"BOGUS\""), std::string::npos) << Log();
}

// A stray word after MOV (or TIM, BES) in the game's own file is an illegal
// tag: reported, and the reading goes on with the limit as it was.
TEST_F(LevelTest, AStrayWordAfterALimitInTheGamesFileIsAnIllegalTag) {
  struct Case {
    const char* what;
    std::string body;
    // In the first case the move limit keeps its 7, and TIM 60 gives a best time of 18. In the
    // second the time limit keeps its 30 and BES still applies. In the third the best time stays
    // at the 30 that TIM 100 gave.
    int32_t moves, time, best;
  } cases[] = {
      {"MOV", "MOV five TIM 60", 7, 60, 18},
      {"TIM", "MOV 4 TIM sixty BES 20", 4, 30, 20},
      {"BES", "TIM 100 BES x", 7, 100, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The quit flag and the list of boxes are not cleared by reading, so each case has to start
    // them afresh.
    AppState.quit = 0;
    boxes.clear();
    PlayState = PlayStateRec{};
    PlayState.moveLimit = 7;
    PlayState.timeLimit = 30;
    ASSERT_TRUE(Read(Level(c.body + " BLK 2 0 0 Red"), LevelSource::Game)) << LEVEL_RefusalText();
    // The stray word is reported once, and the reader goes on with the tag after it.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Illegal Tag : BO01");
    EXPECT_EQ(PlayState.moveLimit, c.moves);
    EXPECT_EQ(PlayState.timeLimit, c.time);
    EXPECT_EQ(PlayState.bestTime, c.best);
    EXPECT_EQ(GridAt(2, 0, 0), BT_RED);   // read on to the end
  }
  // The player's own file with one is refused, as before.
  AppState.quit = 0;
  boxes.clear();
  EXPECT_FALSE(Read(Level("MOV five")));
  EXPECT_EQ(AppState.quit, 0);
}

// DIM sets the size only: a file without SHA keeps the shape there was.
TEST_F(LevelTest, DimWithoutShapeKeepsTheShape) {
  SentinelMap();
  const BoardMap before = BOARD_Map;
  // The size equals the sentinel's, so a kept shape still means the same columns.
  ASSERT_TRUE(Read("PUZZLE DIM 6 2 MOV 3 END")) << LEVEL_RefusalText();
  EXPECT_EQ(BOARD_Map.width, 6);
  EXPECT_EQ(memcmp(BOARD_Map.shape, before.shape, sizeof before.shape), 0);
  EXPECT_EQ(BOARD_Map.shape[0], 0);
  EXPECT_EQ(BOARD_Map.shape[1], 1);
  // With SHA the file's shape wins, column by column.
  ASSERT_TRUE(Read("PUZZLE DIM 2 1 SHA 0 1 END"));
  EXPECT_EQ(BOARD_Map.shape[0], 0);
  EXPECT_EQ(BOARD_Map.shape[1], 1);
}

/*---- broken files ----*/

TEST_F(LevelTest, BrokenFilesAreRefusedAndLeaveTheBoardMap) {
  // Far longer than a tag or key name in use, to show that an overlong token is refused and not
  // cut to fit.
  const std::string longToken(200, 'B');
  const std::string longKey(64, 'R');
  struct Case {
    const char* what;
    std::string text;
  };
  // The groups are sizes outside 1..10, malformed numbers, tags ahead of the DIM they depend on,
  // overlong words, texts that end too early, and floats that are not finite or do not fit. A
  // texture name of 31 characters is accepted elsewhere, so 32 is the first refused.
  const Case cases[] = {
      {"DIM 0 0", "PUZZLE DIM 0 0 SHA END"},
      {"DIM 11 10", "PUZZLE DIM 11 10 " + FullShape(11, 10) + "END"},
      {"DIM 10 11", "PUZZLE DIM 10 11 " + FullShape(10, 11) + "END"},
      {"DIM -1 5", "PUZZLE DIM -1 5 SHA 1 END"},
      {"DIM far out of range", "PUZZLE DIM 2147483647 2147483647 END"},
      {"DIM without its second number", "PUZZLE DIM 4 END"},
      {"a word where a number goes", "PUZZLE DIM 4 x END"},
      {"a doubled sign", "PUZZLE DIM +-4 4 END"},
      {"SHA before DIM", "PUZZLE SHA 1 1 1 1 DIM 2 2 END"},
      {"BLK before DIM", "PUZZLE BLK 0 0 0 Red DIM 2 2 SHA 1 1 1 1 END"},
      {"a 200-character token", Level(longToken)},
      {"a 200-character comment-like tag", Level("//" + longToken)},
      {"a 64-character key name", Level("BLK 0 0 0 " + longKey)},
      {"a 32-character texture name", Level("BTEX " + std::string(32, 'T'))},
      {"no END", "PUZZLE DIM 2 2 SHA 1 1 1 1 BLK 0 0 0 Red"},
      {"ends inside SHA", "PUZZLE DIM 2 2 SHA 1 1"},
      {"ends inside BLK", "PUZZLE DIM 2 2 SHA 1 1 1 1 BLK 0 0"},
      {"no DIM", "PUZZLE MOV 3 END"},
      {"an empty file", ""},
      {"blanks only", " \r\n\t "},
      {"a bad float", Level("CAM nan 2")},
      {"an infinite float", Level("BSC inf 1 1")},
      {"a float too big", Level("CAM 1e99 2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, so that damage done by one text cannot hide or cause a failure in
    // the next.
    SentinelMap();
    const BoardMap map = BOARD_Map;
    const BoardSizeRec size = BOARD_Size;
    // Grid, kind and texture are dirtied on purpose: they are reset before the text is judged,
    // while the map and the size change only when it is accepted.
    LevelGrid[3] = BT_RED;
    LevelKind = 3;
    strcpy(BgLayers[0].texture, "OLD");
    boxes.clear();
    EXPECT_FALSE(Read(c.text));
    EXPECT_NE(LEVEL_RefusalText()[0], 0);
    EXPECT_EQ(memcmp(&BOARD_Map, &map, sizeof map), 0);
    EXPECT_EQ(memcmp(&BOARD_Size, &size, sizeof size), 0);
    // What a file that cannot be opened leaves: the resets and nothing else.
    EXPECT_EQ(LevelGrid[3], 0);
    EXPECT_EQ(LevelKind, 2);
    EXPECT_STREQ(BgLayers[0].texture, "BG00");
    // A refused player's level shows one message box and leaves the game running.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(AppState.quit, 0);
  }
}

TEST_F(LevelTest, BrokenGameFileIsLoggedWithoutEndingTheGame) {
  SentinelMap();
  // The source decides how a refusal is reported: for the game's own file it goes to the log
  // without a box. An unknown tag in such a file is treated differently and sets quit.
  EXPECT_FALSE(Read("PUZZLE DIM 11 10 END", LevelSource::Game));
  EXPECT_EQ(AppState.quit, 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(BOARD_Map.width, 6);
  EXPECT_NE(Log().find("Level Refused : test.lev : board size 11 x 10 is outside 1..10"), std::string::npos)
      << Log();
}

TEST_F(LevelTest, MissingFileGivesFalseWithTheResets) {
  LevelGrid[2] = BT_RED;
  LevelKind = 3;
  PlayState.stackHeight = 3;
  const std::u16string path = UTF_FromUtf8((dir / "none.lev").string());
  // The resets happen before the file is opened, so a caller that gets false has lost the level it
  // had.
  EXPECT_FALSE(LEVEL_Load(path.c_str(), false, LevelSource::Player));
  EXPECT_EQ(LevelGrid[2], 0);
  EXPECT_EQ(LevelKind, 2);
  EXPECT_EQ(PlayState.stackHeight, 0);
  // A null and an empty path are both answered with false, for a full read as well as for the
  // environment alone.
  EXPECT_FALSE(LEVEL_Load(nullptr, false, LevelSource::Player));
  EXPECT_FALSE(LEVEL_Load(u"", true, LevelSource::Game));
}

/*---- grid operations ----*/

TEST_F(LevelTest, NewLevelDefaults) {
  // A stray column outside the default shape, to show that LEVEL_New rewrites the whole map and
  // does not just add to it.
  BOARD_Map.shape[50] = 1;
  LEVEL_New();
  EXPECT_EQ(BOARD_Map.width, 10);
  EXPECT_EQ(BOARD_Map.height, 10);
  EXPECT_EQ(BOARD_Map.layers, 14);
  EXPECT_EQ(BOARD_Size.width, 10);
  EXPECT_EQ(BOARD_Size.cells, 1400);
  int on = 0;
  for (uint8_t s : BOARD_Map.shape) on += s;
  // The nine columns are the 3 x 3 square at the corner, x and y 0..2, on a 10 x 10 board.
  EXPECT_EQ(on, 9);
  EXPECT_EQ(BOARD_Map.shape[0 + 0 * 10], 1);
  EXPECT_EQ(BOARD_Map.shape[2 + 2 * 10], 1);
  EXPECT_EQ(BOARD_Map.shape[3], 0);
  EXPECT_FLOAT_EQ(BOARD_Map.ceilings[99], 1000.0f);
  EXPECT_FLOAT_EQ(orbitAngle, 0.15f);
  EXPECT_FLOAT_EQ(orbitDistance, 2.5f);
  EXPECT_EQ(measured, 1);
}

TEST_F(LevelTest, CaptureTakesEachBlockOnceAtItsBase) {
  BOARD_Map.width = BOARD_Map.height = 4;
  // Map and size are set together by hand, before the first index is worked out: the default 10 x
  // 10 would place the blocks in other cells.
  BOARD_Size = {4, 4, 14, 224};
  LevelGrid[BOARD_CellIndex(3, 3, 3)] = BT_GREEN;   // stale: the cell is empty now
  Put(BT_RED, 0, 0, 0);
  // Covers eight cells of the board grid; seven of them hold the filler, which the capture must
  // pass over.
  Put(BT_BLOCK2, 1, 1, 0);
  Put(BT_PURPLE, 1, 1, 2);
  LEVEL_CaptureBoard();
  EXPECT_EQ(GridAt(0, 0, 0), BT_RED);
  EXPECT_EQ(GridAt(1, 1, 0), BT_BLOCK2);
  EXPECT_EQ(GridAt(2, 2, 1), 0);
  EXPECT_EQ(GridAt(1, 1, 1), 0);
  EXPECT_EQ(GridAt(1, 1, 2), BT_PURPLE);
  EXPECT_EQ(GridAt(3, 3, 3), 0);
  int n = 0;
  // Together with the three cells checked above, a count of 3 shows that neither filler cells nor
  // the stale one were captured.
  for (int32_t t : LevelGrid) n += t != 0;
  EXPECT_EQ(n, 3);
}

TEST_F(LevelTest, TrimToShapeDropsBlocksOutsideTheShape) {
  ASSERT_TRUE(Read("PUZZLE DIM 3 2 SHA 1 1 1 1 1 1 BLK 0 0 0 Red BLK 1 1 0 Blue BLK 1 1 5 Blue "
                   "BLK 1 0 3 Green BLK 2 1 0 Red BLK 2 0 2 Yellow END"));
  // The load has called the measure hook already; the two trims are counted from here.
  measured = 0;
  LEVEL_TrimToShape();   // every column is on the board: nothing goes
  EXPECT_EQ(GridAt(1, 1, 5), BT_BLUE);
  // (1, 1) and (2, 0) leave the board: all their layers empty, the rest stay.
  BOARD_Map.shape[1 + 1 * 3] = 0;
  // The shape index is x + y * 3: (1, 1) is column 4 and (2, 0) is column 2. A trim that took the
  // layers or sides wrongly would empty (1, 0) or (2, 1) instead.
  BOARD_Map.shape[2 + 0 * 3] = 0;
  LEVEL_TrimToShape();
  EXPECT_EQ(GridAt(0, 0, 0), BT_RED);
  EXPECT_EQ(GridAt(1, 1, 0), 0);
  EXPECT_EQ(GridAt(1, 1, 5), 0);
  EXPECT_EQ(GridAt(2, 0, 2), 0);
  EXPECT_EQ(GridAt(1, 0, 3), BT_GREEN);
  EXPECT_EQ(GridAt(2, 1, 0), BT_RED);
  // Each trim measures the board once, even the first, which removed nothing.
  EXPECT_EQ(measured, 2);
}

/*---- saving ----*/

TEST_F(LevelTest, SafeNames) {
  struct Case {
    std::u16string in, out;
  };
  // Slashes, backslashes, colons, control characters and leading dots become one underscore each,
  // so "../../escape" keeps its second pair of dots but has no separator left. Letters such as the
  // e with dots are kept, and a long name is cut to 31 characters.
  const Case cases[] = {
      {u"MY LEVEL", u"MY LEVEL"},
      {u"../../escape", u"___.._escape"},
      {u"a/b\\c:d", u"a_b_c_d"},
      {u".hidden", u"_hidden"},
      {u"tab\there\n", u"tab_here_"},
      {u"Zoë's level", u"Zoë's level"},
      {u"0123456789012345678901234567890123456789", u"0123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    char16_t out[LEVEL_NAME_MAX];
    LEVEL_SafeName(c.in.c_str(), out, LEVEL_NAME_MAX);
    EXPECT_EQ(std::u16string(out), c.out) << UTF_ToUtf8(c.in);
  }
}

TEST_F(LevelTest, TypedNamesCannotLeaveTheLevelsFolder) {
  fs::create_directories(dir / "Custom");
  // The five names stay different after cleaning, for example ".." becomes "__" and "sub/dir/x"
  // becomes "sub_dir_x", so no save replaces another.
  for (const char16_t* name : {u"../../outside", u"/tmp/abs", u"..\\up", u"..", u"sub/dir/x"}) {
    ASSERT_TRUE(LEVEL_Save(name)) << UTF_ToUtf8(name);
  }
  int inside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".lev") continue;
    EXPECT_EQ(entry.path().parent_path(), dir / "Custom") << entry.path();
    inside++;
  }
  // Each of the five saves succeeded, so finding five files in Custom means that none went
  // elsewhere.
  EXPECT_EQ(inside, 5);
  char16_t path[SYS_PATH_MAX];
  ASSERT_TRUE(LEVEL_NamedPath(u"../x", path, SYS_PATH_MAX));
  EXPECT_EQ(fs::path(UTF_ToUtf8(path)).parent_path(), dir / "Custom");
  // An empty name has no path, just as it cannot be saved.
  EXPECT_FALSE(LEVEL_NamedPath(u"", path, SYS_PATH_MAX));
}

TEST_F(LevelTest, SaveRefusals) {
  EXPECT_FALSE(LEVEL_Save(nullptr));
  EXPECT_FALSE(LEVEL_Save(u""));
  // A refused name must not replace the current one.
  EXPECT_EQ(std::u16string(LevelName), u"MY LEVEL");
  // The folder is a file: nothing can be saved, and the failure is logged.
  WriteFile(dir / "Blocked", "x");
  // Points the level folder at a plain file, so creating anything inside it fails on each
  // platform, whatever the user's rights.
  UTF_Copy(LevelFolder, SYS_PATH_MAX, UTF_FromUtf8((dir / "Blocked").string()).c_str());
  EXPECT_FALSE(LEVEL_Save(u"Lost"));
  EXPECT_NE(Log().find("Level not saved : Lost.lev"), std::string::npos);
  LevelFolder[0] = 0;
}

TEST_F(LevelTest, SaveReplacesTheOldFileWhole) {
  Put(BT_RED, 0, 0, 0);
  ASSERT_TRUE(LEVEL_Save(u"Again"));
  // The second save is of an empty board. Its text is shorter than the first, so remains of the
  // old file would show up as a BLK line.
  BOARD_ClearBlockPointers();
  ASSERT_TRUE(LEVEL_Save(u"Again"));
  const std::string text = ReadFile(dir / "Custom" / "Again.lev");
  EXPECT_EQ(Count(text, "BLK"), 0u);
  // No temporary file may be left beside the level after a successful save.
  EXPECT_FALSE(fs::exists(dir / "Custom" / "Again.lev.tmp"));
}

/*---- the game's own levels ----*/

struct ContentLevel {
  // The name under which the archive holds the level; it starts with LEV_.
  std::string cid;
  fs::path file;
};

// The LEV items of the archive's manifests, with their source files.
std::vector<ContentLevel> ContentLevels() {
  // The manifest gives source paths relative to the content folder, so they are joined to it here.
  const fs::path content = fs::path(ZEMBROLA_SOURCE_DIR) / "content";
  std::vector<ContentLevel> levels;
  for (const ManifestLine& line : testcontent::ManifestLines()) {
    if (line.cid.rfind("LEV_", 0) == 0) levels.push_back({line.cid, content / line.source});
  }
  return levels;
}

// Size of the group a block at cell would start, grouped as the matching
// pass groups them: the same type, or the same colour other than none.
int32_t GroupAt(int32_t cell, std::vector<bool>& seen) {
  // A flood fill with an explicit stack over the six neighbours. The caller passes the same seen
  // list for each start, so a group is measured once, from its first cell. The starting cell must
  // not be empty.
  const int32_t plane = BOARD_Map.width * BOARD_Map.height;
  const int32_t type = LevelGrid[cell];
  const int32_t colour = BLOCK_Types[type].colour;
  std::vector<int32_t> open = {cell};
  // Cells are marked when they are put on the stack, not when taken off; otherwise one reached
  // from two sides would be counted twice.
  seen[cell] = true;
  int32_t size = 0;
  while (!open.empty()) {
    const int32_t at = open.back();
    open.pop_back();
    size++;
    // Undoes x + y * width + z * plane. On a 4 x 3 board cell 22 gives z = 22 / 12 = 1, y = 10 / 4
    // = 2 and x = 22 % 4 = 2.
    const int32_t x = at % BOARD_Map.width, y = at % plane / BOARD_Map.width, z = at / plane;
    const int32_t steps[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const auto& d : steps) {
      // BOARD_CellIndex does not test the top layer, so the fill has to stop there itself. Steps
      // off the sides or below the floor come back as -1.
      if (z + d[2] >= BOARD_LAYERS) continue;
      const int32_t next = BOARD_CellIndex(x + d[0], y + d[1], z + d[2]);
      if (next < 0 || seen[next] || !LevelGrid[next]) continue;
      const int32_t other = LevelGrid[next];
      // Colour 0 means none, so two such blocks join only when their types are equal. A red block
      // and a red slider join by colour.
      if (other != type && (colour == 0 || BLOCK_Types[other].colour != colour)) continue;
      seen[next] = true;
      open.push_back(next);
    }
  }
  return size;
}

TEST_F(LevelTest, ManifestListsEveryContentLevel) {
  std::set<fs::path> listed;
  for (const ContentLevel& level : ContentLevels()) {
    EXPECT_TRUE(fs::exists(level.file)) << level.file;
    // Canonical paths make the comparison below independent of how the manifest spells a path.
    listed.insert(fs::canonical(level.file));
  }
  // The opposite direction: a level file in the folder that the manifest does not list would be
  // missing from the archive.
  for (const auto& entry : fs::directory_iterator(fs::path(ZEMBROLA_SOURCE_DIR) / "content" / "levels")) {
    if (entry.path().extension() == ".lev") {
      EXPECT_TRUE(listed.count(fs::canonical(entry.path()))) << entry.path();
    }
  }
  EXPECT_GE(listed.size(), 4u);
}

TEST_F(LevelTest, ContentLevelsLoadWithoutAReport) {
  int puzzles = 0, arcades = 0;
  for (const ContentLevel& level : ContentLevels()) {
    SCOPED_TRACE(level.cid);
    LEVEL_ClearGrid();
    // Read as the game's own file, so an unknown tag shows up as a box and the quit flag, which
    // the next checks look for.
    ASSERT_TRUE(LEVEL_Load(UTF_FromUtf8(level.file.string()).c_str(), false, LevelSource::Game))
        << LEVEL_RefusalText();
    EXPECT_EQ(AppState.quit, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_GE(PlayState.timeLimit, 10);
    EXPECT_GE(PlayState.bestTime, 5);
    // Every block stands on a column of the board, and each colour clears in
    // threes or more, unless a block that changes or takes blocks is there.
    int32_t colours[6] = {};
    int32_t blocks = 0;
    bool changers = false;
    const int32_t plane = BOARD_Map.width * BOARD_Map.height;
    for (int32_t i = 0; i < BOARD_CELLS; i++) {
      if (!LevelGrid[i]) continue;
      blocks++;
      // i % plane is the column and i / plane the layer, for the board size this level has just
      // set.
      EXPECT_TRUE(BOARD_Map.shape[i % plane]) << "cell " << i;
      EXPECT_LT(i / plane, BOARD_LAYERS) << "cell " << i;
      const int32_t family = BLOCK_Types[LevelGrid[i]].family;
      // Families 1 to 5 are the colours and serve directly as indices; entry 0 stays unused.
      if (family >= 1 && family <= 5) colours[family]++;
      changers |= family == BT_BOMB3 || family == BT_CLONE || family == BT_RESPRAY_RED || family == BT_BLACKHOLE ||
                  family == BT_TELE || family == BT_ABSORB;
    }
    for (int32_t colour = 1; colour <= 5 && !changers; colour++) {
      // A colour with one or two blocks could not form a group of three. None at all is fine, as
      // are three or more.
      EXPECT_FALSE(colours[colour] > 0 && colours[colour] < 3) << colour;
    }
    // Nothing is solved before the first move: no matchable group of three at the start.
    std::vector<bool> seen(BOARD_CELLS, false);
    for (int32_t i = 0; i < BOARD_CELLS; i++) {
      // Blocks that cannot be matched do not start a group, and cells already counted in an
      // earlier group are skipped.
      if (!LevelGrid[i] || seen[i] || !BLOCK_Types[LevelGrid[i]].matchable) continue;
      EXPECT_LT(GroupAt(i, seen), 3) << "group at cell " << i;
    }
    if (LevelKind == 2) {
      puzzles++;
      EXPECT_GT(blocks, 0);
      EXPECT_GT(PlayState.moveLimit, 0);
    } else {
      EXPECT_EQ(LevelKind, 3);
      arcades++;
    }
  }
  EXPECT_GE(puzzles, 10);
  EXPECT_EQ(arcades, 5);
  EXPECT_EQ(Log().find("Level Refused"), std::string::npos);
}

TEST_F(LevelTest, ContentLevelsLoadFromTheBuiltArchive) {
  // The macro is a string literal, joined to the file name by the preprocessor's
  // neighbouring-literal rule, so it must be defined with its quotes.
  const std::string built = ZEMBROLA_BINARY_DIR "/Zembrola.lmo";
  ASSERT_TRUE(fs::exists(built)) << built << " is made by the default build (target content)";
  // Sound in every other respect, so the unknown tag is the one reason for what follows.
  const std::string broken = Level("BOGUS");
  const std::string extra = (dir / "broken.lmo").string();
  std::string error;
  ASSERT_TRUE(LMOW_Write(extra, {{"LEV_BROKEN", std::vector<uint8_t>(broken.begin(), broken.end())}}, &error))
      << error;
  // Closes the archives the fixture had open, so that the built one becomes entry 0, which the
  // loop below reads.
  LMO_Shutdown();
  ASSERT_TRUE(LMO_OpenArchive(built.c_str(), true));
  ASSERT_TRUE(LMO_OpenArchive(extra.c_str(), false));
  // The archive holds exactly the levels of the manifest.
  std::set<std::string> listed, packed;
  for (const ContentLevel& level : ContentLevels()) listed.insert(level.cid);
  for (int32_t i = 0; i < LmoArchives[0].count; i++) {
    const std::string cid = LmoArchives[0].entries[i].cid;
    if (cid.rfind("LEV_", 0) == 0) packed.insert(cid);
  }
  // Comparing whole sets catches a level left out of the archive as well as one packed without
  // being listed.
  EXPECT_EQ(packed, listed);
  for (const std::string& cid : packed) {
    EXPECT_TRUE(LEVEL_LoadCID(cid.c_str(), false)) << cid << ": " << LEVEL_RefusalText();
  }
  EXPECT_EQ(AppState.quit, 0);
  EXPECT_TRUE(boxes.empty());
  // The environment-only path must work through the archive too, and it still takes the kind from
  // the header.
  EXPECT_TRUE(LEVEL_LoadCID("LEV_SYMMETRY", true));
  EXPECT_EQ(LevelKind, 2);
  EXPECT_FALSE(LEVEL_LoadCID("LEV_NOTTHERE", false));
  // An unknown tag in the game's own level is an invalid installation.
  LEVEL_LoadCID("LEV_BROKEN", false);
  // The result of the load is not checked, since an unknown tag in the game's own level lets the
  // reading go on. The quit flag is what counts; it was still 0 before this load.
  EXPECT_EQ(AppState.quit, 1);
  LMO_Shutdown();
}

}  // namespace
