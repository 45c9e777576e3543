// The HUD frame: everything drawn over a level in play, once a frame while
// the game mode is play or one of the editor dialogs. It toggles the pause,
// runs the level's intro and end transitions with the solved, failed and
// finished panels, picks the panels of the kind of game, and runs the tip
// overlay, the pause overlay with its page and the level editor panel. The
// pause overlay alone decides the game's time scale while the HUD runs.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

constexpr float HUD_PAUSE_SECONDS = 0.3f;        // the pause overlay fades in and out
constexpr float HUD_TRANSITION_SECONDS = 3.0f;   // the intro and the end transition
constexpr float HUD_PAUSE_DARKNESS = 0.3f;       // how dark the paused scene gets
constexpr const char* HUD_CALM_SETTING = "Calm";

// Values of the level-end state (the play state's LevelEndState).
enum : int32_t {
  HUD_END_PLAYING = 0,
  HUD_END_RESTART = 1,
  HUD_END_SOLVED = 2,
  HUD_END_FAILED = 3,     // out of moves, out of time, or arcade game over
  HUD_END_FINISHED = 4,   // a level of a player's folder solved: only its stars
};

// Commands of the three pause pages.
enum : int32_t {
  HUD_PAUSE_RESUME = 1,
  HUD_PAUSE_OPTIONS = 2,
  HUD_PAUSE_QUIT = 3,
  HUD_PAUSE_RESTART = 4,
  HUD_PAUSE_LEVELS = 5,
};

struct HudStateRec {
  uint8_t pause = 0;          // the pause overlay is wanted
  float   pauseFade = 0.0f;   // 0..1
  uint8_t pauseAllowed = 0;   // a toggle is possible this frame; the menu button reads and clears it
  uint8_t menuClicked = 0;    // the menu button was clicked (read by the next frame's toggle)
  float   menuPulse = 0.0f;   // 1 at every toggle, run down by the menu button
  uint8_t getReadyGiven = 0;  // the intro's get-ready cue; kept by HUD_Init
  float   goTimer = 0.0f;     // 1 when play starts, run down by the GO sign; kept by HUD_Init
  uint8_t calm = 0;           // the editor's calm setting
  uint8_t newBest = 0;        // the last arcade game over set a new best score

  // The move hint.
  int32_t hintState = 0;      // -1 mouse outside the window, 0 no hint, 1 hint wanted
  float   hintHold = 0.0f;    // seconds the block has been held
  float   hintFade = 0.0f;    // -0.01..1
  Vector  hintPosition{0.0f, 0.0f, 0.0f};
  int32_t hintDirections = 0; // BOARD_PUSH_* bits at that position
  uint8_t hintValid = 0;      // a position has been taken (never cleared)
  Object* hintBlock = nullptr;   // the held block's object, none when dropped

  // The menu button.
  float   buttonVisibility = 0.0f;
  float   buttonHover = 0.0f;
  uint8_t hoverSoundPlayed = 0;
  float   buttonSpin = 0.0f;
  float   menuSway = 0.0f;    // the menu panel's sway angle of this frame; the caption turns by it
};
extern HudStateRec HudState;

// The lines of the end panel drawn this frame, with their width as the
// text measure gives it: what a scripted run's state reports of the panel.
constexpr int32_t HUD_PANEL_LINES = 4;
struct HudPanelLineRec {
  char  id[16];
  float top;     // of its text box
  float width;   // in 0..1 of the screen
};
extern HudPanelLineRec HudPanelLines[HUD_PANEL_LINES];
extern int32_t HudPanelLineCount;

// A solved pack level's record as the solved panel shows it.
struct HudLevelRecord {
  int32_t stars;          // the player's stars for the level
  int32_t time;           // this solve's time, hundredths
  int32_t bestTime;       // the stored best time, hundredths
  int32_t score;          // this solve's score
  int32_t bestScore;      // the stored best score
  uint8_t newBestTime;
  uint8_t newBestScore;
};

// The HUD's calls into the game flow above it (the game modes, the play
// overlays, the players and the level catalogue, the editor panel). The game
// registers its functions at start-up; until then, and after HUD_ResetHooks,
// each entry is a stand-in of plain play (mode 2, no tip, no player record).
struct HudHooks {
  int32_t (*gameMode)();                     // GameMode
  void    (*setMode)(int32_t mode);          // GAME_SetMode: at once, with the mode's set-up
  void    (*requestMode)(int32_t mode);      // GAME_RequestMode: after the fade to black
  void    (*resetModeClock)();               // the mode clock to 0
  bool    (*chooseTip)();                    // GAME_ChooseTip
  void    (*drawTip)();                      // GAME_DrawTip
  bool    (*tipShowing)();                   // a tip page is named
  bool    (*hideTips)();                     // the current player hides tips (false without one)
  // The current pack level's record after its solve; false when the level
  // has no slot in the player's results (or there is no player).
  bool    (*levelRecord)(HudLevelRecord* out);
  // The current player's best score of the current arcade level; none
  // without a player or beyond the arcade levels a record keeps.
  int32_t* (*arcadeBest)();
  const char16_t* (*arcadeTitle)();          // the current arcade level's title (its score file)
  void    (*nextLevel)();                    // PACK_NextLevel
  void    (*rememberLevel)();                // the current pack level becomes the player's last played
  bool    (*customInPlay)();                 // the level comes from a custom pack
  bool    (*bonusInPlay)();                  // a bonus pack is being played
  int32_t (*packStars)();                    // PROGRESS_GetStars
  const char* (*formatTime)(int32_t hundredths);   // GAME_FormatTime
};
extern HudHooks HUD_Hooks;
void HUD_ResetHooks();

// Game start (through FX_InitHud): the calm setting from the registry
// (unchanged when absent); pause and hint zeroed.
void HUD_Init();
// Once a frame in play and under the editor dialogs.
void HUD_Frame();
// The intro, the end transition and the end panels.
void HUD_LevelEnd();
// The pause overlay and the game's time scale.
void HUD_Pause();
// The tip overlay has closed: the GO sign and the mascot's cue.
void HUD_StartPlay();

// The pause flag: the overlay is wanted, and the game holds still.
bool HUD_Paused();
// The editor's calm setting; setting it writes the registry.
bool HUD_Calm();
void HUD_SetCalm(bool calm);
