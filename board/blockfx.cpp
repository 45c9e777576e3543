// Block effects: per-type looks, set-up effects, shadows, the drawn
// animation of a block, the selection box and the inner objects.
#include "board/blockfx.h"

#include <cmath>
#include <string_view>

#include "board/block.h"
#include "board/move.h"
#include "board/services.h"
#include "effects/fx.h"
#include "effects/pfx.h"
#include "effects/streamer.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "world/obj.h"

namespace {

/*---- mesh rows ----*/

struct FxMeshes {
  // Set after one complete lookup and cleared by BLOCKFX_Init. While it is set, a mesh that was
  // not found stays at 0 and is not searched for again.
  bool    looked;
  int32_t model[BLOCK_TYPE_COUNT];
  int32_t odd[BLOCK_TYPE_COUNT];
  int32_t inner[BLOCK_TYPE_COUNT];
  int32_t colour[5];   // BFM_COLOR01..05
  int32_t absorb[4];   // BFM_ABSORB1..4
  int32_t crumble[3];  // BFM_CRUMBLE01..03
};
FxMeshes fxMeshes;

int32_t FindMesh(const char* name) { return name ? MESH_Find(name) : 0; }

const FxMeshes& Meshes() {
  FxMeshes& m = fxMeshes;
  if (m.looked) return m;
  for (int32_t type = 0; type < BLOCK_TYPE_COUNT; type++) {
    const BlockType& row = BLOCK_Types[type];
    m.model[type] = FindMesh(row.model);
    m.odd[type] = FindMesh(row.oddModel);
    m.inner[type] = FindMesh(row.innerModel);
  }
  static const char* const colours[5] = {"BFM_COLOR01", "BFM_COLOR02", "BFM_COLOR03", "BFM_COLOR04", "BFM_COLOR05"};
  static const char* const absorbers[4] = {"BFM_ABSORB1", "BFM_ABSORB2", "BFM_ABSORB3", "BFM_ABSORB4"};
  for (int32_t i = 0; i < 5; i++) m.colour[i] = FindMesh(colours[i]);
  for (int32_t i = 0; i < 4; i++) m.absorb[i] = FindMesh(absorbers[i]);
  m.looked = true;
  return m;
}

// An invalid type reads the BT_NOTHING row, so callers can use the result without checking the
// table range themselves.
const BlockType& Row(int32_t type) { return BLOCK_Types[BLOCK_IsValidType(type) ? type : BT_NOTHING]; }

float Seconds() { return FrameTimer.scaledFrameSeconds; }

// -a .. a
float Jitter(float a) { return MATH_RandFloat(-a, 2.0f * a); }

Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Scaled(const Vector& v, float k) { return Vector{v.x * k, v.y * k, v.z * k}; }

// Sends the corners the QUAD3D calls left in QuadWorld, so corners, normal, UV and colour must be
// set before it. A material without a quad queue, such as a BoardMaterials entry left at 0, drops
// the quad.
void QueueQuad(int32_t material) {
  if (MRM_QuadPNCT* queue = MTL_GetQuadPNCT(material)) queue->AddQuadArray(QuadWorld.c);
}

// The per-type looks repeat this request each frame they run. Nothing is requested unless the
// transition level is exactly 0.
void RequestEmitter(int32_t emitter) {
  if (PlayState.transitionLevel == 0.0f) BOARD_Services.requestEmitter(emitter, -1.0f);
}

/*---- per-type looks ----*/

const char* const SPRAY_EFFECTS[5] = {"PFX_SPRAY_RED", "PFX_SPRAY_GREEN", "PFX_SPRAY_BLUE", "PFX_SPRAY_PURPLE",
                                      "PFX_SPRAY_YELLOW"};

// Offsets and axes are in world directions: set-up adds them to the block's position without
// turning them by its facing.
struct Nozzle {
  Vector offset, direction, up;
};
const Nozzle NOZZLES[BLOCKFX_SETUP_EFFECTS] = {
    {{0.0f, 0.0f, 0.8f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.3f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    {{-0.3f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    {{0.0f, 0.3f, 0.5f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.0f, -0.3f, 0.5f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
};

const Vector AXES[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Quarter turns in the horizontal plane, indexed 0 to 3 by FaceByCell and AbsorberFlicker.
const Vector FACINGS[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};

// Neighbouring crumbling blocks face different ways: by the cell above them.
void FaceByCell(Object* obj) {
  Vector above = obj->transform.position;
  above.z += 1.0f;
  int32_t cell = BOARD_CellOfPosition(above);
  // The facing follows from the cell number alone, so it is steady while the block stays put: cell
  // 10 gives 10 % 4 = 2, facing -x. Without a cell above, way 3 is used, since -1 % 4 would give a
  // negative index.
  int32_t way = cell == -1 ? 3 : cell % 4;
  obj->transform.direction = FACINGS[way];
  obj->transform.up = Vector{0.0f, 0.0f, 1.0f};
  TRANSFORM_Invalidate(obj->transform);
}

void CloneColours(Object* obj, BlockLooks* looks) {
  RequestEmitter(BOARD_EMITTER_CLONE);
  looks->cloneTimer += Seconds();
  if (looks->cloneTimer < 0.1f) return;
  // The remainder is carried over, so the average rate does not depend on the frame rate: a timer
  // at 0.13 leaves 0.03. A long frame still changes the colour once, and what is left over is
  // worked off in the following frames.
  looks->cloneTimer -= 0.1f;
  int32_t shown = looks->colourIndex % 5, next;
  do {
    // The sixteen values 0..15 fold onto five colours, so colour 0 comes from four of them (0, 5,
    // 10, 15) and the others from three each. The loop draws again until the colour differs from
    // the one shown.
    next = (MATH_Rand() & 15) % 5;
  } while (next == shown);
  looks->colourIndex = next;
  OBJ_SetMesh(obj, Meshes().colour[next], false);
}

// A crackling ribbon: from a start point, each point followed by a random
// step of up to w on each axis plus the given drift.
void Ribbon(Vector at, int32_t points, float grey, float width, float w, const Vector& drift) {
  TRAIL_SetColour(grey, grey, grey);
  TRAIL_Reset();
  // The point is added before the step, so the ribbon begins exactly at the given start and the
  // step after the last point goes unused.
  for (int32_t i = 0; i < points; i++) {
    TRAIL_AddPoint(at, width, false);
    at = Add(at, Vector{Jitter(w) + drift.x, Jitter(w) + drift.y, Jitter(w) + drift.z});
  }
  TRAIL_Extend();
}

void MagnetSparks(Object* obj) {
  RequestEmitter(BOARD_EMITTER_MAGNET);
  Vector centre = obj->transform.position;
  centre.z += 0.5f;
  TRAIL_SetMaterial(MTL_Find("MTL_PFX_RED"), TRAIL_MODE_ROWS);
  // Twelve ribbons a frame, two per axis, starting 0.4 from the centre and drifting outwards by
  // 0.2 a point. The second of each pair is longer and more ragged but dimmer: 5 points, steps up
  // to 0.3, grey 0.35.
  for (const Vector& d : AXES)
    for (int32_t k = 0; k < 2; k++)
      Ribbon(Add(centre, Scaled(d, 0.4f)), k == 0 ? 3 : 5, 0.5f - 0.15f * (float)k, 0.02f, 0.2f + 0.1f * (float)k,
             Scaled(d, 0.2f));
}

// A quad in the plane facing the camera: half-axes u and v.
void FacingQuad(const Vector& centre, const Vector& u, const Vector& v, const Vector& normal) {
  // Corner order is minus-minus, plus-minus, minus-plus, plus-plus in u and v, row by row and not
  // around the edge. Swapping two of them would twist the quad.
  const Vector c0{centre.x - u.x - v.x, centre.y - u.y - v.y, centre.z - u.z - v.z};
  const Vector c1{centre.x + u.x - v.x, centre.y + u.y - v.y, centre.z + u.z - v.z};
  const Vector c2{centre.x - u.x + v.x, centre.y - u.y + v.y, centre.z - u.z + v.z};
  const Vector c3{centre.x + u.x + v.x, centre.y + u.y + v.y, centre.z + u.z + v.z};
  QUAD3D_SetCorners(c0, c1, c2, c3);
  QUAD3D_SetNormal(normal);
  QUAD3D_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
}

void BlackHoleSwirl(Object* obj) {
  // The block's own mesh is hidden; what shows instead is the quads and ribbons queued below,
  // which must be queued again every frame.
  obj->flags |= DFG_HIDE;
  RequestEmitter(BOARD_EMITTER_BLACKHOLE);
  const float c = FrameTimer.gameClock;
  const Vector& p = obj->transform.position;
  // The centre wanders up to 0.15 sideways and between 0.4 and 0.8 above the position. The
  // position is part of each phase, so black holes in different cells do not move in step.
  const Vector centre{p.x + 0.15f * cosf(2.0f * (p.x + p.y + c)), p.y + 0.15f * sinf(1.5f * (p.y - p.x - c)),
                      p.z + 0.5f + 0.1f - 0.2f * cosf(3.5f * (p.z + p.x + p.y + c))};
  // The camera-facing plane: its right and up axes.
  Vector forward = ViewCamera.direction, up = ViewCamera.up, right;
  VEC_Normalise(forward);
  // The camera's up is made perpendicular to forward before the cross product; otherwise right and
  // up would not span a square plane and the quads would be skewed.
  VEC_Orthonormalise(forward, up);
  VEC_Cross(forward, right, up);
  // The point at angle a on a circle of radius r in the camera plane. Two calls a quarter turn
  // apart give the perpendicular half-axes of a rotated quad.
  auto axis = [&](float a, float r) { return Add(Scaled(right, r * cosf(a)), Scaled(up, r * sinf(a))); };
  for (int32_t i = 0; i < 4; i++) {
    const float fi = (float)i;
    // Odd and even quads turn in opposite directions at 0.2 radians per clock second, starting 2
    // radians apart. Their half-axes pulse between 0.8 and 1.2 independently.
    const float a = (i & 1) ? 2.0f * fi + 0.2f * c : 2.0f * fi - 0.2f * c;
    const float r1 = 1.0f + 0.2f * cosf(c + 2.0f * fi), r2 = 1.0f - 0.2f * sinf(2.0f * c + fi);
    FacingQuad(centre, axis(a, r1), axis(a + MATH_PI * 0.5f, r2), forward);
    QUAD3D_SetColour(0.2f, 0.2f, 0.2f, 0.4f);
    QueueQuad(BoardMaterials.blackHole);
  }
  // Angle and size are drawn afresh each frame, so this quad flickers instead of turning. The
  // second argument of MATH_RandFloat is the width of the range, not its upper end.
  const float a = MATH_RandFloat(0.0f, MATH_TWO_PI), r = MATH_RandFloat(0.0f, 0.6f);
  FacingQuad(centre, axis(a, r), axis(a + MATH_PI * 0.5f, r), forward);
  if (MATH_Chance(30.0f)) QUAD3D_SetColour(0.7f, 0.9f, 1.0f, 1.0f);
  else QUAD3D_SetColour(0.0f, 0.1f, 1.0f, 1.0f);
  QueueQuad(BoardMaterials.sprinkle);
  TRAIL_SetMaterial(MTL_Find("MTL_PFX_BLUE"), TRAIL_MODE_ROWS);
  for (int32_t k = 0; k < 3; k++)
    Ribbon(centre, 4 + 2 * k, 0.5f - 0.15f * (float)k, 0.05f, 0.2f + 0.1f * (float)k, Vector{0, 0, 0});
}

void AbsorberFlicker(Object* obj, Block* block, BlockLooks* looks) {
  RequestEmitter(BOARD_EMITTER_BLACKHOLE);
  int32_t next;
  // Draws until the model differs from the last one, so the absorber's mesh changes on every frame
  // this runs.
  do {
    next = MATH_Rand() & 3;
  } while (next == looks->absorbModel);
  looks->absorbModel = next;
  OBJ_SetMesh(obj, Meshes().absorb[next], false);
  obj->transform.direction = FACINGS[MATH_RandInt(0, 4)];
  TRANSFORM_Invalidate(obj->transform);
  // Not a look: this hands the block to the board's absorber list, so skipping the flicker for a
  // frame would skip the registration as well.
  BOARD_AddAbsorber(block);
}

/*---- drawn animation ----*/

struct Pose {
  // Starts each frame as a copy of the logical transform, so turns and offsets made here do not
  // add up from frame to frame and do not reach the block's real position.
  Vector position, direction, up, scale;
  bool changed;
};

// The order x, y, z matters because rotations do not commute. The pose counts as changed even when
// all the angles are zero.
void Turn(Pose& p, float x, float y, float z) {
  MAT_RotateAxesX(p.direction, p.up, x);
  MAT_RotateAxesY(p.direction, p.up, y);
  MAT_RotateAxesZ(p.direction, p.up, z);
  p.changed = true;
}

void Animate(Block* block, Pose& p) {
  const float t = Seconds();
  switch (block->animState) {
    case BLOCK_ANIM_WOBBLE_PLUS_X: case BLOCK_ANIM_WOBBLE_MINUS_X:
    case BLOCK_ANIM_WOBBLE_PLUS_Y: case BLOCK_ANIM_WOBBLE_MINUS_Y: {
      // The timer falls from 1 to 0 in 0.4 s. On the frame it runs out the state is cleared and
      // the pose is left untouched, so the block is drawn upright again.
      block->animTimer -= t / 0.4f;
      if (block->animTimer <= 0.0f) {
        block->animState = BLOCK_ANIM_NONE;
        return;
      }
      // A sine over half a period, so the lean goes out and comes back and stays within 0.3
      // radians, about 17 degrees.
      const float s = sinf(MATH_PI * MATH_EaseIn(1.0f - block->animTimer));
      switch (block->animState) {
        case BLOCK_ANIM_WOBBLE_PLUS_X: Turn(p, 0.0f, 0.3f * s, 0.0f); break;
        case BLOCK_ANIM_WOBBLE_MINUS_X: Turn(p, 0.0f, -0.3f * s, 0.0f); break;
        // A lean along y is a turn about x, where the plus direction takes the negative angle, the
        // opposite of the x pair above.
        case BLOCK_ANIM_WOBBLE_PLUS_Y: Turn(p, -0.3f * s, 0.0f, 0.0f); break;
        default: Turn(p, 0.3f * s, 0.0f, 0.0f); break;
      }
      return;
    }
    case BLOCK_ANIM_MINE_REST:
      block->animTimer -= t;
      // Rest and hop start each other through BLOCK_SetAnim, which also sets the new timer, so a
      // mine goes on alternating until another state is set. The hop itself first shows on the
      // next frame.
      if (block->animTimer <= 0.0f) BLOCK_SetAnim(block, BLOCK_ANIM_MINE_HOP);
      return;
    case BLOCK_ANIM_MINE_HOP: {
      block->animTimer -= t / 0.2f;
      if (block->animTimer <= 0.0f) {
        BLOCK_SetAnim(block, BLOCK_ANIM_MINE_REST);
        return;
      }
      // Zero at both ends of the 0.2 s hop, so height and tilts start from and return to the
      // resting pose without a jump.
      const float s = sinf(MATH_PI * (1.0f - block->animTimer));
      p.position.z += s * block->bobHeight;
      Turn(p, s * block->tilt, s * block->secondTilt, 0.0f);
      return;
    }
    case BLOCK_ANIM_MAGNET:
      // New random angles each frame around the unturned pose, so the block shivers in place and
      // does not drift.
      Turn(p, Jitter(0.05f), Jitter(0.05f), Jitter(0.05f));
      return;
    case BLOCK_ANIM_BOMB: {
      const float a = BLOCKFX_BombShake(block->type);
      Turn(p, Jitter(a), Jitter(a), Jitter(a));
      return;
    }
    case BLOCK_ANIM_SLIDER: {
      const float c = 3.0f * FrameTimer.gameClock;
      const Vector& at = block->object->transform.position;
      // The same three values serve as angles in radians and as offsets in world units, each
      // within 0.02. The logical position shifts the phases, so neighbouring sliders sway
      // differently.
      const float ax = 0.02f * cosf(c - at.z + at.y), ay = 0.02f * sinf(c + at.y + at.x),
                  az = 0.02f * cosf(c + at.x - at.z);
      Turn(p, ax, ay, az);
      p.position = Add(p.position, Vector{ax, ay, az});
      return;
    }
    case BLOCK_ANIM_CLONE:
      Turn(p, Jitter(0.1f), Jitter(0.1f), Jitter(0.1f));
      return;
    default:
      return;
  }
}

}  // namespace

int32_t BLOCKFX_ModelOf(int32_t type, bool odd) {
  if (!BLOCK_IsValidType(type)) return 0;
  const FxMeshes& m = Meshes();
  // A type with no odd-cell model, or whose odd mesh was not found, shows its normal model on odd
  // cells too.
  return odd && m.odd[type] ? m.odd[type] : m.model[type];
}

int32_t BLOCKFX_InnerModelOf(int32_t type) { return BLOCK_IsValidType(type) ? Meshes().inner[type] : 0; }

// Clearing the flag is enough: the next request for a model looks up every row again and
// overwrites the old ones.
void BLOCKFX_Init() { fxMeshes.looked = false; }

void BLOCKFX_SetUp(Object* obj, Block* block, BlockLooks* looks) {
  const Transform& t = obj->transform;
  if (block->type >= BT_RESPRAY_RED && block->type <= BT_RESPRAY_YELLOW) {
    // The index relies on the five respray types being consecutive and in the colour order of
    // SPRAY_EFFECTS. Reordering either one would give sprays the wrong colour.
    const int32_t effect = PFX_Find(SPRAY_EFFECTS[block->type - BT_RESPRAY_RED]);
    for (int32_t i = 0; i < BLOCKFX_SETUP_EFFECTS; i++)
      looks->effects[i] = PFX_Spawn(effect, Add(t.position, NOZZLES[i].offset), NOZZLES[i].direction, NOZZLES[i].up);
  } else if (block->type == BT_TELE) {
    looks->effects[0] = PFX_Spawn(PFX_Find("PFX_TELE"), Add(t.position, Vector{0.0f, 0.0f, 0.8f}), t.direction, t.up);
  }
}

void BLOCKFX_Frame(Object* obj, Block* block, BlockLooks* looks) {
  const int32_t type = block->type;
  if (type >= BT_CRUMBLE1 && type <= BT_CRUMBLE3) FaceByCell(obj);
  else if (type == BT_CLONE) CloneColours(obj, looks);
  else if ((type >= BT_RESPRAY_RED && type <= BT_RESPRAY_YELLOW) || type == BT_TELE) RequestEmitter(BOARD_EMITTER_SPRAY);
  else if (type == BT_MAGNET) MagnetSparks(obj);
  else if (type == BT_BLACKHOLE) BlackHoleSwirl(obj);
  else if (type == BT_ABSORB) AbsorberFlicker(obj, block, looks);
}

void BLOCKFX_Shadow(Object* obj, Block* block, BlockLooks* looks) {
  if (!Row(block->type).shadow || block->busyTimer == 0.0f) return;
  const Vector& p = obj->transform.position;
  // A shadow is drawn only while the block is exactly over a column, as when it rises or falls;
  // between columns there is no single cell to search below. The height test also turns away NaN
  // and values too large for the conversion to an integer layer.
  if (p.x != std::trunc(p.x) || p.y != std::trunc(p.y) || !(std::fabs(p.z) < 1e6f)) return;
  const int32_t x = (int32_t)p.x, y = (int32_t)p.y;
  float floor = 0.0f;
  for (int32_t layer = (int32_t)p.z - 1; layer >= 0; layer--) {
    const Block* below = BOARD_BlockAt(BOARD_CellIndex(x, y, layer));
    // The block itself may be registered in a cell below its position, so it is skipped and not
    // taken for its own floor.
    if (!below || below == block) continue;
    // The first other block found ends the search, but only one at rest raises the floor, to its
    // top: a resting block in layer 2 gives 3. With a busy one the shadow falls on height 0.
    if (below->busyTimer == 0.0f) floor = (float)(layer + 1);
    break;
  }
  const float above = p.z - floor;
  if (above <= 0.05f) {
    // Resting within 0.05 of the surface resets the fade, so the next lift brings the shadow in
    // from nothing.
    looks->shadowFade = 0.0f;
    return;
  }
  // The shadow weakens with height and is gone at 3 units: 1.5 above the floor gives 0.5 - 0.25 =
  // 0.25. The fade below scales this, reaching full strength after 0.2 s.
  const float a = 0.5f - above / 6.0f;
  if (a <= 0.0f) return;
  looks->shadowFade += Seconds() / 0.2f;
  if (looks->shadowFade > 1.0f) looks->shadowFade = 1.0f;
  const float grey = (a < 0.5f ? a : 0.5f) * looks->shadowFade;
  // Just above the surface it lies on, so that it never fights with it.
  const float z = floor + 0.01f;
  QUAD3D_SetCorners(Vector{p.x - 0.5f, p.y + 0.5f, z}, Vector{p.x + 0.5f, p.y + 0.5f, z},
                    Vector{p.x - 0.5f, p.y - 0.5f, z}, Vector{p.x + 0.5f, p.y - 0.5f, z});
  QUAD3D_SetNormal(Vector{0.0f, 0.0f, 1.0f});
  QUAD3D_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
  QUAD3D_SetColour(grey, grey, grey, 0.5f);
  QueueQuad(BoardMaterials.shadow);
}

float BLOCKFX_BombShake(int32_t type) {
  // BT_BOMB0 itself gives 4 * 0.25 * 0.15 = 0.15 radians, and each type number below it 0.0375
  // less: two below gives 0.075, four below gives 0. The clamp keeps lower numbers from going
  // negative.
  float a = (float)(4 - (BT_BOMB0 - type)) * 0.25f * 0.15f;
  return a > 0.0f ? a : 0.0f;
}

void BLOCKFX_GlareColour(float z, float rgb[3]) {
  static const float colours[6][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  // NaN and huge heights count as 0, because converting them to an integer would be undefined.
  if (!(std::fabs(z) < 1e6f)) z = 0.0f;
  const float base = std::floor(z), f = z - base;
  int32_t layer = (int32_t)base % 6;
  // The remainder of a negative number is negative in C++, so layers below 0 are wrapped: z = -0.5
  // has base -1 and becomes layer 5. For z = 1.25, layer 1 blends a quarter of the way from red to
  // blue, giving 0.75, 0, 0.25.
  if (layer < 0) layer += 6;
  const float* a = colours[layer];
  const float* b = colours[(layer + 1) % 6];
  for (int32_t i = 0; i < 3; i++) rgb[i] = a[i] + (b[i] - a[i]) * f;
}

float BLOCKFX_Crumble(Object* obj, Block* block, float t) {
  const float before = block->crumbleTimer;
  if (!(before > 0.0f && before <= 1.0f)) return 0.0f;
  // Taken from the timer before this frame's step. It peaks at 0.2 when the timer is 0.5, so the
  // change of stage happens while the block is shaking hardest and is at its smallest.
  const float s = 0.2f * sinf(MATH_PI * before);
  // Two units a second, so a full crumble from 1 takes half a second.
  const float after = before - 2.0f * t;
  block->crumbleTimer = after > 0.0f ? after : 0.0f;
  // True on the one frame that steps over the mark. A long frame going from 0.95 to 0.45 passes
  // 0.9, 0.7 and 0.5 together, and nothing is lost or fired twice.
  auto crossed = [&](float mark) { return before > mark && after <= mark; };
  for (float mark : {0.9f, 0.7f, 0.5f, 0.3f})
    if (crossed(mark)) BOARD_Services.playSound("SND_B_LAND", 0.0f);
  const Transform& tr = obj->transform;
  if (crossed(0.7f)) {
    Vector at = tr.position;
    at.z += 0.5f;
    BOARD_Services.spawnEffect("PFX_CRUMBLE", at, tr.direction, tr.up);
  }
  if (crossed(0.5f)) {
    // The else chain moves the block on by exactly one stage per crumble; separate tests would run
    // a first-stage block through to its removal at once.
    if (block->type == BT_CRUMBLE1) block->type = BT_CRUMBLE2;
    else if (block->type == BT_CRUMBLE2) block->type = BT_CRUMBLE3;
    else if (block->type == BT_CRUMBLE3) BLOCK_SetGone(block, BLOCK_GONE_MATCHED);
  }
  return s;
}

void BLOCKFX_Draw(Object* obj, Block* block, BlockLooks* looks) {
  Transform& tr = obj->transform;
  // The matrix drawn last frame may carry last frame's pose.
  if (looks->posed) TRANSFORM_Invalidate(tr);
  looks->posed = 0;
  Pose p{tr.position, tr.direction, tr.up, tr.scale, false};
  // Animate, crumbling and emerging all work on the same pose in turn, so their turns and
  // shrinking combine. Animate and BLOCKFX_Crumble also advance the block's timers, so this must
  // run once a frame.
  Animate(block, p);
  const float s = BLOCKFX_Crumble(obj, block, Seconds());
  if (s != 0.0f) {
    Turn(p, Jitter(s), Jitter(s), Jitter(s));
    p.scale = Scaled(p.scale, 1.0f - s);
  }
  if (block->emerge > 0.0f) {
    block->emerge -= Seconds() / 0.4f;
    if (block->emerge < 0.0f) block->emerge = 0.0f;
    // From an emerge of 1 the block takes 0.4 s to appear. Halfway, at 0.5, it is half size,
    // turned 2.5 radians and 0.15 low; at 0 it matches its logical transform.
    const float e = block->emerge;
    p.scale = Scaled(p.scale, 1.0f - e);
    Turn(p, 0.0f, 0.0f, 5.0f * e);
    p.position.z -= 0.3f * e;
  }
  // x and y need no comparison: the slider state, which is what shifts them, also calls Turn and
  // so sets changed. An unposed block keeps the matrix built from its logical transform.
  if (!p.changed && p.scale.x == tr.scale.x && p.scale.y == tr.scale.y && p.scale.z == tr.scale.z &&
      p.position.z == tr.position.z)
    return;
  Matrix& m = tr.world;
  MAT_FromAxes(m, p.direction, p.up);
  MAT_Scale(m, p.scale);
  MAT_Translate(m, p.position);
  // Marking the matrix valid keeps the pose from being rebuilt out of the logical transform before
  // drawing. The inverse still belongs to the previous matrix, so it is marked stale.
  tr.worldValid = true;
  tr.inverseValid = false;
  looks->posed = 1;
}

void BLOCKFX_Finish(BlockLooks* looks) {
  for (int32_t& id : looks->effects) {
    if (id) PFX_Remove(id, true);
    // Cleared after removal, so a second call does nothing and cannot remove an effect that has
    // since been given the same id.
    id = 0;
  }
}

/*---- the selection box ----*/

void BOARD_DrawSelection(const Vector& centre, float r, float g, float b, float size) {
  const int32_t material = BoardMaterials.selection;
  if (!MTL_GetQuadPNCT(material)) return;
  // Slightly more than half the size: a box of size 1 stands 0.01 outside a unit block on each
  // side, so its faces do not coincide with the block's.
  const float h = 0.51f * size;
  const float x0 = centre.x - h, x1 = centre.x + h, y0 = centre.y - h, y1 = centre.y + h, z0 = centre.z - h,
              z1 = centre.z + h;
  struct Face {
    Vector c0, c1, c2, c3, normal;
  };
  const Face faces[5] = {
      {{x0, y1, z1}, {x1, y1, z1}, {x0, y0, z1}, {x1, y0, z1}, {0, 0, 1}},    // top
      {{x1, y0, z1}, {x1, y1, z1}, {x1, y0, z0}, {x1, y1, z0}, {1, 0, 0}},    // +x
      {{x0, y1, z1}, {x0, y0, z1}, {x0, y1, z0}, {x0, y0, z0}, {-1, 0, 0}},   // -x
      {{x0, y0, z1}, {x1, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {0, 1, 0}},    // the face at -y
      {{x1, y1, z1}, {x0, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, {0, -1, 0}},   // the face at +y
  };
  for (const Face& f : faces) {
    QUAD3D_SetCorners(f.c0, f.c1, f.c2, f.c3);
    QUAD3D_SetNormal(f.normal);
    QUAD3D_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
    QUAD3D_SetColour(r, g, b, 0.5f);
    QueueQuad(material);
  }
}

/*---- inner objects ----*/

namespace {

enum : int32_t { GEM_CORE = 0, GEM_GEM = 1, GEM_CRYSTAL = 2 };

int32_t GemKindOf(int32_t type) {
  const char* inner = Row(type).innerModel;
  if (!inner) return GEM_CORE;
  // Going through string_view compares the characters; comparing the two char pointers directly
  // would compare addresses. Other inner models, and none at all, count as a core.
  if (std::string_view(inner) == "BFM_GEM01") return GEM_GEM;
  if (std::string_view(inner) == "BFM_GEM02") return GEM_CRYSTAL;
  return GEM_CORE;
}

// One frame of an inner object; false once its owner is going.
bool GemFrame(Object* self, int32_t* shownType, int32_t* kind, float* clock) {
  Object* owner = self->owner;
  if (!owner || owner->state == OBJ_STATE_DYING) return false;
  Transform& t = self->transform;
  // The owner's first integer variable holds the block type. Following it here lets a block that
  // changes type swap its inner mesh and motion without a new inner object.
  if (owner->intVars[0] != *shownType) {
    *shownType = owner->intVars[0];
    *kind = GemKindOf(*shownType);
    OBJ_SetMesh(self, BLOCKFX_InnerModelOf(*shownType), false);
  }
  const float dt = Seconds();
  // Position and scale are taken from the owner again each frame, so the bobbing added below does
  // not pile up. Direction and up are kept, which is why the turns below are per-frame steps.
  t.position = owner->transform.position;
  t.scale = owner->transform.scale;
  *clock += dt;
  const float c = *clock;
  // A reference, so the crystal's pulse written to s changes the object's scale, and the offsets
  // computed after it use the pulsed size.
  Vector& s = t.scale;
  switch (*kind) {
    case GEM_GEM: {
      // Skipped at low effect levels. It is drawn before the bob is added, so the glare stays
      // steady above the block while the gem moves.
      if (BOARD_Services.effectsLevel() > 0.3f) {
        float rgb[3];
        BLOCKFX_GlareColour(t.position.z, rgb);
        FX_DrawGlare(Add(t.position, Vector{0.0f, 0.0f, 0.5f}), 0, rgb[0], rgb[1], rgb[2], 0.6f, -0.4f);
      }
      MAT_RotateAxesZ(t.direction, t.up, 2.0f * dt);
      t.position = Add(t.position, Vector{0.01f * s.x * sinf(1.5f * c + 0.5f), 0.01f * s.y * sinf(2.0f * c + 1.5f),
                                          0.01f * s.z * sinf(3.0f * c + 1.0f)});
      break;
    }
    case GEM_CRYSTAL: {
      // Pulses between 0.6 and 1.0 of the owner's scale, so the crystal does not outgrow it.
      s = Scaled(owner->transform.scale, 0.8f + 0.2f * cosf(5.0f * c));
      t.position.z += 0.5f;
      // The rates about x and y swing through zero and change sign, so the crystal rocks on those
      // axes while it spins steadily about z.
      MAT_RotateAxesX(t.direction, t.up, 2.0f * dt * cosf(1.5f * c + 0.5f));
      MAT_RotateAxesY(t.direction, t.up, 2.0f * dt * sinf(2.0f * c + 1.5f));
      MAT_RotateAxesZ(t.direction, t.up, 3.0f * dt);
      t.position = Add(t.position, Vector{0.1f * s.x * cosf(3.5f * c + 0.5f), 0.1f * s.y * sinf(4.0f * c + 1.5f),
                                          -0.1f * s.z * cosf(5.0f * c + 1.0f)});
      break;
    }
    default:
      t.position = Add(t.position, Vector{0.05f * s.x * sinf(1.5f * c + 0.5f), 0.05f * s.y * sinf(2.0f * c + 1.5f),
                                          0.05f * s.z * sinf(3.0f * c + 1.0f)});
      break;
  }
  TRANSFORM_Invalidate(t);
  return true;
}

}  // namespace

void GEM_Process() {
  Object* self = OBJ_Running;
  if (!self) return;
  if (!self->owner) {
    OBJ_Kill(nullptr);
    return;
  }
  self->renderType = OBJ_RENDER_MESH;
  int32_t shownType = self->owner->intVars[0];
  OBJ_SetMesh(self, BLOCKFX_InnerModelOf(shownType), false);
  // Only a starting value: the loop calls GemFrame before its first wait, and that copies the
  // owner's scale.
  self->transform.scale = Vector{0.0f, 0.0f, 0.0f};
  int32_t kind = GemKindOf(shownType);
  Transform& t = self->transform;
  // Random starting angles, on the axes GemFrame turns for each kind, and a random clock below
  // keep inner objects made together from moving in step.
  if (kind == GEM_GEM) {
    MAT_RotateAxesZ(t.direction, t.up, MATH_RandFloat(0.0f, MATH_TWO_PI));
  } else if (kind == GEM_CRYSTAL) {
    MAT_RotateAxesX(t.direction, t.up, MATH_RandFloat(0.0f, MATH_TWO_PI));
    MAT_RotateAxesY(t.direction, t.up, MATH_RandFloat(0.0f, MATH_TWO_PI));
    MAT_RotateAxesZ(t.direction, t.up, MATH_RandFloat(0.0f, MATH_TWO_PI));
  }
  TRANSFORM_Invalidate(t);
  float clock = MATH_RandFloat(0.0f, MATH_TWO_PI);
  while (GemFrame(self, &shownType, &kind, &clock)) OBJ_Wait(1);
  // Reached once GemFrame finds the owner missing or dying, so the inner object does not outlive
  // its block for long.
  OBJ_Kill(nullptr);
}
