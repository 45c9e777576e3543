// Areas and the spatial grids: the request and apply states, the objects an
// area change makes and kills once, the environments read from the level
// text and AREA templates, and grid queries against a brute-force answer.
#include "world/area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "shell/maths.h"
#include "support/world.h"

namespace {

using worldtest::Count;
using worldtest::Names;
using worldtest::RegisterChunk;

class AreaTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Placed as authored (as on the title): the tests read the chunk's own coordinates.
    WORLD_Hooks.gameMode = [] { return 1; };
  }

  std::vector<int32_t> States() {
    std::vector<int32_t> s;
    for (int i = 0; i < 4; i++) s.push_back(Areas[i].state);
    return s;
  }

  void Pass(int n = 1) {
    for (int i = 0; i < n; i++) OBJ_UpdateAll(false);
  }

  int Alive(const char* name) {
    int n = 0;
    for (ObjectList* list : {&OBJ_StaticList, &OBJ_DynamicList})
      for (Object* o = list->First(); o != list->End(); o = o->next)
        if (o->tmpl && std::string(o->tmpl->item.name) == name && o->state != OBJ_STATE_DYING) n++;
    return n;
  }
};

/*---- states ----*/

TEST_F(AreaTest, RequestsSwitchesAndAppliesMoveTheStates) {
  constexpr int32_t H = AREA_HIDDEN, S = AREA_SHOWN, R = AREA_REQUESTED, K = AREA_KEPT;
  struct Step {
    const char* what;
    void (*act)();
    std::vector<int32_t> after;   // areas 0..3
  };
  const Step steps[] = {
      {"request 1", [] { AREA_Request(1); }, {H, R, H, H}},
      {"request 1 again", [] { AREA_Request(1); }, {H, R, H, H}},
      {"apply", [] { AREA_Apply(); }, {H, S, H, H}},
      {"request 1 while shown", [] { AREA_Request(1); }, {H, K, H, H}},
      {"apply keeps it", [] { AREA_Apply(); }, {H, S, H, H}},
      {"request 2 alone", [] { AREA_Request(2); }, {H, S, R, H}},
      {"apply hides 1", [] { AREA_Apply(); }, {H, H, S, H}},
      {"switch 3 on", [] { AREA_Switch(3, true); }, {H, H, K, R}},
      {"apply shows both", [] { AREA_Apply(); }, {H, H, S, S}},
      {"switch 2 off", [] { AREA_Switch(2, false); }, {H, H, H, K}},
      {"apply", [] { AREA_Apply(); }, {H, H, H, S}},
      {"switch 3 off", [] { AREA_Switch(3, false); }, {H, H, H, H}},
      {"request 0 and switch it off", [] { AREA_Request(0); AREA_Switch(0, false); }, {H, H, H, H}},
      {"out of range is ignored", [] { AREA_Request(-1); AREA_Request(32); AREA_Switch(-1, true); AREA_Switch(40, false); }, {H, H, H, H}},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(States(), s.after) << s.what;
  }
  EXPECT_EQ(AREA_Request(32), nullptr);
  EXPECT_EQ(AREA_Request(5), &Areas[5]);
}

TEST_F(AreaTest, AnApplyWithNothingShownOrRequestedOnlyTurnsKeptIntoShown) {
  Areas[4].state = AREA_KEPT;
  OBJ_New(nullptr, &OBJ_StaticList)->area = 7;   // would be killed by an effective apply
  AREA_Apply();
  EXPECT_EQ(Areas[4].state, AREA_SHOWN);
  EXPECT_EQ(OBJ_StaticList.First()->state, OBJ_STATE_NEW);
  EXPECT_EQ(AREA_ShownCount, 0);   // the shown list is not rebuilt
}

TEST_F(AreaTest, StatesOutsideTheTableCountAsHiddenAndEveryAreaAsShown) {
  Areas[3].state = AREA_SHOWN;
  EXPECT_EQ(AREA_StateOf(3), AREA_SHOWN);
  EXPECT_EQ(AREA_StateOf(-1), AREA_SHOWN);
  EXPECT_TRUE(AREA_IsHidden(32));
  EXPECT_TRUE(AREA_IsHidden(-2));
  EXPECT_TRUE(AREA_IsHidden(1 << 30));
  EXPECT_FALSE(AREA_IsHidden(-1));
}

/*---- objects made and killed ----*/

const char* kAreas = R"(
level
#NAME(AREAS)
end
template XONE
  area 1
  position 0 0 0
template XDONE
  area 1
template XTWO
  area 2
  position 40 0 0
template XDTWO
  area 2
)";

TEST_F(AreaTest, ShowingAndHidingAreasMakesAndKillsTheirObjectsOnce) {
  ASSERT_TRUE(RegisterChunk(kAreas));
  LVL_Start("AREAS");
  EXPECT_EQ(Names(OBJ_StaticList), (std::vector<std::string>{"XONE"}));
  EXPECT_EQ(Names(OBJ_DynamicList), (std::vector<std::string>{"XDONE"}));
  EXPECT_EQ(AREA_ShownCount, 1);
  EXPECT_EQ(AREA_Shown[0], &Areas[1]);
  Object* permanent = OBJ_New(nullptr, nullptr);
  permanent->area = 1;
  permanent->flags |= DFG_PERMINANT;
  Object* everywhere = OBJ_New(nullptr, nullptr);
  everywhere->area = -1;
  Pass();

  // Area 2 alone: area 1's objects die, area 2's are made once.
  AREA_Request(2);
  AREA_Apply();
  EXPECT_EQ(Alive("XONE"), 0);
  EXPECT_EQ(Alive("XDONE"), 0);
  EXPECT_EQ(Alive("XTWO"), 1);
  EXPECT_EQ(Alive("XDTWO"), 1);
  EXPECT_EQ(permanent->state, OBJ_STATE_RUNNING);
  EXPECT_EQ(everywhere->state, OBJ_STATE_RUNNING);
  Pass(OBJ_KILL_WAIT);
  EXPECT_EQ(Count(OBJ_StaticList), 1);
  EXPECT_EQ(Count(OBJ_DynamicList), 3);

  // Switching area 1 on keeps area 2: nothing of area 2 is made twice.
  AREA_Switch(1, true);
  AREA_Apply();
  EXPECT_EQ(Alive("XONE"), 1);
  EXPECT_EQ(Alive("XDONE"), 1);
  EXPECT_EQ(Alive("XTWO"), 1);
  EXPECT_EQ(Alive("XDTWO"), 1);
  EXPECT_EQ(AREA_ShownCount, 2);

  // An apply with nothing new leaves the objects alone.
  AREA_Request(1);
  AREA_Request(2);
  AREA_Apply();
  Pass(OBJ_KILL_WAIT);
  EXPECT_EQ(Count(OBJ_StaticList) + Count(OBJ_DynamicList), 6);
}

TEST_F(AreaTest, TheAreaTrapAtALevelStartIsSurvived) {
  // After the start shows area 1, the level reset hides every area while
  // area 1's objects live on; asking for area 1 again makes its templates a
  // second time, and asking for another area kills the first ones.
  ASSERT_TRUE(RegisterChunk(kAreas));
  LVL_Start("AREAS");
  AREA_Reset();
  Object* player = OBJ_NewPlayer();
  AREA_Switch(1, true);
  AREA_Apply();
  EXPECT_EQ(Alive("XONE"), 2);
  EXPECT_EQ(player->state, OBJ_STATE_NEW);
  AREA_Request(2);
  AREA_Apply();
  EXPECT_EQ(Alive("XONE"), 0);
  EXPECT_EQ(player->state, OBJ_STATE_DYING);
  Pass(OBJ_KILL_WAIT + 1);
  EXPECT_EQ(OBJ_Player, nullptr);
  EXPECT_EQ(Alive("XTWO"), 1);
}

/*---- environments ----*/

TEST_F(AreaTest, EnvironmentsComeFromTheLevelTextAndAreaTemplates) {
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(ENV)
#FOG(0.1,0.2,0.3,100,400)
#MUSIC(CALM_LOOP)
end
template AREA
  area 3
  position 1 2 3
  direction 0 0 1
  text
#AMBIENT(1.5,0.25,0)
#MIRROR(0.5,0.5,1)
#AREAS(4,5,40)
  end
)"));
  LVL_Start("ENV");
  // No AMBIENT in the level text: every area stays a middle grey.
  EXPECT_EQ(Areas[0].ambient[0], 0.5f);
  EXPECT_EQ(Areas[0].ambientColour, 0xFF7F7F7Fu);
  EXPECT_EQ(Areas[0].fogColour[2], 0.3f);
  EXPECT_EQ(Areas[0].fogStart, 100.0f);
  EXPECT_EQ(Areas[0].fogEnd, 400.0f);
  EXPECT_EQ(Areas[0].mirror, 0);
  EXPECT_STREQ(AREA_Music, "CALM_LOOP");
  // The AREA template's area, and those its AREAS list copies it to.
  for (int a : {3, 4, 5}) {
    EXPECT_EQ(Areas[a].ambient[0], 1.5f) << a;
    EXPECT_EQ(Areas[a].ambientColour, 0xFF7E3F00u) << a;   // 1.5 x 255 truncated keeps its low byte
    EXPECT_EQ(Areas[a].mirror, 1) << a;
    EXPECT_EQ(Areas[a].mirrorPoint.z, 3.0f) << a;
    EXPECT_EQ(Areas[a].mirrorNormal.z, 1.0f) << a;
    EXPECT_EQ(Areas[a].fogEnd, 400.0f) << a;
    EXPECT_EQ(Areas[a].index, a) << a;
  }
  EXPECT_EQ(Areas[6].ambient[0], 0.5f);   // 40 in the list is no area
  EXPECT_EQ(Areas[31].mirror, 0);
}

/*---- grids ----*/

TEST_F(AreaTest, AnEmptyLevelGivesTwentyOneByTwentyOneCells) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(EMPTY)\nend\n"));
  LVL_Start("EMPTY");
  EXPECT_EQ(AREA_Bounds.min.x, -500.0f);
  EXPECT_EQ(AREA_Bounds.max.z, 500.0f);
  EXPECT_EQ(AREA_MeshGrid.columns, 21);
  EXPECT_EQ(AREA_MeshGrid.rows, 21);
  EXPECT_EQ(AREA_SolidGrid.cellCount, 441);
  EXPECT_NE(Log().find("DicedSpace : X(21), Y(21), CNT(441)"), std::string::npos);
  AREA_Reset();
  EXPECT_EQ(AREA_MeshGrid.cellCount, 1);
  EXPECT_EQ(AREA_WorldUp.z, 1.0f);
}

TEST_F(AreaTest, StaticMeshObjectsFillTheGridsAndSolidOnesTheSolidGrid) {
  worldtest::LoadBoxMesh("BFM_BOX", 2.0f);   // radius sqrt(3)
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(GRID)
end
template XFLOOR
  position 0 0 0
  size 10 1 1
  flags floor
  mesh BFM_BOX
template XPLANT
  position 210 -75 0
  mesh BFM_BOX
template XFAR
  position 900 -100 0
template XDMOVING
  mesh BFM_BOX
)"));
  LVL_Start("GRID");
  // The bounds follow the static template objects, widened by 500.
  EXPECT_EQ(AREA_Bounds.min.x, -500.0f);
  EXPECT_EQ(AREA_Bounds.max.x, 1400.0f);
  EXPECT_EQ(AREA_Bounds.min.y, -600.0f);
  EXPECT_EQ(AREA_MeshGrid.columns, 39);
  EXPECT_EQ(AREA_MeshGrid.rows, 23);
  const std::string log = Log();
  // Radius: the largest scale component times the mesh's bounding radius.
  auto line = [&](const std::string& name) {
    const size_t at = log.find(name + " (");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  };
  EXPECT_NE(line("XFLOOR").find("XFLOOR (17.3205"), std::string::npos) << log;
  EXPECT_NE(line("XFLOOR").find(" radius) added 4 times (9,11 - 10,12)"), std::string::npos) << log;
  EXPECT_NE(line("XPLANT").find("XPLANT (1.73205"), std::string::npos) << log;
  EXPECT_NE(line("XPLANT").find(" radius) added 1 times (14,10 - 14,10)"), std::string::npos) << log;
  EXPECT_EQ(log.find("XFAR ("), std::string::npos);      // no mesh
  EXPECT_EQ(log.find("XDMOVING ("), std::string::npos);  // not static

  AREA_MeshGrid.BeginQuery(0, 0, 0, 30);
  ASSERT_EQ(AREA_MeshGrid.result.size, 1);
  EXPECT_STREQ(AREA_MeshGrid.result.data[0]->tmpl->item.name, "XFLOOR");   // once, though in four cells
  AREA_SolidGrid.BeginQuery(210, -75, 0, 5);
  EXPECT_EQ(AREA_SolidGrid.result.size, 0);   // decoration is not solid
  AREA_SolidGrid.BeginQuery(0, 0, 0, 5);
  EXPECT_EQ(AREA_SolidGrid.result.size, 1);
  AREA_MeshGrid.BeginQuery(210, -75, 0, 5);
  EXPECT_EQ(AREA_MeshGrid.result.size, 1);
}

TEST_F(AreaTest, GridQueriesMatchABruteForceAnswer) {
  AreaBounds bounds{{-300, -200, 0}, {700, 500, 0}};
  DicedSpace grid;
  grid.Init(bounds, AREA_CELL_SIZE);
  std::vector<Object*> objects;
  std::vector<float> radii;
  MATH_TestSetRandState(99);
  for (int i = 0; i < 300; i++) {
    Object* o = OBJ_New(nullptr, &OBJ_StaticList);
    o->transform.position = Vector{MATH_RandFloat(-400, 1200), MATH_RandFloat(-300, 900), 0};
    const float r = i % 10 == 0 ? -5.0f : MATH_RandFloat(0, 80);   // some mirrored: in no cell
    grid.Add(o, r);
    objects.push_back(o);
    radii.push_back(r);
  }
  // What a query must give: every object whose clamped cell square meets the
  // query's clamped cell square.
  auto cells = [&](float x, float y, float r, int32_t* c0, int32_t* r0, int32_t* c1, int32_t* r1) {
    grid.CellOf(Vector{x - r, y - r, 0}, c0, r0);
    grid.CellOf(Vector{x + r, y + r, 0}, c1, r1);
  };
  for (int q = 0; q < 200; q++) {
    const float x = MATH_RandFloat(-500, 1400), y = MATH_RandFloat(-400, 1100), range = MATH_RandFloat(0, 120);
    grid.BeginQuery(x, y, 0, range);
    std::set<Object*> got;
    for (int32_t i = 0; i < grid.result.size; i++) EXPECT_TRUE(got.insert(grid.result.data[i]).second) << "twice";
    std::set<Object*> want;
    int32_t qc0, qr0, qc1, qr1;
    cells(x, y, range, &qc0, &qr0, &qc1, &qr1);
    for (size_t i = 0; i < objects.size(); i++) {
      if (radii[i] < 0) continue;
      int32_t c0, r0, c1, r1;
      cells(objects[i]->transform.position.x, objects[i]->transform.position.y, radii[i], &c0, &r0, &c1, &r1);
      if (c0 <= qc1 && qc0 <= c1 && r0 <= qr1 && qr0 <= r1) want.insert(objects[i]);
    }
    EXPECT_EQ(got, want) << "query " << q;
  }
  grid.Free();
}

TEST_F(AreaTest, CellsAreClampedToTheGridAndGrowInSteps) {
  DicedSpace grid;
  grid.Init(AreaBounds{{0, 0, 0}, {100, 100, 0}}, 50);   // 3 x 3
  int32_t c, r;
  grid.CellOf(Vector{-1000, 49, 0}, &c, &r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
  grid.CellOf(Vector{1e30f, 50, 0}, &c, &r);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 1);
  grid.CellOf(Vector{std::nanf(""), -0.5f, 0}, &c, &r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
  // An absurd level is cut to the largest grid instead of an endless one.
  grid.Init(AreaBounds{{-1e30f, 0, 0}, {1e30f, 10, 0}}, 50);
  EXPECT_EQ(grid.columns, AREA_MAX_SIDE);
  EXPECT_EQ(grid.rows, 1);
  grid.Free();

  DynamicArray a;
  a.StoreAt(0, nullptr);
  EXPECT_EQ(a.size, 1);
  EXPECT_EQ(a.capacity, 21);
  a.StoreAt(30, nullptr);
  EXPECT_EQ(a.size, 31);
  EXPECT_EQ(a.capacity, 51);
  a.StoreAt(5, nullptr);   // inside: neither grows
  EXPECT_EQ(a.size, 31);
  a.Free();
  EXPECT_EQ(a.capacity, 0);
}

TEST_F(AreaTest, TheLargestComponentKeepsItsSignAndTheEarlierAxisWinsTies) {
  EXPECT_EQ(AREA_LargestComponent(Vector{1, -3, 2}), -3.0f);
  EXPECT_EQ(AREA_LargestComponent(Vector{-2, 2, 2}), -2.0f);
  EXPECT_EQ(AREA_LargestComponent(Vector{0, 1, -1}), 1.0f);
  EXPECT_EQ(AREA_LargestComponent(Vector{0, 0, 0}), 0.0f);
}

}  // namespace
