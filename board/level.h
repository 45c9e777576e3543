// Level files (.lev) and the level grid: the reader and writer of the text
// format, the grid of block types a board is built from, and the small grid
// operations of the editor and the level start. The two background layer
// records the files carry are held here as plain data for the scenery.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "shell/paths.h"

constexpr int LEVEL_NAME_MAX = 32;      // current level name: 31 characters and a NUL
constexpr int LEVEL_TOKEN_MAX = 31;     // tags, numbers and texture names
constexpr int LEVEL_KEY_MAX = 63;       // block key names of BLK lines
constexpr int LEVEL_TEXTURE_MAX = 32;   // texture name with its NUL

// One background layer as a level file stores it.
struct BgLayer {
  char    texture[LEVEL_TEXTURE_MAX];   // the image is "TEX_B_" + texture
  float   xScale;
  float   yScale;
  float   yOffset;
  int32_t animType;                     // 0 NONE .. 6 ROTATE
  float   animSpeed;
  float   animScale;
  float   spare;
  float   xScroll;
  float   yScroll;
  float   xPhase;
  float   yPhase;
  float   fogFar;
  float   fogNear;
  float   fogColour[3];
  float   colour1[3];
  int32_t colourMode;                   // 0, 1, 4, 5, 7
  float   colourSpeed;
  float   colour2[3];
  float   fogAmount;
  int32_t fogFlag;
  int32_t vClamp;
  float   parallax;
  float   frameColour[3];               // written by the drawing, never by the files
};

extern BgLayer BgLayers[2];      // layer 0 and layer 1
extern int32_t BgMergeMode;      // 0 off (layer 1 unused), 1 ADD .. 4 INTENSIFY

void LEVEL_BgDefaults(BgLayer* layer);   // the defaults; the frame colour keeps its value
void LEVEL_BgReset();                    // both layers to defaults, merge mode 0
// A layer's tags as a level file carries them (the texture name cut at a blank).
void LEVEL_WriteBackground(std::string& out, const BgLayer& layer);

extern int32_t  LevelGrid[BOARD_CELLS];         // a block type per cell index, 0 = empty
extern char16_t LevelName[LEVEL_NAME_MAX];      // "MY LEVEL" at start
extern char16_t LevelFolder[SYS_PATH_MAX];      // the player's levels; empty = <data>/Custom
// The GAME camera's orbit as the files carry it (also handed to the camera hook).
extern float LevelOrbitAngle;
extern float LevelOrbitDistance;

// Where a level file comes from: an unknown tag in the game's own files is an
// invalid installation; in a player's file it only refuses that level.
enum class LevelSource { Game, Player };

// Calls into the room and the camera; any may be none.
struct LevelHooks {
  void (*measureBoard)();                               // after the shape changes
  void (*setOrbit)(float angle, float distance);        // orbit and held values
  void (*getOrbit)(float* angle, float* distance);      // for saving
};
void LEVEL_SetHooks(const LevelHooks* hooks);   // none forgets them

// The default empty level: a 10 x 10 map with the 3 x 3 columns at the corner.
void LEVEL_New();
// Reads a level file. Unless environmentOnly the camera, level grid and level
// kind are reset first; the background layers always are, and the stack
// height becomes 0. environmentOnly stops at CAM and takes only the kind and
// the background layers. A file that cannot be opened or is refused (DIM
// outside 1..10, SHA or BLK before DIM, a bad number, an overlong token, no
// END, or in a player's file an unknown tag) gives false, logged, with those
// resets and nothing else changed.
bool LEVEL_Load(const char16_t* path, bool environmentOnly, LevelSource source);
// The same over an archive item of the game's own (LEV_...).
bool LEVEL_LoadCID(const char* cid, bool environmentOnly);
// The same over text in memory; what names it in log lines.
bool LEVEL_ReadText(const char* text, size_t size, bool environmentOnly, LevelSource source,
                    const char* what);
// Why the last read was refused ("" after a success).
const char* LEVEL_RefusalText();

// The current state in the file layout, blocks taken from the board grid.
std::string LEVEL_WriteText();
// Saves "<levels folder>/<name>.lev" through a temporary file; the name
// becomes the current level name. False (logged) for no name or a failed save.
bool LEVEL_Save(const char16_t* name);
// A typed name made safe as one file name: separators, ':', control
// characters and leading dots become '_', cut to 31 characters.
void LEVEL_SafeName(const char16_t* name, char16_t* out, size_t cap);
// The levels folder in use (LevelFolder, or <data>/Custom).
const char16_t* LEVEL_Folder();
// "<levels folder>/<safe name>.lev" into out; false when it does not fit or no name.
bool LEVEL_NamedPath(const char16_t* name, char16_t* out, size_t cap);

// The player's level "<levels folder>/<name>.lev" read and started (the name
// becomes the current level name; the board is cleared first). False, with
// nothing started, for no name or a file that cannot be read.
bool LEVEL_LoadNamed(const char16_t* name);

void LEVEL_ClearGrid();
// Layer by layer, row by row (x fastest): the grid takes the type in each
// board cell, 0 for none or the filler (a big block is captured at its base).
void LEVEL_CaptureBoard();
// Entries in columns outside the board shape become 0; the board is re-measured.
void LEVEL_TrimToShape();
