// Danger and game over, the board sway, the lift scroll, the rumble and the
// ring's pattern: one update a frame, in the order the steps depend on.
#include "scenery/danger.h"

#include <cmath>
#include <cstdio>

#include "board/block.h"
#include "board/board.h"
#include "effects/disco.h"
#include "effects/fx.h"
#include "effects/pfx.h"
#include "render/view.h"
#include "scenery/hud.h"
#include "scenery/room.h"
#include "scenery/mascot.h"
#include "scenery/setpiece.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "sound/snd.h"
#include "ui/text.h"
#include "world/cam.h"
#include "world/obj.h"
#include "world/worldhooks.h"

DangerStateRec DangerState;

namespace {

constexpr int32_t kArcade = 3;
constexpr int32_t kRingPatternDanger = 10;
constexpr int32_t kRingPatternIntro = 11;
constexpr int32_t kRingPatternEnd = 12;

void DANGER_Play(const char* name, float volume) {
  const int32_t id = SND_Find(name);
  if (id) SND_Play(id, false, -1, volume, 0.0f);
}

// 1. The rumble after the explosion.
void DANGER_Rumble(float dt) {
  DangerStateRec& d = DangerState;
  if (HUD_Paused() || !(d.rumble > 0.0f)) return;
  d.rumble -= dt;
  if (MATH_Chance(20.0f)) {
    SND_SetNextPitch(MATH_RandFloat(30000.0f, 10000.0f));
    DANGER_Play("SND_EXPLO", 0.5f * d.rumble + 0.5f);
  }
}

// 2. The lift shaft falls, wrapping by one length (never by none).
void DANGER_ScrollLift(float dt) {
  RoomStateRec& r = RoomState;
  r.liftScroll -= ROOM_LIFT_SPEED * dt;
  if (!(r.liftLength > 0.0f)) {
    r.liftScroll = 0.0f;
    return;
  }
  if (r.liftScroll > r.liftLength) r.liftScroll -= r.liftLength;
  else if (r.liftScroll < 0.0f) r.liftScroll += r.liftLength;
}

void DANGER_DrawNumber(int32_t number) {
  DangerState.shown = number;
  char text[16];
  std::snprintf(text, sizeof text, "%d", (int)number);
  TEXT_SetBox(0.0f, 0.81f, 1.0f, 1.0f);
  TEXT_DrawA(text, 1.0f, 0.95f, 1.1f, 'c');
}

// 3. Warning, meter, countdown and alarm.
void DANGER_Countdown(float dt) {
  DangerStateRec& d = DangerState;
  PlayStateRec& p = PlayState;
  const bool arcade = GameKind == kArcade;
  d.shown = -1;
  if (p.gameOver) {
    p.dangerMeter -= p.dangerMeter * dt;
    if (p.dangerMeter < 0.0f) p.dangerMeter = 0.0f;
    return;
  }
  if (!p.danger) {
    d.countdown -= DANGER_COUNTDOWN_FALL * dt;
    if (d.countdown < 0.0f) d.countdown = 0.0f;
    p.dangerMeter -= DANGER_METER_RATE * dt;
    if (p.dangerMeter < 0.0f) p.dangerMeter = 0.0f;
    return;
  }
  TEXT_SetBox(0.0f, 0.75f, 1.0f, 1.0f);
  TEXT_DrawA(arcade ? "T_E001" : "T_E002", 1.0f, 0.55f, 0.7f, 'c');
  p.dangerMeter += DANGER_METER_RATE * dt;
  if (!(p.dangerMeter > 1.0f)) {
    d.alarm = 0;
    d.countdown -= DANGER_COUNTDOWN_FALL * dt;
    if (d.countdown < 0.0f) {
      d.countdown = 0.0f;
      d.ohOh = 0;
    }
    return;
  }
  p.dangerMeter = 1.0f;
  d.countdown += dt / DANGER_COUNTDOWN_SECONDS;
  // 5 down to 1: the frame the count runs out, the explosion's, still shows 1.
  const int32_t left = 5 - (int32_t)(d.countdown * 5.0f);
  DANGER_DrawNumber(arcade ? (left < 1 ? 1 : left) : (int32_t)p.timeLeft);
  // One alarm on every even tenth-step: once a second.
  if (((int32_t)(d.countdown * 10.0f)) % 2 != 0) {
    d.alarm = 0;
  } else if (!d.alarm) {
    d.alarm = 1;
    DANGER_Play("SND_ALARM", 1.0f);
  }
  if (arcade && d.countdown > 0.7f && !d.ohOh) {
    d.ohOh = 1;
    MASCOT_React(MASCOT_REACT_OHOH);
  }
  if (d.countdown > 1.0f) {
    d.countdown = 1.0f;
    if (LevelEndState == 0) ROOM_GameOver();
  }
}

// 5. The room's drift and tilt, held calm in play and wild as the meter fills.
void DANGER_Sway(float dt) {
  DangerStateRec& d = DangerState;
  const float c = FrameTimer.gameClock;
  const float m = PlayState.dangerMeter;
  const float f = 2.0f * MATH_EaseInOut(m) + 1.0f;
  const float t = PlayState.transitionLevel;
  Vector offset{15.0f * std::sin(0.2f * c) * (1.0f - m), 10.0f * std::cos(0.1f * c) * (1.0f - m),
                20.0f * std::cos(0.05f * c) * (1.0f - m)};
  Vector up{0.1f * f * std::sin(0.9f * c), 0.1f * f * std::cos(0.9f * c), 1.0f};
  Vector shake;
  VEC_Random(shake, 0.06f * d.countdown);
  VEC_Add(up, shake);
  Vector forward{0.3f * f * std::sin(0.3f * c), 1.0f, 0.4f * f * std::cos(0.5f * c)};
  VEC_Normalise(up);
  VEC_Orthonormalise(up, forward);

  const float target = GameKind != 0 ? DANGER_SWAY_PLAY : 1.0f;
  d.swayAmount += (target - d.swayAmount) * dt;
  MATH_Clamp01(d.swayAmount);
  float k = MATH_EaseIn(1.0f - m) * d.swayAmount;
  if (k < t) k = t;

  offset.x += (0.0f - offset.x) * k;
  offset.y += (0.0f - offset.y) * k;
  offset.z += (0.0f - offset.z) * k;
  forward.x += (0.0f - forward.x) * k;
  forward.y += (1.0f - forward.y) * k;
  forward.z += (0.0f - forward.z) * k;
  up.x += (0.0f - up.x) * k;
  up.y += (0.0f - up.y) * k;
  up.z += (1.0f - up.z) * k;
  VEC_Normalise(forward);
  VEC_Normalise(up);
  VEC_Orthonormalise(up, forward);
  offset.z += DANGER_RISE * MATH_EaseInOut(t);

  d.swayOffset = offset;
  d.swayForward = forward;
  d.swayUp = up;
  MAT_FromAxes(d.swayMatrix, forward, up);
  MAT_Translate(d.swayMatrix, offset);
  MAT_FromAxes(d.swayRotation, forward, up);
}

// 6. The ring: the intro and end chase, the danger flash, and in arcade
// play the next drop's colour running round faster as the game gets harder.
void DANGER_Ring() {
  const int32_t group = DISCO_RingGroup();
  if (group == -1) return;
  if (PlayState.transitionLevel != 0.0f) {
    ROOM_SetDiscoPattern(LevelEndState != 0 ? kRingPatternEnd : kRingPatternIntro);
    return;
  }
  if (PlayState.danger) {
    ROOM_SetDiscoPattern(kRingPatternDanger);
    if (DiscoPattern* p = DISCO_FindPattern(kRingPatternDanger)) p->period = 0.04f - 0.03f * DangerState.countdown;
    return;
  }
  // A match's pattern plays out its time before the ring goes back.
  const DiscoPattern* playing = DISCO_FindPattern(DISCO_GetPattern(group));
  if (playing && playing->duration > 0.0f) return;
  DISCO_ForgetRememberedPattern();
  if (GameKind == kArcade) DISCO_ShowNextDrop(PlayState.nextDropType, PlayState.difficulty);
  else ROOM_SetDiscoPattern(0);
}

// Each block object once, even when it stands in two cells; the filler
// cells of big blocks have no object of their own.
Block* kFlung[BOARD_CELLS];

void DANGER_FlingBlocks() {
  int32_t flung = 0;
  const BoardSizeRec& size = BOARD_Size;
  for (int32_t z = size.layers - 1; z >= 0; z--) {
    for (int32_t x = 0; x < size.width; x++) {
      for (int32_t y = 0; y < size.height; y++) {
        Block* block = BOARD_BlockAt(BOARD_CellIndex(x, y, z));
        if (!block || block == &BOARD_Filler || !block->object) continue;
        bool seen = false;
        for (int32_t i = 0; i < flung && !seen; i++) seen = kFlung[i] == block;
        if (seen || flung >= BOARD_CELLS) continue;
        kFlung[flung++] = block;
        Object* obj = block->object;
        Vector v{((float)x - RoomState.centreX) * 10.0f, ((float)y - RoomState.centreY) * 10.0f, (float)z * 15.0f};
        Vector random;
        VEC_Random(random, 5.0f);
        obj->velocity = VEC_Add(v, random);
        obj->floatVars[2] = MATH_RandFloat(0.02f, 1.5f);
      }
    }
  }
}

}  // namespace

void ROOM_ResetDanger() {
  DangerStateRec& d = DangerState;
  d.rumble = 0.0f;
  d.countdown = 0.0f;
  d.alarm = 0;
  d.ohOh = 0;
  d.shown = -1;
  d.swayAmount = 0.0f;
}

float ROOM_Rumble() { return DangerState.rumble; }

void ROOM_GameOver() {
  DangerStateRec& d = DangerState;
  // 1. The end transition starts from the orbit as it is.
  CAM_HoldOrbit();
  LevelEndState = 3;
  PlayState.gameOver = 1;
  d.countdown = 0.0f;
  // 2. The ring and the jets go with the platform.
  ROOM_FreeRing();
  ROOM_RemoveJets();
  // 3.
  CAM_Shake(1.5f);
  if (BOARD_Services.effectsLevel() > 0.9f) FX_Flash(FX_FLASH_BIGBOMB_A);
  // 4. Every block flies off and ends.
  DANGER_FlingBlocks();
  // 5.
  d.rumble = DANGER_RUMBLE_SECONDS;
  // 6. The mascot, the platform and the board's tiles, edges and corners.
  MASCOT_KillProcesses();
  OBJ_KillByProcess(MASCOT_MoodProcess);
  OBJ_KillByProcess(ROOM_PlatformProcess);
  OBJ_KillByProcess(ROOM_IdleProcess);
  // 7. The platform's pieces.
  ROOM_SpawnDebris();
  // 8.
  Vector at = ViewCamera.direction;
  VEC_Scale(at, -6.0f);
  PFX_Spawn(PFX_Find("PFX_BIGEXPLO"), at, Vector{0.0f, 1.0f, 0.0f}, Vector{0.0f, 0.0f, 1.0f});
}

void ROOM_UpdateDanger() {
  const float dt = FrameTimer.scaledFrameSeconds;
  DANGER_Rumble(dt);
  DANGER_ScrollLift(dt);
  DANGER_Countdown(dt);
  DANGER_Sway(dt);
  DANGER_Ring();
}
