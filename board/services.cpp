// The stand-ins of the board's services sink: nothing happens, questions get
// the answers of plain play.
#include "board/services.h"

#include "ui/options.h"

static void SVC_PlaySound(const char*, float) {}
static void SVC_Emitter(int32_t, float) {}
static void SVC_Effect(const char*, const Vector&, const Vector&, const Vector&) {}
static void SVC_Int(int32_t) {}
static void SVC_None() {}
static bool SVC_Spawn(const Vector&, int32_t, bool, bool) { return false; }
static void SVC_Crane(Object*) {}
static void SVC_Selection(const Vector&, float, float, float, float) {}
static void SVC_Notice(const char*) {}
static int32_t SVC_GameMode() { return 2; }
static bool SVC_No() { return false; }
static bool SVC_Yes() { return true; }
static float SVC_Zero() { return 0.0f; }

static BoardServices SVC_Defaults() {
  BoardServices s{};
  s.playSound = SVC_PlaySound;
  s.requestEmitter = SVC_Emitter;
  s.setEmitterMax = SVC_Emitter;
  s.spawnEffect = SVC_Effect;
  s.flash = SVC_Int;
  s.setDiscoPattern = SVC_Int;
  s.mascotReact = SVC_Int;
  s.holdOrbit = SVC_None;
  s.spawnBlock = SVC_Spawn;
  s.spawnCrane = SVC_Crane;
  s.recordResult = SVC_None;
  s.setStars = SVC_Int;
  s.drawSelection = SVC_Selection;
  s.drawNotice = SVC_Notice;
  s.gameMode = SVC_GameMode;
  s.paused = SVC_No;
  s.modeSeconds = SVC_Zero;
  s.effectsLevel = OPTIONS_EffectsLevel;
  s.editorIntroClosed = SVC_Yes;
  s.customPack = SVC_No;
  s.rumble = SVC_Zero;
  s.blockProcess = nullptr;
  return s;
}

BoardServices BOARD_Services = SVC_Defaults();

void BOARD_ResetServices() { BOARD_Services = SVC_Defaults(); }
