// The set pieces that react to play: the crane lowering each arcade drop,
// the platform under the board with its ring of lights and four jets, the
// iris of door-eye leaves that opens as a level starts and closes as it
// ends, the engine lights round the board and the platform's debris after
// an arcade game over. Each is an object with a process in area 1.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

constexpr int32_t ROOM_JETS = 4;
constexpr int32_t ROOM_RING_LIGHTS = 64;
constexpr int32_t ROOM_DOOR_EYES = 18;
constexpr float   ROOM_DOOR_RADIUS = 22.5f;
constexpr float   ROOM_PLATFORM_DROP = 0.05f;   // the platform stands just under the tiles
constexpr float   ROOM_CRANE_HOLD = 1.2f;       // the crane's hub above its block
constexpr float   ROOM_CRANE_CEILING = 1.9f;    // the column under it is closed from here down
constexpr float   ROOM_CRANE_TOP = 20.0f;       // a rising crane ends here
constexpr float   ROOM_DEBRIS_FLOOR = -60.0f;

struct SetPieceStateRec {
  int32_t jets[ROOM_JETS] = {0, 0, 0, 0};   // effect ids, 0 none
  float   lightPhase = 0.0f;        // engine lights, 0..2 pi
  float   lightBlink = 0.0f;        // 0..1
};
extern SetPieceStateRec SetPieceState;

// A crane carrying the dropped block's object down its column.
void ROOM_SpawnCrane(Object* block);
// The 18 leaves of the iris ring.
void ROOM_SpawnDoorEyes();
// The platform under the board, at the board's centre.
Object* ROOM_SpawnPlatform();
// The four pieces of the broken platform, flying from where it stood.
void ROOM_SpawnDebris();
// The platform's jets stopped with their particles.
void ROOM_RemoveJets();
// The platform's ring freed.
void ROOM_FreeRing();
// Per frame in play, before the material queues are flushed.
void ROOM_DrawEngineLights();
// An engine light's colour: red or black blinking in danger, else green
// turning yellow as the stack grows.
void ROOM_EngineLightColour(int32_t index, bool danger, float phase, float blink, float stack, float out[3]);

/*---- processes ----*/
void ROOM_CraneProcess();
void ROOM_PlatformProcess();
void ROOM_DoorEyeProcess();
void ROOM_DebrisProcess();
