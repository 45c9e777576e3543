// The block-type table, as the board's rules, the .lev files and the editor
// read it; index = type number.
#include "board/blocktype.h"

#include <cstring>

// clang-format off
// key name, size, family limit, family, editor name, model, inner model,
// odd-cell model, colour, matchable, movable, slider, falls, shadow, disco,
// pop-up colour, live count
BlockType BLOCK_Types[BLOCK_TYPE_COUNT] = {
    {"Nothing", 1, 0, 0, "NULL", "BFM_NULL", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.4f, 0.4f, 0.4f}, 0},  // 0
    {"Red", 1, 0, 1, "Red", "BFM_COLOR01", nullptr, nullptr, 1, 1, 1, 0, 1, 1, 3, {0.4f, 0.0f, 0.0f}, 0},  // 1
    {"Green", 1, 0, 2, "Green", "BFM_COLOR02", nullptr, nullptr, 2, 1, 1, 0, 1, 1, 4, {0.0f, 0.25f, 0.0f}, 0},  // 2
    {"Blue", 1, 0, 3, "Blue", "BFM_COLOR03", nullptr, nullptr, 3, 1, 1, 0, 1, 1, 5, {0.0f, 0.08f, 0.6f}, 0},  // 3
    {"Purple", 1, 0, 4, "Purple", "BFM_COLOR04", nullptr, nullptr, 4, 1, 1, 0, 1, 1, 6, {0.4f, 0.0f, 0.4f}, 0},  // 4
    {"Yellow", 1, 0, 5, "Yellow", "BFM_COLOR05", nullptr, nullptr, 5, 1, 1, 0, 1, 1, 7, {0.4f, 0.4f, 0.0f}, 0},  // 5
    {"Metal", 1, 0, 6, "Metal", "BFM_METAL01", nullptr, nullptr, 0, 0, 1, 0, 1, 1, 0, {0.25f, 0.25f, 0.25f}, 0},  // 6
    {"RedSlider", 1, 0, 1, "Slide Red", "BFM_SLIDEFRAME", "BFM_S_COLOR01", nullptr, 1, 1, 1, 1, 1, 1, 3, {0.4f, 0.0f, 0.0f}, 0},  // 7
    {"GreenSlider", 1, 0, 2, "Slide Green", "BFM_SLIDEFRAME", "BFM_S_COLOR02", nullptr, 2, 1, 1, 1, 1, 1, 4, {0.0f, 0.25f, 0.0f}, 0},  // 8
    {"BlueSlider", 1, 0, 3, "Slide Blue", "BFM_SLIDEFRAME", "BFM_S_COLOR03", nullptr, 3, 1, 1, 1, 1, 1, 5, {0.0f, 0.08f, 0.6f}, 0},  // 9
    {"PurpleSlider", 1, 0, 4, "Slide Purple", "BFM_SLIDEFRAME", "BFM_S_COLOR04", nullptr, 4, 1, 1, 1, 1, 1, 6, {0.4f, 0.0f, 0.4f}, 0},  // 10
    {"YellowSlider", 1, 0, 5, "Slide Yellow", "BFM_SLIDEFRAME", "BFM_S_COLOR05", nullptr, 5, 1, 1, 1, 1, 1, 7, {0.4f, 0.4f, 0.0f}, 0},  // 11
    {"MetalSlider", 1, 0, 6, "Slide Metal", "BFM_SLIDEFRAME", "BFM_S_METAL01", nullptr, 0, 0, 1, 1, 1, 1, 0, {0.25f, 0.25f, 0.25f}, 0},  // 12
    {"RedScenery", 1, 0, 1, "Static Red", "BFM_B_COLOR01", nullptr, nullptr, 1, 1, 0, 0, 1, 1, 3, {0.4f, 0.0f, 0.0f}, 0},  // 13
    {"GreenScenery", 1, 0, 2, "Static Green", "BFM_B_COLOR02", nullptr, nullptr, 2, 1, 0, 0, 1, 1, 4, {0.0f, 0.25f, 0.0f}, 0},  // 14
    {"BlueScenery", 1, 0, 3, "Static Blue", "BFM_B_COLOR03", nullptr, nullptr, 3, 1, 0, 0, 1, 1, 5, {0.0f, 0.08f, 0.6f}, 0},  // 15
    {"PurpleScenery", 1, 0, 4, "Static Purple", "BFM_B_COLOR04", nullptr, nullptr, 4, 1, 0, 0, 1, 1, 6, {0.4f, 0.0f, 0.4f}, 0},  // 16
    {"YellowScenery", 1, 0, 5, "Static Yellow", "BFM_B_COLOR05", nullptr, nullptr, 5, 1, 0, 0, 1, 1, 7, {0.4f, 0.4f, 0.0f}, 0},  // 17
    {"MetalScenery", 1, 0, 6, "Static Metal", "BFM_B_METAL01", nullptr, nullptr, 0, 0, 0, 0, 1, 1, 0, {0.25f, 0.25f, 0.25f}, 0},  // 18
    {"Scenery01", 1, 0, 19, "Scenery", "BFM_SCENERY01EVEN", nullptr, "BFM_SCENERY01ODD", 0, 0, 0, 0, 0, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 19
    {"Crumble1", 1, 0, 20, "Crumble1", "BFM_CRUMBLE01", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 20
    {"Crumble2", 1, 0, 21, "Crumble2", "BFM_CRUMBLE02", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 21
    {"Crumble3", 1, 0, 22, "Crumble3", "BFM_CRUMBLE03", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 22
    {"Bomb3", 1, 15, 23, "Bomb3", "BFM_SB_BOMB3", nullptr, nullptr, 0, 0, 1, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 23
    {"Bomb2", 1, 0, 23, "Bomb2", "BFM_SB_BOMB2", nullptr, nullptr, 0, 0, 1, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 24
    {"Bomb1", 1, 0, 23, "Bomb1", "BFM_SB_BOMB1", nullptr, nullptr, 0, 0, 1, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 25
    {"Bomb0", 1, 0, 23, "Bomb0", "BFM_SB_BOMB0", nullptr, nullptr, 0, 0, 1, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 26
    {"Mine", 1, 0, 23, "Mine", "BFM_BARREL", nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 27
    {"Clone", 1, 0, 28, "Clone", "BFM_COLOR01", nullptr, nullptr, 0, 0, 1, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 28
    {"ResprayRed", 1, 5, 29, "Spray Red", "BFM_SB_RESPRAYR", nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 29
    {"ResprayGreen", 1, 0, 29, "Spray Green", "BFM_SB_RESPRAYG", nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 30
    {"ResprayBlue", 1, 0, 29, "Spray Blue", "BFM_SB_RESPRAYB", nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 31
    {"ResprayPurple", 1, 0, 29, "Spray Purple", "BFM_SB_RESPRAYP", nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 32
    {"ResprayYellow", 1, 0, 29, "Spray Yellow", "BFM_SB_RESPRAYY", nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 33
    {"Magnet", 1, 5, 34, "Magnet", "BFM_SB_MAGNET", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 34
    {"BlackHole", 1, 5, 35, "Black Hole", "BFM_SB_BLACKHOLE", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 35
    {"Gem", 1, 0, 36, "Gem", "BFM_GEMBOX01", "BFM_GEM01", nullptr, 99, 0, 1, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 36
    {"Crystal", 1, 0, 37, "Crystal", "BFM_GEMBOX01", "BFM_GEM02", nullptr, 0, 1, 1, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f}, 0},  // 37
    {"Tele", 1, 5, 38, "Tele", "BFM_TELE", nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, {0.0f, 0.0f, 0.0f}, 0},  // 38
    {"Absorb", 1, 0, 39, "Absorb", "BFM_ABSORB1", nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, {0.0f, 0.0f, 0.0f}, 0},  // 39
    {"Block1", 1, 0, 19, "1by1 Block", "BFM_BLOCK1", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.0f, 0.0f, 0.0f}, 0},  // 40
    {"Block2", 2, 0, 19, "2by2 Block", "BFM_BLOCK2", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.0f, 0.0f, 0.0f}, 0},  // 41
    {"Block3", 3, 0, 19, "3by3 Block", "BFM_BLOCK3", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.0f, 0.0f, 0.0f}, 0},  // 42
    {"Block4", 4, 0, 19, "4by4 Block", "BFM_BLOCK4", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, {0.0f, 0.0f, 0.0f}, 0},  // 43
};
// clang-format on

int32_t BLOCK_TypeByName(const char* name) {
  // strcmp needs two real strings, so a null name is answered before the scan. It gives the same 0
  // as a name that no row holds, so a caller cannot tell the two apart by the result. That 0 still
  // indexes the table, at the Nothing row, so the result can go straight into BLOCK_Types without
  // a further range check.
  if (!name) return BT_NOTHING;
  // The row index is the type number returned, so the rows must stay in the order of the BT_
  // numbers: a row inserted in the middle without renumbering would make every later name load as
  // its neighbour. Row 0 is left out because it needs no match: the text "Nothing" runs through
  // all 43 other rows and still ends at 0.
  for (int32_t type = 1; type < BLOCK_TYPE_COUNT; type++) {
    // The comparison covers the whole text and minds upper and lower case: "Red" gives 1 and
    // "RedSlider" gives 7, while "red" finds no row. Only the key name counts, so the editor name
    // "Slide Red" is not found either. LEVEL_WriteText writes the same keyName into BLK lines, so
    // changing a key here makes level files saved with the old one lose those blocks on loading.
    if (strcmp(BLOCK_Types[type].keyName, name) == 0) return type;
  }
  // An unknown name is no error for the level reader. LEVEL_ReadBlock stores this 0 in the cell,
  // so a BLK line with a misspelt key reads as an empty cell, even where an earlier line had put a
  // block. The line's layer still counts towards the stack height there.
  return BT_NOTHING;
}

// This is a plain range test, so the five types must keep neighbouring numbers, and a type added
// between 23 and 27 would count as a bomb too. Crumble3 (22) and Clone (28) lie just outside. The
// table is not read, so numbers that are no type, such as -1 or 44, simply give false and need no
// check beforehand. The same five rows share family 23, whose row holds the limit of 15.
bool BLOCK_IsBomb(int32_t type) { return type >= BT_BOMB3 && type <= BT_MINE; }
