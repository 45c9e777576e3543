// Objects and the scheduler: pass order and timing, processes parked on the
// shared stack, kills and destroys, the render filter, meshes and searches.
// Destroys are seen as objects leaving the lists in a pass; meshes are real
// rows of the mesh table, drawn on the recording device, puppets are real
// puppets on them, and scripts are real routines.
#include "world/obj.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/pup.h"
#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "script/scr.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/utf.h"
#include "support/files.h"
#include "support/mesh_blocks.h"
#include "support/world.h"
#include "world/chunk.h"
#include "world/det.h"
#include "world/group.h"
#include "world/transanim.h"
#include "world/walk.h"

namespace {

int gPass;                                  // number of the pass being run
std::map<const Object*, int> gDestroyedAt;  // pass of each destroy

std::set<const Object*> Everyone() {
  std::set<const Object*> all;
  for (ObjectList* list : {&OBJ_DynamicList, &OBJ_StaticList})
    for (Object* o = list->First(); o != list->End(); o = o->next) all.insert(o);
  return all;
}

// One pass; the objects gone from the lists after it were destroyed in it
// (no test here makes an object in a pass that destroys one).
void Pass() {
  ++gPass;
  const std::set<const Object*> before = Everyone();
  OBJ_UpdateAll(false);
  const std::set<const Object*> after = Everyone();
  for (const Object* o : before)
    if (!after.count(o)) gDestroyedAt[o] = gPass;
}

void Passes(int n) {
  for (int i = 0; i < n; i++) Pass();
}

std::string Name(const Object* obj) {
  std::ostringstream s;
  s << obj;
  return s.str();
}

class ObjTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    OBJ_LargestStack = 0;
    gPass = 0;
    gDestroyedAt.clear();
  }

  static int Count(ObjectList& list) {
    int n = 0;
    for (Object* o = list.First(); o != list.End(); o = o->next) n++;
    return n;
  }

  bool Alive(const Object* obj) const { return gDestroyedAt.find(obj) == gDestroyedAt.end(); }
};

// Real mesh rows on the recording device: a row has device buffers once it
// has been drawn.
class ObjMeshTest : public ObjTest {
 protected:
  FakeGfxDevice* device = nullptr;

  void SetUp() override {
    ObjTest::SetUp();
    device = new FakeGfxDevice();
    DEV_Device = device;
    MESH_Reset();
  }
  void TearDown() override {
    ObjTest::TearDown();
    MESH_Reset();
    DEV_Device = nullptr;
    delete device;
  }

  // That many boxes (24 vertices each) with that many bones, loaded under
  // the name; its row.
  static int32_t Load(const std::string& name, int bones, int boxes = 1) {
    std::string description;
    for (int i = 0; i < bones; i++) description += "bone B" + std::to_string(i) + " 0  0 0 0  0 1 0  0 0 1  1 none\n";
    description += "group 0\nskin 0 1\n";
    for (int i = 0; i < boxes; i++) description += "box 1 1 1\n";
    const std::vector<uint8_t> bytes = testmesh::Build(description);
    uint8_t* block = testmesh::Tracked(bytes);
    const int32_t row = MESH_Load(name.c_str(), block, (int32_t)bytes.size());
    EXPECT_NE(row, 0) << name;
    if (!row) MEM_Free(block, "test");
    return row;
  }
  static bool Drawn(int32_t row) { return MeshRows[row].vertexBuffer != nullptr; }
  static int Copies() {
    int n = 0;
    for (int32_t i = 1; i < MESH_ROWS; i++) n += MeshRows[i].state == MESH_COPY;
    return n;
  }
};

/*---- wait timing ----*/

// intVars[0]: frames to wait; intVars[1]: runs so far. gRuns: pass of each run.
std::map<const Object*, std::vector<int>> gRuns;

void WaitingProcess() {
  Object* self = OBJ_Current;
  for (;;) {
    gRuns[self].push_back(gPass);
    self->intVars[1]++;
    OBJ_Wait(self->intVars[0]);
  }
}

TEST_F(ObjTest, WaitTiming) {
  struct Case {
    int frames;
    std::vector<int> runs;   // passes on which the process runs, over 22 passes
  };
  const Case cases[] = {
      {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
      {-3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
      {2, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21}},
      {10, {1, 11, 21}},
  };
  gRuns.clear();
  std::vector<Object*> objs;
  for (const Case& c : cases) {
    Object* obj = OBJ_New(WaitingProcess, nullptr);
    obj->intVars[0] = c.frames;
    objs.push_back(obj);
  }
  Passes(22);
  for (size_t i = 0; i < objs.size(); i++) {
    EXPECT_EQ(gRuns[objs[i]], cases[i].runs) << "wait " << cases[i].frames;
    EXPECT_EQ(objs[i]->state, OBJ_STATE_RUNNING);
  }
}

TEST_F(ObjTest, NewObjectDefaults) {
  Object* obj = OBJ_New(nullptr, nullptr);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(OBJ_Newest, obj);
  EXPECT_TRUE(OBJ_IsInList(&OBJ_DynamicList, obj));
  EXPECT_EQ(obj->state, OBJ_STATE_NEW);
  EXPECT_EQ(obj->wait, 0);
  EXPECT_EQ(obj->colour.r, 128);
  EXPECT_EQ(obj->colour.g, 128);
  EXPECT_EQ(obj->colour.b, 128);
  EXPECT_EQ(obj->colour.a, 128);
  EXPECT_EQ(obj->transform.position.x, 0.0f);
  EXPECT_EQ(obj->transform.direction.y, 1.0f);
  EXPECT_EQ(obj->transform.up.z, 1.0f);
  EXPECT_EQ(obj->transform.scale.x, 1.0f);
  EXPECT_EQ(obj->transform.scale.z, 1.0f);
  EXPECT_FALSE(obj->transform.worldValid);
  EXPECT_FALSE(obj->transform.inverseValid);
  EXPECT_EQ(obj->area, 0);
  EXPECT_EQ(obj->mesh, 0);
  EXPECT_EQ(obj->renderType, 0);
  EXPECT_EQ((void*)obj, (void*)&obj->transform);   // the Transform comes first

  Object* still = OBJ_New(nullptr, &OBJ_StaticList);
  EXPECT_TRUE(OBJ_IsInList(&OBJ_StaticList, still));
  EXPECT_FALSE(OBJ_IsInList(&OBJ_DynamicList, still));
  EXPECT_EQ(OBJ_StaticList.First(), still);
  // Plain objects start on their first pass and stay running.
  Pass();
  EXPECT_EQ(obj->state, OBJ_STATE_RUNNING);
  EXPECT_EQ(still->state, OBJ_STATE_RUNNING);
  EXPECT_EQ(OBJ_Running, nullptr);
  EXPECT_EQ(OBJ_Current, nullptr);
}

TEST_F(ObjTest, PlayerObjectIdles) {
  gRuns.clear();
  Object* player = OBJ_NewPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(OBJ_Player, player);
  EXPECT_EQ(player->area, 1);
  EXPECT_EQ(player->process, OBJ_IdleProcess);
  Pass();
  EXPECT_EQ(player->wait, 10);
  Passes(9);
  EXPECT_EQ(player->wait, 1);
  Pass();   // pass 11: resumed and waits again
  EXPECT_EQ(player->wait, 10);
  // A plain call outside a process comes straight back.
  OBJ_IdleProcess();
}

/*---- processes keep their frames ----*/

struct Nested {
  int passes = 0;
  int damaged = 0;
};
Nested gNested;
Nested gBig;

__attribute__((noinline)) void Level3(int* outer, int** outerPointer, int seed) {
  volatile char deep[64];
  for (int i = 0; i < 64; i++) deep[i] = (char)(seed + i);
  int* alias = outer;
  OBJ_Wait(0);
  for (int i = 0; i < 64; i++)
    if (deep[i] != (char)(seed + i)) gNested.damaged++;
  if (alias != outer || *outerPointer != outer) gNested.damaged++;
}

__attribute__((noinline)) void Level2(int* outer, int** outerPointer, int seed) {
  volatile int middle[16];
  for (int i = 0; i < 16; i++) middle[i] = seed * 3 + i;
  Level3(outer, outerPointer, seed);
  for (int i = 0; i < 16; i++)
    if (middle[i] != seed * 3 + i) gNested.damaged++;
}

__attribute__((noinline)) void Level1(int seed) {
  int local[32];
  int* pointer = local;
  for (int i = 0; i < 32; i++) local[i] = seed * 7 + i;
  Level2(local, &pointer, seed);
  for (int i = 0; i < 32; i++)
    if (pointer[i] != seed * 7 + i) gNested.damaged++;
}

void NestedProcess() {
  for (int seed = 0;; seed++) {
    Level1(seed);
    gNested.passes++;
  }
}

void BigStackProcess() {
  volatile uint32_t big[8192];   // 32 KB over the same addresses as the nested frames
  for (uint32_t round = 0;; round++) {
    for (uint32_t i = 0; i < 8192; i++) big[i] = round * 0x9E3779B9u + i;
    OBJ_Wait(1);
    for (uint32_t i = 0; i < 8192; i++)
      if (big[i] != round * 0x9E3779B9u + i) gBig.damaged++;
    gBig.passes++;
  }
}

TEST_F(ObjTest, NestedWaitKeepsLocalsBesideALargeStack) {
  gNested = Nested{};
  gBig = Nested{};
  Object* nested = OBJ_New(NestedProcess, nullptr);
  Object* big = OBJ_New(BigStackProcess, nullptr);
  Passes(100);
  EXPECT_EQ(gNested.damaged, 0);
  EXPECT_EQ(gBig.damaged, 0);
  EXPECT_EQ(gNested.passes, 99);
  EXPECT_EQ(gBig.passes, 99);
  EXPECT_GT(big->savedSize, 32768);
  EXPECT_LT(nested->savedSize, big->savedSize);
  EXPECT_GT(nested->savedSize, 0);
  EXPECT_EQ(OBJ_LargestStack, big->savedSize);
}

// A process parking slices of changing sizes: its locals survive each, the
// copy's block is kept while the same slice parks again, and a slice much
// smaller than the block gets a block of its own size back.
struct Varying {
  int damaged = 0;
  int passes = 0;
};
Varying gVarying;
int gVaryDepth;   // the depth of 2 KB frames the process waits at

__attribute__((noinline)) void VaryCall(int depth, int seed) {
  volatile uint8_t block[2048];
  for (int i = 0; i < 2048; i += 64) block[i] = (uint8_t)(seed + depth + i);
  if (depth > 0) VaryCall(depth - 1, seed);
  else OBJ_Wait(1);
  for (int i = 0; i < 2048; i += 64)
    if (block[i] != (uint8_t)(seed + depth + i)) gVarying.damaged++;
}

void VaryingProcess() {
  for (int seed = 0;; seed++) {
    VaryCall(gVaryDepth, seed);
    gVarying.passes++;
  }
}

TEST_F(ObjTest, ASliceOfChangingSizeKeepsItsLocalsAndItsCopyFitsIt) {
  gVarying = Varying{};
  gVaryDepth = 4;
  Object* obj = OBJ_New(VaryingProcess, nullptr);
  Passes(2);
  const uint8_t* kept = obj->savedStack;
  const int32_t size = obj->savedSize;
  ASSERT_NE(kept, nullptr);
  Pass();
  EXPECT_EQ(obj->savedStack, kept);   // the same slice again: the same block
  EXPECT_EQ(obj->savedSize, size);
  EXPECT_EQ(obj->savedRoom, size);
  gVaryDepth = 40;   // about 80 KB
  Passes(2);
  EXPECT_GT(obj->savedSize, size + 60000);
  EXPECT_EQ(obj->savedRoom, obj->savedSize);
  const int32_t large = obj->savedSize;
  gVaryDepth = 38;   // a little smaller: the large block still serves
  Passes(2);
  EXPECT_LT(obj->savedSize, large);
  EXPECT_EQ(obj->savedRoom, large);
  gVaryDepth = 2;
  Passes(2);
  EXPECT_LT(obj->savedSize, size);
  EXPECT_EQ(obj->savedRoom, obj->savedSize);   // the large block was given back
  EXPECT_EQ(OBJ_LargestStack, large);
  EXPECT_EQ(gVarying.damaged, 0);
  EXPECT_EQ(gVarying.passes, 8);
}

// Waits while another object is current: the parked slice still belongs to
// the object whose process waited.
Object* gBystander;
int gForeignDamage;

void WaitsWithAnotherCurrent() {
  Object* self = OBJ_Current;
  volatile int mark[8];
  for (int round = 0;; round++) {
    for (int i = 0; i < 8; i++) mark[i] = round + i;
    OBJ_Current = gBystander;
    OBJ_Wait(0);
    if (OBJ_Current != self) gForeignDamage++;
    for (int i = 0; i < 8; i++)
      if (mark[i] != round + i) gForeignDamage++;
  }
}

TEST_F(ObjTest, WaitSavesIntoTheRunningObject) {
  gForeignDamage = 0;
  gBystander = OBJ_New(nullptr, &OBJ_StaticList);
  Object* obj = OBJ_New(WaitsWithAnotherCurrent, nullptr);
  Passes(5);
  EXPECT_EQ(gForeignDamage, 0);
  EXPECT_GT(obj->savedSize, 0);
  EXPECT_NE(obj->savedStack, nullptr);
  EXPECT_EQ(gBystander->savedStack, nullptr);
  EXPECT_EQ(gBystander->savedSize, 0);
}

// Deep recursion inside a process, well within the shared stack.
int gDeepSum;

__attribute__((noinline)) int DeepCall(int depth) {
  volatile uint8_t block[3000];
  block[0] = (uint8_t)depth;
  block[2999] = (uint8_t)(depth + 1);
  int below = depth > 0 ? DeepCall(depth - 1) : (OBJ_Wait(0), 0);
  return below + (block[0] == (uint8_t)depth) + (block[2999] == (uint8_t)(depth + 1));
}

void DeepProcess() {
  gDeepSum = DeepCall(250);   // about 750 KB
  OBJ_Kill(nullptr);
}

TEST_F(ObjTest, DeepRecursionWithinTheStack) {
  gDeepSum = 0;
  Object* obj = OBJ_New(DeepProcess, nullptr);
  Pass();
  EXPECT_GT(obj->savedSize, 250 * 3000);
  EXPECT_EQ(OBJ_LargestStack, obj->savedSize);
  int largest = OBJ_LargestStack;
  Pass();
  EXPECT_EQ(gDeepSum, 251 * 2);
  EXPECT_EQ(obj->state, OBJ_STATE_DYING);
  EXPECT_EQ(obj->savedStack, nullptr);   // a finished process keeps no slice
  OBJ_DestroyAll();
  EXPECT_NE(Log().find("Maximum Stack Used : " + std::to_string(largest) + "\n"), std::string::npos);
  EXPECT_EQ(OBJ_LargestStack, 0);
}

/*---- spawning during a pass ----*/

std::vector<std::string> gOrder;

void Marker() {
  for (;;) {
    gOrder.push_back(std::to_string(gPass) + ":" + std::to_string(OBJ_Current->intVars[0]));
    OBJ_Wait(1);
  }
}

void Spawner() {
  Object* self = OBJ_Current;
  gOrder.push_back(std::to_string(gPass) + ":" + std::to_string(self->intVars[0]));
  Object* child = OBJ_New(Marker, nullptr);
  child->intVars[0] = self->intVars[0] * 10;
  for (;;) OBJ_Wait(1);
}

TEST_F(ObjTest, SpawnFromMiddleRunsThisPassFromLastNextPass) {
  gOrder.clear();
  Object* a = OBJ_New(Spawner, nullptr);
  a->intVars[0] = 1;
  Object* b = OBJ_New(Marker, nullptr);
  b->intVars[0] = 2;
  Pass();
  // 1 spawns 10 after 2: 2 is the next object, then 10 in the same pass.
  EXPECT_EQ(gOrder, (std::vector<std::string>{"1:1", "1:2", "1:10"}));

  gOrder.clear();
  OBJ_DestroyAll();
  Object* first = OBJ_New(Marker, nullptr);
  first->intVars[0] = 3;
  Object* last = OBJ_New(Spawner, nullptr);
  last->intVars[0] = 4;
  Pass();
  EXPECT_EQ(gOrder, (std::vector<std::string>{"2:3", "2:4"}));
  Pass();
  EXPECT_EQ(gOrder, (std::vector<std::string>{"2:3", "2:4", "3:3", "3:40"}));
}

/*---- kills ----*/

// intVars[0]: pass on which to kill owner; intVars[1]: 0 kill, 1 kill self then wait N=intVars[2].
int gAfterSelfKill;

void Killer() {
  Object* self = OBJ_Current;
  for (;;) {
    if (gPass == self->intVars[0]) OBJ_Kill(self->owner);
    OBJ_Wait(1);
  }
}

void Idle() {
  for (;;) OBJ_Wait(1);
}

void SelfKiller() {
  OBJ_Wait(1);
  OBJ_Kill(nullptr);
  gAfterSelfKill++;
}

void KillThenWait() {
  Object* self = OBJ_Current;
  OBJ_Kill(self);
  OBJ_Wait(self->intVars[2]);
  gAfterSelfKill++;
}

TEST_F(ObjTest, KillTable) {
  // Killed on pass 2 by an earlier object: destroyed on pass 5 (third following);
  // by a later object: destroyed on pass 6 (fourth following).
  Object* earlyKiller = OBJ_New(Killer, nullptr);
  Object* victimA = OBJ_New(Idle, nullptr);
  Object* victimB = OBJ_New(Idle, nullptr);
  Object* lateKiller = OBJ_New(Killer, nullptr);
  earlyKiller->owner = victimA;
  earlyKiller->intVars[0] = 2;
  lateKiller->owner = victimB;
  lateKiller->intVars[0] = 2;
  Passes(2);
  EXPECT_EQ(victimA->state, OBJ_STATE_DYING);
  EXPECT_EQ(victimB->state, OBJ_STATE_DYING);
  EXPECT_EQ(victimA->wait, 3);
  EXPECT_EQ(victimB->wait, 4);
  Passes(6);
  EXPECT_EQ(gDestroyedAt[victimA], 5);
  EXPECT_EQ(gDestroyedAt[victimB], 6);
  EXPECT_EQ(Count(OBJ_DynamicList), 2);
}

TEST_F(ObjTest, SelfKillRunsNoFurtherStatement) {
  gAfterSelfKill = 0;
  Object* obj = OBJ_New(SelfKiller, nullptr);
  Pass();
  Pass();   // resumes and kills itself: wait 4 from here
  EXPECT_EQ(obj->state, OBJ_STATE_DYING);
  EXPECT_EQ(obj->wait, 4);
  Passes(3);
  EXPECT_TRUE(Alive(obj));
  Pass();
  EXPECT_EQ(gDestroyedAt[obj], 6);
  EXPECT_EQ(gAfterSelfKill, 0);
}

TEST_F(ObjTest, KillThenWaitIsDestroyedAfterTheWait) {
  gAfterSelfKill = 0;
  Object* obj = OBJ_New(KillThenWait, nullptr);
  obj->intVars[2] = 10;
  Pass();
  EXPECT_EQ(obj->wait, 10);
  Passes(20);
  EXPECT_EQ(gDestroyedAt[obj], 11);
  EXPECT_EQ(gAfterSelfKill, 0);   // a dying object is never resumed
}

TEST_F(ObjTest, KillByProcessTouchesTheDynamicListOnly) {
  Object* a = OBJ_New(Idle, nullptr);
  Object* b = OBJ_New(Marker, nullptr);
  Object* c = OBJ_New(Idle, nullptr);
  Object* still = OBJ_New(Idle, &OBJ_StaticList);
  gOrder.clear();
  Pass();
  OBJ_KillByProcess(Idle);
  EXPECT_EQ(a->state, OBJ_STATE_DYING);
  EXPECT_EQ(c->state, OBJ_STATE_DYING);
  EXPECT_EQ(a->wait, 4);
  EXPECT_EQ(b->state, OBJ_STATE_RUNNING);
  EXPECT_EQ(still->state, OBJ_STATE_RUNNING);
  Passes(4);
  EXPECT_FALSE(Alive(a));
  EXPECT_FALSE(Alive(c));
  EXPECT_TRUE(Alive(b));
  EXPECT_TRUE(Alive(still));
}

TEST_F(ObjMeshTest, KilledObjectsAreNotDrawn) {
  Object* obj = OBJ_New(Idle, nullptr);
  obj->renderType = OBJ_RENDER_MESH;
  obj->mesh = Load("BFM_A", 0);
  OBJ_RenderAll();
  EXPECT_FALSE(Drawn(obj->mesh));   // new objects are not drawn
  Pass();
  OBJ_RenderAll();
  EXPECT_TRUE(Drawn(obj->mesh));
  const int32_t row = obj->mesh;
  MESH_Release(row);
  EXPECT_EQ(OBJ_Kill(obj), obj);
  OBJ_RenderAll();
  EXPECT_FALSE(Drawn(row));
}

TEST_F(ObjMeshTest, HiddenObjectsRunButAreNotDrawn) {
  gRuns.clear();
  Object* obj = OBJ_New(WaitingProcess, nullptr);
  obj->renderType = OBJ_RENDER_MESH;
  obj->mesh = Load("BFM_A", 0);
  obj->flags = DFG_HIDE;
  Passes(3);
  OBJ_RenderAll();
  EXPECT_EQ(gRuns[obj], (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(Drawn(obj->mesh));
  obj->flags = 0;
  OBJ_RenderAll();
  EXPECT_TRUE(Drawn(obj->mesh));
}

/*---- misuse is logged and safe ----*/

int gAfterReturn;

void Returner() {
  OBJ_Wait(1);
  gAfterReturn++;
}

void Thrower() {
  OBJ_Wait(1);
  throw std::runtime_error("thrown by a process");
}

TEST_F(ObjTest, ReturnCountsAsSelfKill) {
  gAfterReturn = 0;
  Object* obj = OBJ_New(Returner, nullptr);
  Object* thrower = OBJ_New(Thrower, nullptr);
  Pass();
  Pass();
  EXPECT_EQ(gAfterReturn, 1);
  EXPECT_EQ(obj->state, OBJ_STATE_DYING);
  EXPECT_EQ(obj->wait, 4);
  EXPECT_EQ(thrower->state, OBJ_STATE_DYING);
  Passes(4);
  EXPECT_EQ(gDestroyedAt[obj], 6);
  EXPECT_EQ(gDestroyedAt[thrower], 6);
  std::string log = Log();
  EXPECT_NE(log.find("Process of object " + Name(obj) + " returned; the object is killed"), std::string::npos)
      << log;
  EXPECT_NE(log.find("ended by an exception (thrown by a process)"), std::string::npos) << log;
}

TEST_F(ObjTest, WaitAndSelfKillOutsideAProcess) {
  OBJ_Wait(5);   // nothing to park: comes straight back
  EXPECT_NE(Log().find("OBJ_Wait(5) outside a process is ignored"), std::string::npos);

  EXPECT_EQ(OBJ_Kill(nullptr), nullptr);   // no current object: nothing happens
  Object* obj = OBJ_New(nullptr, nullptr);
  OBJ_Current = obj;
  EXPECT_EQ(OBJ_Kill(nullptr), obj);
  EXPECT_EQ(obj->state, OBJ_STATE_DYING);
  EXPECT_EQ(obj->wait, 4);
  EXPECT_NE(Log().find("OBJ_Kill with no object outside a process"), std::string::npos);
}

void DestroysItself() {
  OBJ_Destroy();
  OBJ_DestroyAll();
  OBJ_UpdateAll(false);
  for (;;) OBJ_Wait(1);
}

TEST_F(ObjTest, NoDestroyOrNestedPassFromAProcess) {
  Object* other = OBJ_New(Idle, nullptr);
  Object* obj = OBJ_New(DestroysItself, nullptr);
  Pass();
  EXPECT_EQ(obj->state, OBJ_STATE_DYING);   // killed instead of freed under the pass
  EXPECT_EQ(other->state, OBJ_STATE_RUNNING);
  std::string log = Log();
  EXPECT_NE(log.find("OBJ_Destroy from inside a process"), std::string::npos);
  EXPECT_NE(log.find("OBJ_DestroyAll inside a scheduler pass is refused"), std::string::npos);
  EXPECT_NE(log.find("OBJ_UpdateAll inside a scheduler pass is ignored"), std::string::npos);
  EXPECT_EQ(log.find("Maximum Stack Used"), std::string::npos);
}

/*---- destroying ----*/

TEST_F(ObjMeshTest, DestroyOrderAndGlobalsCleared) {
  static Object* victim;
  static int32_t copy;
  copy = MESH_Copy(Load("BFM_RIG", 2), nullptr);
  ASSERT_NE(copy, 0);

  Object* before = OBJ_New(Idle, nullptr);
  victim = OBJ_NewPlayer();
  Object* after = OBJ_New(Idle, nullptr);
  OBJ_Newest = victim;
  victim->mesh = copy;
  victim->buffer = MEM_Calloc(64, "Test Buffer");
  OBJ_Current = victim;
  PUP_SetPuppet();
  ASSERT_NE(victim->puppet, nullptr);
  Group* group = (Group*)MEM_Calloc(sizeof(Group) + sizeof(Object*), "Group");
  group->members = (Object**)(group + 1);
  group->room = 1;
  group->members[group->memberCount++] = victim;
  victim->group = group;   // its only member: freed with it
  TRANSANIM_Clear();
  TRANSANIM_Create(victim, TRANSANIM_PULSE);
  DET_Reset();
  DET_Add(victim, 1.0f, DET_KIND_SPHERE, DET_OPTION_SCRIPT);
  WALK_Reset();
  OBJ_Current = victim;
  ASSERT_NE(WALK_New(), nullptr);
  // Its script: a routine, an event and a name, all dropped with it.
  victim->scriptText = "#EVENT HELLO\r\n{\r\n}\r\n";
  SCR_RegisterEvents(victim);
  ScriptRoutine* routine = SCR_StartRoutine("SLEEP(100)", "VICTIM", victim);
  SCR_AddName(victim, "VICTIM");
  ASSERT_EQ(SCR_EventCount, 1);
  Pass();   // the victim's process parks a slice
  ASSERT_NE(victim->savedStack, nullptr);
  OBJ_Kill(victim);
  Passes(4);
  EXPECT_EQ(gDestroyedAt[victim], 5);
  EXPECT_EQ(TransAnimCount, 0);
  EXPECT_EQ(routine->inUse, 0);
  EXPECT_EQ(SCR_EventCount, 0);
  EXPECT_EQ(SCR_FindName("VICTIM"), nullptr);
  EXPECT_EQ(Detectors[0].kind, DET_KIND_FREE);
  EXPECT_EQ(MeshRows[copy].state, MESH_FREE);
  EXPECT_FALSE(Walkers[0].inUse);
  EXPECT_EQ(OBJ_Player, nullptr);
  EXPECT_EQ(OBJ_Newest, nullptr);
  EXPECT_EQ(Count(OBJ_DynamicList), 2);
  EXPECT_EQ(before->next, after);
  EXPECT_EQ(after->previous, before);
}

TEST_F(ObjTest, DestroyAllEmptiesBothListsWhateverTheStates) {
  Object* parked = OBJ_New(Idle, nullptr);
  OBJ_New(Idle, nullptr);
  OBJ_New(nullptr, &OBJ_StaticList);
  Object* player = OBJ_NewPlayer();
  Pass();
  OBJ_New(Idle, nullptr);   // never run
  OBJ_Kill(parked);
  ASSERT_GT(OBJ_LargestStack, 0);
  int largest = OBJ_LargestStack;
  EXPECT_EQ(Everyone().size(), 5u);
  EXPECT_TRUE(Everyone().count(player));
  OBJ_DestroyAll();
  EXPECT_TRUE(OBJ_DynamicList.Empty());
  EXPECT_TRUE(OBJ_StaticList.Empty());
  EXPECT_EQ(OBJ_Player, nullptr);
  EXPECT_EQ(OBJ_Newest, nullptr);
  EXPECT_EQ(OBJ_LargestStack, 0);
  EXPECT_NE(Log().find("Maximum Stack Used : " + std::to_string(largest) + "\n"), std::string::npos);
  OBJ_DestroyAll();   // empty lists: only the line
  EXPECT_NE(Log().find("Maximum Stack Used : 0\n"), std::string::npos);
}

/*---- restricted pass ----*/

TEST_F(ObjTest, RestrictedPassTakesRenderObjectsOnly) {
  gRuns.clear();
  Object* plain = OBJ_New(WaitingProcess, nullptr);
  Object* marked = OBJ_New(WaitingProcess, nullptr);
  marked->flags |= DFG_RENDER;
  Object* still = OBJ_New(nullptr, &OBJ_StaticList);
  Object* dying = OBJ_New(nullptr, nullptr);
  OBJ_Kill(dying);
  ++gPass;
  OBJ_UpdateAll(true);
  EXPECT_EQ(plain->state, OBJ_STATE_NEW);
  EXPECT_EQ(plain->wait, 0);
  EXPECT_EQ(still->state, OBJ_STATE_NEW);
  EXPECT_EQ(still->wait, 0);
  EXPECT_EQ(dying->wait, 4);
  EXPECT_EQ(marked->state, OBJ_STATE_RUNNING);
  EXPECT_EQ(gRuns[marked], std::vector<int>{1});
  EXPECT_TRUE(gRuns[plain].empty());
  Pass();
  EXPECT_EQ(gRuns[plain], std::vector<int>{2});
  EXPECT_EQ(still->state, OBJ_STATE_RUNNING);
  EXPECT_EQ(dying->wait, 3);
}

/*---- render pass ----*/

// The draw order as the recording device sees it: every object's mesh has
// its own number of boxes, so the vertex buffers made on the first draws
// name the objects in the order they were drawn.
TEST_F(ObjMeshTest, RenderFilterAndOrder) {
  struct Case {
    int id;
    bool isStatic;
    int state;
    int renderType;
    uint32_t flags;
  };
  const Case cases[] = {
      {1, false, OBJ_STATE_RUNNING, OBJ_RENDER_MESH, 0},
      {2, false, OBJ_STATE_RUNNING, OBJ_RENDER_PUPPET, 0},
      {3, false, OBJ_STATE_RUNNING, OBJ_RENDER_NONE, 0},
      {4, false, OBJ_STATE_RUNNING, OBJ_RENDER_MESH, DFG_HIDE},
      {5, false, OBJ_STATE_NEW, OBJ_RENDER_MESH, 0},
      {6, false, OBJ_STATE_DYING, OBJ_RENDER_MESH, 0},
      {7, true, OBJ_STATE_RUNNING, OBJ_RENDER_MESH, DFG_RENDER},
      {8, true, OBJ_STATE_RUNNING, OBJ_RENDER_PUPPET, DFG_PERMINANT},
      {9, false, OBJ_STATE_RUNNING, 5, 0},
  };
  std::map<uint32_t, std::string> byLength;   // vertex buffer bytes -> what drew it
  for (const Case& c : cases) {
    Object* obj = OBJ_New(nullptr, c.isStatic ? &OBJ_StaticList : &OBJ_DynamicList);
    obj->intVars[0] = c.id;
    obj->state = c.state;
    const bool puppet = c.renderType == OBJ_RENDER_PUPPET;
    // Every object has a row, so a draw of the wrong one would show.
    const int32_t row = Load("BFM_" + std::to_string(c.id), puppet ? 1 : 0, c.id);
    OBJ_Current = obj;
    OBJ_SetMesh(obj, row, true);
    if (puppet) {
      ASSERT_NE(obj->puppet, nullptr);
    }
    obj->renderType = c.renderType;
    obj->flags = c.flags;
    byLength[(uint32_t)(c.id * 24 * sizeof(PNCT_Vect))] = (puppet ? "pup " : "mesh ") + std::to_string(c.id);
  }
  device->calls.clear();
  OBJ_RenderAll();
  std::vector<std::string> drawn;
  for (const FakeGfxCall& call : device->calls)
    if (call.name == "CreateVertexBuffer") drawn.push_back(byLength[call.a]);
  EXPECT_EQ(drawn, (std::vector<std::string>{"mesh 7", "pup 8", "mesh 1", "pup 2"}));
}

/*---- meshes ----*/

TEST_F(ObjMeshTest, SetMeshCases) {
  // Rows of every case: shared rows 1..5, two private copies of row 2, and
  // the row a new private copy takes.
  enum : int { PLAIN = 1, RIG20 = 2, RIG20B = 3, RIG30 = 4, PLAIN2 = 5, COPY_A = 6, COPY_B = 7, NEW = 8 };
  struct Case {
    const char* what;
    int from;            // the object's row before (0 none)
    bool hadPuppet;
    int to;
    bool makePuppet;
    bool copyFails;      // no free row is left for a copy
    int meshAfter;
    const char* puppetAfter;   // "none", "kept" (the puppet it had) or "new"
    int copiesAfter;     // private rows in the table afterwards (-1: not counted)
  };
  const Case cases[] = {
      {"same row", RIG20, true, RIG20, true, false, RIG20, "kept", 2},
      {"same name and state", COPY_A, true, COPY_B, true, false, COPY_A, "kept", 2},
      {"none to plain", 0, false, PLAIN, false, false, PLAIN, "none", 2},
      {"plain to plain", PLAIN, false, PLAIN2, true, false, PLAIN2, "none", 2},
      {"none to boned, puppet", 0, false, RIG20, true, false, NEW, "new", 3},
      {"none to boned, no puppet", 0, false, RIG20, false, false, NEW, "none", 3},
      {"boned to equal bones, puppet", RIG20, true, RIG20B, true, false, NEW, "kept", 3},
      {"boned to other bones, puppet", RIG20, true, RIG30, true, false, NEW, "new", 3},
      {"boned to equal bones, no puppet flag", RIG20, true, RIG20B, false, false, NEW, "kept", 3},
      {"boned to other bones, no puppet flag", RIG20, true, RIG30, false, false, NEW, "none", 3},
      {"boned to equal bones without a puppet, asked for one", RIG20, false, RIG20B, true, false, NEW, "none", 3},
      {"boned to other bones without a puppet, asked for one", RIG20, false, RIG30, true, false, NEW, "new", 3},
      {"boned to plain", RIG20, true, PLAIN, true, false, PLAIN, "none", 2},
      {"to row 0", RIG20, true, 0, false, false, 0, "none", 2},
      {"copy fails", PLAIN, false, RIG20, true, true, RIG20, "none", -1},
      {"copy fails with a puppet", RIG20, true, RIG30, true, true, RIG30, "none", -1},
      // A private copy goes with the change; the new copy is made first, so
      // it cannot land in the row being left.
      {"private copy to plain", COPY_A, true, PLAIN, true, false, PLAIN, "none", 1},
      {"private copy to other bones", COPY_A, true, RIG30, true, false, NEW, "new", 2},
      {"private copy to row 0", COPY_A, true, 0, false, false, 0, "none", 1},
  };
  for (const Case& c : cases) {
    MESH_Reset();
    ASSERT_EQ(Load("BFM_PLAIN", 0), PLAIN);
    ASSERT_EQ(Load("BFM_RIG20", 20), RIG20);
    ASSERT_EQ(Load("BFM_RIG20B", 20), RIG20B);
    ASSERT_EQ(Load("BFM_RIG30", 30), RIG30);
    ASSERT_EQ(Load("BFM_PLAIN2", 0), PLAIN2);
    ASSERT_EQ(MESH_Copy(RIG20, nullptr), COPY_A);
    ASSERT_EQ(MESH_Copy(RIG20, nullptr), COPY_B);
    if (c.copyFails)
      while (MESH_Copy(PLAIN, nullptr)) {}
    Object* obj = OBJ_New(nullptr, nullptr);
    obj->intVars[0] = 9;
    obj->mesh = c.from;
    obj->renderType = OBJ_RENDER_MESH;
    if (c.hadPuppet) {
      OBJ_Current = obj;
      PUP_SetPuppet();
      ASSERT_NE(obj->puppet, nullptr) << c.what;
      obj->puppet->speed = 99;   // marks the puppet it had
    }
    Object* bystander = OBJ_New(nullptr, nullptr);
    OBJ_Current = bystander;
    OBJ_SetMesh(obj, c.to, c.makePuppet);
    EXPECT_EQ(obj->mesh, c.meshAfter) << c.what;
    const std::string puppet = !obj->puppet ? "none" : obj->puppet->speed == 99 ? "kept" : "new";
    EXPECT_EQ(puppet, c.puppetAfter) << c.what;
    EXPECT_EQ(obj->renderType, obj->puppet ? OBJ_RENDER_PUPPET : OBJ_RENDER_MESH) << c.what;
    if (obj->puppet) {
      EXPECT_EQ(PUP_BoneCount(obj), MESH_BoneCount(obj->mesh)) << c.what;
    }
    EXPECT_EQ(OBJ_Current, bystander) << c.what;   // made current only for the puppet
    if (c.copiesAfter >= 0) {
      EXPECT_EQ(Copies(), c.copiesAfter) << c.what;
    }
    if (c.meshAfter == NEW) {
      EXPECT_EQ(MeshRows[NEW].state, MESH_COPY) << c.what;
    }
    for (int32_t row = PLAIN; row <= PLAIN2; row++) EXPECT_EQ(MeshRows[row].state, MESH_LOADED) << c.what;
    PUP_Free(obj);
    obj->mesh = 0;
  }
  EXPECT_NE(Log().find("OBJ_SetMesh: no private copy of mesh row 2; the shared row is kept"), std::string::npos);
}

/*---- scripts ----*/

TEST_F(ObjTest, StartScripts) {
  static const char script[] = "#ROUTINE SETUP\r\n{\r\n}\r\n#ROUTINE MAIN\r\n{\r\n}\r\n";
  static Template tmpl{};
  Object* plain = OBJ_New(nullptr, nullptr);
  plain->scriptText = script;
  Object* made = OBJ_New(nullptr, nullptr);
  made->scriptText = script;
  made->tmpl = &tmpl;

  tmpl.item.flags = TEMPLATE_NO_MAIN;
  plain->templateFlags = TEMPLATE_NO_MAIN;   // the object's copy is not what counts
  OBJ_StartScripts(plain);   // no template: both, whatever the flags say
  OBJ_StartScripts(made);
  tmpl.item.flags = 0x80000000u | 0x1;
  OBJ_StartScripts(made);
  const std::pair<const char*, Object*> started[] = {
      {"SETUP", plain}, {"MAIN", plain}, {"SETUP", made}, {"SETUP", made}, {"MAIN", made}};
  for (int i = 0; i < 5; i++) {
    EXPECT_STREQ(SCR_Routines[i + 1].name, started[i].first) << i;
    EXPECT_EQ(SCR_Routines[i + 1].owner, started[i].second) << i;
  }
  EXPECT_EQ(SCR_Routines[6].inUse, 0);
}

/*---- searches ----*/

void OtherProcess() {
  for (;;) OBJ_Wait(1);
}

TEST_F(ObjTest, Searches) {
  alignas(8) static char templA[136], templB[136];
  Template* a = (Template*)templA;
  Template* b = (Template*)templB;
  Object* d1 = OBJ_New(Idle, nullptr);
  Object* d2 = OBJ_New(OtherProcess, nullptr);
  Object* d3 = OBJ_New(Idle, nullptr);
  Object* s1 = OBJ_New(Idle, &OBJ_StaticList);
  d1->tmpl = a;
  d3->tmpl = b;
  s1->tmpl = a;

  std::vector<Object*> found;
  Object* it = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &it, Idle)) found.push_back(it);
  EXPECT_EQ(found, (std::vector<Object*>{d1, d3}));
  EXPECT_EQ(it, nullptr);
  it = d2;
  EXPECT_TRUE(OBJ_FindByProcess(&OBJ_DynamicList, &it, Idle));   // continues after the iterator
  EXPECT_EQ(it, d3);

  found.clear();
  it = nullptr;
  while (OBJ_FindByTemplateInList(&OBJ_DynamicList, &it, a)) found.push_back(it);
  EXPECT_EQ(found, (std::vector<Object*>{d1}));

  EXPECT_EQ(OBJ_FindByTemplate(a), s1);   // the static list first
  EXPECT_EQ(OBJ_FindByTemplate(b), d3);
  EXPECT_EQ(OBJ_FindByTemplate((Template*)(templA + 1)), nullptr);

  EXPECT_TRUE(OBJ_IsInList(&OBJ_DynamicList, d2));
  EXPECT_FALSE(OBJ_IsInList(&OBJ_StaticList, d2));
  EXPECT_TRUE(OBJ_IsInList(&OBJ_StaticList, s1));
  EXPECT_FALSE(OBJ_IsInList(&OBJ_DynamicList, s1));
}

/*---- soak ----*/

int gSoakSpawned;
int gSoakDamaged;   // slices that came back changed

void SoakChild() {
  Object* self = OBJ_Current;
  volatile int scratch[32];
  for (int i = 0;; i++) {
    scratch[i % 32] = i;
    if (self->intVars[0]-- <= 0) OBJ_Kill(nullptr);
    OBJ_Wait((i + self->intVars[1]) % 3);
    if (scratch[i % 32] != i) gSoakDamaged++;
  }
}

void SoakParent() {
  Object* self = OBJ_Current;
  for (int i = 0;; i++) {
    if (i % 7 == 3 && gSoakSpawned < 100000) {
      Object* child = OBJ_New(SoakChild, nullptr);
      child->intVars[0] = 5 + (i * 13) % 40;
      child->intVars[1] = i;
      gSoakSpawned++;
    }
    if (i % 11 == 5 && self->next != OBJ_DynamicList.End()) OBJ_Kill(self->next);
    OBJ_Wait(1);
  }
}

TEST_F(ObjTest, SoakTwoThousandProcesses) {
  gSoakSpawned = 0;
  int created = 0;
  for (int i = 0; i < 2000; i++) {
    Object* obj = OBJ_New(i % 10 == 0 ? SoakParent : SoakChild, nullptr);
    obj->intVars[0] = 50 + i % 250;
    obj->intVars[1] = i;
    created++;
  }
  gSoakDamaged = 0;
  auto start = std::chrono::steady_clock::now();
  int destroyed = 0;
  for (int pass = 0; pass < 300; pass++) {
    // Objects made in a pass may take the place of ones destroyed in it:
    // the destroys are counted from the list's length.
    const int before = Count(OBJ_DynamicList), spawned = gSoakSpawned;
    OBJ_UpdateAll(false);
    destroyed += before + (gSoakSpawned - spawned) - Count(OBJ_DynamicList);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int live = Count(OBJ_DynamicList);
  EXPECT_EQ(created + gSoakSpawned, live + destroyed);
  EXPECT_GT(destroyed, 1000);
  EXPECT_GT(gSoakSpawned, 1000);
  EXPECT_EQ(gSoakDamaged, 0);
  EXPECT_LT(seconds, 60.0);   // a sanity bound only; timing is measured by the benchmark
  OBJ_DestroyAll();
  EXPECT_TRUE(OBJ_DynamicList.Empty());
}

/*---- exceptions held across waits ----*/

struct Held : std::runtime_error {
  static inline int live = 0;
  explicit Held(const char* what) : std::runtime_error(what) { live++; }
  Held(const Held& other) : std::runtime_error(other) { live++; }
  ~Held() override { live--; }
};

std::vector<std::string> gHandled;

// Waits inside its handler, then names the exception it is handling.
void WaitInAHandler() {
  try {
    throw Held(OBJ_Current->intVars[0] == 1 ? "one" : "two");
  } catch (const Held&) {
    OBJ_Wait(1);
    try {
      throw;
    } catch (const Held& again) {
      gHandled.push_back(again.what());
    }
  }
  for (;;) OBJ_Wait(1);
}

TEST_F(ObjTest, ProcessesWaitingInHandlersKeepTheirOwnExceptions) {
  Held::live = 0;
  gHandled.clear();
  Object* one = OBJ_New(WaitInAHandler, nullptr);
  Object* two = OBJ_New(WaitInAHandler, nullptr);
  one->intVars[0] = 1;
  two->intVars[0] = 2;
  Pass();   // both wait inside their handlers
  EXPECT_EQ(Held::live, 2);
  EXPECT_EQ(std::current_exception(), nullptr);
  Pass();
  EXPECT_EQ(gHandled, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Held::live, 0);
}

// Destroyed while it waits in a handler: its exception ends with it and the
// main code is left handling nothing.
TEST_F(ObjTest, DestroyingAProcessWaitingInAHandlerEndsItsException) {
  Held::live = 0;
  gHandled.clear();
  Object* obj = OBJ_New(WaitInAHandler, nullptr);
  obj->intVars[0] = 1;
  Pass();
  ASSERT_EQ(Held::live, 1);
  OBJ_DestroyAll();
  EXPECT_EQ(Held::live, 0);
  EXPECT_EQ(std::current_exception(), nullptr);
  EXPECT_TRUE(gHandled.empty());
}

/*---- overflow ----*/

volatile int gBottom = 1 << 30;

__attribute__((noinline)) int Bottomless(int n) {
  volatile uint8_t block[4096];
  block[0] = (uint8_t)n;
  block[4095] = (uint8_t)n;
  if (n >= gBottom) return 0;
  return Bottomless(n + 1) + block[0] + block[4095];
}

void OverflowProcess() {
  Bottomless(0);
  for (;;) OBJ_Wait(1);
}

TEST_F(ObjTest, StackOverflowIsAFatalReport) {
  // Forked, so that the child's log entry lands in this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  OBJ_New(OverflowProcess, nullptr);
  EXPECT_EXIT(OBJ_UpdateAll(false), ::testing::ExitedWithCode(FIB_OVERFLOW_EXIT_CODE),
              "process stack overflow(.|\n)*Process stack overflow : a process used more than");
  std::string log = Log();
  EXPECT_NE(log.find("\\/ FATAL \\/"), std::string::npos) << log;
  EXPECT_NE(log.find("Process stack overflow : a process used more than the 1048476-byte shared stack"),
            std::string::npos)
      << log;
}

}  // namespace
