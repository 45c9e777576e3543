// The selection state of the board, the animation and removal calls the
// rules, the editor and the block processes make on a Block, the making of
// block objects, the board's module start, and the block process.
#include "board/block.h"

#include <cmath>

#include "board/blockfx.h"
#include "board/move.h"
#include "board/rules.h"
#include "board/services.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/maths.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "ui/widget.h"
#include "world/det.h"
#include "world/obj.h"

BoardSelectionRec BoardSelection;
BoardMaterialsRec BoardMaterials;

static const char* const BLOCK_GoneEffects[5] = {"PFX_GONE_RED", "PFX_GONE_GREEN", "PFX_GONE_BLUE",
                                                 "PFX_GONE_PURPLE", "PFX_GONE_YELLOW"};

constexpr float BLOCK_MOVE_SECONDS = 0.2f;     // one cell, moving or falling
constexpr float BLOCK_REMOVE_SECONDS = 0.3f;   // matched, swallowed or faded away
constexpr float BLOCK_DRAG_START = 0.2f;       // world units of drag that make a move

void BLOCK_ClearSelection() {
  BoardSelection.pick = nullptr;
  BoardSelection.pickDistance = 0.0f;
  BoardSelection.selected = nullptr;
  BoardSelection.highlighted = nullptr;
  BoardSelection.playerMoved = nullptr;
  BoardSelection.lastHighlighted = nullptr;
}

void BLOCK_ForgetSelection(const Block* block) {
  if (!block) return;
  BoardSelectionRec& s = BoardSelection;
  if (s.pick == block) {
    s.pick = nullptr;
    s.pickDistance = 0.0f;
  }
  if (s.selected == block) s.selected = nullptr;
  if (s.highlighted == block) s.highlighted = nullptr;
  if (s.playerMoved == block) s.playerMoved = nullptr;
  if (s.lastHighlighted == block) s.lastHighlighted = nullptr;
}

void BLOCK_SetAnim(Block* block, int32_t state) {
  if (!block) return;
  block->animState = state;
  if (state >= BLOCK_ANIM_WOBBLE_PLUS_X && state <= BLOCK_ANIM_WOBBLE_MINUS_Y) {
    block->animTimer = 1.0f;
  } else if (state == BLOCK_ANIM_MINE_REST) {
    block->animTimer = MATH_RandFloat(0.0f, 0.2f);
  } else if (state == BLOCK_ANIM_MINE_HOP) {
    block->animTimer = 1.0f;
    block->bobHeight = MATH_RandFloat(0.1f, 0.1f);
    block->tilt = MATH_RandFloat(-0.1f, 0.2f);
    block->secondTilt = MATH_RandFloat(-0.1f, 0.2f);
  } else {
    block->animTimer = 0.0f;
  }
}

void BLOCK_SetGone(Block* block, int32_t state) {
  if (!block) return;
  block->removalState = state;
  if (state != BLOCK_GONE_MATCHED || !block->object || !BLOCK_IsValidType(block->type)) return;
  int32_t colour = BLOCK_Types[block->type].colour;
  if (colour < BLOCK_COLOUR_RED || colour > BLOCK_COLOUR_YELLOW) return;
  float effects = BOARD_Services.effectsLevel();
  const Transform& t = block->object->transform;
  if (effects > 0.6f) {
    Vector at = t.position;
    at.z += 0.5f;
    BOARD_Services.spawnEffect(BLOCK_GoneEffects[colour - 1], at, t.direction, t.up);
  }
  if (effects > 0.9f) BOARD_Services.flash(colour + 1);
}

/*---- making blocks ----*/

static const BlockType& BLOCK_Row(int32_t type) {
  return BLOCK_Types[BLOCK_IsValidType(type) ? type : BT_NOTHING];
}

static bool BLOCK_IsBig(int32_t type) { return type >= BT_BLOCK1 && type <= BT_BLOCK4; }

// The filler, of the given type, in every cell the object's position covers.
static void BLOCK_EnterFiller(const Object* obj, int32_t type) {
  BOARD_Filler.type = type;
  BOARD_RegisterBlock(&BOARD_Filler, obj);
  BOARD_Filler.type = BT_BLOCK1;
}

bool BLOCK_Spawn(const Vector& position, int32_t type, bool registerNow, bool fromTeleporter) {
  if (type <= BT_NOTHING || type >= BLOCK_TYPE_COUNT) return false;
  // Off the grid there is no cell to hold it.
  int32_t cell = BOARD_CellOfPosition(position);
  if (cell == -1 || BOARD_Grid[cell].block) return false;
  Object* obj = OBJ_New(BLOCK_Process, &OBJ_DynamicList);
  if (!obj) return false;
  obj->transform.position = position;
  TRANSFORM_Invalidate(obj->transform);
  obj->intVars[0] = type;
  if (fromTeleporter) obj->intVars[2] = 1;
  if (registerNow) BLOCK_EnterFiller(obj, type);
  int32_t x = (int32_t)position.x, y = (int32_t)position.y, z = (int32_t)position.z;
  OBJ_SetMesh(obj, BLOCKFX_ModelOf(type, ((x + y + z) & 1) != 0), false);
  return true;
}

static int32_t BLOCK_QuadMaterial(const char* name) {
  int32_t index = MTL_Find(name);
  const Material* m = MTL_Get(index);
  return m && m->kind == MTL_KIND_QUAD_PNCT ? index : 0;
}

void BOARD_Init() {
  BoardMaterials.shadow = BLOCK_QuadMaterial("MTL_BLOCKSHADOW");
  BoardMaterials.selection = BLOCK_QuadMaterial("MTL_SELECTION");
  BoardMaterials.blackHole = BLOCK_QuadMaterial("MTL_BLACKHOLE");
  BoardMaterials.sprinkle = BLOCK_QuadMaterial("MTL_PFX_SPRINKLE");
  BLOCKFX_Init();
  BOARD_ResetMoves();
  BLOCK_ClearSelection();
  BOARD_ResetFiller();
}

/*---- the drag ----*/

bool BLOCK_MeasureDrag(const Vector& position, float fromX, float fromY, float toX, float toY,
                       Vector* unit, float* length) {
  VIEW_SetIdentityWorld();
  Vector screen;
  VIEW_Project(position, screen);
  if (!std::isfinite(screen.z)) return false;
  Vector forward = ViewCamera.direction;
  VEC_Normalise(forward);
  const float width = (float)Config.width, height = (float)Config.height;
  // A cursor point at the block's depth, brought onto the block's plane.
  auto onPlane = [&](float sx, float sy) {
    Vector p;
    VIEW_Unproject(Vector{sx * width, sy * height, screen.z}, p);
    const float k = p.z - position.z;
    p.x += forward.x * k;
    p.y += forward.y * k;
    p.z = position.z;
    return p;
  };
  const Vector a = onPlane(fromX, fromY), b = onPlane(toX, toY);
  Vector drag{b.x - a.x, b.y - a.y, b.z - a.z};
  const float size = VEC_Length(drag);
  if (!std::isfinite(size)) return false;
  VEC_Normalise(drag);
  if (unit) *unit = drag;
  if (length) *length = size;
  return true;
}

bool BLOCK_PicksAt(Object* self, const Block* block, float sx, float sy, float* distance) {
  const bool editor = GameKind == 0;
  if (!self || !block || (!editor && (block->type == BT_ABSORB || BLOCK_IsBig(block->type)))) return false;
  if (!DET_PickMesh(sx, sy, self)) return false;
  const Vector& p = self->transform.position;
  const Vector& eye = ViewCamera.eye;
  *distance = VEC_Length(Vector{p.x - eye.x, p.y - eye.y, p.z - eye.z});
  return true;
}

int32_t BLOCK_SelectedKind() {
  const Block* held = BoardSelection.selected;
  // The camera looks before the rules select: a press takes the block under
  // the cursor, as the rules will this frame.
  if (!held && MouseState.button[MOUSE_LEFT].justPressed && BOARD_SelectionIsLive()) held = BoardSelection.pick;
  if (!held) return 0;
  return BLOCK_Row(held->type).movable ? 1 : 2;
}

/*---- the process ----*/

namespace {

// What one block process keeps between its frames, on its own stack.
struct BlockLocal {
  BlockLooks looks;
  float   cursorX, cursorY;   // the remembered cursor
  uint8_t fresh;              // the block is not (or newly) held
  uint8_t pending;            // an arrival this frame produced a move to queue
  uint8_t pendingFlag;
  Vector  pendingVector;
  Object* target;             // followed while swallowed, none once it is gone
  Vector  targetAt;           // where it was seen last
};

void BLOCK_Invalidate(Object* obj) { TRANSFORM_Invalidate(obj->transform); }

Block* BLOCK_SetUp(Object* self, BlockLocal* local) {
  Block* block = (Block*)MEM_Calloc(sizeof(Block), "Block");
  if (!block) return nullptr;
  self->buffer = block;
  block->object = self;
  block->type = self->intVars[0];
  Transform& t = self->transform;
  t.direction = Vector{-1.0f, 0.0f, 0.0f};
  BLOCK_Invalidate(self);
  if (self->intVars[2]) {
    self->intVars[2] = 0;
    block->emerge = 1.0f;
    block->teleported = 1;
    BOARD_Services.playSound("SND_BLACKHOLESUCK", 0.0f);
  }
  self->area = 1;
  self->renderType = OBJ_RENDER_MESH;
  int32_t type = block->type;
  if (type >= BT_RED_SLIDER && type <= BT_METAL_SLIDER) {
    block->animState = BLOCK_ANIM_SLIDER;
  } else if (type >= BT_BOMB3 && type <= BT_BOMB0) {
    block->bombCounter = BT_BOMB0 - type;
    block->animState = BLOCK_ANIM_BOMB;
  } else if (type == BT_MINE) {
    MAT_RotateAxesZ(t.direction, t.up, MATH_RandFloat(0.0f, MATH_TWO_PI));
    BLOCK_SetAnim(block, BLOCK_ANIM_MINE_REST);
  } else if (type == BT_CLONE) {
    block->animState = BLOCK_ANIM_CLONE;
  } else if (type == BT_MAGNET) {
    block->animState = BLOCK_ANIM_MAGNET;
  }
  BLOCKFX_SetUp(self, block, &local->looks);
  if (BLOCK_Row(type).innerModel) {
    Object* inner = OBJ_New(GEM_Process, &OBJ_DynamicList);
    if (inner) {
      inner->owner = self;
      inner->area = 1;
      inner->transform.position = t.position;
      TRANSFORM_Invalidate(inner->transform);
    }
  }
  local->fresh = 1;
  return block;
}

// Step 2: a type the rules changed is shown.
void BLOCK_FollowType(Object* self, Block* block) {
  if (block->type == self->intVars[0]) return;
  self->intVars[0] = block->type;
  OBJ_SetMesh(self, BLOCKFX_ModelOf(block->type, false), false);
}

// Whether an object is still on the dynamic list and running: an object
// that has gone is only compared, never read.
bool BLOCK_StillRunning(const Object* obj) {
  if (!obj) return false;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    if (o == obj) return o->state == OBJ_STATE_RUNNING;
  return false;
}

// Where a swallowed block flies: its black hole or teleporter, followed
// while that runs; once it dies or goes the last place seen stays.
Vector BLOCK_TargetPosition(Block* block, BlockLocal* local) {
  if (local->target != block->removalTarget) {
    local->target = block->removalTarget;
    local->targetAt = block->target;
  }
  if (local->target && BLOCK_StillRunning(local->target)) {
    local->targetAt = local->target->transform.position;
  } else {
    local->target = nullptr;
    block->removalTarget = nullptr;
  }
  return local->targetAt;
}

// Step 6; false once the block is finished.
bool BLOCK_Remove(Object* self, Block* block, BlockLocal* local, float t) {
  Transform& tr = self->transform;
  block->animState = BLOCK_ANIM_NONE;
  switch (block->removalState) {
    case BLOCK_GONE_MATCHED: {
      float s = tr.scale.x - t / BLOCK_REMOVE_SECONDS;
      if (s < 0.0f) return false;
      tr.scale = Vector{s, s, s};
      MAT_RotateAxesZ(tr.direction, tr.up, -10.0f * t);
      tr.position.z += 0.8f * t;
      break;
    }
    case BLOCK_GONE_SWALLOWED: {
      float s = tr.scale.x - t / BLOCK_REMOVE_SECONDS;
      const Vector into = BLOCK_TargetPosition(block, local);
      if (s < 0.0f) return false;
      tr.scale = Vector{s, s, s};
      float e = MATH_EaseIn(MATH_EaseIn(1.0f - s));
      const Vector& from = block->start;
      tr.position = Vector{from.x + e * (into.x - from.x), from.y + e * (into.y - from.y),
                           from.z + e * (into.z - from.z) + 0.8f * e};
      MAT_RotateAxesX(tr.direction, tr.up, 3.0f * t);
      MAT_RotateAxesY(tr.direction, tr.up, 2.0f * t);
      MAT_RotateAxesZ(tr.direction, tr.up, -4.0f * t);
      break;
    }
    case BLOCK_GONE_FADE: {
      tr.scale.z -= t / BLOCK_REMOVE_SECONDS;
      if (tr.scale.z < 0.6f) tr.scale.x = tr.scale.y = tr.scale.z / 0.6f;
      if (tr.scale.z < 0.0f) return false;
      break;
    }
    default:   // at once, and any state that has no animation
      return false;
  }
  BLOCK_Invalidate(self);
  return true;
}

// Step 7: the eased move, and what an arrival leaves to queue.
void BLOCK_Move(Object* self, Block* block, BlockLocal* local, float t) {
  Transform& tr = self->transform;
  const bool slider = BLOCK_Row(block->type).slider != 0;
  block->moveProgress -= t / BLOCK_MOVE_SECONDS;
  if (block->moveProgress > 0.0001f) {
    const float p = block->moveProgress;
    const Vector& a = block->start;
    const Vector& b = block->target;
    tr.position = Vector{b.x + p * (a.x - b.x), b.y + p * (a.y - b.y), b.z + p * (a.z - b.z)};
    if (slider && block->moveCode < BLOCK_MOVE_FALL) PlayState.slideFlag = 1;
  } else {
    tr.position = block->target;
    const int32_t code = block->moveCode;
    if (code < BLOCK_MOVE_HOP) {
      if (slider && block->playerMove) {
        local->pending = 1;
        local->pendingFlag = 1;
        local->pendingVector = Vector{block->target.x - block->start.x, block->target.y - block->start.y,
                                      block->target.z - block->start.z};
      }
    } else if (block->playerMove) {
      // Risen: the sideways half of the hop follows as a move of its own.
      if (!slider) BOARD_Services.playSound("SND_B_SLIDE", 0.0f);
      local->pending = 1;
      local->pendingFlag = 0;
      local->pendingVector = BOARD_DirectionVector(code);
    }
    block->moveProgress = 0.0f;
    block->moveCode = BLOCK_MOVE_NONE;
  }
  BLOCK_Invalidate(self);
}

// Step 8: the nearest block under the cursor becomes the pick.
void BLOCK_Pick(Object* self, Block* block) {
  float d = 0.0f;
  if (!BLOCK_PicksAt(self, block, MouseState.x, MouseState.y, &d)) return;
  if (!BoardSelection.pick || d < BoardSelection.pickDistance) {
    BoardSelection.pick = block;
    BoardSelection.pickDistance = d;
  }
}

void BLOCK_PlaceOnTop(Object* self) {
  const Vector& p = self->transform.position;
  if (!(std::fabs(p.x) < 1e6f && std::fabs(p.y) < 1e6f && std::fabs(p.z) < 1e6f)) return;
  BOARD_RequestPlace((int32_t)p.x, (int32_t)p.y, (int32_t)p.z + 1);
}

// Step 9: at rest, a held block turns the player's drag into a move.
void BLOCK_AtRest(Object* self, Block* block, BlockLocal* local) {
  if (local->pending) {
    BOARD_QueueMove(local->pendingFlag != 0, block, local->pendingVector);
    local->pending = 0;
  }
  const bool editor = GameKind == 0;
  const bool held = BoardSelection.selected == block;
  const bool uiFree = !WidgetState.mouseTakenLastFrame;
  if (!BLOCK_Row(block->type).movable) {
    if (editor && block->type < BT_BLOCK1 && held && uiFree) BLOCK_PlaceOnTop(self);
    return;
  }
  if (!held) {
    self->transform.scale = Vector{1.0f, 1.0f, 1.0f};
    local->fresh = 1;
    return;
  }
  if (editor) {
    if (uiFree) BLOCK_PlaceOnTop(self);
    return;
  }
  if (local->fresh || block->busyTimer != 0.0f) {
    local->cursorX = MouseState.x;
    local->cursorY = MouseState.y;
    local->fresh = 0;
    return;
  }
  Vector unit;
  float length = 0.0f;
  if (!BLOCK_MeasureDrag(self->transform.position, local->cursorX, local->cursorY, MouseState.x, MouseState.y,
                         &unit, &length))
    return;
  if (length > BLOCK_DRAG_START && block->type != BT_BOMB0) {
    BOARD_QueueMove(false, block, unit);
    BoardSelection.playerMoved = block;
  }
}

// Step 10: the block enters the grid, and its highlight box pulses.
void BLOCK_RegisterAndHighlight(Object* self, Block* block) {
  const bool editor = GameKind == 0;
  // An absorber in play leaves its cell free, so that what enters it is taken.
  if (editor || block->type != BT_ABSORB) BOARD_RegisterBlock(block, self);
  const float t = FrameTimer.scaledFrameSeconds;
  const BlockType& row = BLOCK_Row(block->type);
  const Transform& tr = self->transform;
  const float size = (float)row.size;
  const bool highlighted = BoardSelection.highlighted == block;
  float& h = block->highlight;
  if (editor) {
    if (highlighted) {
      const float goal = 0.2f + 0.2f * cosf(8.0f * FrameTimer.gameClock);
      float rate = t / 0.05f;
      if (rate > 1.0f) rate = 1.0f;
      h += (goal - h) * rate;
    } else {
      h -= t / 0.2f;
      if (h < 0.0f) h = 0.0f;
    }
    if (h == 0.0f) return;
    const float half = (size - 1.0f) / 2.0f;
    Vector centre{tr.position.x + half, tr.position.y + half, tr.position.z + half + 0.5f};
    BOARD_Services.drawSelection(centre, h, h, h, tr.scale.x * size * 1.1f);
    return;
  }
  if (!row.movable) return;
  if (highlighted && !MouseState.outside) {
    BoardSelectionRec& s = BoardSelection;
    if (s.lastHighlighted != block) {
      s.lastHighlighted = block;
      s.highlightPhase = 0.0f;
    }
    s.highlightPhase += 6.0f * t;
    if (s.highlightPhase > MATH_TWO_PI) s.highlightPhase -= MATH_TWO_PI;
    h = 0.5f - 0.49f * cosf(s.highlightPhase);
  } else {
    h -= t / 0.2f;
    if (h < 0.0f) h = 0.0f;
  }
  if (h == 0.0f) return;
  Vector centre{tr.position.x, tr.position.y, tr.position.z + 0.5f};
  BOARD_Services.drawSelection(centre, row.popup[0] * h, row.popup[1] * h, row.popup[2] * h, size * tr.scale.x);
}

// Steps 5 to 11 of a frame; false once the block is finished.
bool BLOCK_Frame(Object* self, Block* block, BlockLocal* local) {
  const float t = FrameTimer.scaledFrameSeconds;
  if (block->moveCode == BLOCK_MOVE_NONE && block->moveProgress == 0.0f) {
    block->busyTimer -= t;
    if (block->busyTimer < 0.0f) block->busyTimer = 0.0f;
  } else {
    block->busyTimer = BLOCK_MOVE_BUSY;
  }
  if (block->removalState != BLOCK_ALIVE && !BLOCK_Remove(self, block, local, t)) return false;
  local->pending = 0;
  if (block->moveProgress != 0.0f) BLOCK_Move(self, block, local, t);
  BLOCK_Pick(self, block);
  if (block->removalState == BLOCK_ALIVE) {
    if (block->moveProgress == 0.0f) BLOCK_AtRest(self, block, local);
    BLOCK_RegisterAndHighlight(self, block);
  }
  BLOCKFX_Shadow(self, block, &local->looks);
  BLOCKFX_Draw(self, block, &local->looks);
  return true;
}

// A finished block lets go of what names it and of its effects.
void BLOCK_Finish(Block* block, BlockLocal* local) {
  BLOCK_ForgetSelection(block);
  BLOCKFX_Finish(&local->looks);
}

// One frame of the game-over fly-apart.
void BLOCK_FlyStep(Object* self) {
  Transform& tr = self->transform;
  const float dt = FrameTimer.smoothedFrameSeconds, t = FrameTimer.scaledFrameSeconds;
  self->floatVars[2] -= dt;
  tr.position = Vector{tr.position.x + self->velocity.x * dt, tr.position.y + self->velocity.y * dt,
                       tr.position.z + self->velocity.z * dt};
  MAT_RotateAxesX(tr.direction, tr.up, 4.0f * t);
  MAT_RotateAxesY(tr.direction, tr.up, 3.0f * t);
  MAT_RotateAxesZ(tr.direction, tr.up, 5.0f * t);
  BLOCK_Invalidate(self);
}

}  // namespace

// The process holds nothing with a destructor across its waits; what it keeps
// between frames is the plain record above, and the Block in its buffer.
void BLOCK_Process() {
  Object* self = OBJ_Running;
  if (!self) return;
  BlockLocal local{};
  local.looks.colourIndex = MATH_Rand() & 15;
  // Its record comes next frame: until then the filler holds its cells, so
  // that the rules of the next frame see them taken.
  BLOCK_EnterFiller(self, self->intVars[0]);
  OBJ_Wait(1);
  Block* block = BLOCK_SetUp(self, &local);
  if (!block) {
    OBJ_Kill(nullptr);
    return;
  }
  for (;;) {
    if (self->floatVars[2] != 0.0f) {
      while (self->floatVars[2] > 0.0f) {
        BLOCK_FlyStep(self);
        OBJ_Wait(1);
      }
      const Transform& tr = self->transform;
      BOARD_Services.spawnEffect("PFX_BLOCKEXPLO", tr.position, tr.direction, tr.up);
      BLOCK_Finish(block, &local);
      OBJ_Kill(nullptr);
      return;
    }
    BLOCK_FollowType(self, block);
    BLOCKFX_Frame(self, block, &local.looks);
    while (BOARD_Services.paused()) {
      BOARD_RegisterBlock(block, self);
      OBJ_Wait(1);
    }
    if (!BLOCK_Frame(self, block, &local)) {
      BLOCK_Finish(block, &local);
      OBJ_Kill(nullptr);
      return;
    }
    OBJ_Wait(1);
  }
}
