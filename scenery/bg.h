// The two background layers behind the room: textured grids far in front of
// the camera, turned with its orbit and pitch, scrolled, distorted by an
// animation and tinted by a colour mode; layer 0 also drives the scene fog.
// The layer records themselves are the level file's (board/level.h); this
// module keeps the edited layer, the store and the drawing. The room nodes
// with a "BG" section draw them every frame.
#pragma once
#include <cstdint>
#include <string>

#include "board/level.h"

constexpr float BG_DISTANCE_0 = 380.0f;
constexpr float BG_DISTANCE_1 = 375.0f;
constexpr int32_t BG_COLUMNS = 6;   // vertices across a layer's grid
constexpr int32_t BG_ROWS = 5;      // vertices down

enum : int32_t {
  BG_ANIM_NONE = 0, BG_ANIM_WARP, BG_ANIM_SCALE, BG_ANIM_PINCH, BG_ANIM_ROCK, BG_ANIM_RANDOM, BG_ANIM_ROTATE,
  BG_ANIM_COUNT
};
enum : int32_t {
  BG_COLOUR_NOT_USED = 0, BG_COLOUR_PULSE = 1, BG_COLOUR_COLORFUL = 4, BG_COLOUR_BLINK = 5, BG_COLOUR_BLEND = 7,
  BG_COLOUR_COUNT = 8
};
constexpr int32_t BG_MERGE_COUNT = 5;

// The name tables of the editor and the reader, each ending with "".
extern const char* const BG_MergeNames[BG_MERGE_COUNT + 1];
extern const char* const BG_AnimNames[BG_ANIM_COUNT + 1];
extern const char* const BG_ColourNames[BG_COLOUR_COUNT + 1];

extern BgLayer* BgEdited;   // where the editor puts values: layer 0 or layer 1

struct BgStoreRec {
  BgLayer layers[2];
  int32_t mergeMode = -1;   // -1 while the store has never been filled
};
extern BgStoreRec BgStore;

void BG_SetDefaults(BgLayer* layer);   // the frame colour keeps its value
// Both layers to defaults, merge mode 0, layer 0 edited; the first reset of
// the run also fills the store.
void BG_Reset();
void BG_Store();
void BG_Recall();   // nothing while the store was never filled
// The layer's tags in the level file's layout.
void BG_Write(std::string& out, const BgLayer& layer);
// The layer's texture name as typed: blanks become '_' so the name stays
// one word in the file, cut to 31 characters.
void BG_SetTextureName(BgLayer* layer, const char* name);
// The environment of the stock level of that title (the category is not
// used); layer 0 is the edited layer afterwards. False when there is none.
bool BG_LoadPreset(const char* category, const char* title);

// The layers of this frame, unless the editor is calm or effects are low.
void BG_Draw();
void BG_DrawLayer(BgLayer* layer, const char* suffix, int32_t blend, bool second, float distance);
// Ambient light and the scene's vertex fog, before the world is drawn.
void BG_SetFog();

/*---- the drawing's arithmetic, for the draw and its tests ----*/

// The tint of a colour mode at the game clock: r, g, b in out (alpha 1).
void BG_ModeColour(const BgLayer& layer, float clock, float out[3]);
// Layer 1 is drawn with the blend mode of the merge mode (0 for none).
int32_t BG_MergeBlend(int32_t mergeMode);
// The texture a layer draws with: "TEX_B_" + its name, else TEX_B_BG00
// (logged once per name), else 0. A name whose texture or material id would
// pass 31 characters counts as missing.
int32_t BG_LayerTexture(const BgLayer& layer, const char* suffix, char* textureName, int32_t size);
// One layer's grid: the vertex positions and texture coordinates before
// the scrolls are added. q is the animation phase (layer 1 adds pi), right,
// forward and up the view's axes; r1 and r2 the RANDOM shake.
struct BgGrid {
  Vector position[BG_ROWS][BG_COLUMNS];
  float  u[BG_ROWS][BG_COLUMNS];
  float  v[BG_ROWS][BG_COLUMNS];
};
void BG_BuildGrid(const BgLayer& layer, const Vector& right, const Vector& forward, const Vector& up,
                  float distance, float q, float r1, float r2, BgGrid* grid);
