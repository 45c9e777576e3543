// Set pieces: the crane, the platform with its ring and jets, the iris of
// door eyes, the debris and the engine lights. The platform, the crane and
// the debris stand in the board's own coordinates (the platform already
// sits at the board's centre); the door eyes are room nodes and are placed
// under the board sway like the room chunk's.
#include "scenery/setpiece.h"

#include <cmath>

#include "board/board.h"
#include "board/services.h"
#include "effects/disco.h"
#include "effects/fx.h"
#include "effects/pfx.h"
#include "effects/pup.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "scenery/room.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "sound/snd.h"
#include "world/obj.h"
#include "world/worldhooks.h"

// Runs the set pieces as object processes, each posing its object once per frame and then waiting,
// and draws the engine lights directly without an object. The spawn functions create the objects
// and seed them through owner, transform, velocity or intVars[0]; the processes take over from
// there. SetPieceState holds the platform's jet ids and the two light clocks, while the ring's
// group is kept by the disco module. The platform process checks the effects level each frame and
// builds or drops its jets and ring to match. A crane also writes into the board map, closing the
// column beneath it until it has risen away.
SetPieceStateRec SetPieceState;

namespace {

struct JetPlace {
  Vector offset;   // times the walk radius
  Vector direction;
  Vector up;
};
// Each jet stands 1.65 radii out on one axis and points back towards the centre and upwards. The
// row number is also the slot in SetPieceState.jets.
const JetPlace ROOM_JET_PLACES[ROOM_JETS] = {
    {{-1.65f, 0.0f, -0.2f}, {0.7f, 0.0f, 0.3f}, {0.3f, 0.0f, 0.7f}},
    {{1.65f, 0.0f, -0.2f}, {-0.7f, 0.0f, 0.3f}, {-0.3f, 0.0f, 0.7f}},
    {{0.0f, -1.65f, -0.2f}, {0.0f, 0.7f, 0.3f}, {0.0f, 0.3f, 0.7f}},
    {{0.0f, 1.65f, -0.2f}, {0.0f, -0.7f, 0.3f}, {0.0f, -0.3f, 0.7f}},
};

struct DebrisPiece {
  const char* mesh;
  Vector      velocity;
};
const DebrisPiece ROOM_DEBRIS[4] = {
    {"BFM_PLATFORM_P1", {0.0f, 4.0f, -1.0f}},
    {"BFM_PLATFORM_P2", {6.0f, 0.0f, -3.0f}},
    {"BFM_PLATFORM_P3", {0.0f, -5.0f, -5.0f}},
    {"BFM_PLATFORM_P4", {-5.0f, 0.0f, -3.0f}},
};

// Outer edge first, then inner, left before right in each; the uv table in ROOM_DrawEngineLights
// follows the same order. The other three lights are this quad turned about z.
const Vector ROOM_LIGHT_CORNERS[4] = {
    {-0.13f, -1.64f, 0.215f}, {0.13f, -1.64f, 0.215f}, {-0.13f, -1.38f, 0.105f}, {0.13f, -1.38f, 0.105f}};

constexpr float kDoorTurn = 0.17453294f;   // ten degrees
constexpr float kDoorDrop = 9.5f;
constexpr float kDoorPullBack = 7.0f;

// Where the platform stands: the board's centre, just under the tiles.
Vector ROOM_PlatformPlace() { return Vector{RoomState.centreX, RoomState.centreY, -ROOM_PLATFORM_DROP}; }

// The column a crane closes: its own, on the map; -1 off it.
int32_t ROOM_CraneColumn(const Vector& position) {
  // The casts cut towards zero, so a position between -1 and 0 still lands in cell 0; from -1 down
  // it is off the map.
  const int32_t x = (int32_t)position.x, y = (int32_t)position.y;
  if (!(position.x > -1.0f) || !(position.y > -1.0f)) return -1;
  if (x < 0 || y < 0 || x >= BOARD_Map.width || y >= BOARD_Map.height) return -1;
  const int32_t column = x + y * BOARD_Map.width;
  // Guards the fixed ceilings array in case the map's width and height span more cells than it
  // has.
  return column < BOARD_COLUMNS ? column : -1;
}

// The ceiling follows the crane, so it climbs again as the crane leaves. With a block at z 5 the
// crane hangs at 6.2 and the column closes at 4.3, which is 0.7 below the block.
void ROOM_CloseColumn(const Vector& crane) {
  const int32_t column = ROOM_CraneColumn(crane);
  if (column >= 0) BOARD_Map.ceilings[column] = crane.z - ROOM_CRANE_CEILING;
}

// A null block counts as gone, so a crane spawned without one lets go on its first frame.
bool ROOM_Gone(const Object* obj) { return !obj || obj->state == OBJ_STATE_DYING; }

}  // namespace

/*---- spawning ----*/

void ROOM_SpawnCrane(Object* block) {
  Object* crane = OBJ_New(ROOM_CraneProcess, nullptr);
  if (!crane) return;
  crane->area = 1;
  crane->owner = block;
  if (block) crane->transform.position = block->transform.position;
}

void ROOM_SpawnDoorEyes() {
  for (int32_t i = 0; i < ROOM_DOOR_EYES; i++) {
    Object* eye = OBJ_New(ROOM_DoorEyeProcess, nullptr);
    if (!eye) return;
    eye->area = 1;
    // Eighteen leaves give steps of 20 degrees. The process reads this direction and the index
    // before its first wait, so both must be set before it runs.
    MAT_RotateAxesZ(eye->transform.direction, eye->transform.up, (float)i / (float)ROOM_DOOR_EYES * MATH_TWO_PI);
    eye->intVars[0] = i;
  }
}

Object* ROOM_SpawnPlatform() {
  // Only forgets the ids. Jets still running must go through ROOM_RemoveJets first, or nothing
  // here can stop them afterwards.
  for (int32_t& jet : SetPieceState.jets) jet = 0;
  Object* platform = OBJ_New(ROOM_PlatformProcess, nullptr);
  if (platform) platform->area = 1;
  return platform;
}

void ROOM_SpawnDebris() {
  const float r = RoomState.walkRadius;
  for (const DebrisPiece& piece : ROOM_DEBRIS) {
    Object* obj = OBJ_New(ROOM_DebrisProcess, nullptr);
    if (!obj) return;
    obj->area = 1;
    // From where the platform stood, not from the room's origin.
    obj->transform.position = ROOM_PlatformPlace();
    // The radius scales the pieces' size but not their speed.
    obj->transform.scale = Vector{r, r, r};
    obj->velocity = piece.velocity;
    obj->renderType = OBJ_RENDER_MESH;
    OBJ_SetMesh(obj, MESH_Find(piece.mesh), false);
  }
}

void ROOM_RemoveJets() {
  for (int32_t& jet : SetPieceState.jets) {
    if (jet) PFX_Remove(jet, false);
    // A zero slot is what lets the platform process spawn that jet again, and makes a second call
    // harmless.
    jet = 0;
  }
}

void ROOM_FreeRing() {
  // The platform process calls this on each frame without a ring, so DISCO_FreeGroup must cope
  // with the group being -1.
  DISCO_FreeGroup(DISCO_RingGroup());
  DISCO_SetRingGroup(-1);
}

/*---- processes ----*/

void ROOM_CraneProcess() {
  Object* self = OBJ_Current;
  Transform& t = self->transform;
  self->renderType = OBJ_RENDER_MESH;
  OBJ_SetMesh(self, MESH_Find("BFM_CRANE"), true);
  PUP_SetPuppet();
  int32_t frames = 0;
  float previous = 0.0f;
  bool rising = false;
  for (;;) {
    const float dt = FrameTimer.scaledFrameSeconds;
    if (!rising) {
      Object* block = self->owner;
      if (ROOM_Gone(block)) {
        // The block was taken while held (a bomb, the game over): let go.
        self->owner = nullptr;
        rising = true;
        PUP_SetAnim(PUP_FindAnim("PAN_CRANE_CLOSE"), false);
      } else {
        t.position = block->transform.position;
        t.position.z += ROOM_CRANE_HOLD;
        TRANSFORM_Invalidate(t);
        frames++;
        // An unchanged height means the block has landed. The frame count keeps the first passes
        // out of it, when previous is still the initial 0 or barely set; the third frame is the
        // earliest release.
        if (frames > 2 && t.position.z == previous) {
          rising = true;
          PUP_SetAnim(PUP_FindAnim("PAN_CRANE_CLOSE"), false);
        }
        previous = t.position.z;
      }
    }
    // Not an else: the frame that lets go already starts the climb. From rest the speed passes 4
    // after 0.8 seconds, and only then does the crane begin to spin.
    if (rising) {
      self->velocity.z += 5.0f * dt;
      t.position.z += self->velocity.z * dt;
      if (self->velocity.z > 4.0f) MAT_RotateAxesZ(t.direction, t.up, (self->velocity.z - 4.0f) * 0.01f);
      TRANSFORM_Invalidate(t);
    }
    // Comes before the kill test, so the last ceiling a crane leaves is at least 20 - 1.9 = 18.1.
    ROOM_CloseColumn(t.position);
    if (rising && t.position.z >= ROOM_CRANE_TOP) OBJ_Kill(nullptr);
    OBJ_Wait(1);
  }
}

void ROOM_PlatformProcess() {
  Object* self = OBJ_Current;
  Transform& t = self->transform;
  // Read once: a later change of the walk radius does not reach this platform, its jets or its
  // ring.
  const float r = RoomState.walkRadius;
  self->renderType = OBJ_RENDER_MESH;
  OBJ_SetMesh(self, MESH_Find("BFM_PLATFORM01"), false);
  t.scale = Vector{r, r, r};
  t.position = ROOM_PlatformPlace();
  TRANSFORM_Invalidate(t);
  for (;;) {
    const float effects = BOARD_Services.effectsLevel();
    if (GameKind != 0 && effects > 0.8f) {
      // A group holds the whole ring (the disco groups are sized for it).
      if (DISCO_RingGroup() == -1)
        DISCO_SetRingGroup(DISCO_MakeRing(ROOM_RING_LIGHTS, t.position.x, t.position.y, t.position.z, 0.0f, r, true));
    } else {
      ROOM_FreeRing();
    }
    if (effects > 0.5f) {
      for (int32_t i = 0; i < ROOM_JETS; i++) {
        // A slot holding an id is left alone, so a jet is spawned once; a slot still 0 is tried
        // again next frame.
        if (SetPieceState.jets[i]) continue;
        const JetPlace& jet = ROOM_JET_PLACES[i];
        // With a radius of 4 the first jet stands 6.6 to the left of the platform's centre and 0.8
        // below it.
        const Vector at{t.position.x + jet.offset.x * r, t.position.y + jet.offset.y * r, t.position.z + jet.offset.z * r};
        SetPieceState.jets[i] = PFX_Spawn(PFX_Find("PFX_JET"), at, jet.direction, jet.up);
      }
    } else {
      ROOM_RemoveJets();
    }
    OBJ_Wait(1);
  }
}

void ROOM_DoorEyeProcess() {
  Object* self = OBJ_Current;
  Transform& t = self->transform;
  // The rest pose: a leaf on its own spoke of a ring about the room's origin.
  t.position.z -= kDoorDrop;
  t.position.x -= t.direction.x * ROOM_DOOR_RADIUS;
  t.position.y -= t.direction.y * ROOM_DOOR_RADIUS;
  t.position.z -= t.direction.z * ROOM_DOOR_RADIUS;
  // Turned only after the leaf is placed, so the ten degrees twist it on the spot instead of
  // moving it round the ring.
  MAT_RotateAxesZ(t.direction, t.up, kDoorTurn);
  ROOM_ScaleNode(self);
  self->renderType = OBJ_RENDER_MESH;
  OBJ_SetMesh(self, MESH_Find("BFM_DOOREYE"), false);
  const Vector restPosition = t.position, restDirection = t.direction, restUp = t.up;
  const bool voiced = self->intVars[0] == 0;   // one leaf speaks for the ring
  float sound = -1.0f;
  bool first = true;
  for (;;) {
    // Each frame starts again from the rest pose; otherwise the turns and the pull-back below
    // would add up from frame to frame.
    t.position = restPosition;
    t.direction = restDirection;
    t.up = restUp;
    t.scale = Vector{2.01f, 2.0f, 2.0f};
    // The iris moves only while the transition level runs from 0.4 to 1: 0.7 gives 0.5, and 0.4 or
    // less gives 0, which is fully open after the inversion below.
    float m = (PlayState.transitionLevel - 0.4f) / 0.6f;
    MATH_Clamp01(m);
    const float open = MATH_EaseInOut(1.0f - m);
    MAT_RotateAxesZ(t.direction, t.up, -0.85f * open);
    MAT_RotateAxesY(t.direction, t.up, -0.1f * open - 0.02f);
    VEC_Orthonormalise(t.up, t.direction);
    const float back = kDoorPullBack * MATH_EaseIn(open);
    t.position.x -= t.direction.x * back;
    t.position.y -= t.direction.y * back;
    t.position.z -= t.direction.z * back;
    TRANSFORM_Invalidate(t);
    ROOM_ObjectMatrix(self);
    if (voiced) {
      bool play = false;
      // The first pass only records the state, so leaves spawned open or shut make no sound.
      if (first) {
        sound = open;
        first = false;
      } else {
        // Here sound is 0 for last seen shut, 1 for fully open and 0.5 for under way. If open runs
        // 0, 0.2, 0.7, 1, 0.9, it plays at 0.2 and at 0.9; turning back halfway stays silent.
        if (open != 0.0f && sound == 0.0f) {   // starts opening
          play = true;
          sound = 0.5f;
        }
        if (open == 1.0f) {
          sound = 1.0f;
        } else if (sound == 1.0f) {            // starts closing
          play = true;
          sound = 0.5f;
        }
        // Last, so that a jump from open to shut within one frame plays once and still ends up
        // recorded as shut.
        if (open == 0.0f) sound = 0.0f;
      }
      if (play) {
        const int32_t id = SND_Find("SND_IRISOPEN");
        if (id) SND_Play(id, false, -1, 1.0f, 0.0f);
      }
    }
    OBJ_Wait(1);
  }
}

void ROOM_DebrisProcess() {
  Object* self = OBJ_Current;
  Transform& t = self->transform;
  const float sx = MATH_RandFloat(-0.5f, 1.0f);
  const float sy = MATH_RandFloat(-0.5f, 1.0f);
  const float sz = MATH_RandFloat(-0.5f, 1.0f);
  // The speed is constant, with no gravity: the piece falling at 5 a second needs about 12 seconds
  // to the floor, the one at 1 about 60.
  while (t.position.z > ROOM_DEBRIS_FLOOR) {
    const float dt = FrameTimer.scaledFrameSeconds;
    t.position.x += self->velocity.x * dt;
    t.position.y += self->velocity.y * dt;
    t.position.z += self->velocity.z * dt;
    MAT_RotateAxesX(t.direction, t.up, 2.0f * sx * dt);
    MAT_RotateAxesY(t.direction, t.up, 2.0f * sy * dt);
    MAT_RotateAxesZ(t.direction, t.up, 2.0f * sz * dt);
    TRANSFORM_Invalidate(t);
    OBJ_Wait(1);
  }
  PFX_Spawn(PFX_Find("PFX_BOMBEXPLO"), t.position, Vector{0.0f, 1.0f, 0.0f}, Vector{0.0f, 0.0f, 1.0f});
  OBJ_Kill(nullptr);
}

/*---- engine lights ----*/

void ROOM_EngineLightColour(int32_t index, bool danger, float phase, float blink, float stack, float out[3]) {
  // In danger the index and phase are ignored, so all four lights blink together.
  if (danger) {
    const float red = blink > 0.5f ? 1.0f : 0.0f;
    out[0] = red;
    out[1] = 0.0f;
    out[2] = 0.0f;
    return;
  }
  // Green swings between 0.1 and 0.8, and each light is a quarter cycle from the next, so the glow
  // runs round the board. Red is a share of it: half at stack height 5, equal at 10, which makes
  // yellow.
  const float g = 0.35f * std::sin(phase + (float)index * MATH_PI / 2.0f) + 0.45f;
  out[0] = g * stack / 10.0f;
  out[1] = g;
  out[2] = 0.0f;
}

void ROOM_DrawEngineLights() {
  if (ROOM_TitleOrSelection() || PlayState.gameOver) return;
  MRM_QuadPNCT* material = FX_GetQuadMaterial(MTL_Find("MTL_ENGINELIGHT"));
  if (!material) return;
  SetPieceStateRec& s = SetPieceState;
  const float dt = FrameTimer.scaledFrameSeconds;
  const float stack = PlayState.smoothedStackHeight;
  // The glow quickens with the stack: a cycle takes about 6.3 seconds at height 0 and 0.63 at
  // height 9. The blink runs at a fixed four cycles a second.
  s.lightPhase += (stack + 1.0f) * dt;
  if (s.lightPhase > MATH_TWO_PI) s.lightPhase -= MATH_TWO_PI;
  s.lightBlink += 4.0f * dt;
  if (s.lightBlink > 1.0f) s.lightBlink -= 1.0f;

  const float r = RoomState.walkRadius;
  const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  for (int32_t i = 0; i < 4; i++) {
    Matrix turn;
    MAT_RotationZ(turn, (float)i * MATH_PI / 2.0f);
    float rgb[3];
    ROOM_EngineLightColour(i, PlayState.danger != 0, s.lightPhase, s.lightBlink, stack, rgb);
    PNCT_Vect corners[4];
    for (int32_t k = 0; k < 4; k++) {
      Vector p;
      MAT_TransformPoint(turn, p, ROOM_LIGHT_CORNERS[k]);
      PNCT_Vect& c = corners[k];
      c.x = p.x * r + RoomState.centreX;
      c.y = p.y * r + RoomState.centreY;
      c.z = p.z * r;
      c.nx = 0.0f;
      c.ny = 0.0f;
      c.nz = 1.0f;
      c.u = uv[k][0];
      c.v = uv[k][1];
      c.colour = COLOUR_FromRGBA(rgb[0], rgb[1], rgb[2], 1.0f);
    }
    material->AddQuadArray(corners);
    // The same quad goes in a second time in dim grey; only the colour changes between the two.
    for (PNCT_Vect& c : corners) c.colour = COLOUR_FromRGBA(0.3f, 0.3f, 0.3f, 1.0f);
    material->AddQuadArray(corners);
  }
}
