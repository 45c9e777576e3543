// A board that plays without a window or scheduler: real block objects in the
// dynamic list, the rules pass, and a stand-in for the block processes' part
// of the frame (set-up delay, busy timer, eased moves and arrivals, removals,
// crumbling, registration). A live bench runs the real block process on the
// real scheduler instead. Every call the rules make to the services sink is
// recorded. Boards are written as text:
//   layers bottom first, separated by a line "/"; in a layer the first line
//   is the far row (y = height - 1) and tokens run along x. Tokens:
//   .  empty      #  no column (read in layer 0, drawn in every layer)
//   R G B P Y     colour blocks        R~ G~ B~ P~ Y~ M~   sliders
//   R! G! B! P! Y! M!  static blocks   M metal   S scenery
//   C1 C2 C3 crumbling   *3 *2 *1 *0 bombs   ^ mine   ? clone
//   %R %G %B %P %Y sprays   @ magnet   O black hole   + gem   x crystal
//   T teleporter   A absorber   [1] [2] [3] [4] big blocks
// A crane made for a dropped block lowers its column's ceiling as the room's
// crane does: under itself while the block comes down, then rising away.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/board.h"
#include "render/vec.h"

struct Object;
typedef void (*ObjectProcess)();

namespace boardbench {

// The process every bench block object names; it is never run.
void BenchBlockProcess();

// A type from its bench token; -1 for an unknown token.
int32_t TypeOfToken(const std::string& token);

struct Call {
  std::string what;   // sound, emitter, max, effect, flash, disco, react, hold, spawn, crane,
                      // result, stars, selection, notice
  std::string name;   // sample or effect name
  float value = 0;    // pitch, level, number, type, stars
  Vector at{0, 0, 0};
};

class Bench {
 public:
  // Live: the blocks are made by BLOCK_Spawn and run BLOCK_Process, and a
  // frame is the rules pass and then the scheduler's pass.
  explicit Bench(bool liveProcesses = false);
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // A board from text (see above); GameKind becomes kind.
  void Board(const std::string& text, int32_t kind = 2);
  // A level file of the content folder ("firststeps.lev"), built as a level start would.
  bool LoadLevel(const std::string& file);
  // An empty board of the size with every column in the shape.
  void Open(int32_t width, int32_t height, int32_t kind = 2);

  // A block that is already set up and registered (a level's block).
  Block* Put(int32_t type, float x, float y, float z);
  // The process the bench's block objects run.
  ObjectProcess Process() const;
  Block* At(int32_t x, int32_t y, int32_t z) const;
  // Living block records, not dying, in list order.
  std::vector<Block*> Blocks() const;
  int32_t Count(int32_t type) const;   // living blocks of the type
  int32_t Dying() const;               // block objects killed and not yet destroyed

  // One frame: the rules pass, then the block objects' frame. Seconds t.
  void Frame(float t = 1.0f / 60.0f);
  void Frames(int32_t n, float t = 1.0f / 60.0f);
  // Frames until every block rests and nothing is queued or dying, three in
  // a row; false when that does not happen within the limit.
  bool Settle(int32_t limit = 2000);
  bool Resting() const;

  // The player drags the block in the direction (move code 1..4): its move is
  // queued for the next rules pass, as a drag measured by its process is.
  bool Drag(Block* block, int32_t direction);
  bool Drag(int32_t x, int32_t y, int32_t z, int32_t direction);

  // One layer as bench text (for failure messages).
  std::string Layer(int32_t z) const;
  std::string Picture() const;
  // Layers 0 .. n-1 as bench text, separated by "/" lines, comparable with
  // Normal() of a written board.
  std::string Layers(int32_t n) const;
  static std::string Normal(const std::string& text);

  // Recorded service calls.
  std::vector<Call> calls;
  int32_t CountCalls(const std::string& what, const std::string& name = "") const;
  void ClearCalls() { calls.clear(); }

  bool paused = false;
  float modeSeconds = 100.0f;
  bool customPack = false;
  int32_t gameMode = 2;
  float effects = 1.0f;
  // Spawns through the sink make real bench objects; false refuses them.
  bool spawnWorks = true;
  const bool live;

  static Bench* current;

 private:
  struct Local {
    int32_t stage = 0;           // 0 first run (waits), 1 record made
    bool continuation = false;   // queued at rest after an arrival
    Vector vector{0, 0, 0};
    uint8_t continuationFlag = 0;
  };
  std::unordered_map<Object*, Local> locals;
  struct Crane {
    Object* block;
    int32_t column;
    float height = 0, previous = 0, speed = 0;
    int32_t frames = 0;
    bool rising = false;
  };
  std::vector<Crane> cranes;
  void StepCranes(float t);

  Object* MakeObject(int32_t type, const Vector& at);
  Block* MakeRecord(Object* obj);
  void Step(Object* obj, float t);
  void Arrive(Object* obj, Block* block, Local& local);
  bool Remove(Object* obj, Block* block, float t);
  void Crumble(Block* block, float t);
  void Reap();

 public:
  bool Spawn(const Vector& at, int32_t type, bool registerNow, bool fromTeleporter);
  void AddCrane(Object* block);
};

}  // namespace boardbench
