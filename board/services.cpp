// The stand-ins of the board's services sink: nothing happens, questions get
// the answers of plain play.
#include "board/services.h"

#include "board/block.h"
#include "board/blockfx.h"
#include "board/level.h"
#include "board/score.h"
#include "effects/disco.h"
#include "effects/fx.h"
#include "effects/pfx.h"
#include "scenery/danger.h"
#include "scenery/mascot.h"
#include "scenery/room.h"
#include "scenery/setpiece.h"
#include "sound/snd.h"
#include "ui/options.h"
#include "ui/text.h"
#include "world/cam.h"

// Fills the table of function pointers through which the board rules reach sound, effects, camera,
// blocks and room. The table starts with no-op actions and fixed answers, so the rules can call an
// entry without testing it first. BOARD_ConnectServices later overwrites entries in place with
// module functions or the small GAME_ adapters, which fit a module's calls to an entry's
// signature. BOARD_ResetServices rebuilds the whole table.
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

// The effects level is the one entry that asks a real module from the start. A function entry
// added to BoardServices needs a line here too, as value-initialisation leaves it null.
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

// Restores the table only: the score text hook and the level hooks set by BOARD_ConnectServices
// stay in place.
void BOARD_ResetServices() { BOARD_Services = SVC_Defaults(); }

/*---- the game's modules ----*/

static void GAME_PlaySound(const char* name, float pitch) {
  const int32_t id = SND_Find(name);
  // Leaving before the pitch is set keeps an unknown name from passing its pitch on to the next
  // sound played.
  if (!id) return;
  if (pitch != 0.0f) SND_SetNextPitch(pitch);
  SND_Play(id, false, -1, 1.0f, 0.0f);
}

static void GAME_SpawnEffect(const char* name, const Vector& position, const Vector& direction, const Vector& up) {
  PFX_Spawn(PFX_Find(name), position, direction, up);
}

static void GAME_DrawNotice(const char* text) {
  TEXT_SetBox(0.0f, 0.88f, 1.0f, 1.0f);
  TEXT_DrawA(text, 1.0f, 0.4f, 0.55f, 'c');
}

// A score pop-up's number in the game font over the point it rises from.
static void GAME_DrawPopupText(const ScorePopup& popup, const char* text, float x, float y, float size,
                               float alpha) {
  // Lift moves only the upper edge: x 0.5, y 0.4 and lift 0.1 give the box 0.3, 0.3 to 0.7, 0.6.
  TEXT_SetBox(x - 0.2f, y - popup.lift, x + 0.2f, y + 0.2f);
  TEXT_SetColour(popup.colour[0], popup.colour[1], popup.colour[2]);
  TEXT_SetEffect(popup.style, -1.0f);
  TEXT_DrawA(text, alpha, 0.8f * size, size, 'c');
}

static void GAME_SetOrbit(float angle, float distance) {
  // Current and held values are set together so that they agree; GAME_GetOrbit reads back only the
  // current pair.
  CamState.orbitAngle = CamState.heldAngle = angle;
  CamState.orbitDistance = CamState.heldDistance = distance;
}

static void GAME_GetOrbit(float* angle, float* distance) {
  *angle = CamState.orbitAngle;
  *distance = CamState.orbitDistance;
}

// Entries not assigned here, such as gameMode, paused and recordResult, keep whatever they held
// before the call, which need not be the defaults.
void BOARD_ConnectServices(void (*measureBoard)()) {
  BoardServices& s = BOARD_Services;
  s.playSound = GAME_PlaySound;
  s.spawnEffect = GAME_SpawnEffect;
  s.flash = FX_Flash;
  // The rules' reactions go to the mascot.
  s.mascotReact = MASCOT_React;
  s.holdOrbit = CAM_HoldOrbit;
  s.spawnBlock = BLOCK_Spawn;
  s.drawSelection = BOARD_DrawSelection;
  s.drawNotice = GAME_DrawNotice;
  s.blockProcess = BLOCK_Process;
  s.requestEmitter = ROOM_RequestEmitter;
  s.setEmitterMax = ROOM_SetEmitterMax;
  s.setDiscoPattern = ROOM_SetDiscoPattern;
  s.spawnCrane = ROOM_SpawnCrane;
  s.rumble = ROOM_Rumble;
  SCORE_SetTextHook(GAME_DrawPopupText);
  LevelHooks hooks{};
  hooks.measureBoard = measureBoard;
  hooks.setOrbit = GAME_SetOrbit;
  hooks.getOrbit = GAME_GetOrbit;
  LEVEL_SetHooks(&hooks);
}
