// The board rules' one way out to the rest of the game: sounds, emitters,
// effects, flashes, disco, the mascot, the camera, block and crane spawning,
// results, drawing, and the few questions the rules ask about the game flow.
// Every entry starts as a stand-in that does nothing (questions give the
// values of plain play); the game puts the real modules in, and tests put in
// recorders, so the rules run with no window, device or scheduler.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;
typedef void (*ObjectProcess)();

// The looping sounds the room makes for the board, by what they play.
enum : int32_t {
  BOARD_EMITTER_SLIDING = 0,   // SND_B_SLIDING
  BOARD_EMITTER_THRUSTERS,     // SND_THRUSTERS
  BOARD_EMITTER_CLONE,         // SND_CLONELOOP
  BOARD_EMITTER_SPRAY,         // SND_SPRAYLOOP
  BOARD_EMITTER_MAGNET,        // SND_MAGNETLOOP
  BOARD_EMITTER_BLACKHOLE,     // SND_BLACKHOLE
  BOARD_EMITTERS
};

struct BoardServices {
  // SND_Play of the named sample once; a pitch other than 0 is first handed
  // to SND_SetNextPitch (which halves it).
  void (*playSound)(const char* name, float pitch);
  void (*requestEmitter)(int32_t emitter, float level);   // SND_RequestEmitter(index, 1, level)
  void (*setEmitterMax)(int32_t emitter, float value);    // SND_SetEmitterMax
  // PFX_Spawn(PFX_Find(name), position, direction, up).
  void (*spawnEffect)(const char* name, const Vector& position, const Vector& direction,
                      const Vector& up);
  void (*flash)(int32_t number);             // a screen flash, FX_Flash
  void (*setDiscoPattern)(int32_t pattern);  // ROOM_SetDiscoPattern
  void (*mascotReact)(int32_t reaction);     // MASCOT_React
  void (*holdOrbit)();                       // CAM_HoldOrbit
  // BLOCK_Spawn: false for type 0 or a taken cell; a made block object is OBJ_Newest.
  bool (*spawnBlock)(const Vector& position, int32_t type, bool registerNow, bool fromTeleporter);
  void (*spawnCrane)(Object* block);         // ROOM_SpawnCrane for a dropped block's object
  void (*recordResult)();                    // PLAYER_RecordResult of a solved pack level
  void (*setStars)(int32_t stars);           // PROGRESS_SetStars of a solved custom level
  // BOARD_DrawSelection: a box of the given size around the centre.
  void (*drawSelection)(const Vector& centre, float r, float g, float b, float size);
  // The dead-end notice: TEXT_SetBox(0, 0.88, 1, 1), TEXT_DrawA(text, 1, 0.4, 0.55, 'c').
  void (*drawNotice)(const char* text);

  // Questions about the game flow.
  int32_t (*gameMode)();           // GameMode; the stand-in says 2 (play)
  bool    (*paused)();             // the pause overlay holds the game
  float   (*modeSeconds)();        // seconds in the current GameMode
  float   (*effectsLevel)();       // the effects setting of the options page (1.0)
  bool    (*editorIntroClosed)();  // the editor's intro page is gone; the stand-in says yes
  bool    (*customPack)();         // the level being played belongs to a custom pack
  float   (*rumble)();             // the room's explosion rumble still to play
  // The process every block object runs (BLOCK_Process): the live recount
  // counts the objects running it. None counts nothing.
  ObjectProcess blockProcess;
};

extern BoardServices BOARD_Services;

void BOARD_ResetServices();   // every entry back to its stand-in
// The game's modules in every entry whose module exists (sound, particles,
// flashes, the camera, the block objects and their drawing, the dead-end
// notice, the block process, the score pop-ups' text, the room's loops,
// ring, crane and rumble); the others keep their stand-ins. The level files'
// orbit goes to the camera too, and their board measure to the given call
// of the room's.
void BOARD_ConnectServices(void (*measureBoard)());
