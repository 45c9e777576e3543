// The play screen until the HUD, its overlays and the level editor exist:
// the level's intro and end transitions, a panel with the level and its
// moves, time or score, the end banners with their continue buttons, the
// arcade game over into its result screen, and a pause on Escape with its
// window (resume, restart, level choice, options, back to the title), after
// the room's danger update. The game flow reaches it through the
// play-screen entries of GAME_Hooks.
#pragma once
#include <cstdint>

constexpr float MINIHUD_TRANSITION_SECONDS = 3.0f;
constexpr float MINIHUD_PAUSE_SECONDS = 0.3f;

struct MiniHudStateRec {
  uint8_t pause = 0;          // the pause overlay is wanted
  float   pauseFade = 0.0f;   // 0..1
  uint8_t newBest = 0;        // the arcade game over set a new best score
  uint8_t gotReady = 0;       // the intro's get-ready cue was given
};
extern MiniHudStateRec MiniHudState;

void MINIHUD_PlayScreen();     // GameMode 2
void MINIHUD_ArcadeResult();   // GameMode 7: the final score and the way back to the arcade page
void MINIHUD_EditorDialog();   // GameModes 9 to 14: no editor yet, so play goes on
bool MINIHUD_Paused();
void MINIHUD_Reset();
