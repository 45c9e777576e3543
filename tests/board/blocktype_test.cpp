// The block-type table: names, the groups the rules test by number, and a
// few whole rows checked field by field.
#include "board/blocktype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(BlockTypeTest, TypeByNameIsExactAndCaseSensitive) {
  struct Case {
    const char* name;
    int32_t type;
  };
  // The near misses matter most: a change of case or a trailing blank must fail. Unknown and empty
  // names give 0, which is also the row called Nothing, so a caller cannot tell that name from a
  // failed lookup.
  const Case cases[] = {
      {"Red", 1},          {"red", 0},           {"RED", 0},         {"Nothing", 0},
      {"Block4", 43},      {"RedSlider", 7},     {"ResprayYellow", 33}, {"Scenery01", 19},
      {"", 0},             {"Red ", 0},          {"Nope", 0},        {"Tele", 38},
  };
  for (const Case& c : cases) EXPECT_EQ(BLOCK_TypeByName(c.name), c.type) << c.name;
  EXPECT_EQ(BLOCK_TypeByName(nullptr), 0);
}

TEST(BlockTypeTest, EveryKeyNameFindsItsOwnRow) {
  // Starts at 1 because 0 is the answer for "not found". The round trip also proves that the names
  // are unique: of two rows sharing a name, one would get the other's number back.
  for (int32_t type = 1; type < BLOCK_TYPE_COUNT; type++) {
    ASSERT_NE(BLOCK_Types[type].keyName, nullptr);
    EXPECT_EQ(BLOCK_TypeByName(BLOCK_Types[type].keyName), type) << BLOCK_Types[type].keyName;
    EXPECT_NE(BLOCK_Types[type].editorName, nullptr);
    EXPECT_NE(BLOCK_Types[type].model, nullptr);
  }
}

TEST(BlockTypeTest, SlidersAndStaticsShareTheirColoursFamily) {
  for (int32_t colour = 1; colour <= 5; colour++) {
    // The numbering is regular: colour 3 has its plain block at 3, its slider at 9 and its static
    // at 15. Reordering the types would break this arithmetic.
    const int32_t plain = colour, slider = 6 + colour, statik = 12 + colour;
    EXPECT_EQ(BLOCK_Types[plain].colour, colour);
    EXPECT_EQ(BLOCK_Types[plain].family, plain);
    EXPECT_EQ(BLOCK_Types[slider].family, plain) << slider;
    EXPECT_EQ(BLOCK_Types[statik].family, plain) << statik;
    EXPECT_EQ(BLOCK_Types[slider].colour, colour);
    EXPECT_EQ(BLOCK_Types[statik].colour, colour);
    EXPECT_TRUE(BLOCK_Types[slider].slider);
    // A static cannot be moved by the player but still takes part in matches, so the two flags
    // must not be treated as one.
    EXPECT_FALSE(BLOCK_Types[statik].movable);
    EXPECT_TRUE(BLOCK_Types[statik].matchable);
  }
  // Metal follows the same spacing with 6, 12 and 18 but is checked apart, because it is a family
  // without a colour number.
  EXPECT_EQ(BLOCK_Types[BT_METAL_SLIDER].family, BT_METAL);
  EXPECT_EQ(BLOCK_Types[BT_METAL_SCENERY].family, BT_METAL);
}

TEST(BlockTypeTest, GroupsTestedByNumber) {
  for (int32_t type = 0; type < BLOCK_TYPE_COUNT; type++) {
    const BlockType& t = BLOCK_Types[type];
    const bool big = type >= 41 && type <= 43;
    EXPECT_EQ(t.size > 1, big) << type;
    EXPECT_EQ(BLOCK_IsBomb(type), type >= 23 && type <= 27) << type;
    // The limit stands only on the row that heads a family. The other bombs have 0 although they
    // share the limit of BT_BOMB3, so it has to be looked up through the family.
    const bool limited = type == BT_BOMB3 || type == BT_RESPRAY_RED || type == BT_MAGNET ||
                         type == BT_BLACKHOLE || type == BT_TELE;
    EXPECT_EQ(t.familyLimit != 0, limited) << type;
    // The table is shared by the whole program and this count changes at run time, so it must be
    // back at 0 after any test that ran before.
    EXPECT_EQ(t.liveCount, 0);
  }
  EXPECT_EQ(BLOCK_Types[BT_BLOCK2].size, 2);
  EXPECT_EQ(BLOCK_Types[BT_BLOCK3].size, 3);
  EXPECT_EQ(BLOCK_Types[BT_BLOCK4].size, 4);
  EXPECT_EQ(BLOCK_Types[BT_BOMB3].familyLimit, 15);
  for (int32_t type = BT_BOMB3; type <= BT_MINE; type++) EXPECT_EQ(BLOCK_Types[type].family, BT_BOMB3);
  for (int32_t type = BT_RESPRAY_RED; type <= BT_RESPRAY_YELLOW; type++)
    EXPECT_EQ(BLOCK_Types[type].family, BT_RESPRAY_RED);
  for (int32_t type = BT_BLOCK1; type <= BT_BLOCK4; type++) EXPECT_EQ(BLOCK_Types[type].family, BT_SCENERY01);
  // Numbers outside the range must simply give false: -1 is no type at all, and 28 is the first
  // one after the mine.
  EXPECT_FALSE(BLOCK_IsBomb(-1));
  EXPECT_FALSE(BLOCK_IsBomb(28));
}

// A missing model is a null pointer, which a std::string cannot be built from. The dash stands in
// for it, so two missing names compare equal and a missing one differs from a real one.
static std::string Text(const char* s) { return s ? s : "-"; }

TEST(BlockTypeTest, WholeRows) {
  struct Row {
    int32_t type;
    const char *key, *editor, *model, *inner, *odd;
    int32_t size, limit, family, colour;
    uint8_t flags[5];
    int32_t disco;
    float popup[3];
  };
  const Row rows[] = {
      {0, "Nothing", "NULL", "BFM_NULL", nullptr, nullptr, 1, 0, 0, 0, {0, 0, 0, 0, 0}, 0, {0.4f, 0.4f, 0.4f}},
      {3, "Blue", "Blue", "BFM_COLOR03", nullptr, nullptr, 1, 0, 3, 3, {1, 1, 0, 1, 1}, 5, {0, 0.08f, 0.6f}},
      {10, "PurpleSlider", "Slide Purple", "BFM_SLIDEFRAME", "BFM_S_COLOR04", nullptr, 1, 0, 4, 4,
       {1, 1, 1, 1, 1}, 6, {0.4f, 0, 0.4f}},
      {18, "MetalScenery", "Static Metal", "BFM_B_METAL01", nullptr, nullptr, 1, 0, 6, 0, {0, 0, 0, 1, 1}, 0,
       {0.25f, 0.25f, 0.25f}},
      {19, "Scenery01", "Scenery", "BFM_SCENERY01EVEN", nullptr, "BFM_SCENERY01ODD", 1, 0, 19, 0,
       {0, 0, 0, 0, 0}, 0, {0.25f, 0.25f, 0.25f}},
      {27, "Mine", "Mine", "BFM_BARREL", nullptr, nullptr, 1, 0, 23, 0, {0, 0, 0, 1, 0}, 0, {0.25f, 0.25f, 0.25f}},
      {28, "Clone", "Clone", "BFM_COLOR01", nullptr, nullptr, 1, 0, 28, 0, {0, 1, 0, 1, 0}, 0, {0.25f, 0.25f, 0.25f}},
      {35, "BlackHole", "Black Hole", "BFM_SB_BLACKHOLE", nullptr, nullptr, 1, 5, 35, 0, {0, 0, 0, 0, 0}, 0,
       {0.25f, 0.25f, 0.25f}},
      {36, "Gem", "Gem", "BFM_GEMBOX01", "BFM_GEM01", nullptr, 1, 0, 36, 99, {0, 1, 0, 1, 0}, 0, {0.25f, 0.25f, 0.25f}},
      {37, "Crystal", "Crystal", "BFM_GEMBOX01", "BFM_GEM02", nullptr, 1, 0, 37, 0, {1, 1, 0, 1, 0}, 0,
       {0.25f, 0.25f, 0.25f}},
      {38, "Tele", "Tele", "BFM_TELE", nullptr, nullptr, 1, 5, 38, 0, {0, 0, 0, 1, 0}, 0, {0, 0, 0}},
      {43, "Block4", "4by4 Block", "BFM_BLOCK4", nullptr, nullptr, 4, 0, 19, 0, {0, 0, 0, 0, 0}, 0, {0, 0, 0}},
  };
  for (const Row& r : rows) {
    const BlockType& t = BLOCK_Types[r.type];
    SCOPED_TRACE(r.type);
    EXPECT_STREQ(t.keyName, r.key);
    EXPECT_STREQ(t.editorName, r.editor);
    EXPECT_STREQ(t.model, r.model);
    EXPECT_EQ(Text(t.innerModel), Text(r.inner));
    EXPECT_EQ(Text(t.oddModel), Text(r.odd));
    EXPECT_EQ(t.size, r.size);
    EXPECT_EQ(t.familyLimit, r.limit);
    EXPECT_EQ(t.family, r.family);
    EXPECT_EQ(t.colour, r.colour);
    // The order must match the flags in the rows above: matchable, movable, slider, falls, shadow.
    // Swapping two here would check each against the wrong column.
    const uint8_t flags[5] = {t.matchable, t.movable, t.slider, t.falls, t.shadow};
    for (int i = 0; i < 5; i++) EXPECT_EQ(flags[i], r.flags[i]) << "flag " << i;
    EXPECT_EQ(t.disco, r.disco);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(t.popup[i], r.popup[i]);
  }
}

TEST(BlockTypeTest, OnlySlidersSlideAndOnlyTheColourFamiliesDisco) {
  for (int32_t type = 0; type < BLOCK_TYPE_COUNT; type++) {
    const BlockType& t = BLOCK_Types[type];
    // The range includes 12, the metal slider, which slides like the coloured ones but has no
    // disco value.
    EXPECT_EQ(t.slider != 0, type >= 7 && type <= 12) << type;
    const bool colourFamily = t.family >= 1 && t.family <= 5;
    EXPECT_EQ(t.disco != 0, colourFamily) << type;
    if (colourFamily) {
      // Blue, family 3, has 5, and its slider and static have the same, because the value follows
      // the family and not the type.
      EXPECT_EQ(t.disco, t.family + 2) << type;
    }
  }
}
