// Cloth: the cloth table, the CLOTH process that fills a record from its
// object's box and script, the per-frame relaxation and the world quads.
#include "effects/cloth.h"

#include <cmath>
#include <cstring>

#include "effects/fx.h"
#include "render/quad.h"
#include "script/scrtext.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/area.h"
#include "world/obj.h"

// Simulates hanging cloth as a grid of points and draws it as quads. CLOTH_Process turns its
// object's box and script into a record of this shared table and then ends, so the cloth lives on
// without the object. CLOTH_UpdateAll steps and draws each active record, and frees those whose
// area is hidden. The active mark decides who owns a record: it is set once a build has passed its
// checks, and cleared when the points are freed.
Cloth Cloths[CLOTH_MAX];

namespace {

// Points are stored row by row: with 5 columns, column 2 of row 1 is point 7.
ClothPoint& At(Cloth& c, int32_t column, int32_t row) { return c.points[row * c.columns + column]; }

// Moves p onto the sphere of the radius around centre when it lies farther
// out; the correction made, zero when it was inside.
Vector PullWithin(Vector& p, const Vector& centre, float radius) {
  const Vector d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
  const float length = VEC_Length(d);
  if (length <= radius) return Vector{0.0f, 0.0f, 0.0f};
  // Scales the offset back to the radius: at distance 4 with radius 2, k is 0.5 and the point
  // moves halfway to the centre.
  const float k = radius / length;
  const Vector target{centre.x + d.x * k, centre.y + d.y * k, centre.z + d.z * k};
  const Vector correction{target.x - p.x, target.y - p.y, target.z - p.z};
  p = target;
  return correction;
}

// Writes a and b only when the section was read, so the caller's defaults survive a failure.
bool ReadInts(const char* text, const char* name, int32_t* a, int32_t* b) {
  if (!SCR_ReadSection(text, name, {SCR_ARG_INT1, SCR_ARG_INT2})) return false;
  *a = SCR_Args.integer[0];
  *b = SCR_Args.integer[1];
  return true;
}

}  // namespace

// Wipes the records without freeing their point arrays; CLOTH_FreeAll is the call that releases
// those.
void CLOTH_ClearAll() { std::memset(Cloths, 0, sizeof Cloths); }

// Does not reserve the record: it stays free until CLOTH_Build marks it active.
Cloth* CLOTH_FindFree() {
  for (Cloth& c : Cloths)
    if (!c.active) return &c;
  return nullptr;
}

void CLOTH_Free(Cloth* cloth) {
  if (!cloth || !cloth->active) return;
  MEM_Free(cloth->points, "Freeing cloth points");
  cloth->points = nullptr;
  cloth->active = 0;
}

void CLOTH_FreeAll() {
  for (Cloth& c : Cloths) CLOTH_Free(&c);
}

bool CLOTH_Build(Object* obj) {
  if (!obj) return false;
  Transform& t = obj->transform;
  // The cloth hangs from the top edge of its box.
  t.position.x += t.up.x * t.scale.z;
  t.position.y += t.up.y * t.scale.z;
  t.position.z += t.up.z * t.scale.z;
  // The position was changed in place, so anything derived from the old one has to be marked
  // stale.
  TRANSFORM_Invalidate(t);

  const char* text = obj->scriptText;
  int32_t columns = 0, rows = 0;
  char material[MTL_NAME_SIZE];
  if (!ReadInts(text, "DIMS", &columns, &rows) || !SCR_SectionWord(text, "MTL", material, sizeof material))
    return false;
  // The sizes come from a level's script: bounded before anything is
  // allocated, and one column or row would divide by zero in the spacing.
  if (columns < 2 || rows < 2 || columns > CLOTH_MAX_SIDE || rows > CLOTH_MAX_SIDE) {
    LOG_Write("Cloth : DIMS %d by %d refused (2 to %d each)", (int)columns, (int)rows, (int)CLOTH_MAX_SIDE);
    return false;
  }
  float gravity = CLOTH_GRAVITY, damping = CLOTH_DAMPING;
  SCR_SectionFloats(text, "GRAVITY", &gravity, 1);
  SCR_SectionFloats(text, "DAMPING", &damping, 1);
  // Written as a negated test so that a NaN is refused along with zero and negative values;
  // CLOTH_Step divides by the damping.
  if (!(damping > 0.0f)) {
    LOG_Write("Cloth : DAMPING %0.3f refused", (double)damping);
    return false;
  }
  Cloth* c = CLOTH_FindFree();
  if (!c) {
    LOG_Write("Cloth : all %d cloths in use", (int)CLOTH_MAX);
    return false;
  }

  c->material = MTL_Find(material);
  c->active = 1;
  c->columns = columns;
  c->rows = rows;
  c->points = (ClothPoint*)MEM_Calloc(sizeof(ClothPoint) * (size_t)(columns * rows), "Points For Cloth");
  // The box scale is a half extent, and n points have n - 1 gaps: scale x 2 with 5 columns gives a
  // spacing of 4 / 4 = 1.
  c->spacingAcross = 2.0f * t.scale.x / (float)(columns - 1);
  c->spacingDown = 2.0f * t.scale.z / (float)(rows - 1);
  c->origin = t.position;
  c->span = t.scale.z + t.scale.x;
  c->area = obj->area;
  c->flags = 0;
  c->normal = t.direction;
  // The texture rectangle: its own section, else the whole texture.
  float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  SCR_SectionFloats(text, "UV", uv, 4);
  c->u0 = uv[0];
  c->v0 = uv[1];
  c->uStep = (uv[2] - uv[0]) / (float)(columns - 1);
  c->vStep = (uv[3] - uv[1]) / (float)(rows - 1);
  c->gravity = gravity;
  c->damping = damping;
  if (SCR_HasSection(text, "DET_CHARACTER")) c->flags |= 1;
  if (SCR_HasSection(text, "DET_BULLET")) c->flags |= 2;

  Vector right;
  VEC_Cross(t.direction, right, t.up);
  for (int32_t i = 0; i < columns; i++) {
    // Columns are laid out around the middle one: 5 columns run from -2 to 2 spacings along right.
    const float across = (float)(i - columns / 2) * c->spacingAcross;
    Vector p{t.position.x + across * right.x, t.position.y + across * right.y, t.position.z + across * right.z};
    for (int32_t r = 0; r < rows; r++) {
      ClothPoint& q = At(*c, i, r);
      // Equal positions mean no displacement yet, so the sheet starts at rest.
      q.position = q.previous = p;
      p.z -= c->spacingDown;
    }
  }
  return true;
}

void CLOTH_Process() {
  // The result is not needed: the object ends whether or not a cloth was built.
  CLOTH_Build(OBJ_Current);
  OBJ_Kill(nullptr);
}

void CLOTH_Step(Cloth* cloth) {
  if (!cloth || !cloth->active) return;
  Cloth& c = *cloth;
  const float dt = FrameTimer.scaledFrameSeconds;
  // Past 1 the pull toward the reversed displacement overshoots and the
  // sheet gains energy every step: a long frame or a tiny damping stays stable.
  float pull = dt / c.damping;
  if (pull > 1.0f) pull = 1.0f;
  const Vector drift{c.normal.x * CLOTH_DRIFT, c.normal.y * CLOTH_DRIFT, c.normal.z * CLOTH_DRIFT};
  const int32_t last = c.columns - 1;
  // Row 0 is never moved and holds the sheet up. Rows are settled from the top down, as each hangs
  // from the one above.
  for (int32_t r = 1; r < c.rows; r++) {
    for (int32_t i = 0; i < c.columns; i++) {
      ClothPoint& p = At(c, i, r);
      p.previous = p.position;
      p.velocity.z -= c.gravity * dt;
      VEC_Add(p.position, drift);
      VEC_Add(p.position, p.velocity);
      // Keeps the point within one spacing of the point above it. Part of the correction's x and y
      // goes into the velocity below, so a taut sheet swings sideways.
      const Vector fix = PullWithin(p.position, At(c, i, r - 1).position, c.spacingDown);
      p.velocity.x += 0.7f * fix.x;
      p.velocity.y += 0.7f * fix.y;
    }
    for (int32_t i = 0; i < c.columns; i++) {
      ClothPoint& p = At(c, i, r);
      // Lower rows drag the row above sideways by 0.4 of the offset; row 1 is left out because the
      // row above it is the fixed one.
      if (r != 1) {
        Vector& above = At(c, i, r - 1).position;
        above.x += 0.4f * (p.position.x - above.x);
        above.y += 0.4f * (p.position.y - above.y);
      }
      // An edge point has one neighbour and is pulled toward it, while an inner point stays put
      // and pulls both neighbours to itself.
      if (i == 0) {
        PullWithin(p.position, At(c, 1, r).position, c.spacingAcross);
      } else if (i == last) {
        PullWithin(p.position, At(c, last - 1, r).position, c.spacingAcross);
      } else {
        PullWithin(At(c, i - 1, r).position, p.position, c.spacingAcross);
        PullWithin(At(c, i + 1, r).position, p.position, c.spacingAcross);
      }
      // Eases the velocity toward the reverse of this step's movement. With dt 0.02 and damping
      // 0.1, pull is 0.2, so a point at zero velocity that moved by 1 ends with -0.2.
      p.velocity.x += pull * ((p.previous.x - p.position.x) - p.velocity.x);
      p.velocity.y += pull * ((p.previous.y - p.position.y) - p.velocity.y);
      p.velocity.z += pull * ((p.previous.z - p.position.z) - p.velocity.z);
    }
  }
}

static void CLOTH_Draw(Cloth& c, MRM_QuadPNCT* queue) {
  QUAD3D_SetColour(0.5f, 0.5f, 0.5f, 1.0f);
  QUAD3D_SetNormal(c.normal);
  PNCT_Vect* q = QuadWorld.c;
  // Stops one short of the last row and column, as each quad uses the next of both: 3 rows of 5
  // columns give 8 quads.
  for (int32_t r = 0; r + 1 < c.rows; r++) {
    const float vt = (float)r * c.vStep + c.v0, vb = (float)(r + 1) * c.vStep + c.v0;
    for (int32_t col = 0; col + 1 < c.columns; col++) {
      QUAD3D_SetUV((float)col * c.uStep + c.u0, vt, (float)(col + 1) * c.uStep + c.u0, vb);
      QUAD3D_SetCorners(At(c, col, r).position, At(c, col + 1, r).position, At(c, col, r + 1).position,
                        At(c, col + 1, r + 1).position);
      queue->AddQuadArray(q);
    }
  }
}

void CLOTH_UpdateAll() {
  for (Cloth& c : Cloths) {
    if (!c.active) continue;
    if (AREA_IsHidden(c.area)) {
      // A hidden area ends the cloth for good instead of pausing it, and its record becomes free
      // for another.
      CLOTH_Free(&c);
      continue;
    }
    CLOTH_Step(&c);
    // Without a queue for the material the cloth is still stepped, only not drawn.
    if (MRM_QuadPNCT* queue = FX_GetQuadMaterial(c.material)) CLOTH_Draw(c, queue);
  }
}
