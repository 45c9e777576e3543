// Room and board scenery: the room chunk of a level, the board's measure,
// tiles and detectors, the room nodes' processes under the board sway, and
// the room lights.
#include "scenery/room.h"

#include <cmath>
#include <cstring>

#include "board/block.h"
#include "board/board.h"
#include "board/move.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/tex.h"
#include "render/view.h"
#include "effects/disco.h"
#include "effects/fx.h"
#include "scenery/bg.h"
#include "scenery/danger.h"
#include "scenery/hud.h"
#include "scenery/mascot.h"
#include "scenery/sceneryhooks.h"
#include "scenery/setpiece.h"
#include "script/scrtext.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "sound/snd.h"
#include "ui/widget.h"
#include "world/det.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/worldhooks.h"

// Starts a level's room chunk, measures the board shape, lays floor pieces on it and lights the
// scene, then leaves each spawned object to its own endless process. RoomState is what these steps
// share: ROOM_Setup clears the lift measure and fills the emitter ids, ROOM_MeasureBoard writes
// the centre and extents, and ROOM_BuildBoard counts the columns. The room node processes then
// pass through ROOM_ObjectMatrix every frame, which combines that centre with the sway held in
// DangerState. Tile detectors work the other way, writing the mouse's nearest hit into
// BoardSelection and asking the board to place a block.
RoomStateRec RoomState;

namespace {

constexpr float kPointLightRadius = 25.0f;

// The board field, not the row order, picks the slot in RoomState.emitters, so rows may be
// reordered as long as every BOARD_EMITTER_* value keeps one row.
struct RoomEmitter {
  const char* name;
  float       fadeIn, fadeOut;
  int32_t     board;   // BOARD_EMITTER_*
};
const RoomEmitter ROOM_EMITTERS[BOARD_EMITTERS] = {
    {"SND_BLACKHOLE", 1.5f, 0.5f, BOARD_EMITTER_BLACKHOLE},
    {"SND_CLONELOOP", 0.5f, 0.5f, BOARD_EMITTER_CLONE},
    {"SND_SPRAYLOOP", 1.0f, 0.5f, BOARD_EMITTER_SPRAY},
    {"SND_MAGNETLOOP", 1.0f, 0.5f, BOARD_EMITTER_MAGNET},
    {"SND_B_SLIDING", 0.05f, 0.05f, BOARD_EMITTER_SLIDING},
    {"SND_THRUSTERS", 1.0f, 0.5f, BOARD_EMITTER_THRUSTERS},
};

// ROOM_BuildBoard indexes this with a random number, so the length must stay in step with the
// range it draws from.
const Vector ROOM_TILE_DIRECTIONS[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};

// Whether a registered chunk has the name, without taking a turn of the
// chunks that share one.
bool ROOM_ChunkExists(const char* name) {
  char word[64];
  for (int32_t i = 0; i < LvlChunkCount; i++)
    if (SCR_SectionWord(LvlChunks[i].Text(), "NAME", word, sizeof word) && std::strcmp(word, name) == 0) return true;
  return false;
}

// A board piece at the column: a mesh object in area 1.
Object* ROOM_BoardPiece(ObjectProcess process, const char* mesh, int32_t x, int32_t y, const Vector& direction) {
  // Returns null when no object can be made; ROOM_BuildBoard ignores the result, so a failed piece
  // is just left out of the floor.
  Object* obj = OBJ_New(process, nullptr);
  if (!obj) return nullptr;
  obj->area = 1;
  obj->transform.position = Vector{(float)x, (float)y, 0.0f};
  obj->transform.direction = direction;
  obj->transform.up = Vector{0.0f, 0.0f, 1.0f};
  obj->renderType = OBJ_RENDER_MESH;
  OBJ_SetMesh(obj, MESH_Find(mesh), true);
  return obj;
}

}  // namespace

/*---- set-up ----*/

bool ROOM_TitleOrSelection() {
  const int32_t mode = WORLD_Hooks.gameMode();
  return mode == 1 || (mode >= 3 && mode <= 6);
}

bool ROOM_CalmEditor() { return GameKind == 0 && HUD_Calm(); }

// LevelKind counts only while GameKind is 0: an editor level of kind 3 gets room 1, and so does
// play with GameKind 3 whatever LevelKind says.
int32_t ROOM_ChooseRoom() {
  const int32_t kind = GameKind == 0 ? LevelKind : GameKind;
  return kind == 3 ? 1 : 2;
}

void ROOM_Setup() {
  RoomState.room = ROOM_ChooseRoom();
  const char* name = RoomState.room == 1 ? "ROOM01" : "ROOM02";
  // Measured again in every room: the first set-up of a run may be a
  // selection page, where the nodes stand at another scale.
  RoomState.liftMeasured = 0;
  // Zero also means that no storey has been seen yet in ROOM_Room2Process, so both lift fields are
  // cleared before LVL_Start brings in the nodes that read them.
  RoomState.liftLength = 0.0f;
  if (ROOM_ChunkExists(name)) {
    LVL_Start(name);
  } else {
    // The level still ends, or its objects and loops would pile up.
    LOG_Write("Missing room chunk %s", name);
    WORLD_Hooks.clearLevel();
  }
  if (Material* board = MTL_Get(MTL_Find("MTL_BOARD01"))) board->texture = TEX_Find("TEX_BOARD01");
  for (const RoomEmitter& e : ROOM_EMITTERS)
    RoomState.emitters[e.board] = SND_AddEmitter(e.name, e.fadeIn, e.fadeOut, 1.0f, true, true);
}

// The danger, ring and transition state is reset ahead of the selection page exit, so those pages
// start from the same state as a played level.
void ROOM_SpawnSetPieces() {
  ROOM_ResetDanger();
  DISCO_SetRingGroup(-1);
  DISCO_ForgetRememberedPattern();
  // The intro runs in play; the editor starts still (a test play ended by a
  // restart or a failure would otherwise leave it in the end transition).
  PlayState.transitionLevel = GameKind != 0 ? 1.0f : 0.0f;
  const int32_t mode = WORLD_Hooks.gameMode();
  if (mode >= 3 && mode <= 6) return;   // a selection page shows the board alone
  ROOM_SpawnPlatform();
  if (GameKind != 0) MASCOT_Spawn(1);
  ROOM_SpawnDoorEyes();
}

// Objects are found by the process they run, so a new kind of set piece with its own process needs
// a line here or it outlives the restart.
void ROOM_EndLevelObjects() {
  OBJ_KillByProcess(ROOM_IdleProcess);
  OBJ_KillByProcess(ROOM_TileProcess);
  OBJ_KillByProcess(ROOM_PlatformProcess);
  OBJ_KillByProcess(ROOM_DebrisProcess);
  OBJ_KillByProcess(ROOM_CraneProcess);
  OBJ_KillByProcess(ROOM_DoorEyeProcess);
  ROOM_FreeRing();
  MASCOT_KillProcesses();
  OBJ_KillByProcess(MASCOT_MoodProcess);
}

/*---- the board ----*/

void ROOM_MeasureBoard() {
  const int32_t w = BOARD_Map.width, h = BOARD_Map.height;
  // The minimums start past the last column and the maximums at 0, so the first shape cell
  // replaces them. With no cell at all an 8 by 8 map keeps 8 and 0, giving extents of -8 and a
  // centre of 4.
  int32_t minX = w, minY = h, maxX = 0, maxY = 0;
  for (int32_t x = 0; x < w; x++) {
    for (int32_t y = 0; y < h; y++) {
      if (!ROOM_BoardCell(x, y)) continue;
      if (x < minX) minX = x;
      if (y < minY) minY = y;
      if (x > maxX) maxX = x;
      if (y > maxY) maxY = y;
    }
  }
  // Extents run between column middles, so they are one less than the column count: columns 2 to 7
  // give across 5 and centre 4.5.
  RoomState.centreX = (float)minX + (float)(maxX - minX) / 2.0f;
  RoomState.centreY = (float)minY + (float)(maxY - minY) / 2.0f;
  RoomState.across = (float)(maxX - minX);
  RoomState.along = (float)(maxY - minY);
  // An empty shape has negative extents; its radius would mirror the
  // platform and the ring.
  const float r = (RoomState.across + RoomState.along) * 0.5f + ROOM_MIN_RADIUS;
  // Across 5 and along 3 give 4 + 2.5 = 6.5. The empty 8 by 8 map would give -8 + 2.5 = -5.5 and
  // is raised to 2.5.
  RoomState.walkRadius = r < ROOM_MIN_RADIUS ? ROOM_MIN_RADIUS : r;
}

int32_t ROOM_BoardCell(int32_t x, int32_t y) {
  // Off-map coordinates are ordinary input here: ROOM_BuildBoard asks for the neighbours of border
  // columns, such as x = -1, and relies on getting 0 for them.
  if (x < 0 || y < 0 || x >= BOARD_Map.width || y >= BOARD_Map.height) return 0;
  if (x >= BOARD_MAX_SIDE || y >= BOARD_MAX_SIDE) return 0;
  // The shape is stored row by row: on a map 8 wide, column 3 of row 2 is entry 3 + 2 * 8 = 19.
  return BOARD_Map.shape[x + y * BOARD_Map.width] ? 1 : 0;
}

void ROOM_BuildBoard() {
  RoomState.columns = 0;
  // The board's own layer count wins; the map's is used only while that is still 0.
  const int32_t layers = BOARD_Size.layers > 0 ? BOARD_Size.layers : BOARD_Map.layers;
  for (int32_t x = 0; x < BOARD_Map.width; x++) {
    for (int32_t y = 0; y < BOARD_Map.height; y++) {
      if (!ROOM_BoardCell(x, y)) {
        // Every layer of a missing column is marked, so no height above it counts as board; a
        // negative cell index is skipped rather than written through.
        for (int32_t z = 0; z < layers; z++) {
          const int32_t cell = BOARD_CellIndex(x, y, z);
          if (cell >= 0) BOARD_Grid[cell].offBoard = 1;
        }
        continue;
      }
      RoomState.columns++;
      const Vector facing = ROOM_TILE_DIRECTIONS[MATH_RandInt(0, 4)];
      // The parity of x + y makes a checkerboard: column (2, 3) sums to 5 and takes the odd tile,
      // while its four side neighbours take the even one.
      ROOM_BoardPiece(ROOM_IdleProcess, (x + y) % 2 ? "BFM_BOARD01_ODD01" : "BFM_BOARD01_EVEN01", x, y, facing);
      ROOM_BoardPiece(ROOM_TileProcess, "BFM_BOARD01_DETEC", x, y, Vector{0.0f, 1.0f, 0.0f});

      // North is y - 1 and south y + 1; the edge and corner directions below depend on this
      // naming.
      const bool n = ROOM_BoardCell(x, y - 1), s = ROOM_BoardCell(x, y + 1);
      const bool w = ROOM_BoardCell(x - 1, y), e = ROOM_BoardCell(x + 1, y);
      const bool nw = ROOM_BoardCell(x - 1, y - 1), ne = ROOM_BoardCell(x + 1, y - 1);
      const bool sw = ROOM_BoardCell(x - 1, y + 1), se = ROOM_BoardCell(x + 1, y + 1);
      const char* edge = "BFM_BOARD01_EDGE01";
      // An edge faces the missing neighbour, so a column standing alone gets all four and an inner
      // column none.
      if (!n) ROOM_BoardPiece(ROOM_IdleProcess, edge, x, y, Vector{0, -1, 0});
      if (!s) ROOM_BoardPiece(ROOM_IdleProcess, edge, x, y, Vector{0, 1, 0});
      if (!w) ROOM_BoardPiece(ROOM_IdleProcess, edge, x, y, Vector{-1, 0, 0});
      if (!e) ROOM_BoardPiece(ROOM_IdleProcess, edge, x, y, Vector{1, 0, 0});

      // One corner mesh serves both: it sits at local (+0.5, +0.5), which
      // each direction turns onto the corner it names.
      const char* corner = "BFM_BOARD01_CORNER01";
      // Facing +y leaves the mesh at (+0.5, +0.5), the south-east corner. Facing +x turns it a
      // quarter to (+0.5, -0.5), which is north-east.
      const Vector toNW{0, -1, 0}, toNE{1, 0, 0}, toSW{-1, 0, 0}, toSE{0, 1, 0};
      // Inner corners: both sides are present and only the diagonal is missing, as in the notch of
      // an L shape.
      if (!nw && n && w) ROOM_BoardPiece(ROOM_IdleProcess, corner, x, y, toNW);
      if (!ne && n && e) ROOM_BoardPiece(ROOM_IdleProcess, corner, x, y, toNE);
      if (!sw && w && s) ROOM_BoardPiece(ROOM_IdleProcess, corner, x, y, toSW);
      if (!se && s && e) ROOM_BoardPiece(ROOM_IdleProcess, corner, x, y, toSE);
      // Outer corners: both sides and the diagonal are missing. With just one side present the
      // edge runs straight on and needs no corner, and columns touching only diagonally get none
      // between them.
      if (!nw && !n && !w) ROOM_BoardPiece(ROOM_IdleProcess, corner, x, y, toNW);
      if (!n && !ne && !e) ROOM_BoardPiece(ROOM_IdleProcess, corner, x, y, toNE);
      if (!w && !sw && !s) ROOM_BoardPiece(ROOM_IdleProcess, corner, x, y, toSW);
      if (!e && !s && !se) ROOM_BoardPiece(ROOM_IdleProcess, corner, x, y, toSE);
    }
  }
}

/*---- placing room nodes ----*/

const Matrix& ROOM_ObjectMatrix(Object* obj) {
  // The transform is overwritten for a moment, the world matrix is built from it, and the fields
  // are put back. Node processes can therefore keep moving their plain position without the sway
  // piling up from frame to frame.
  Transform& t = obj->transform;
  const Vector position = t.position, direction = t.direction, up = t.up;
  if (!ROOM_CalmEditor()) {
    // Node positions are relative to the board's middle, so the centre is added before the sway
    // matrix turns the point. The two axes take the rotation alone, as an offset would bend a
    // direction.
    const Vector moved{position.x + RoomState.centreX, position.y + RoomState.centreY, position.z};
    MAT_ApplyToPoint(DangerState.swayMatrix, moved, t.position);
    MAT_ApplyToPoint(DangerState.swayRotation, direction, t.direction);
    MAT_ApplyToPoint(DangerState.swayRotation, up, t.up);
  } else {
    t.position.z -= ROOM_CALM_DROP;
  }
  // Drops the cached matrix so that MAT_GetWorldMatrix builds it from the swayed fields.
  TRANSFORM_Invalidate(t);
  MAT_GetWorldMatrix(t);
  // The fields are restored without another TRANSFORM_Invalidate on purpose: invalidating here
  // would throw away the swayed matrix that was just cached.
  t.position = position;
  t.direction = direction;
  t.up = up;
  return t.world;
}

// Changes the node for good, so it must run once per node; a second call would scale it again.
void ROOM_ScaleNode(Object* obj) {
  if (!obj || ROOM_TitleOrSelection()) return;
  Transform& t = obj->transform;
  VEC_Scale(t.position, ROOM_NODE_SCALE);
  VEC_Scale(t.scale, ROOM_NODE_SCALE);
  // The drop comes after scaling and is in play units: an authored height of 10 becomes 18, then
  // -22.
  t.position.z -= ROOM_NODE_DROP;
  TRANSFORM_Invalidate(t);
}

void ROOM_BoardPlace(float* centreX, float* centreY, float* across, float* along) {
  *centreX = RoomState.centreX;
  *centreY = RoomState.centreY;
  *across = RoomState.across;
  *along = RoomState.along;
}

void ROOM_BoardSway(Vector* side, Vector* forward, float* level) {
  *side = DangerState.swayForward;
  *forward = DangerState.swayUp;
  *level = DangerState.swayAmount;
}

/*---- lights ----*/

void ROOM_SetLights() {
  DEV_SetLighting(true);
  const Vector& f = ViewCamera.direction;
  // The page test comes first, so title and selection pages keep their warm light even when the
  // calm editor test would also hold.
  if (ROOM_TitleOrSelection()) {
    DEV_SetDirLight(f, 0.8f, 0.7f, 0.6f, 0.0f, 0.0f, 0.0f, 0);
  } else if (ROOM_CalmEditor()) {
    DEV_SetDirLight(f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
  } else {
    // A point light wandering about the view, lit up by every flash.
    const float c = FrameTimer.gameClock;
    // Copies are turned, so the camera's own axes stay as they are.
    Vector fr = f, ur = ViewCamera.up;
    MAT_RotateAxesZ(fr, ur, 0.8f * std::cos(c));
    MAT_RotateAxesX(fr, ur, -0.8f * std::sin(c) - 1.0f);
    Vector w;
    VEC_Cross(fr, w, ur);
    const Vector& eye = ViewCamera.eye;
    const float sc = std::sin(c);
    // The light stays near a point one view direction ahead of the eye, swinging along w by the
    // sine of the clock and bobbing up to 1 in height three times as fast. At clock 0 both terms
    // vanish and it sits exactly at eye + f.
    const Vector position{eye.x + f.x + w.x * sc, eye.y + f.y + w.y * sc, eye.z + f.z + w.z * sc + std::sin(3.0f * c)};
    // Flashes add twenty times their colour sum to the base: a red sum of 0.1 lifts red from 1.2
    // to 3.2.
    DEV_SetPointLight(position, kPointLightRadius, 1.2f + 20.0f * FxFlashSum[0], 1.0f + 20.0f * FxFlashSum[1],
                      0.8f + 20.0f * FxFlashSum[2], 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f);
  }
  BG_SetFog();
}

void ROOM_SetDiscoPattern(int32_t pattern) { DISCO_SetRingPattern(pattern); }

/*---- the board's loops ----*/

void ROOM_RequestEmitter(int32_t emitter, float level) {
  // Numbers outside the table are dropped, since they would index past the stored ids.
  if (emitter < 0 || emitter >= BOARD_EMITTERS) return;
  SND_RequestEmitter(RoomState.emitters[emitter], true, level);
}

void ROOM_SetEmitterMax(int32_t emitter, float value) {
  if (emitter < 0 || emitter >= BOARD_EMITTERS) return;
  SND_SetEmitterMax(RoomState.emitters[emitter], value);
}

/*---- processes ----*/

void ROOM_IdleProcess() {
  // The object needs to stay alive but has nothing to do; it lasts until something kills it, such
  // as ROOM_EndLevelObjects.
  for (;;) OBJ_Wait(1);
}

void ROOM_TileProcess() {
  Object* self = OBJ_Current;
  // A zeroed block record, so the board's pick can hold a tile as it holds a block.
  Block* record = (Block*)MEM_Calloc(sizeof(Block), "ROOM_TileProcess");
  // Without a record the detector still follows the editor layer, but it can be neither
  // highlighted nor picked.
  if (record) {
    record->object = self;
    self->buffer = record;
  }
  for (;;) {
    Transform& t = self->transform;
    t.position.z = (float)RoomState.editorLayer;
    TRANSFORM_Invalidate(t);
    // Detectors show only in the editor and only above layer 0. The flags are assigned whole each
    // frame, so any other flag set on this object is lost.
    self->flags = (GameKind == 0 && RoomState.editorLayer != 0) ? 0 : DFG_HIDE;
    // The highlighted tile blinks in tenths of a second: clock 2.35 gives 23, odd, so it hides,
    // and 2.45 gives 24, so it shows.
    if (record && BoardSelection.highlighted == record && ((int32_t)(FrameTimer.gameClock * 10.0f)) % 2 != 0)
      self->flags = DFG_HIDE;
    if (record && GameKind == 0) {
      // A click that a widget took in the last frame must not also place a block behind it.
      if (BoardSelection.selected == record && !WidgetState.mouseTakenLastFrame)
        BOARD_RequestPlace((int32_t)t.position.x, (int32_t)t.position.y, (int32_t)t.position.z);
      if (DET_PickMesh(MouseState.x, MouseState.y, self)) {
        const Vector& eye = ViewCamera.eye;
        const float dx = t.position.x - eye.x, dy = t.position.y - eye.y, dz = t.position.z - eye.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // All candidates compete for one shared pick and the nearest to the eye wins. While pick
        // is null the stored distance means nothing, so the first hit is taken whatever its
        // distance.
        if (!BoardSelection.pick || distance < BoardSelection.pickDistance) {
          BoardSelection.pick = record;
          BoardSelection.pickDistance = distance;
        }
      }
    }
    OBJ_Wait(1);
  }
}

void ROOM_RoomProcess() {
  Object* self = OBJ_Current;
  const bool background = SCR_HasSection(self->scriptText, "BG");
  for (;;) {
    // The returned matrix is not needed here; the call is made for the cached world matrix, which
    // has to be renewed each frame as the sway changes.
    ROOM_ObjectMatrix(self);
    if (background) BG_Draw();
    OBJ_Wait(1);
  }
}

void ROOM_Room2Process() {
  Object* self = OBJ_Current;
  RoomState.liftScroll = 0.0f;
  // The starting height is kept as the base, so the scroll is added to a fixed number each frame
  // and never accumulates.
  const float h0 = self->transform.position.z;
  if (!RoomState.liftMeasured) {
    // Two storeys of the shaft: the first sets its height, the second the distance to it.
    if (MESH_IsNamed("BFM_SURROUND02", self))
      RoomState.liftLength = RoomState.liftLength == 0.0f ? h0 : std::fabs(RoomState.liftLength - h0);
    // The flag is raised only after two frames, so the other lift nodes starting meanwhile still
    // find it clear and add their height.
    OBJ_Wait(2);
    RoomState.liftMeasured = 1;
  }
  const bool background = SCR_HasSection(self->scriptText, "BG");
  for (;;) {
    self->transform.position.z = h0 + RoomState.liftScroll;
    TRANSFORM_Invalidate(self->transform);
    ROOM_ObjectMatrix(self);
    if (background) BG_Draw();
    OBJ_Wait(1);
  }
}

void ROOM_BlockProcess() {
  static const char* const DRESSES[3] = {"BFM_METAL01", "BFM_B_METAL01", "BFM_SLIDEFRAME"};
  Object* self = OBJ_Current;
  const bool notBlock = SCR_HasSection(self->scriptText, "NOTBLOCK");
  // Starts true so that a block is dressed on its first pass as well as after each wrap.
  bool redress = true;
  for (;;) {
    Transform& t = self->transform;
    // Unlike the shaft pieces, a block moves its stored position itself, at a speed that follows
    // scaled game time.
    t.position.z -= ROOM_LIFT_SPEED * FrameTimer.scaledFrameSeconds;
    if (t.position.z < ROOM_BLOCK_FLOOR) {
      // Adding a fixed distance keeps the overshoot, so spacing between blocks survives the wrap:
      // with a lift length of 300, a block at -302 goes to 298.
      t.position.z += 2.0f * RoomState.liftLength;
      redress = true;
    }
    if (redress && !notBlock) {
      // Draws 0 to 2 choose a dress and higher ones hide the block, leaving gaps in the wall that
      // change each time round.
      const int32_t pick = MATH_RandInt(0, 5);
      if (pick < 3) {
        // A look the archive lacks keeps the node's own.
        const int32_t row = MESH_Find(DRESSES[pick]);
        if (row) OBJ_SetMesh(self, row, false);
        // The block may have been hidden on its last round, so a dressed one has to be shown
        // again.
        self->flags &= ~DFG_HIDE;
      } else {
        self->flags |= DFG_HIDE;
      }
    }
    redress = false;
    TRANSFORM_Invalidate(t);
    ROOM_ObjectMatrix(self);
    OBJ_Wait(1);
  }
}
