/*
 * Runs the board rules under test control: board service callbacks are swapped for recorders,
 * boards come from text or level files, and time moves one hand-driven frame at a time. The board
 * lives in globals, so the constructor resets them and publishes the bench through Bench::current,
 * which the callbacks use to reach it. With live set, blocks run BLOCK_Process; otherwise they
 * carry an empty process and Step plays the block's part, handing over to Arrive, Remove and
 * Crumble. A test builds with Board, LoadLevel or Put, acts with Drag, advances with Frame or
 * Settle, and then reads the pictures and the recorded calls.
 */
#include "support/board_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "board/arcade.h"
#include "board/block.h"
#include "board/level.h"
#include "board/move.h"
#include "board/rules.h"
#include "board/score.h"
#include "board/services.h"
#include "board/special.h"
#include "board/start.h"
#include "shell/app.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "support/files.h"
#include "world/obj.h"

namespace boardbench {

// Set by the constructor and again by Frame, cleared by the destructor. The callbacks below check
// it for null and fall back to a fixed answer.
Bench* Bench::current = nullptr;

// Does nothing when run. Its address is the mark by which Frame, Blocks, Dying and Resting pick
// out the bench's own objects when live is off.
void BenchBlockProcess() {}

namespace {

// Read in both directions, so tokens and types must pair one to one. The marks ".", "#" and "/"
// belong to Board and cannot be tokens here.
const std::map<std::string, int32_t>& Tokens() {
  static const std::map<std::string, int32_t> tokens = {
      {"R", BT_RED}, {"G", BT_GREEN}, {"B", BT_BLUE}, {"P", BT_PURPLE}, {"Y", BT_YELLOW},
      {"M", BT_METAL},
      {"R~", BT_RED_SLIDER}, {"G~", BT_GREEN_SLIDER}, {"B~", BT_BLUE_SLIDER},
      {"P~", BT_PURPLE_SLIDER}, {"Y~", BT_YELLOW_SLIDER}, {"M~", BT_METAL_SLIDER},
      {"R!", BT_RED_SCENERY}, {"G!", BT_GREEN_SCENERY}, {"B!", BT_BLUE_SCENERY},
      {"P!", BT_PURPLE_SCENERY}, {"Y!", BT_YELLOW_SCENERY}, {"M!", BT_METAL_SCENERY},
      {"S", BT_SCENERY01}, {"C1", BT_CRUMBLE1}, {"C2", BT_CRUMBLE2}, {"C3", BT_CRUMBLE3},
      {"*3", BT_BOMB3}, {"*2", BT_BOMB2}, {"*1", BT_BOMB1}, {"*0", BT_BOMB0}, {"^", BT_MINE},
      {"?", BT_CLONE}, {"%R", BT_RESPRAY_RED}, {"%G", BT_RESPRAY_GREEN}, {"%B", BT_RESPRAY_BLUE},
      {"%P", BT_RESPRAY_PURPLE}, {"%Y", BT_RESPRAY_YELLOW}, {"@", BT_MAGNET},
      {"O", BT_BLACKHOLE}, {"+", BT_GEM}, {"x", BT_CRYSTAL}, {"T", BT_TELE}, {"A", BT_ABSORB},
      {"[1]", BT_BLOCK1}, {"[2]", BT_BLOCK2}, {"[3]", BT_BLOCK3}, {"[4]", BT_BLOCK4},
  };
  return tokens;
}

// Searches the table by value. A type without a token comes out as "?" and its number, such as
// "?57", so a picture still shows it, but TypeOfToken will not take that text back.
std::string TokenOf(int32_t type) {
  for (const auto& [token, t] : Tokens())
    if (t == type) return token;
  return "?" + std::to_string(type);
}

void Record(Call call) {
  if (Bench::current) Bench::current->calls.push_back(std::move(call));
}

void RecSound(const char* name, float pitch) { Record({"sound", name, pitch, {0, 0, 0}}); }
void RecEmitter(int32_t emitter, float level) {
  Record({"emitter", std::to_string(emitter), level, {0, 0, 0}});
}
void RecMax(int32_t emitter, float value) { Record({"max", std::to_string(emitter), value, {0, 0, 0}}); }
// Just the name and the first vector are kept; the other two vectors are dropped.
void RecEffect(const char* name, const Vector& at, const Vector&, const Vector&) {
  Record({"effect", name, 0, at});
}
void RecFlash(int32_t n) { Record({"flash", "", (float)n, {0, 0, 0}}); }
void RecDisco(int32_t n) { Record({"disco", "", (float)n, {0, 0, 0}}); }
void RecReact(int32_t n) { Record({"react", "", (float)n, {0, 0, 0}}); }
void RecHold() { Record({"hold", "", 0, {0, 0, 0}}); }
// The call is recorded before the spawn is tried, so a refused spawn shows up in calls too. The
// name is "tele" whenever tele is set, even if now is set as well.
bool RecSpawn(const Vector& at, int32_t type, bool now, bool tele) {
  Record({"spawn", tele ? "tele" : (now ? "now" : ""), (float)type, at});
  return Bench::current && Bench::current->Spawn(at, type, now, tele);
}
void RecCrane(Object* obj) {
  Record({"crane", "", obj ? (float)obj->intVars[0] : 0.0f,
          obj ? obj->transform.position : Vector{0, 0, 0}});
  if (Bench::current && obj) Bench::current->AddCrane(obj);
}
void RecResult() { Record({"result", "", 0, {0, 0, 0}}); }
void RecStars(int32_t n) { Record({"stars", "", (float)n, {0, 0, 0}}); }
// The colour is reduced to a word by comparing red with green; equal values give "green".
void RecSelection(const Vector& centre, float r, float g, float, float size) {
  Record({"selection", r > g ? "red" : "green", size, centre});
}
void RecNotice(const char* text) { Record({"notice", text, 0, {0, 0, 0}}); }
int32_t AskMode() { return Bench::current ? Bench::current->gameMode : 2; }
bool AskPaused() { return Bench::current && Bench::current->paused; }
float AskModeSeconds() { return Bench::current ? Bench::current->modeSeconds : 0.0f; }
float AskEffects() { return Bench::current ? Bench::current->effects : 1.0f; }
bool AskCustom() { return Bench::current && Bench::current->customPack; }

// Copies the map's shape into the offBoard flag of the grid cells. Cells are numbered layer by
// layer, so the remainder by the layer's area gives the column: on a 4 by 4 board cell 21 is
// column 5 of layer 1. Must run again after the size or shape changes. An area of zero would
// divide by zero, hence the checks.
void MarkOffBoard() {
  int32_t plane = BOARD_Size.width * BOARD_Size.height;
  for (int32_t cell = 0; cell < BOARD_CELLS; cell++) {
    int32_t column = plane > 0 ? cell % plane : 0;
    BOARD_Grid[cell].offBoard = plane > 0 && column < BOARD_COLUMNS && !BOARD_Map.shape[column];
  }
}

}  // namespace

// Returns -1 for an unknown token, which Board turns into a test failure.
int32_t TypeOfToken(const std::string& token) {
  auto it = Tokens().find(token);
  return it == Tokens().end() ? -1 : it->second;
}

// The recorders go in after BOARD_ResetServices, which would otherwise undo them. Globals outlive
// a bench, so whatever an earlier test left in the grid, queues, timers and counters is reset
// here, and the closing Open gives a bare 4 by 4 board.
Bench::Bench(bool liveProcesses) : live(liveProcesses) {
  current = this;
  OBJ_DestroyAll();
  BOARD_ResetServices();
  BoardServices& s = BOARD_Services;
  s.playSound = RecSound;
  s.requestEmitter = RecEmitter;
  s.setEmitterMax = RecMax;
  s.spawnEffect = RecEffect;
  s.flash = RecFlash;
  s.setDiscoPattern = RecDisco;
  s.mascotReact = RecReact;
  s.holdOrbit = RecHold;
  s.spawnBlock = RecSpawn;
  s.spawnCrane = RecCrane;
  s.recordResult = RecResult;
  s.setStars = RecStars;
  s.drawSelection = RecSelection;
  s.drawNotice = RecNotice;
  s.gameMode = AskMode;
  s.paused = AskPaused;
  s.modeSeconds = AskModeSeconds;
  s.effectsLevel = AskEffects;
  s.customPack = AskCustom;
  // Must agree with Process(), since the searches over the object list compare against that
  // address.
  s.blockProcess = live ? BLOCK_Process : BenchBlockProcess;
  for (BoardCell& cell : BOARD_Grid) cell = BoardCell{};
  BOARD_ResetFiller();
  BOARD_ResetMoves();
  TELE_ClearQueue();
  ARCADE_ResetColours();
  BoardMoves.gravityPass = 0;
  BLOCK_ClearSelection();
  BoardSelection.highlightPhase = 0;
  PlayState = PlayStateRec{};
  BOARD_ResetPlayState();
  GameKind = 2;
  LevelKind = 2;
  BOARD_PaletteType = 0;
  for (BlockType& row : BLOCK_Types) row.liveCount = 0;
  SCORE_ClearPopups();
  SCORE_TallyCount = 0;
  MouseState = MouseStateRec{};
  FrameTimer.scaledFrameSeconds = 0;
  FrameTimer.smoothedFrameSeconds = 0;
  FrameTimer.gameClock = 0;
  FrameTimer.realClock = 0;
  Open(4, 4);
}

// The grid cells, the selection and locals hold pointers to blocks or objects, so they are emptied
// along with the objects. Resetting the services takes the recorders out before current becomes
// null.
Bench::~Bench() {
  TELE_ClearQueue();
  OBJ_DestroyAll();
  locals.clear();
  for (BoardCell& cell : BOARD_Grid) cell = BoardCell{};
  BOARD_ResetMoves();
  BLOCK_ClearSelection();
  BOARD_ResetServices();
  current = nullptr;
}

// Sets size, shape, ceilings and kind for a full rectangle. It does not remove blocks that are
// already there. A kind of 3 is kept as LevelKind; other kinds give a LevelKind of 2.
void Bench::Open(int32_t width, int32_t height, int32_t kind) {
  BOARD_Map = BoardMap{};
  BOARD_Map.width = width;
  BOARD_Map.height = height;
  BOARD_Map.layers = BOARD_LAYERS;
  for (int32_t i = 0; i < width * height && i < BOARD_COLUMNS; i++) BOARD_Map.shape[i] = 1;
  for (float& c : BOARD_Map.ceilings) c = BOARD_OPEN_CEILING;
  BOARD_Size = {width, height, BOARD_LAYERS, width * height * BOARD_LAYERS};
  MarkOffBoard();
  GameKind = kind;
  LevelKind = kind == 3 ? 3 : 2;
  if (kind == 3) PlayState.arcadeLevel = -1;   // as choosing an arcade game leaves it
}

// Reads rows of tokens parted by spaces, bottom layer first, with a lone "/" between layers and
// blank lines ignored. The text is split up completely before anything is placed, because Open
// needs the width and height. A failed ASSERT returns from here at once, leaving what was already
// placed.
void Bench::Board(const std::string& text, int32_t kind) {
  std::vector<std::vector<std::vector<std::string>>> layers(1);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    std::string word;
    while (words >> word) row.push_back(word);
    if (row.empty()) continue;
    // A "/" after the last layer opens an empty one, which then fails the row count check below.
    if (row.size() == 1 && row[0] == "/") {
      layers.emplace_back();
      continue;
    }
    layers.back().push_back(row);
  }
  ASSERT_FALSE(layers[0].empty()) << "a board needs a bottom layer";
  int32_t height = (int32_t)layers[0].size(), width = (int32_t)layers[0][0].size();
  Open(width, height, kind);
  for (size_t z = 0; z < layers.size(); z++) {
    ASSERT_EQ((int32_t)layers[z].size(), height) << "layer " << z << " has another row count";
    for (int32_t row = 0; row < height; row++) {
      ASSERT_EQ((int32_t)layers[z][row].size(), width) << "layer " << z << " row " << row;
      // The first row of text is the far edge, with the highest y: with three rows, row 0 becomes
      // y 2. Layer prints in the same order.
      int32_t y = height - 1 - row;
      for (int32_t x = 0; x < width; x++) {
        const std::string& token = layers[z][row][x];
        if (token == ".") continue;
        if (token == "#") {
          // The column is off the board in every layer; layer 0 decides.
          if (z == 0) BOARD_Map.shape[x + y * width] = 0;
          continue;
        }
        int32_t type = TypeOfToken(token);
        ASSERT_GE(type, 0) << "unknown token " << token;
        Put(type, (float)x, (float)y, (float)z);
      }
    }
  }
  // Open marked the cells while the shape was still full, so the columns cut out by "#" need a
  // second pass.
  MarkOffBoard();
}

// Returns false when the file reads as empty or does not parse. Open is not called: size and shape
// are those in place after LEVEL_ReadText, and the game kind follows the level's.
bool Bench::LoadLevel(const std::string& file) {
  std::filesystem::path path = std::filesystem::path(ZEMBROLA_SOURCE_DIR) / "content" / "levels" / file;
  std::string text = testfiles::ReadFile(path);
  if (text.empty()) return false;
  if (!LEVEL_ReadText(text.data(), text.size(), false, LevelSource::Game, file.c_str())) return false;
  MarkOffBoard();
  GameKind = LevelKind;
  if (GameKind == 3) PlayState.arcadeLevel = -1;
  for (int32_t z = 0; z < BOARD_Size.layers; z++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t x = 0; x < BOARD_Size.width; x++) {
        int32_t type = LevelGrid[BOARD_CellIndex(x, y, z)];
        if (type != BT_NOTHING) Put(type, (float)x, (float)y, (float)z);
      }
  return true;
}

/*---- blocks ----*/

Object* Bench::MakeObject(int32_t type, const Vector& at) {
  Object* obj = OBJ_New(BenchBlockProcess, &OBJ_DynamicList);
  EXPECT_NE(obj, nullptr);
  if (!obj) return nullptr;
  obj->transform.position = at;
  obj->transform.direction = {-1, 0, 0};
  // Carries the type until MakeRecord builds the block record from it.
  obj->intVars[0] = type;
  // Starts at stage 0, and overwrites anything kept under the same address by an earlier object.
  locals[obj] = Local{};
  return obj;
}

// Gives an object its zeroed block record and marks it as running, past the waiting stage that
// Step would otherwise spend a frame on.
Block* Bench::MakeRecord(Object* obj) {
  Block* block = (Block*)MEM_Calloc(sizeof(Block), "Bench Block");
  block->object = obj;
  obj->buffer = block;
  block->type = obj->intVars[0];
  // Spawn sets this flag for a block from a teleporter. It is used once and cleared.
  if (obj->intVars[2]) {
    obj->intVars[2] = 0;
    block->emerge = 1;
    block->teleported = 1;
  }
  // Counts back from BT_BOMB0, so that type starts at 0 and the earlier bomb types start higher.
  if (block->type >= BT_BOMB3 && block->type <= BT_BOMB0) block->bombCounter = BT_BOMB0 - block->type;
  obj->state = OBJ_STATE_RUNNING;
  locals[obj].stage = 1;
  return block;
}

ObjectProcess Bench::Process() const { return live ? BLOCK_Process : BenchBlockProcess; }

// Places a block that is ready and registered on return, unlike Spawn, whose block gets its record
// on a later step. Returns null if no block could be made.
Block* Bench::Put(int32_t type, float x, float y, float z) {
  if (live) {
    if (!BLOCK_Spawn({x, y, z}, type, true, false)) return nullptr;
    // Taken straight after the spawn, before the updates below get a chance to create other
    // objects.
    Object* obj = OBJ_Newest;
    // Its process waits a frame and then makes its record: two passes in
    // which no time passes.
    const float t = FrameTimer.scaledFrameSeconds, s = FrameTimer.smoothedFrameSeconds;
    FrameTimer.scaledFrameSeconds = FrameTimer.smoothedFrameSeconds = 0.0f;
    OBJ_UpdateAll(false);
    // As before a rules pass, the absorbers are listed by the last pass only.
    BoardMoves.absorberCount = 0;
    OBJ_UpdateAll(false);
    FrameTimer.scaledFrameSeconds = t;
    FrameTimer.smoothedFrameSeconds = s;
    return obj ? (Block*)obj->buffer : nullptr;
  }
  Object* obj = MakeObject(type, {x, y, z});
  if (!obj) return nullptr;
  Block* block = MakeRecord(obj);
  BOARD_RegisterBlock(block, obj);
  return block;
}

// Answers the rules' spawn requests. Clearing spawnWorks makes every request fail, for tests of
// that path. Without live, a position off the grid or a cell already holding a block is refused.
bool Bench::Spawn(const Vector& at, int32_t type, bool registerNow, bool fromTeleporter) {
  if (!spawnWorks || type == BT_NOTHING) return false;
  if (live) return BLOCK_Spawn(at, type, registerNow, fromTeleporter);
  int32_t cell = BOARD_CellOfPosition(at);
  if (cell == -1 || BOARD_Grid[cell].block) return false;
  Object* obj = MakeObject(type, at);
  if (!obj) return false;
  if (fromTeleporter) obj->intVars[2] = 1;
  if (registerNow) {
    // The new object has no record yet, so the shared filler is registered in its place, wearing
    // the wanted type for the call and then set back to BT_BLOCK1.
    BOARD_Filler.type = type;
    BOARD_RegisterBlock(&BOARD_Filler, obj);
    BOARD_Filler.type = BT_BLOCK1;
  }
  return true;
}

Block* Bench::At(int32_t x, int32_t y, int32_t z) const {
  return BOARD_BlockAt(BOARD_CellIndex(x, y, z));
}

// Walks the object list, not the grid, so it also finds blocks missing from their cells. Dying
// objects and those still without a record are left out.
std::vector<Block*> Bench::Blocks() const {
  std::vector<Block*> out;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    if (o->process == Process() && o->state != OBJ_STATE_DYING && o->buffer)
      out.push_back((Block*)o->buffer);
  return out;
}

int32_t Bench::Count(int32_t type) const {
  int32_t n = 0;
  for (Block* b : Blocks()) n += b->type == type;
  return n;
}

int32_t Bench::Dying() const {
  int32_t n = 0;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    n += o->process == Process() && o->state == OBJ_STATE_DYING;
  return n;
}

/*---- frames ----*/

void Bench::Frame(float t) {
  // Takes the callbacks back if another bench was made in the meantime. The order then matters:
  // timers first, then the rules, which see the grid as the previous frame's steps left it, then
  // the blocks, and last the cranes, which read the blocks' new positions.
  current = this;
  FrameTimer.scaledFrameSeconds = t;
  FrameTimer.smoothedFrameSeconds = t;
  FrameTimer.gameClock += t;
  FrameTimer.realClock += t;
  BOARD_UpdateRules();
  if (live) {
    OBJ_UpdateAll(false);
    StepCranes(t);
    return;
  }
  Object* end = OBJ_DynamicList.End();
  for (Object *o = OBJ_DynamicList.First(), *next; o != end; o = next) {
    // Fetched before the step, because o may be destroyed below.
    next = o->next;
    if (o->process != BenchBlockProcess) continue;
    if (o->state == OBJ_STATE_DYING) {
      if (--o->wait <= 0) {
        // The entry goes before the object does, since StepCranes uses locals to tell whether a
        // block still exists.
        locals.erase(o);
        // OBJ_Destroy takes no argument and works on OBJ_Current.
        OBJ_Current = o;
        OBJ_Destroy();
      }
      continue;
    }
    Step(o, t);
  }
  OBJ_Current = nullptr;
  StepCranes(t);
}

void Bench::AddCrane(Object* block) {
  const Vector& p = block->transform.position;
  // The column is x plus y times the width: a block at (2, 1) on a board 4 wide gives column 6.
  Crane crane{block, (int32_t)p.x + (int32_t)p.y * BOARD_Size.width};
  cranes.push_back(crane);
}

// A crane follows its block down until the block rests or is gone, then speeds upward and is
// dropped at height 20. Meanwhile it sets the ceiling of its column.
void Bench::StepCranes(float t) {
  for (size_t i = 0; i < cranes.size();) {
    Crane& c = cranes[i];
    bool alive = false;
    // Compared by address only: the block may be gone.
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End() && !alive; o = o->next)
      alive = o == c.block && o->state != OBJ_STATE_DYING && (live || locals.count(o) != 0);
    if (!c.rising) {
      if (alive) c.height = c.block->transform.position.z + 1.2f;
      // After two frames, the first one that finds the block where it was.
      if (!alive || (c.frames >= 2 && c.height == c.previous)) c.rising = true;
      c.previous = c.height;
      c.frames++;
    } else {
      // Speed is updated before height: with t at 0.1 the first rising frame adds 0.5 to the speed
      // and 0.05 to the height.
      c.speed += 5.0f * t;
      c.height += c.speed * t;
    }
    // While following, the ceiling sits 0.7 below the block's position: z 3 gives height 4.2 and
    // ceiling 2.3. The last value stays in the map after the crane is gone.
    if (c.column >= 0 && c.column < BOARD_COLUMNS) BOARD_Map.ceilings[c.column] = c.height - 1.9f;
    if (c.height >= 20.0f) {
      // The next crane moves into slot i, so i is not advanced, and c must not be used after this.
      cranes.erase(cranes.begin() + (long)i);
      continue;
    }
    i++;
  }
}

void Bench::Frames(int32_t n, float t) {
  for (int32_t i = 0; i < n; i++) Frame(t);
}

// True when no move is queued, nothing is dying and no block has a timer or motion running. An
// object without a record counts as unrest, since its spawn is still under way.
bool Bench::Resting() const {
  if (BoardMoves.count != 0 || Dying() != 0 || PlayState.recolourCooldown != 0) return false;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) {
    if (o->process != Process()) continue;
    const Block* b = (const Block*)o->buffer;
    if (!b) return false;
    if (b->busyTimer != 0 || b->moveProgress != 0 || b->removalState != 0 || b->falling) return false;
    // A crumble timer runs only between 0 and 1; a value above 1 counts as idle, as it does in
    // Crumble.
    if (b->fuse != 0 || (b->crumbleTimer > 0 && b->crumbleTimer <= 1)) return false;
    if (b->absorbCooldown > 0) return false;
  }
  return true;
}

// Wants three quiet frames in a row, because the rules may start something new after a single
// quiet one. Unrest sets the count back to zero. Returns false if the limit runs out first, so a
// limit below 3 cannot succeed.
bool Bench::Settle(int32_t limit) {
  int32_t quiet = 0;
  for (int32_t i = 0; i < limit; i++) {
    Frame();
    quiet = Resting() ? quiet + 1 : 0;
    if (quiet >= 3) return true;
  }
  return false;
}

// One frame of a block when live is off. The order counts: the removal check comes before
// registration, so a block on its way out no longer claims its cell, and movement comes before it,
// so the block is registered at its new position.
void Bench::Step(Object* obj, float t) {
  Local& local = locals[obj];
  if (local.stage == 0) {
    // The process's first run only waits a frame.
    local.stage = 1;
    obj->state = OBJ_STATE_RUNNING;
    return;
  }
  Block* block = (Block*)obj->buffer;
  if (!block) block = MakeRecord(obj);
  // The block's type can change during play, as in Crumble, so the object's copy is refreshed.
  obj->intVars[0] = block->type;
  if (block->type == BT_ABSORB) BOARD_AddAbsorber(block);
  // A paused block still registers itself, but its timers and movement stand still.
  if (paused) {
    BOARD_RegisterBlock(block, obj);
    return;
  }
  // The timer is held at its full value during a move, including the frame of arrival, and counts
  // down from the frame after.
  if (block->moveCode == 0 && block->moveProgress == 0) {
    block->busyTimer -= t;
    if (block->busyTimer < 0) block->busyTimer = 0;
  } else {
    block->busyTimer = BLOCK_MOVE_BUSY;
  }
  if (block->removalState != BLOCK_ALIVE) {
    Remove(obj, block, t);
    return;
  }
  if (block->moveProgress != 0) {
    // Progress falls by 1 in 0.2 seconds, so a frame of 0.05 takes off 0.25. The position is the
    // target plus that share of the way back to the start. The small threshold keeps rounding from
    // adding an extra frame.
    block->moveProgress -= t / 0.2f;
    if (block->moveProgress > 0.0001f) {
      Vector p = block->target;
      p.x += block->moveProgress * (block->start.x - block->target.x);
      p.y += block->moveProgress * (block->start.y - block->target.y);
      p.z += block->moveProgress * (block->start.z - block->target.z);
      obj->transform.position = p;
      if (BLOCK_Types[block->type].slider && block->moveCode < BLOCK_MOVE_FALL) PlayState.slideFlag = 1;
    } else {
      Arrive(obj, block, local);
    }
  }
  // Arrive has just set the progress to zero, so the follow-up move is queued in the frame of
  // arrival.
  if (block->moveProgress == 0 && local.continuation) {
    local.continuation = false;
    BOARD_QueueMove(local.continuationFlag != 0, block, local.vector);
  }
  // Unless GameKind is 0, an absorber is not registered here; the rules get it through the
  // absorber list filled above.
  if (!(block->type == BT_ABSORB && GameKind != 0)) BOARD_RegisterBlock(block, obj);
  Crumble(block, t);
}

// Snaps the block to its target and notes whether a player's move goes on. A slider repeats the
// step it just made, so from x 1 to x 2 gives (1, 0, 0); from BLOCK_MOVE_HOP upward the direction
// comes from the move code. Step does the queueing.
void Bench::Arrive(Object* obj, Block* block, Local& local) {
  obj->transform.position = block->target;
  if (block->moveCode < BLOCK_MOVE_HOP) {
    if (BLOCK_Types[block->type].slider && block->playerMove) {
      local.continuation = true;
      local.continuationFlag = 1;
      local.vector = {block->target.x - block->start.x, block->target.y - block->start.y,
                      block->target.z - block->start.z};
    }
  } else if (block->playerMove) {
    local.continuation = true;
    local.continuationFlag = 0;
    local.vector = BOARD_DirectionVector(block->moveCode);
  }
  // Cleared last, since the branches above still read the move code.
  block->moveProgress = 0;
  block->moveCode = 0;
}

// Plays the removal and returns true once the object is killed. Matched and swallowed blocks
// shrink evenly, losing a full unit of scale in 0.3 seconds, and matched ones also rise; a fade
// flattens z alone. Other states end at once.
bool Bench::Remove(Object* obj, Block* block, float t) {
  block->animState = 0;
  Vector& scale = obj->transform.scale;
  bool finished = false;
  switch (block->removalState) {
    case BLOCK_GONE_MATCHED:
    case BLOCK_GONE_SWALLOWED: {
      float s = scale.x - t / 0.3f;
      if (s >= 0) {
        scale = {s, s, s};
        obj->transform.position.z += block->removalState == BLOCK_GONE_MATCHED ? 0.8f * t : 0.0f;
      } else {
        finished = true;
      }
      break;
    }
    case BLOCK_GONE_FADE:
      scale.z -= t / 0.3f;
      finished = scale.z < 0;
      break;
    default:
      finished = true;
      break;
  }
  if (!finished) return false;
  // The selection must not go on pointing at a block that is being removed.
  if (BoardSelection.selected == block) BoardSelection.selected = nullptr;
  OBJ_Kill(obj);
  return true;
}

// The timer loses 2 per second, so a start at 1 lasts half a second. The change comes once, on
// crossing 0.5: with t at 0.1 the timer reads 0.8, 0.6, 0.4 and the third frame triggers it.
void Bench::Crumble(Block* block, float t) {
  float& timer = block->crumbleTimer;
  if (!(timer > 0 && timer <= 1)) return;
  float before = timer;
  timer -= 2 * t;
  if (before > 0.5f && timer <= 0.5f) {
    // The last stage goes out like a match; Step acts on it in the next frame, as its removal
    // check has already passed.
    if (block->type == BT_CRUMBLE3) block->removalState = BLOCK_GONE_MATCHED;
    else if (block->type == BT_CRUMBLE1 || block->type == BT_CRUMBLE2) block->type++;
  }
  if (timer <= 0) timer = 0;
}

/*---- the player ----*/

bool Bench::Drag(Block* block, int32_t direction) {
  // A missing block, or one that is moving, busy or being removed, refuses the drag. True means
  // that the move was queued, not that the rules will carry it out.
  if (!block || block->moveProgress != 0 || block->busyTimer != 0 || block->removalState != 0) return false;
  if (!BLOCK_Types[block->type].movable || block->type == BT_BOMB0) return false;
  BoardSelection.playerMoved = block;
  BOARD_QueueMove(false, block, BOARD_DirectionVector(direction));
  return true;
}

bool Bench::Drag(int32_t x, int32_t y, int32_t z, int32_t direction) {
  return Drag(At(x, y, z), direction);
}

/*---- pictures and calls ----*/

std::string Bench::Layer(int32_t z) const {
  std::string out;
  for (int32_t y = BOARD_Size.height - 1; y >= 0; y--) {
    for (int32_t x = 0; x < BOARD_Size.width; x++) {
      int32_t cell = BOARD_CellIndex(x, y, z);
      const Block* b = BOARD_BlockAt(cell);
      // An off-board cell prints as "#" even if a block is registered there.
      std::string token = cell != -1 && BOARD_Grid[cell].offBoard ? "#" : b ? TokenOf(b->type) : ".";
      out += token + (x + 1 < BOARD_Size.width ? " " : "");
    }
    out += "\n";
  }
  return out;
}

std::string Bench::Picture() const {
  std::string out;
  // Looks four layers above the board as well. Layers without blocks are skipped, so the layer
  // number is printed with each one.
  for (int32_t z = 0; z < BOARD_Size.layers + 4; z++) {
    bool any = false;
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t x = 0; x < BOARD_Size.width; x++) any |= At(x, y, z) != nullptr;
    if (!any) continue;
    out += "layer " + std::to_string(z) + ":\n" + Layer(z);
  }
  return out.empty() ? "(empty)\n" : out;
}

// Joins the lowest n layers with "/" lines, in the form Board reads, so the result can be compared
// with Normal of the expected text.
std::string Bench::Layers(int32_t n) const {
  std::string out;
  for (int32_t z = 0; z < n; z++) out += (z ? "/\n" : "") + Layer(z);
  return out;
}

// Reduces hand-indented text to the exact spacing of Layers: single spaces, no blank lines, a
// newline after each row.
std::string Bench::Normal(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, row;
    while (words >> word) row += (row.empty() ? "" : " ") + word;
    if (!row.empty()) out += row + "\n";
  }
  return out;
}

// An empty name matches all calls of that kind; CountCalls("spawn", "tele") counts just the
// teleporter spawns.
int32_t Bench::CountCalls(const std::string& what, const std::string& name) const {
  int32_t n = 0;
  for (const Call& c : calls) n += c.what == what && (name.empty() || c.name == name);
  return n;
}

}  // namespace boardbench
