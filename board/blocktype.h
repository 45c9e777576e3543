// The block types: one static row per type number with what the rules, the
// level files, the editor and the drawing know of it. Only the live counts
// change; the rules recount them every pass.
#pragma once
#include <cstdint>

constexpr int BLOCK_TYPE_COUNT = 44;

// Colour codes of the table.
enum : int32_t {
  BLOCK_COLOUR_NONE = 0,
  BLOCK_COLOUR_RED = 1,
  BLOCK_COLOUR_GREEN = 2,
  BLOCK_COLOUR_BLUE = 3,
  BLOCK_COLOUR_PURPLE = 4,
  BLOCK_COLOUR_YELLOW = 5,
  BLOCK_COLOUR_GEM = 99,
};

// Type numbers, as the rules name them (index into BLOCK_Types).
enum : int32_t {
  BT_NOTHING = 0,
  BT_RED = 1, BT_GREEN, BT_BLUE, BT_PURPLE, BT_YELLOW,
  BT_METAL = 6,
  BT_RED_SLIDER = 7, BT_GREEN_SLIDER, BT_BLUE_SLIDER, BT_PURPLE_SLIDER, BT_YELLOW_SLIDER,
  BT_METAL_SLIDER = 12,
  BT_RED_SCENERY = 13, BT_GREEN_SCENERY, BT_BLUE_SCENERY, BT_PURPLE_SCENERY, BT_YELLOW_SCENERY,
  BT_METAL_SCENERY = 18,
  BT_SCENERY01 = 19,
  BT_CRUMBLE1 = 20, BT_CRUMBLE2, BT_CRUMBLE3,
  BT_BOMB3 = 23, BT_BOMB2, BT_BOMB1, BT_BOMB0,
  BT_MINE = 27,
  BT_CLONE = 28,
  BT_RESPRAY_RED = 29, BT_RESPRAY_GREEN, BT_RESPRAY_BLUE, BT_RESPRAY_PURPLE, BT_RESPRAY_YELLOW,
  BT_MAGNET = 34,
  BT_BLACKHOLE = 35,
  BT_GEM = 36,
  BT_CRYSTAL = 37,
  BT_TELE = 38,
  BT_ABSORB = 39,
  BT_BLOCK1 = 40, BT_BLOCK2, BT_BLOCK3, BT_BLOCK4,
};

struct BlockType {
  const char* keyName;      // name in .lev BLK lines
  int32_t     size;         // cells per side (big blocks 2..4)
  int32_t     familyLimit;  // editor placement limit of the family, 0 = none
  int32_t     family;       // row whose limit and live count apply
  const char* editorName;   // shown by the editor's palette
  const char* model;        // mesh name
  const char* innerModel;   // none, or the mesh carried inside
  const char* oddModel;     // none, or the mesh on cells with odd x + y + z
  int32_t     colour;       // BLOCK_COLOUR_*
  uint8_t     matchable;
  uint8_t     movable;      // the player may drag it
  uint8_t     slider;
  uint8_t     falls;        // falls with gravity, can be lifted or carried
  uint8_t     shadow;
  int32_t     disco;        // disco pattern started when matched, 0 none
  float       popup[3];     // r, g, b of its score pop-ups and highlight
  int32_t     liveCount;    // living blocks of this family (recounted)
};

extern BlockType BLOCK_Types[BLOCK_TYPE_COUNT];

// The first type 1..43 whose key name equals the text exactly; 0 when none.
int32_t BLOCK_TypeByName(const char* name);
// Bomb3, Bomb2, Bomb1, Bomb0 and Mine (23..27).
bool BLOCK_IsBomb(int32_t type);
// A type number that indexes the table.
inline bool BLOCK_IsValidType(int32_t type) { return type >= 0 && type < BLOCK_TYPE_COUNT; }
