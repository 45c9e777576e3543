// Danger and game over: once a frame in play (and under the editor's
// dialogs) the rules' danger flag becomes a warning, a filling meter and a
// five-second countdown with an alarm, and at its end the game over breaks
// the platform, flings the blocks and shakes the room. The same update
// computes the board sway every room node is placed under, scrolls the
// lift shaft, plays the explosion's rumble and picks the ring's pattern.
#pragma once
#include <cstdint>

#include "render/vec.h"

constexpr float DANGER_METER_RATE = 0.5f;      // a second, up and down
constexpr float DANGER_COUNTDOWN_SECONDS = 5.0f;
constexpr float DANGER_COUNTDOWN_FALL = 4.0f;  // a second, out of danger
constexpr float DANGER_RUMBLE_SECONDS = 1.5f;
constexpr float DANGER_SWAY_PLAY = 0.85f;      // how calm play holds the room
constexpr float DANGER_RISE = 80.0f;           // the room stands this much higher while a level fades

// The danger meter and the game-over flag are the play state's (the camera
// and the engine lights read them there).
struct DangerStateRec {
  float   rumble = 0.0f;        // explosion rumble still to play, seconds
  float   countdown = 0.0f;     // 0..1 over five seconds once the meter is full
  uint8_t alarm = 0;            // the alarm of this half-second step has played
  uint8_t ohOh = 0;             // the worried reaction was asked for in this danger
  int32_t shown = -1;           // the number the countdown drew this frame; -1 none
  float   swayAmount = 0.0f;    // 0..1: how calm the room is held
  Vector  swayOffset{0.0f, 0.0f, 0.0f};
  Vector  swayForward{0.0f, 1.0f, 0.0f};
  Vector  swayUp{0.0f, 0.0f, 1.0f};
  Matrix  swayMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};     // rotation and drift
  Matrix  swayRotation{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};   // rotation only
};
extern DangerStateRec DangerState;

// The level start's part: rumble, sway amount, countdown and flags back to 0.
void ROOM_ResetDanger();
// Once a frame in GameMode 2 and the editor dialogs 9..14, before the HUD.
void ROOM_UpdateDanger();
// The game over (once a level): blocks fly apart, the platform breaks, the
// room shakes. Also the last step of a countdown run out.
void ROOM_GameOver();
// What the board's thruster loop reads: the rumble still to play.
float ROOM_Rumble();
