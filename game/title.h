// The front end: the screens of the game modes that are not play (the
// title, the four level-selection pages, the instructions, the custom and
// bonus options, the high scores), what they share (the backdrops, the
// drifting back layers, the camera swing between two previewed levels, the
// spinning title blocks) and GAME_UpdateMenus, the frame's screen step that
// runs the current mode's screen. The frame order calls it after the world
// is drawn.
#pragma once
#include <cstdint>

struct LevelEntry;

constexpr int32_t TITLE_INSTRUCTION_PAGES = 9;
constexpr int32_t TITLE_BONUS_TITLE_SIZE = 32;
constexpr float   TITLE_SWING_SECONDS = 0.4f;   // out, and again back in

enum : int32_t { TITLE_SWING_STILL = 0, TITLE_SWING_OUT = 1, TITLE_SWING_BACK = 2 };

struct TitleSwingRec {
  int32_t state = TITLE_SWING_STILL;
  uint8_t direction = 0;         // 1 toward the previous level, 0 toward the next
  float   value = 0.0f;          // -1..1, read by the level-select camera
  const LevelEntry* previewed = nullptr;   // the entry now on the board, none at first
  float   centreX = 0.0f, centreY = 0.0f, across = 0.0f, along = 0.0f;
  float   highest = 0.0f;        // the highest block of the previewed level
};

struct TitleStateRec {
  uint8_t playersWanted = 0;     // the title runs the players pages instead of its own
  int32_t instructionPage = 0;   // 0..8
  uint8_t bonusInPlay = 0;       // the puzzle levels come from a bonus pack (a custom one: PACK_CustomInPlay)
  char    bonusTitle[TITLE_BONUS_TITLE_SIZE] = {};
  TitleSwingRec swing;
  int32_t lastArcadePreviewed = -1;
  float   arcadeDifficulty = 0.2f;   // the arcade page's choice as a value
  int32_t startFill = 2;             // layers the arcade board starts with
  int32_t lastTip = -1;              // the tip last shown; the title forgets it
};
extern TitleStateRec TitleState;

// The screen of the current game mode with what every frame draws around
// it: the widget frame, the play's engine lights and the material queues
// before it; flashes, screen effects, the support key, the debug menu and
// the move hint after it.
void GAME_UpdateMenus();

// The backdrops at depth 0.9997: the title's picture or the plain screen.
void TITLE_DrawBackdrop(bool titleLook);
// A white quad over the rectangle: black at 0.999 and above, else a grey
// that darkens what lies behind.
void TITLE_DrawShade(float level, float depth, float x0, float y0, float x1, float y1);
// The selection pages' two drifting layers of the back picture.
void TITLE_DrawBackLayers();
// The swing of the selection view between two levels; at its edge the
// level shown on the board is swapped for the entry.
void GAME_SwingCamera(const LevelEntry* entry);
// TITLEBLOCK: a title-screen object that tumbles about its middle.
void TITLE_BlockProcess();

// The selection pages' set-up: the view swings in from the edge and the
// first frame puts the level on the board.
void TITLE_EnterSelection();
// What the level-select camera reads, and the arcade start fill.
void TITLE_SelectView(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest);
int32_t TITLE_StartLayers();

// The arcade page's choice for a stored difficulty (0 at most 0.33, 1 at
// most 0.66, else 2), the value of a choice, and the arcade start values
// of a difficulty: the start minutes and the filled layers.
int32_t TITLE_DifficultyChoice(float difficulty);
float   TITLE_ChoiceDifficulty(int32_t choice);
float   TITLE_StartMinutes(float difficulty);
int32_t TITLE_StartFill(float difficulty);

// The puzzle page's status text for a level needing that many stars, the
// player's total and the level's own record: "T_IGT20" (stars missing, ~1
// of them), "T_IGT21" (one missing), "T_IGT22" (its record) or "T_IGT23"
// (open, not solved yet).
const char* TITLE_PuzzleStatus(int32_t needed, int32_t stars, int32_t recordStars);

// The front end of a fresh run (start-up and tests).
void TITLE_Reset();

// The screens, one frame each (GAME_UpdateMenus runs the current one).
void TITLE_TitleScreen();
void TITLE_ArcadeSelect();
void TITLE_PuzzleSelect();
void TITLE_PackSelect(bool bonus);
void TITLE_Instructions();
void TITLE_CustomOptions();
void TITLE_BonusOptions();
void TITLE_HighScores();
