// The mascot: the reaction table, the shared mascot state, the requests and
// voice lines other modules ask for, and the processes of the body, head,
// eyes, key, ears and mood object. The parts run as objects of one group;
// the body owns the walk and the reactions, the others follow it.
#include "scenery/mascot.h"

#include <cmath>
#include <cstring>

#include "board/board.h"
#include "effects/pup.h"
#include "render/mesh.h"
#include "render/vec.h"
#include "render/view.h"
#include "scenery/room.h"
#include "script/scrtext.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "sound/snd.h"
#include "ui/lang.h"
#include "world/group.h"
#include "world/leech.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/worldhooks.h"

namespace {

constexpr const char* kIdle = "PAN_TOBBO_IDLE01";
constexpr const char* kWalk = "PAN_TOBBO_WALK";
constexpr const char* kTurning = "PAN_TOBBO_TURNING";
constexpr const char* kStretch1 = "PAN_TOBBO_STRETCH01";
constexpr const char* kStretch2 = "PAN_TOBBO_STRETCH02";
constexpr const char* kHeadIdle = "PAN_TOBBO_HEAD_IDLE01";
constexpr const char* kEyeMeshes[4] = {"BFM_TOBBO_EYES0", "BFM_TOBBO_EYES1", "BFM_TOBBO_EYES2", "BFM_TOBBO_EYES3"};

constexpr float   kCircleShare = 0.75f;     // of the room's walk radius
constexpr float   kArcSpeed = 2.0f;         // units of arc a second at full walk
constexpr float   kTurnShare = 0.97f;       // of a quarter turn the body faces along its walk
constexpr float   kWalkThreshold = 0.1f;    // turns of heading still to go that make it walk
constexpr float   kTurnTime = 0.4f;         // seconds: the turn's easing
constexpr float   kWalkTime = 0.3f;         // seconds: the walk speed's easing
constexpr float   kStopTime = 7.0f;         // seconds left of a puzzle: the mascot stays put
constexpr float   kStretchChance = 40.0f;   // percent, at each end of the idle loop
constexpr float   kHeadFollow = 2.0f;       // the head's easing toward its target, a second
constexpr float   kHeadReach = 0.1f;        // lowest cosine of the head's turn from its target
constexpr int32_t kEyeFrames = 5;           // the eyes step once in this many frames
constexpr float   kBlinkChance = 30.0f;
constexpr float   kVoicePitch = 54000.0f;   // next-play pitch: 1.22 times the natural rate

// Lines that are left unsaid at random, so they do not tire.
struct VoiceSkip {
  const char* name;
  float       percent;
};
constexpr VoiceSkip kVoiceSkips[] = {
    {"SND_V_GREAT", 65.0f}, {"SND_V_NICEONE", 55.0f}, {"SND_V_GOOD", 50.0f},
    {"SND_V_FINE", 40.0f},  {"SND_V_AWESOME", 30.0f},
};

/*---- helpers ----*/

// The body object while it lives; none once it dies or is gone (a part may
// outlive it by a frame, and the pointer outlives the level).
Object* MASCOT_LiveBody() {
  Object* body = MascotState.body;
  if (!body || !OBJ_IsInList(&OBJ_DynamicList, body)) return nullptr;
  if (body->process != MASCOT_BodyProcess || body->state == OBJ_STATE_DYING) return nullptr;
  return body;
}

// A part's animation has ended: also when it has no puppet or plays
// nothing, so that nothing waits on an animation that cannot end.
bool MASCOT_AnimDone(const Object* obj) {
  const Puppet* p = obj->puppet;
  return !p || !p->animation || p->finished;
}

bool MASCOT_Playing(const Object* obj, const char* name) {
  return obj->puppet && obj->puppet->animation != 0 && obj->puppet->animation == PUP_FindAnim(name);
}

// PUP_SetAnim on the current object by name (a missing one is refused and
// reported as ended by the puppet).
void MASCOT_Play(const char* name) { PUP_SetAnim(PUP_FindAnim(name), false); }

// The body's first frame binds every part of its group to the part it
// follows, by the parts' LEECH sections: the parts stand where the chunk
// put them around the body, and keep that place from here on.
void MASCOT_BindParts(Object* body) {
  Group* group = body->group;
  if (!group) return;
  for (int32_t i = 0; i < group->memberCount; i++) {
    Object* part = group->members[i];
    if (part && part != body && SCR_HasSection(part->scriptText, "LEECH")) LEECH_FromSection(part, LEECH_ALL);
  }
}

// Turns a direction and up pair part of the way toward a target pair.
void MASCOT_EaseAxes(Transform& t, const Vector& direction, const Vector& up, float share) {
  t.direction = Vector{t.direction.x + (direction.x - t.direction.x) * share,
                       t.direction.y + (direction.y - t.direction.y) * share,
                       t.direction.z + (direction.z - t.direction.z) * share};
  t.up = Vector{t.up.x + (up.x - t.up.x) * share, t.up.y + (up.y - t.up.y) * share,
                t.up.z + (up.z - t.up.z) * share};
  VEC_Normalise(t.up);
  VEC_Orthonormalise(t.direction, t.up);
}

float MASCOT_Wrap01(float h) {
  if (h >= 1.0f) return h - 1.0f;
  if (h < 0.0f) return h + 1.0f;
  return h;
}

float MASCOT_WrapAngle(float a) {
  if (a > MATH_TWO_PI) return a - MATH_TWO_PI;
  if (a < 0.0f) return a + MATH_TWO_PI;
  return a;
}

float MASCOT_Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Where the head looks during a reaction: the board's middle at the stack's
// height, or the eye; false when it looks as the body does.
bool MASCOT_LookTarget(const Vector& from, Vector* direction, Vector* up) {
  if (MascotState.current == 0 || MascotState.look == MASCOT_LOOK_BODY) return false;
  Vector point = ViewCamera.eye;
  if (MascotState.look == MASCOT_LOOK_BOARD) {
    point.x = RoomState.centreX;
    point.y = RoomState.centreY;
    point.z = PlayState.smoothedStackHeight;
  }
  Vector to{point.x - from.x, point.y - from.y, point.z - from.z};
  if (VEC_Length(to) < 1e-4f) return false;
  VEC_Normalise(to);
  // Straight up or down has no up of its own.
  if (std::fabs(to.z) > 0.999f) return false;
  *direction = to;
  *up = Vector{0.0f, 0.0f, 1.0f};
  VEC_Orthonormalise(*direction, *up);
  return true;
}

// The body's frame: facing the circle's centre from heading h, turned by t
// quarter turns toward its walk, then moved to the board.
void MASCOT_PlaceBody(Transform& tr, float radius, float h, float t) {
  const float a = MATH_TWO_PI * h;
  tr.position = Vector{radius * std::sin(a), radius * std::cos(a), 0.0f};
  tr.direction = Vector{-std::sin(a), -std::cos(a), 0.0f};
  tr.up = Vector{0.0f, 0.0f, 1.0f};
  MAT_RotateAxesZ(tr.direction, tr.up, t * MATH_PI / 2.0f * kTurnShare);
  tr.position.x += RoomState.centreX;
  tr.position.y += RoomState.centreY;
}

// The mascot stays where it is: at the level's intro and end, near the end
// of a puzzle's time, while a gem chain runs, and while a reaction waits.
bool MASCOT_MustStay() {
  if (PlayState.transitionLevel > 0.0f) return true;
  // The clock runs in arcade play too, but means nothing there: it would
  // freeze the mascot for the rest of the game a minute in.
  if (GameKind != 3 && PlayState.timeLeft < kStopTime) return true;
  if (PlayState.chainTimer > 0.0f) return true;
  return MascotState.pending != -1 && MascotState.requested;
}

void MASCOT_StartReaction() {
  const MascotReaction& r = MascotReactions[MascotState.pending];
  MascotState.current = MascotState.started = r.id;
  MascotState.look = r.look;
  MascotState.pending = -1;
  MASCOT_Play(r.bodyAnim);
  if (r.voice) MASCOT_SayNamed(r.voice);
}

}  // namespace

/*---- the table and the state ----*/

const MascotReaction MascotReactions[MASCOT_REACTIONS] = {
    {0, 0, "PAN_TOBBO_IDLE01", nullptr, 0, nullptr},
    {1, 20, "PAN_TOBBO_FINE", nullptr, 1, nullptr},
    {2, 20, "PAN_TOBBO_GOOD", "PAN_TOBBO_HEAD_TALK02", 1, "SND_V_GREAT"},
    {3, 20, "PAN_TOBBO_GOOD", "PAN_TOBBO_HEAD_TALK04", 2, "SND_V_NICEONE"},
    {4, 20, "PAN_TOBBO_GREAT", "PAN_TOBBO_HEAD_TALK02", 2, "SND_V_WOW"},
    {5, 90, "PAN_TOBBO_GOOD", "PAN_TOBBO_HEAD_TALK02", 1, nullptr},
    {6, 90, "PAN_TOBBO_GREAT", "PAN_TOBBO_HEAD_TALK04", 1, "SND_V_NICEONE"},
    {7, 90, "PAN_TOBBO_GREAT", "PAN_TOBBO_HEAD_TALK02", 2, "SND_V_WOW"},
    {8, 90, "PAN_TOBBO_AWESOME", "PAN_TOBBO_HEAD_TALK04", 2, "SND_V_AMAZING"},
    {9, 60, "PAN_TOBBO_OHOH", "PAN_TOBBO_HEAD_TALK04", 2, "SND_V_OHOH"},
    {10, 60, "PAN_TOBBO_HURRY", "PAN_TOBBO_HEAD_TALK04", 2, "SND_V_HURRY"},
    {11, 60, "PAN_TOBBO_GETREADY", "PAN_TOBBO_HEAD_TALK03", 2, nullptr},
    {12, 60, "PAN_TOBBO_GO", "PAN_TOBBO_HEAD_TALK02", 2, "SND_V_GO"},
    {13, 60, "PAN_TOBBO_5", "PAN_TOBBO_HEAD_TALK02", 2, "SND_V_5"},
    {14, 60, "PAN_TOBBO_4", "PAN_TOBBO_HEAD_TALK02", 2, "SND_V_4"},
    {15, 60, "PAN_TOBBO_3", "PAN_TOBBO_HEAD_TALK02", 2, "SND_V_3"},
    {16, 60, "PAN_TOBBO_2", "PAN_TOBBO_HEAD_TALK02", 2, "SND_V_2"},
    {17, 60, "PAN_TOBBO_1", "PAN_TOBBO_HEAD_TALK02", 2, "SND_V_1"},
    {18, 60, "PAN_TOBBO_TRYBONUS", "PAN_TOBBO_HEAD_TALK01", 2, "SND_V_TRYBONUS"},
    {19, 30, "PAN_TOBBO_DOINGGREAT", "PAN_TOBBO_HEAD_TALK01", 2, "SND_V_DOINGGREAT"},
    {20, 30, "PAN_TOBBO_DOINGGREAT", "PAN_TOBBO_HEAD_TALK01", 2, "SND_V_DOINGAWESOME"},
    {21, 30, "PAN_TOBBO_WHAT", "PAN_TOBBO_HEAD_TALK01", 2, "SND_V_WHAT"},
    {22, 100, "PAN_TOBBO_HURRY", "PAN_TOBBO_HEAD_TALK03", 2, "SND_V_INCOMING"},
    {23, 60, "PAN_TOBBO_GOOD", "PAN_TOBBO_HEAD_TALK04", 2, "SND_V_OHWELL"},
};

MascotStateRec MascotState;

/*---- interface ----*/

bool MASCOT_Spawn(int32_t area) {
  Vector up{0.0f, 0.0f, 1.0f};
  if (!GROUP_MakeInstance("TOBBO", Vector{0.0f, 0.0f, 0.0f}, Vector{0.0f, 1.0f, 0.0f}, up, area)) {
    LOG_Write("Mascot : no TOBBO chunk");
    return false;
  }
  Object* mood = OBJ_New(MASCOT_MoodProcess, nullptr);
  if (mood) mood->area = area;
  return true;
}

void MASCOT_React(int32_t id) {
  if (id < 0 || id >= MASCOT_REACTIONS) return;
  if (MascotState.current != 0 && MascotReactions[id].priority < MascotReactions[MascotState.current].priority)
    return;
  MascotState.pending = id;
  MascotState.requested = 1;
}

void MASCOT_Say(int32_t sample) {
  if (LANG_Id != 0 || sample == 0) return;
  for (const VoiceSkip& skip : kVoiceSkips)
    if (sample == SND_Find(skip.name) && MATH_Chance(skip.percent)) return;
  SND_SetNextPitch(kVoicePitch);
  SND_Play(sample, false, -1, 1.0f, 0.0f);
}

void MASCOT_SayNamed(const char* name) {
  if (LANG_Id != 0 || !name) return;
  MASCOT_Say(SND_Find(name));
}

float MASCOT_HeadingDelta(float a, float b) {
  float d = a - b;
  if (d > 0.5f) d -= 1.0f;
  else if (d < -0.5f) d += 1.0f;
  return d;
}

void MASCOT_SetHeading(float heading) {
  if (std::fabs(MASCOT_HeadingDelta(heading, MascotState.heading)) <= 0.25f) return;
  MascotState.standing = 0;
  MascotState.targetHeading = heading;
}

void MASCOT_Wait(float seconds) {
  if (seconds > 0.0f) {
    while (seconds > 0.0f) {
      OBJ_Wait(1);
      seconds -= FrameTimer.scaledFrameSeconds;
      MascotState.idleTimer += FrameTimer.smoothedFrameSeconds;
    }
    return;
  }
  while (!MascotState.standing) {
    OBJ_Wait(1);
    MascotState.idleTimer += FrameTimer.smoothedFrameSeconds;
  }
}

void MASCOT_KillProcesses() {
  const ObjectProcess parts[] = {MASCOT_BodyProcess, MASCOT_HeadProcess, MASCOT_EyesProcess, MASCOT_KeyProcess,
                                 MASCOT_EarProcess};
  for (ObjectProcess p : parts) OBJ_KillByProcess(p);
  // The details run the idle process, as the player object does: they are
  // found by their template instead, so the player lives on.
  for (Object* obj = OBJ_DynamicList.First(); obj != OBJ_DynamicList.End(); obj = obj->next) {
    if (obj == OBJ_Player || obj->process != OBJ_IdleProcess) continue;
    const LvlProcessRow* row = LVL_FindProcess(obj->tmpl);
    if (row && std::strcmp(row->name, "TOBBODETAIL") == 0) OBJ_Kill(obj);
  }
}

int32_t MASCOT_ChainReaction(int32_t secondsLeft, int32_t chainCount, int32_t gems, int32_t columns) {
  switch (secondsLeft) {
    case 8:
      if (chainCount < 1) return -1;
      if (chainCount == 1) return gems > columns - 3 ? MASCOT_REACT_TRYBONUS : MASCOT_REACT_CHAIN1;
      if (chainCount == 2) return MASCOT_REACT_CHAIN1;
      if (chainCount == 3) return MASCOT_REACT_CHAIN3;
      if (chainCount == 4) return MASCOT_REACT_CHAIN4;
      return MASCOT_REACT_CHAIN5;
    case 5: return MASCOT_REACT_COUNT5;
    case 4: return MASCOT_REACT_COUNT4;
    case 3: return MASCOT_REACT_COUNT3;
    case 2: return MASCOT_REACT_COUNT2;
    case 1: return gems > columns + 3 ? MASCOT_REACT_COUNT1 : MASCOT_REACT_OHWELL;
    default: return -1;
  }
}

void MASCOT_ChainCue(int32_t secondsLeft, int32_t chainCount, int32_t gems, int32_t columns) {
  const int32_t id = MASCOT_ChainReaction(secondsLeft, chainCount, gems, columns);
  if (id >= 0) MASCOT_React(id);
}

int32_t MASCOT_MoodReaction(int32_t blocks, int32_t columns, int32_t height, float difficulty, float idle) {
  if (blocks < 3 * columns && height > 8 && idle >= 20.0f) return MASCOT_REACT_WHAT;
  if (blocks < 4 * columns && idle >= 30.0f) {
    if (difficulty <= 0.3f) return -1;
    if (difficulty < 0.5f) return MASCOT_REACT_DOINGGREAT;
    if (difficulty < 0.8f) return MATH_Chance(50.0f) ? MASCOT_REACT_DOINGGREAT : MASCOT_REACT_DOINGAWESOME;
    return MASCOT_REACT_DOINGAWESOME;
  }
  if (blocks > 8 * columns && idle >= 20.0f) {
    if (difficulty < 0.3f) return MASCOT_REACT_WHAT;
    if (difficulty < 0.6f) return MATH_Chance(50.0f) ? MASCOT_REACT_WHAT : MASCOT_REACT_HURRY;
    return MASCOT_REACT_HURRY;
  }
  return -1;
}

/*---- processes ----*/

// Processes hold nothing with a destructor across their waits.

void MASCOT_BodyProcess() {
  Object* self = OBJ_Current;
  MascotState.body = self;
  MASCOT_BindParts(self);
  OBJ_Wait(1);
  MascotState.heading = MascotState.targetHeading = 0.0f;
  MascotState.pending = -1;
  const float walk = RoomState.walkRadius;
  const float radius = walk > 0.0f ? kCircleShare * walk : 0.0f;
  const float pace = radius > 0.0f ? kArcSpeed / (MATH_TWO_PI * radius) : 0.0f;
  float turn = 0.0f, speed = 0.0f;

  for (;;) {
    const float dt = FrameTimer.scaledFrameSeconds;
    Transform& tr = self->transform;
    MASCOT_PlaceBody(tr, radius, MascotState.heading, turn);

    MascotState.targetHeading = MASCOT_Wrap01(MascotState.targetHeading);
    MascotState.heading = MASCOT_Wrap01(MascotState.heading);
    const float d = MASCOT_HeadingDelta(MascotState.targetHeading, MascotState.heading);
    if (MASCOT_MustStay()) MascotState.targetHeading = MascotState.heading;

    MascotState.standing = 0;
    if (std::fabs(d) >= kWalkThreshold) {
      const float way = d > 0.0f ? 1.0f : -1.0f;
      turn += dt / kTurnTime * (way - turn);
      if (turn * way > 0.5f) speed += dt / kWalkTime * (way - speed);
    } else {
      speed += dt / kWalkTime * (0.0f - speed);
      if (std::fabs(speed) < 0.9f) {
        turn -= turn * dt / kTurnTime;
        if (std::fabs(turn) < 0.1f) MascotState.standing = 1;
      }
    }
    MascotState.heading += dt * speed * pace;

    const float turned = std::fabs(turn);
    if (turned > 0.1f && turned < 0.9f) {
      MASCOT_Play(std::fabs(d) >= kWalkThreshold ? kWalk : kTurning);
    } else if (std::fabs(speed) > 0.2f) {
      MASCOT_Play(kWalk);
    } else {
      const bool held = self->puppet && self->puppet->hold;
      if (MascotState.pending != -1 && MascotState.standing &&
          (MascotState.current == 0 || MascotState.requested || held))
        MASCOT_StartReaction();
      if (MascotState.current != 0) {
        if (MASCOT_AnimDone(self)) {
          MASCOT_Play(kIdle);
          MascotState.current = 0;
        }
      } else if (!MASCOT_Playing(self, kIdle)) {
        // A walk or turn that stopped would otherwise go on in place.
        MASCOT_Play(kIdle);
      } else if (MASCOT_AnimDone(self) && MATH_Chance(kStretchChance)) {
        MASCOT_Play(MATH_RandInt(0, 2) == 0 ? kStretch1 : kStretch2);
        do OBJ_Wait(1);
        while (!MASCOT_AnimDone(self));
        MASCOT_Play(kIdle);
      }
    }
    TRANSFORM_Invalidate(tr);
    // The parts that ride on the body's bones follow its new place in this
    // frame, not the next.
    PUP_UpdateBones(self);
    OBJ_Wait(1);
  }
}

void MASCOT_HeadProcess() {
  Object* self = OBJ_Current;
  OBJ_Wait(1);
  Object* body = MASCOT_LiveBody();
  if (body) {
    self->transform.direction = body->transform.direction;
    self->transform.up = body->transform.up;
  }
  while ((body = MASCOT_LiveBody()) != nullptr) {
    const float dt = FrameTimer.scaledFrameSeconds;
    Transform& t = self->transform;
    Vector direction = body->transform.direction, up = body->transform.up;
    MASCOT_LookTarget(t.position, &direction, &up);

    if (MascotState.started != 0) {
      const char* anim = MascotReactions[MascotState.started].headAnim;
      if (anim) MASCOT_Play(anim);
      MascotState.started = 0;
    }
    if (MASCOT_AnimDone(self)) MASCOT_Play(kHeadIdle);

    if (MASCOT_Dot(t.direction, direction) < kHeadReach) {
      direction = body->transform.direction;
      up = body->transform.up;
    }
    MASCOT_EaseAxes(t, direction, up, kHeadFollow * dt);
    TRANSFORM_Invalidate(t);
    OBJ_Wait(1);
  }
  OBJ_Kill(nullptr);
}

void MASCOT_EyesProcess() {
  Object* self = OBJ_Current;
  OBJ_Wait(1);
  int32_t frame = 0, wanted = 0, count = 0;
  float timer = 0.0f;
  while (MASCOT_LiveBody()) {
    if (count % kEyeFrames == 0) {
      if (MascotState.current == 0) {
        timer -= FrameTimer.scaledFrameSeconds;
        if (timer < 0.0f) {
          wanted = MATH_Chance(kBlinkChance) ? 3 : 0;
          timer = MATH_RandFloat(0.02f, 0.05f);
        }
      }
      if (frame < wanted) frame++;
      else if (frame > wanted) frame--;
      const int32_t row = MESH_Find(kEyeMeshes[frame]);
      if (row) OBJ_SetMesh(self, row, false);
    }
    count++;
    OBJ_Wait(1);
  }
  OBJ_Kill(nullptr);
}

void MASCOT_KeyProcess() {
  Object* self = OBJ_Current;
  OBJ_Wait(1);
  float angle = 0.0f;
  while (MASCOT_LiveBody()) {
    angle += (4.0f * PlayState.difficulty + 5.0f) * FrameTimer.scaledFrameSeconds;
    if (angle > MATH_TWO_PI) angle -= MATH_TWO_PI;
    // The key's leech has put back its axes before this pass: the angle is
    // the whole turn from the body.
    MAT_RotateAxesY(self->transform.direction, self->transform.up, angle);
    TRANSFORM_Invalidate(self->transform);
    OBJ_Wait(1);
  }
  OBJ_Kill(nullptr);
}

void MASCOT_EarProcess() {
  Object* self = OBJ_Current;
  float hold = 0.0f, travel = 0.0f, spin = 0.0f, angle = 0.0f;
  OBJ_Wait(1);
  while (MASCOT_LiveBody()) {
    const float dt = FrameTimer.scaledFrameSeconds;
    if (hold > 0.0f) {
      hold -= dt;
    } else {
      angle = MASCOT_WrapAngle(angle + dt * spin);
      travel -= dt;
      if (travel < 0.0f) {
        hold = MATH_RandFloat(0.3f, 0.8f);
        travel = MATH_RandFloat(0.5f, 1.4f);
        spin = MATH_RandFloat(3.2f, 7.4f);
        if (MATH_Chance(50.0f)) spin = -spin;
      }
    }
    MAT_RotateAxesX(self->transform.direction, self->transform.up, angle);
    TRANSFORM_Invalidate(self->transform);
    OBJ_Wait(1);
  }
  OBJ_Kill(nullptr);
}

void MASCOT_MoodProcess() {
  MascotState.heading = MascotState.targetHeading = 0.0f;
  MascotState.current = MascotState.started = 0;
  MascotState.idleTimer = 0.0f;
  MascotState.pending = -1;
  MascotState.requested = MascotState.standing = 0;
  for (;;) {
    do MASCOT_Wait(MATH_RandFloat(1.0f, 1.0f));
    while (MascotState.current != 0);
    if (GameKind == 3) {
      const int32_t id = MASCOT_MoodReaction(PlayState.totalLive, RoomState.columns, PlayState.stackHeight,
                                             PlayState.difficulty, MascotState.idleTimer);
      if (id >= 0) {
        MASCOT_React(id);
        MascotState.idleTimer = MATH_RandFloat(-10.0f, -20.0f);
      }
    }
    MASCOT_SetHeading(MATH_RandFloat(0.0f, 1.0f));
    MASCOT_Wait(0.0f);
  }
}
