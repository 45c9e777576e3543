// Cut-scenes: key-framed tracks stored in a level chunk that move objects
// made from the chunk's templates and the chunk's cameras, started by the
// script's SCENE command (at most ten at once) and advanced every frame on
// the unscaled frame time, so they play on while the game is paused. Cut
// and action scenes show the letterbox. A key may carry a script text that
// starts as a routine when the key becomes current.
#pragma once
#include <cstdint>

#include "render/vec.h"

class LevelChunk;
struct Camera;
struct Object;
struct Scene;
struct SceneTrack;
struct Template;

constexpr int32_t SCENE_MAX_PLAYING = 10;
constexpr int32_t SCENE_MAX_TRACKS = 20;           // a scene with this many cannot start
constexpr float   SCENE_ARRIVED = 0.1f;            // a track ends when its target is this close
inline constexpr char SCENE_KEY_ROUTINE[] = "FromScene";

enum : int32_t { SCENE_KIND_CUT = 0, SCENE_KIND_ACTION = 1, SCENE_KIND_PLAY = 2 };

struct PlayingScene {
  int32_t           serial;           // names it for the routines its keys started; never 0
  uint8_t           firstUpdate;      // until the first update has run
  int32_t           kind;             // SCENE_KIND_*
  float             time;             // seconds since the start
  const Scene*      scene;
  const LevelChunk* chunk;            // the chunk the scene lies in
  Object*           owner;            // the object that started it, or none
  float             cameraSmoothing;  // seconds, eased toward each camera track's own
  int32_t           currentKey[SCENE_MAX_TRACKS];   // the key last reached, -1 before the first
  // A track's target is looked up again at every update: the template whose
  // tracker moves its object, or the camera.
  Template*         tmpl[SCENE_MAX_TRACKS];
  Camera*           camera[SCENE_MAX_TRACKS];
  // A cut or action scene shows its first camera track's camera while it
  // plays (the view follows only the current camera); the camera that was
  // current before gets the view back when it ends. 0 for none.
  int32_t           viewCamera;
  int32_t           returnCamera;
};

extern PlayingScene ScenePlaying[SCENE_MAX_PLAYING];   // dense: the first ScenePlayingCount play
extern int32_t      ScenePlayingCount;

// A newly registered chunk: every key position multiplied by the scale.
void          SCENE_Relocate(const LevelChunk& chunk, float scale);
void          SCENE_Clear();   // no scene plays (level start and end)
// The current chunk's scene with that owner id and exactly that name.
const Scene*  SCENE_Find(const char* name, int32_t ownerId);
// Starts a scene of the kind; false for a full table, an unknown scene or
// one with too many tracks ("Too many tracks in scene : %s").
bool          SCENE_Start(int32_t kind, const char* name, Object* owner, int32_t ownerId);
void          SCENE_Update();
// One track at time t; true while it still runs.
bool          SCENE_UpdateTrack(PlayingScene& ps, const SceneTrack& track, int32_t index, float t, bool first);
// The pose on the track at t and the key it lies after; true at or after
// the last key (or with a single key).
bool          SCENE_Interpolate(const LevelChunk& chunk, const SceneTrack& track, float t, Vector* position,
                                Vector* direction, Vector* up, int32_t* key);
// Removes every scene the object owns; those not of kind play close the letterbox.
// A scene that showed its own camera gives the view back as it goes.
void          SCENE_StopForObject(const Object* obj);
void          SCENE_StopKind(int32_t kind);   // the letterbox is left as it is
void          SCENE_Remove(PlayingScene* ps);  // the last playing scene takes its place
void          SCENE_EndCutFlag(const PlayingScene& ps);
bool          SCENE_IsObjectInScene(const Object* obj);
// The playing scene of that serial; none once it has ended.
PlayingScene* SCENE_BySerial(int32_t serial);
// The current routine's scene goes to the time of key n of the routine's
// track; nothing for a routine no key started or a key it does not have.
void          SCENE_GoToKey(int32_t n);
SceneTrack*   SCENE_FirstCameraTrack(const PlayingScene* ps);
// The object a track moves now (none for a camera track or one whose
// object is gone).
Object*       SCENE_TrackObject(const PlayingScene& ps, int32_t index);
// An object is destroyed: scenes it started play on without an owner.
void          SCENE_ForgetObject(const Object* obj);
