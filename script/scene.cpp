// Cut-scene playback: the table of playing scenes, their start, the
// once-a-frame advance of every track along its keys, the key routines and
// the ways scenes end. The world update runs SCENE_Update after the
// script routines and before the camera.
#include "script/scene.h"

#include <cstring>

#include "effects/fx.h"
#include "effects/pup.h"
#include "script/scr.h"
#include "shell/app.h"
#include "shell/log.h"
#include "world/cam.h"
#include "world/chunk.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/save.h"

// Only the first ScenePlayingCount entries are live, and they have no gaps: a removal moves the
// last one into the hole. A pointer into the table is therefore good only until the next removal;
// anything kept longer holds the serial.
PlayingScene ScenePlaying[SCENE_MAX_PLAYING];
int32_t      ScenePlayingCount;

static int32_t sceneSerial;   // the last serial handed out

/*---------------------------------------------------------------------------*/
// Registration and look-up

void SCENE_Relocate(const LevelChunk& chunk, float scale) {
  // Scales key positions in place, leaving directions alone, so it must run once per loaded chunk:
  // a coordinate of 100 at scale 0.01 becomes 1, and a second run would make it 0.01.
  Scene* scenes = chunk.Scenes();
  for (int32_t s = 0; scenes && s < chunk.SceneCount(); s++) {
    SceneTrack* tracks = chunk.Tracks(scenes[s]);
    for (int32_t t = 0; tracks && t < scenes[s].trackCount; t++) {
      SceneKey* keys = chunk.Keys(tracks[t]);
      for (int32_t k = 0; keys && k < tracks[t].keyCount; k++) VEC_Scale(keys[k].position, scale);
    }
  }
}

// Drops every scene without touching the letterbox or the view. Serials go on counting, so a
// routine still holding an old one finds no scene.
void SCENE_Clear() { ScenePlayingCount = 0; }

// Both the owner key and the exact, case-sensitive name must match; the first match in the current
// chunk wins.
const Scene* SCENE_Find(const char* name, int32_t ownerId) {
  const LevelChunk* chunk = LvlCurrent;
  if (!name || !chunk) return nullptr;
  const Scene* scenes = chunk->Scenes();
  for (int32_t s = 0; scenes && s < chunk->SceneCount(); s++)
    if (scenes[s].owner == ownerId && strcmp(scenes[s].name, name) == 0) return &scenes[s];
  return nullptr;
}

PlayingScene* SCENE_BySerial(int32_t serial) {
  // Serial 0 means no scene, which is what a routine not started by a key is expected to carry.
  if (serial == 0) return nullptr;
  for (int32_t i = 0; i < ScenePlayingCount; i++)
    if (ScenePlaying[i].serial == serial) return &ScenePlaying[i];
  return nullptr;
}

/*---------------------------------------------------------------------------*/
// Track targets

static float SCENE_Distance(const Vector& a, const Vector& b) {
  Vector d{a.x - b.x, a.y - b.y, a.z - b.z};
  return VEC_Length(d);
}

// The template's tracker as it stands now: the tracker table is dense, so a
// pointer kept from the start could name another template's tracker once
// one is released. The tracker's object is found again when it is gone.
static Tracker* SCENE_Tracker(Template* tmpl) {
  for (int32_t i = 0; i < SaveTrackerCount; i++) {
    Tracker& t = SaveTrackers[i];
    if (t.templateId != tmpl->item.id) continue;
    if (!t.object) t.object = OBJ_FindByTemplate(tmpl);
    return &t;
  }
  // Released (TRANS RE): made again while the template has an object.
  return OBJ_FindByTemplate(tmpl) ? SAVE_Tracker_Get(tmpl) : nullptr;
}

// Gives null for camera tracks and unbound ones. It is more than a look-up: SCENE_Tracker may find
// the object again or make a new tracker.
Object* SCENE_TrackObject(const PlayingScene& ps, int32_t index) {
  if (index < 0 || index >= SCENE_MAX_TRACKS || !ps.tmpl[index]) return nullptr;
  Tracker* t = SCENE_Tracker(ps.tmpl[index]);
  return t ? t->object : nullptr;
}

static void SCENE_Place(Transform& t, const SceneKey& key) {
  t.position = key.position;
  t.direction = key.direction;
  t.up = key.up;
  TRANSFORM_Invalidate(t);
}

/*---------------------------------------------------------------------------*/
// The view

// A scene camera that is not the current camera would move unseen: a cut
// or action scene makes its first placed camera current for as long as it
// plays.
static void SCENE_TakeView(PlayingScene& ps) {
  for (int32_t t = 0; t < SCENE_MAX_TRACKS; t++) {
    const Camera* cam = ps.camera[t];
    if (!cam) continue;
    // The first placed camera settles the matter. If it is a game camera or already current,
    // nothing is taken, viewCamera stays 0, and there is nothing to give back at the end.
    if (cam->type == CAM_TYPE_GAME || CamState.current == cam->index) return;
    ps.viewCamera = cam->index;
    // A switch already requested counts before the current camera: with camera 1 current and 2
    // requested, the view later returns to 2.
    ps.returnCamera = CamState.requested ? CamState.requested : CamState.current;
    CamState.requested = cam->index;
    return;
  }
}

static void SCENE_GiveViewBack(const PlayingScene& ps) {
  if (!ps.viewCamera) return;
  // Another playing scene that took the same camera keeps it, and the view goes back only when the
  // last of them ends.
  for (int32_t i = 0; i < ScenePlayingCount; i++)
    if (&ScenePlaying[i] != &ps && ScenePlaying[i].viewCamera == ps.viewCamera) return;
  // If something else has moved the view on in the meantime, that choice stands.
  if (CamState.current != ps.viewCamera && CamState.requested != ps.viewCamera) return;
  if (ps.returnCamera) {
    CamState.requested = ps.returnCamera;
  } else {
    // None was current: the next update takes the level's first camera.
    CamState.requested = 0;
    CamState.current = 0;
  }
}

/*---------------------------------------------------------------------------*/
// Starting

static Vector SCENE_Flat(Vector v) {
  v.z = 0.0f;
  return v;
}

// The first vector is taken by value because VEC_Add adds into it; the key passed by the caller
// must stay unchanged.
static Vector SCENE_SumNormalised(Vector a, const Vector& b) {
  return VEC_Normalise(VEC_Add(a, b));
}

// A camera track whose first key asks for FROMEYES starts at the player's
// eyes: its first two keys are rewritten from the player object (the
// chunk keeps the values).
static void SCENE_FromEyes(const LevelChunk& chunk, const SceneTrack& track, SceneKey* keys) {
  Object* player = OBJ_Player;
  // Three keys are the least, because the third is read to shape the second.
  if (!keys || track.keyCount < 3 || !player || !player->puppet || player->puppet->boneCount <= 0) return;
  if (!SCR_HasSection(chunk.KeyText(keys[0]), "FROMEYES")) return;
  const Transform& p = player->transform;
  Vector flat = SCENE_Flat(p.direction);
  keys[0].position = player->puppet->bones[0].worldPosition;
  keys[0].direction = VEC_Normalise(flat);
  keys[0].up = p.up;
  // The second key looks between the player's level heading and the third key's direction, which
  // softens the turn out of the player's eyes. Its position is left as the level has it.
  keys[1].direction = SCENE_SumNormalised(keys[2].direction, SCENE_Flat(p.direction));
  keys[1].up = SCENE_SumNormalised(keys[2].up, p.up);
}

bool SCENE_Start(int32_t kind, const char* name, Object* owner, int32_t ownerId) {
  if (ScenePlayingCount >= SCENE_MAX_PLAYING) return false;
  const Scene* scene = SCENE_Find(name, ownerId);
  if (!scene) return false;
  // The comparison includes the limit, so a scene may have at most SCENE_MAX_TRACKS - 1 tracks.
  if (scene->trackCount >= SCENE_MAX_TRACKS) {
    LOG_Write("Too many tracks in scene : %s", name);
    return false;
  }
  const LevelChunk& chunk = *LvlCurrent;
  // The entry is filled in beyond the live ones and becomes live only when the count is raised
  // near the end, so the table never shows a half-bound scene. A refusal above leaves everything
  // as it was.
  PlayingScene& ps = ScenePlaying[ScenePlayingCount];
  memset(&ps, 0, sizeof ps);
  // Serials start at 1, since 0 stands for no scene in the routines.
  if (++sceneSerial <= 0) sceneSerial = 1;
  ps.serial = sceneSerial;
  ps.firstUpdate = 1;
  ps.kind = kind;
  ps.scene = scene;
  ps.chunk = &chunk;
  ps.owner = owner;
  const SceneTrack* tracks = chunk.Tracks(*scene);
  bool firstCamera = true;
  // No key has been reached yet; with 0 here the first key's routine would never start.
  for (int32_t t = 0; t < SCENE_MAX_TRACKS; t++) ps.currentKey[t] = -1;
  for (int32_t t = 0; tracks && t < scene->trackCount; t++) {
    const SceneTrack& track = tracks[t];
    SceneKey* keys = chunk.Keys(track);
    int32_t itemKind = -1;
    LevelItem* item = LVL_GetItem(track.target, &itemKind);
    if (!item) continue;
    if (itemKind == ITEM_KIND_CAMERA) {
      Camera* cam = CAM_FindByItem((const CameraItem*)item);
      if (!cam) continue;
      ps.camera[t] = cam;
      // The first bound camera track gives the smoothing shared by all camera tracks of the scene.
      // FROMEYES must rewrite the keys before the camera is placed from them just below.
      if (firstCamera) {
        firstCamera = false;
        ps.cameraSmoothing = track.smoothing;
        SCENE_FromEyes(chunk, track, keys);
      }
      if (keys) {
        cam->position = keys[0].position;
        cam->direction = keys[0].direction;
        cam->up = keys[0].up;
        CAM_Recut(cam->index);
      }
    } else if (itemKind == ITEM_KIND_TEMPLATE) {
      Template* tmpl = (Template*)item;
      Tracker* tracker = SAVE_Tracker_Get(tmpl);
      if (!tracker) continue;
      ps.tmpl[t] = tmpl;
      // The object is shown and set on its first key at once, before the first update. Without an
      // object the track is still bound and plays on through the tracker.
      if (tracker->object && keys) {
        tracker->object->flags &= ~DFG_HIDE;
        SCENE_Place(tracker->object->transform, keys[0]);
      }
    }
  }
  ScenePlayingCount++;
  // Scenes of the play kind leave the letterbox and the view alone, which is why SCENE_EndCutFlag
  // skips them too.
  if (kind != SCENE_KIND_PLAY) {
    FX_SetLetterbox(true);
    SCENE_TakeView(ps);
  }
  return true;
}

/*---------------------------------------------------------------------------*/
// Playing

bool SCENE_Interpolate(const LevelChunk& chunk, const SceneTrack& track, float t, Vector* position,
                       Vector* direction, Vector* up, int32_t* key) {
  const SceneKey* keys = chunk.Keys(track);
  const int32_t n = keys ? track.keyCount : 0;
  auto pose = [&](int32_t k) {
    *position = keys[k].position;
    *direction = keys[k].direction;
    *up = keys[k].up;
    *key = k;
  };
  // With no keys the outputs are not written, so the caller has to preset them.
  if (n <= 0) return true;
  if (n == 1) {
    pose(0);
    return true;
  }
  // Up to the first key's time the pose waits on that key. Written as a negation, the test also
  // sends a time that is not a number here.
  if (!(t > keys[0].time)) {
    pose(0);
    return false;
  }
  // Looks for the first key later than t, which relies on keys in rising time order. The key
  // reported is the one before it, the last one reached.
  int32_t k = 1;
  while (k < n && !(keys[k].time > t)) k++;
  if (k >= n || t >= keys[n - 1].time) {
    pose(n - 1);
    return true;
  }
  const SceneKey& a = keys[k - 1];
  const SceneKey& b = keys[k];
  // The search leaves a.time <= t < b.time, so the divisor is above zero even where neighbouring
  // keys share a time. With keys at 2 and 4 and t at 3, f is 0.5.
  const float f = (t - a.time) / (b.time - a.time);
  auto lerp = [f](const Vector& from, const Vector& to) {
    return Vector{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f};
  };
  *position = lerp(a.position, b.position);
  *direction = lerp(a.direction, b.direction);
  *up = lerp(a.up, b.up);
  *key = k - 1;
  return false;
}

// Moves a pose toward the key's by the fraction k (1: onto it).
static void SCENE_Follow(Vector& v, const Vector& to, float k) {
  v.x = v.x + (to.x - v.x) * k;
  v.y = v.y + (to.y - v.y) * k;
  v.z = v.z + (to.z - v.z) * k;
}

// The fraction of the way a smoothed target moves this frame; more than
// the whole way would overshoot and, a frame later, swing back wider.
static float SCENE_Step(float smoothing, bool first) {
  // The first update and a track without smoothing go straight onto the pose. Otherwise a frame of
  // 0.02 seconds with smoothing 0.1 covers 0.2 of the way, and a frame of 0.2 seconds is held at
  // 1.
  if (first || smoothing <= 0.0f) return 1.0f;
  const float k = FrameTimer.smoothedFrameSeconds / smoothing;
  return k < 1.0f ? k : 1.0f;
}

static void SCENE_KeyReached(PlayingScene& ps, const SceneKey* keys, int32_t index, int32_t key, Object* owner) {
  // A routine starts only when the key differs from the last one seen, in either direction. Keys
  // passed over within a single update are not run: going from key 1 to key 3 starts only key 3's
  // text.
  if (key == ps.currentKey[index]) return;
  ps.currentKey[index] = key;
  const char* text = ps.chunk->KeyText(keys[key]);
  if (!text) return;
  if (ScriptRoutine* r = SCR_StartRoutine(text, SCENE_KEY_ROUTINE, owner)) {
    // The routine keeps the serial, not a pointer, because the entry may move in the table while
    // the routine lives.
    r->scene = ps.serial;
    r->track = index;
  }
}

bool SCENE_UpdateTrack(PlayingScene& ps, const SceneTrack& track, int32_t index, float t, bool first) {
  const SceneKey* keys = ps.chunk->Keys(track);
  if (!keys) return false;
  Vector position{}, direction{}, up{};
  int32_t key = 0;
  const bool atEnd = SCENE_Interpolate(*ps.chunk, track, t, &position, &direction, &up, &key);

  if (Template* tmpl = ps.tmpl[index]) {
    Tracker* tracker = SCENE_Tracker(tmpl);
    if (!tracker) return false;   // neither the template's object nor its tracker is left to move
    Object* obj = tracker->object;
    // Without an object the track moves a copy of the tracker's pose instead. The result is
    // written back to the tracker below in both cases, so the motion goes on from there.
    Transform held;
    held.position = tracker->position;
    held.direction = tracker->direction;
    held.up = tracker->up;
    Transform& now = obj ? obj->transform : held;
    // Arrival is measured before this frame's move. A smoothed track past its last key therefore
    // keeps the scene alive until it has come within SCENE_ARRIVED of the end.
    const bool finished = atEnd && SCENE_Distance(now.position, position) <= SCENE_ARRIVED;
    SCENE_KeyReached(ps, keys, index, key, obj);
    const float k = SCENE_Step(track.smoothing, first);
    SCENE_Follow(now.position, position, k);
    SCENE_Follow(now.direction, direction, k);
    SCENE_Follow(now.up, up, k);
    TRANSFORM_Invalidate(now);
    tracker->position = now.position;
    tracker->direction = now.direction;
    tracker->up = now.up;
    return !finished;
  }

  if (Camera* cam = ps.camera[index]) {
    // Closes the gap to the track's own smoothing at twice the gap per second: from 0 toward 1 in
    // a frame of 0.05 seconds it reaches 0.1. This makes a value set by the script wear off
    // gradually.
    ps.cameraSmoothing = ps.cameraSmoothing + (track.smoothing - ps.cameraSmoothing) * 2.0f * FrameTimer.scaledFrameSeconds;
    const bool finished = atEnd && SCENE_Distance(cam->position, position) <= SCENE_ARRIVED;
    SCENE_KeyReached(ps, keys, index, key, nullptr);
    const float k = SCENE_Step(ps.cameraSmoothing, first);
    SCENE_Follow(cam->position, position, k);
    SCENE_Follow(cam->direction, direction, k);
    SCENE_Follow(cam->up, up, k);
    return !finished;
  }
  return true;   // bound to nothing: it never finishes
}

void SCENE_Update() {
  for (int32_t i = 0; i < ScenePlayingCount;) {
    PlayingScene& ps = ScenePlaying[i];
    ps.time = ps.time + FrameTimer.smoothedFrameSeconds;
    const SceneTrack* tracks = ps.chunk->Tracks(*ps.scene);
    bool running = false;
    // Every track is advanced even once one is known to be running; leaving the loop early would
    // freeze the rest.
    for (int32_t t = 0; tracks && t < ps.scene->trackCount; t++)
      if (SCENE_UpdateTrack(ps, tracks[t], t, ps.time, ps.firstUpdate != 0)) running = true;
    ps.firstUpdate = 0;
    if (running) {
      i++;
      continue;
    }
    // The last scene moves into this place and is advanced in this pass.
    SCENE_EndCutFlag(ps);
    // Must come after SCENE_EndCutFlag: once removed, ps refers to whichever scene was moved into
    // the place, or to a dead entry.
    SCENE_Remove(&ps);
  }
}

/*---------------------------------------------------------------------------*/
// Ending

void SCENE_Remove(PlayingScene* ps) {
  const int32_t i = (int32_t)(ps - ScenePlaying);
  if (i < 0 || i >= ScenePlayingCount) return;
  // The view goes back while the entry is still intact, because the next line overwrites it.
  SCENE_GiveViewBack(*ps);
  ScenePlaying[i] = ScenePlaying[--ScenePlayingCount];
}

void SCENE_EndCutFlag(const PlayingScene& ps) {
  if (ps.kind != SCENE_KIND_PLAY) FX_SetLetterbox(false);
}

void SCENE_StopForObject(const Object* obj) {
  // Needed because a scene may have a null owner: without this, a null object would stop all of
  // those.
  if (!obj) return;
  for (int32_t i = 0; i < ScenePlayingCount;) {
    if (ScenePlaying[i].owner != obj) {
      i++;
      continue;
    }
    // The index is not raised after a removal, since another scene now stands at the same place
    // and must be tested too.
    SCENE_EndCutFlag(ScenePlaying[i]);
    SCENE_Remove(&ScenePlaying[i]);
  }
}

void SCENE_StopKind(int32_t kind) {
  for (int32_t i = 0; i < ScenePlayingCount;) {
    if (ScenePlaying[i].kind == kind) SCENE_Remove(&ScenePlaying[i]);
    else i++;
  }
}

bool SCENE_IsObjectInScene(const Object* obj) {
  if (!obj) return false;
  for (int32_t i = 0; i < ScenePlayingCount; i++)
    if (ScenePlaying[i].owner == obj) return true;
  return false;
}

void SCENE_GoToKey(int32_t n) {
  const ScriptRoutine* r = SCR_Current;
  PlayingScene* ps = r ? SCENE_BySerial(r->scene) : nullptr;
  if (!ps || r->track < 0 || r->track >= ps->scene->trackCount) return;
  const SceneTrack* tracks = ps->chunk->Tracks(*ps->scene);
  const SceneKey* keys = tracks ? ps->chunk->Keys(tracks[r->track]) : nullptr;
  if (!keys || n < 0 || n >= tracks[r->track].keyCount) return;
  // Only the time changes; poses and key routines follow at the next update. All tracks share this
  // time, so the whole scene jumps, not just the routine's track. If that update still finds the
  // key this track is already on, its routine does not start again.
  ps->time = keys[n].time;
}

// The track returned lies in the chunk, shared by every play of the scene, so writing through it
// outlasts this one.
SceneTrack* SCENE_FirstCameraTrack(const PlayingScene* ps) {
  if (!ps) return nullptr;
  SceneTrack* tracks = ps->chunk->Tracks(*ps->scene);
  for (int32_t t = 0; tracks && t < ps->scene->trackCount; t++)
    if (ps->camera[t]) return &tracks[t];
  return nullptr;
}

// The scene plays on without an owner. Clearing the pointer keeps a later object at the same
// address from being taken for the old one.
void SCENE_ForgetObject(const Object* obj) {
  for (int32_t i = 0; i < ScenePlayingCount; i++)
    if (ScenePlaying[i].owner == obj) ScenePlaying[i].owner = nullptr;
}
