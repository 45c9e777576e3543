// The panels over play: the score and arcade level in arcade play, the time
// left and the moves against the limit in a puzzle, each a swaying sign at a
// top corner with its light and, in a puzzle, a blinking warning; and the
// gem chain's countdown with its ticks and the mascot's cues. The panels
// slide off-screen while a level fades in or out. The HUD frame draws them.
#pragma once
#include <cstdint>

constexpr float HUD_PANEL_DEPTH = 0.0003f;
constexpr float HUD_TIME_WARNING_SECONDS = 10.0f;   // the time warning blinks from here down
constexpr int32_t HUD_MOVES_WARNING_LEFT = 3;       // the moves warning blinks from here down

// The four panels, in the order of the table in hudpanel.cpp.
enum : int32_t { HUD_PANEL_SCORE = 0, HUD_PANEL_LEVEL = 1, HUD_PANEL_TIME = 2, HUD_PANEL_MOVES = 3, HUD_PANELS };

struct HudPanelStateRec {
  int32_t lastTickSecond = -1;   // of the gem chain's countdown, -1 none
  int32_t lastCueSecond = -1;
};
extern HudPanelStateRec HudPanelState;

// Per frame in arcade play: the menu panel, the score and level panels, the gem chain.
void HUD_DrawArcade();
// Per frame in a puzzle and in test play of a puzzle level: the menu panel,
// the time panel, and the moves panel when the level has a move limit.
void HUD_DrawPuzzle();

// Where a panel hangs: its centre and sway angle for the eased transition
// level e and the game clock c.
void HUD_PanelPlace(int32_t panel, float e, float c, float* x, float* y, float* angle);
// The panels' texts: the score "%08d", the level "%02d", the time left as
// "%02d:%02d" of its whole seconds (none below zero), the moves "%d/%d".
void HUD_PanelText(int32_t panel, char* out, int32_t size);
// Whether the time or moves warning shows this frame (it blinks on the game clock).
bool HUD_TimeWarningShown(float transition, float clock, float timeLeft);
bool HUD_MovesWarningShown(float transition, float clock, int32_t movesMade, int32_t moveLimit);
// The mascot reaction the gem chain asks for with that many whole seconds
// left, the chain count, the Gem blocks alive and the board's columns; 0 none.
int32_t HUD_ChainCue(int32_t secondsLeft, int32_t chainCount, int32_t gemsAlive, int32_t columns);
