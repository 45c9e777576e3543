// The command handlers on objects, as tables of script lines and the
// object's state after a frame: conditions with every operator and test,
// ELSE and blocks, the record commands (SET, ADD) and the routine commands
// that are not about waiting.
#include "script/com.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/fx.h"
#include "script/script_fixture.h"

namespace {

using script_fixture::ScriptTest;

class ComTest : public ScriptTest {
 protected:
  void TearDown() override {
    FxLetterbox.on = 0;
    ScriptTest::TearDown();
  }

  // An object whose MAIN holds the lines; one frame is run.
  Object* Run(const std::string& lines, const std::function<void(Object*)>& prepare = nullptr,
              const std::string& more = "") {
    Object* obj = Make("#ROUTINE MAIN\n{\n" + lines + "\n}\n" + more);
    if (prepare) prepare(obj);
    SCR_RegisterEvents(obj);
    OBJ_StartScripts(obj);
    Frame();
    return obj;
  }
};

struct IfCase {
  const char* line;
  std::function<void(Object*)> prepare;
  int32_t ivar1;   // integer variable 1 after the frame
};

void FVar(Object* o, float v) { o->floatVars[0] = v; }

TEST_F(ComTest, IfOperatorsAndValueTests) {
  const IfCase cases[] = {
      // Operators, by the suffix of the key; a leading '!' inverts.
      {"IF(FVAR1>=,2) ADD(IVAR1,1)", [](Object* o) { FVar(o, 2.0f); }, 1},
      {"IF(!FVAR1>=,2) ADD(IVAR1,1)", [](Object* o) { FVar(o, 1.5f); }, 1},
      {"IF(!FVAR1>=,2) ADD(IVAR1,1)", [](Object* o) { FVar(o, 2.0f); }, 0},
      {"IF(FVAR1==,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 1},
      {"IF(FVAR1=,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 1},
      {"IF(FVAR1,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 1},
      {"IF(FVAR1!=,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 0},
      {"IF(FVAR1!,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 4.0f); }, 1},
      {"IF(FVAR1<,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 0},
      {"IF(FVAR1<=,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 1},
      {"IF(FVAR1>,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.5f); }, 1},
      {"IF(!FVAR1<,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 1},
      {"IF(!FVAR1>,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 1},
      {"IF(!FVAR1<=,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 0},
      {"IF(!FVAR1!=,3) ADD(IVAR1,1)", [](Object* o) { FVar(o, 3.0f); }, 1},
      // Variables: FV and IV by the fifth character; IV compares with the truncated value.
      {"IF(FVAR2>,0.5) ADD(IVAR1,1)", [](Object* o) { o->floatVars[1] = 0.75f; }, 1},
      {"IF(FVAR3>,0.5) ADD(IVAR1,1)", [](Object* o) { o->floatVars[1] = 0.75f; }, 0},
      {"IF(IVAR2>,2.9) ADD(IVAR1,1)", [](Object* o) { o->intVars[1] = 3; }, 1},
      {"IF(IVAR2>,2.9) ADD(IVAR1,1)", [](Object* o) { o->intVars[1] = 2; }, 0},
      {"IF(IVAR9>,100) ADD(IVAR1,1)", nullptr, 1},   // names no variable: true
      {"IF(FV<,1) ADD(IVAR1,1)", nullptr, 1},
      // Colour, chance, timers, counters.
      {"IF(RGB>=,200) ADD(IVAR1,1)", [](Object* o) { o->colour = Colour{10, 200, 30, 0}; }, 1},
      {"IF(RGB>,200) ADD(IVAR1,1)", [](Object* o) { o->colour = Colour{10, 200, 30, 0}; }, 0},
      {"IF(CHANCE<,0) ADD(IVAR1,1)", nullptr, 0},
      {"IF(CHANCE<,100) ADD(IVAR1,1)", nullptr, 1},
      {"IF(TIMER2>,1) ADD(IVAR1,1)", [](Object*) { SCR_Timers[2] = 1.5f; }, 1},
      {"IF(TIMER2>,1) ADD(IVAR1,1)", [](Object*) { SCR_Timers[2] = 0.5f; }, 0},
      {"IF(TIMERX>,1) ADD(IVAR1,1)", nullptr, 1},   // names no timer: true
      {"IF(ITEM_KEYS>=,2) ADD(IVAR1,1)", nullptr, 1},
      {"IF(ITEM_KEYS>,2) ADD(IVAR1,1)", nullptr, 0},
      // Distance to the player: none makes the test fail.
      {"IF(PLAYER<,5) ADD(IVAR1,1)", nullptr, 0},
      {"IF(PLAYER<,5) ADD(IVAR1,1)", [](Object* o) { OBJ_NewPlayer()->transform.position = Vector{3, 4, 0}; o->transform.position = Vector{0, 0, 0}; }, 0},
      {"IF(PLAYER<=,5) ADD(IVAR1,1)", [](Object*) { OBJ_NewPlayer()->transform.position = Vector{3, 4, 0}; }, 1},
      // A key of no test counts as true.
      {"IF(XYZZY,0) ADD(IVAR1,1)", nullptr, 1},
      {"IF(!XYZZY,0) ADD(IVAR1,1)", nullptr, 1},
      // Walkers: none makes WR and WM fail whatever the operator.
      {"IF(WRATIO<,2) ADD(IVAR1,1)", nullptr, 0},
      {"IF(!WM_NONE) ADD(IVAR1,1)", nullptr, 0},
  };
  ITEM_Set("KEYS", 2);
  for (const IfCase& c : cases) {
    SCR_Timers[2] = 0.0f;
    Object* obj = Run(c.line, c.prepare);
    EXPECT_EQ(obj->intVars[0], c.ivar1) << c.line;
    if (OBJ_Player) {
      OBJ_Current = OBJ_Player;
      OBJ_Destroy();
    }
  }
}

TEST_F(ComTest, IfFlagTests) {
  // A walker a quarter of the way along, in the given mode.
  static auto walk = [](Object* o, int32_t mode) {
    OBJ_Current = o;
    Walker* w = WALK_New();
    w->mode = mode;
    w->progress = 0.25f;
    w->started = 1;
  };
  alignas(8) static char fakeDetector[64];
  alignas(8) static char fakeTemplate[136];
  const IfCase cases[] = {
      {"IF(DFG_HIDE) ADD(IVAR1,1)", [](Object* o) { o->flags = DFG_HIDE; }, 1},
      {"IF(DFG_HIDE) ADD(IVAR1,1)", nullptr, 0},
      {"IF(DFG_HIDE!) ADD(IVAR1,1)", nullptr, 1},
      {"IF(dfg_render) ADD(IVAR1,1)", nullptr, 1},   // the test's letters are upper case: no test, true
      {"IF(DFG_Render) ADD(IVAR1,1)", [](Object* o) { o->flags = DFG_RENDER; }, 1},
      {"IF(DFG_NOTHING) ADD(IVAR1,1)", nullptr, 1},
      {"IF(DET) ADD(IVAR1,1)", [](Object* o) { o->detector = (Detector*)fakeDetector; }, 1},
      {"IF(DET!) ADD(IVAR1,1)", nullptr, 1},
      // TF names no flag: true, but an object without a template fails with ==.
      {"IF(TFG_PERMINANT) ADD(IVAR1,1)", nullptr, 0},
      {"IF(TFG_PERMINANT!) ADD(IVAR1,1)", nullptr, 1},
      {"IF(TFG_PERMINANT) ADD(IVAR1,1)", [](Object* o) { o->tmpl = (Template*)fakeTemplate; }, 1},
      {"IF(TALK) ADD(IVAR1,1)", [](Object*) { FxLetterbox.on = 1; }, 1},
      {"IF(TALK) ADD(IVAR1,1)", [](Object*) { FxLetterbox.on = 0; }, 0},
      {"IF(CON_SPIN) ADD(IVAR1,1)", nullptr, 1},   // the script below has #SPIN
      {"IF(CON_NONE) ADD(IVAR1,1)", nullptr, 0},
      {"IF(ROU_OTHER) ADD(IVAR1,1)", [](Object* o) { SCR_StartNamedRoutine("OTHER", o); }, 1},
      {"IF(ROU_OTHER) ADD(IVAR1,1)", nullptr, 0},
      {"IF(ROU_MAIN) ADD(IVAR1,1)", nullptr, 0},   // the running routine is left out
      {"IF(WRATIO<,0.5) ADD(IVAR1,1)", [](Object* o) { walk(o, WM_NONE); }, 1},
      {"IF(WRATIO>,0.5) ADD(IVAR1,1)", [](Object* o) { walk(o, WM_NONE); }, 0},
      {"IF(WM_NONE) ADD(IVAR1,1)", [](Object* o) { walk(o, WM_NONE); }, 1},
      {"IF(wm_straight) ADD(IVAR1,1)", nullptr, 1},   // no test: true
      {"IF(WM_Straight!) ADD(IVAR1,1)", [](Object* o) { walk(o, WM_STRAIGHT); }, 0},
      {"IF(WM_STRAIGHT) ADD(IVAR1,1)", [](Object* o) { walk(o, WM_FOLLOW); }, 0},   // follow has no name
  };
  for (const IfCase& c : cases) {
    FxLetterbox.on = 0;
    Object* obj = Run(c.line, c.prepare, "#SPIN(1)\n#ROUTINE OTHER\n{\nSLEEP(100)\n}\n");
    EXPECT_EQ(obj->intVars[0], c.ivar1) << c.line;
    SCR_StopAllRoutines(obj);
    OBJ_Current = obj;
    WALK_RemoveForObject();
    obj->detector = nullptr;
    obj->tmpl = nullptr;
  }
}

TEST_F(ComTest, IfPuppetAndMeshTests) {
  Object* obj = MakePuppet("#ROUTINE MAIN\n{\nIF(BFM_TWO) ADD(IVAR1,1)\nIF(BFM_OTHER) ADD(IVAR1,10)\n"
                           "IF(PAN_NONE) ADD(IVAR1,100)\nIF(PUPTIME<,1) ADD(IVAR1,1000)\n}\n");
  OBJ_StartScripts(obj);
  Frame();
  EXPECT_EQ(obj->intVars[0], 1) << "the mesh matches; no animation plays, so no time to compare";
  // Without a puppet: PA is false, PU fails.
  Object* plain = Run("IF(!PAN_X) ADD(IVAR1,1)\nIF(PUPTIME>=,0) ADD(IVAR1,10)\nIF(BFM_TWO!) ADD(IVAR1,100)");
  EXPECT_EQ(plain->intVars[0], 101);
}

TEST_F(ComTest, ElseBlocksAndSkips) {
  const IfCase cases[] = {
      {"IF(FVAR1>,5) ADD(IVAR1,1)\nELSE ADD(IVAR1,10)\nADD(IVAR1,100)", nullptr, 110},
      {"IF(FVAR1<,5) ADD(IVAR1,1)\nELSE ADD(IVAR1,10)\nADD(IVAR1,100)", nullptr, 101},
      {"IF(FVAR1>,5)\n{\nADD(IVAR1,1)\nADD(IVAR1,1)\n}\nELSE\n{\nADD(IVAR1,10)\n}", nullptr, 10},
      {"IF(FVAR1<,5)\n{\nADD(IVAR1,1)\n{\nADD(IVAR1,1)\n}\n}\nELSE\n{\nADD(IVAR1,10)\n}\nADD(IVAR1,100)", nullptr, 102},
      {"IF(FVAR1>,5)\n{\nADD(IVAR1,1)\n{\nADD(IVAR1,1)\n}\n}\nADD(IVAR1,100)", nullptr, 100},
      // An unknown key is true: the next statement runs and ELSE skips the one after it.
      {"IF(QQ,0) ADD(IVAR1,1)\nELSE ADD(IVAR1,10)\nADD(IVAR1,100)", nullptr, 101},
      // Only ELSE exactly is taken after a failing IF; "Else" is the ELSE command,
      // which skips the statement after it.
      {"IF(FVAR1>,5) ADD(IVAR1,1)\nElse ADD(IVAR1,10)\nADD(IVAR1,100)", nullptr, 100},
      {"CLICKED(A,B) ADD(IVAR1,1)\nADD(IVAR1,10)", nullptr, 10},
      {"ELSE\n{\nADD(IVAR1,1)\n}\nADD(IVAR1,10)", nullptr, 10},
      // Commands that do nothing.
      {"ACTION\nDEBUG(X)\nINTREST(A,B)\nPLR(A,B)\nADD(IVAR1,1)", nullptr, 1},
  };
  for (const IfCase& c : cases) {
    Object* obj = Run(c.line, c.prepare);
    EXPECT_EQ(obj->intVars[0], c.ivar1) << c.line;
  }
}

TEST_F(ComTest, NullLogsAndYields) {
  Object* obj = Run("NULL\nADD(IVAR1,1)");
  EXPECT_EQ(obj->intVars[0], 0);
  EXPECT_TRUE(Logged("COM_NULL Found"));
  Frame();
  EXPECT_EQ(obj->intVars[0], 1);
}

TEST_F(ComTest, SetAndAddChangeTheObjectsRecord) {
  alignas(8) static Template fakeTemplate;
  fakeTemplate.item.flags = 0;
  Object* obj = Run(
      "SET(FVAR2,1.5)\nSET(IVAR3,2.7)\nSET(IVAR9,5)\nSET(TIMER7,4)\nSET(TIMERX,1)\nSET(DFG_HIDE,1)\n"
      "SET(DFG_PERMINANT,1)\nSET(dfg_perminant,0)\nSET(TFG_NONE,1)\nSET(CONSTANT,3)\n"
      "ADD(IVAR1,2.9)\nADD(IVAR1,-1.5)\nADD(IVAR2,5)\nADD(I1,5)",
      [](Object* o) { o->tmpl = &fakeTemplate; });
  EXPECT_FLOAT_EQ(obj->floatVars[1], 1.5f);
  EXPECT_EQ(obj->intVars[2], 2);
  EXPECT_FLOAT_EQ(SCR_Timers[7], 4.0f);
  EXPECT_TRUE(Logged("Script SET : \"TIMERX\" names no timer"));
  EXPECT_EQ(obj->flags, DFG_HIDE | DFG_PERMINANT) << "'dfg_' names no sub-command: PERMINANT stays";
  EXPECT_EQ(fakeTemplate.item.flags, TEMPLATE_PERMANENT) << "the template's bit of DFG_PERMINANT";
  EXPECT_EQ(obj->intVars[0], 1);
  EXPECT_EQ(obj->intVars[1], 0);
  obj->tmpl = nullptr;

  // DF and TF both name the display flag; without a template only the object's bit.
  Object* plain = Run("SET(DFG_PERMINANT,1)\nSET(TFG_PERMINANT,1)\nSET(DFG_HIDE,1)\nSET(DFG_HIDE,0)");
  EXPECT_EQ(plain->flags, DFG_PERMINANT);

  // SET of a mesh name gives the object that mesh (with a puppet for bones).
  const int32_t row = BonedRow();
  ASSERT_NE(row, 0);
  Object* meshed = Run("SET(BFM_TWO)\nSET(BFM_MISSING)");
  EXPECT_NE(meshed->mesh, 0);
  EXPECT_NE(meshed->puppet, nullptr);
  EXPECT_TRUE(MESH_IsNamed("BFM_TWO", meshed));
}

TEST_F(ComTest, EventCommandFiresTheNamedEvent) {
  Object* listener = Make("#EVENT OPEN\n{\nADD(IVAR1,1)\n}\n");
  SCR_RegisterEvents(listener);
  Object* obj = Run("EVENT(OPEN)\nEVENT(OPEN)\nEVENT()\nEVENT");
  (void)obj;
  EXPECT_EQ(listener->intVars[0], 2);
}

}  // namespace

namespace {

TEST_F(ComTest, ItemCountersAreSetAndLowered) {
  Run("ITEM(SET,KEYS,3)\nITEM(DEC,KEYS,1)\nITEM(DEC,DEBT,2)\nITEM(SET,GONE,5)\nITEM(DEC,GONE,5)\nITEM(X,KEYS,9)");
  EXPECT_EQ(ITEM_Get("KEYS"), 2);
  EXPECT_EQ(ITEM_Get("DEBT"), -2);
  EXPECT_EQ(ITEM_Get("GONE"), 0);
  Run("IF(ITEM_KEYS==,2) ITEM(SET,SEEN,1)");
  EXPECT_EQ(ITEM_Get("SEEN"), 1);
}

// A level whose area 2 holds an object that kills its routine or itself;
// the controller in area 1 shows area 2 or area 1 alone by integer variable 2.
const char* const kKillLevel = R"(
level
#NAME(KILLS)
end
template XD CONTROL
  id 1
  text
#ROUTINE MAIN
{
[LOOP]
IF(IVAR2==,1) { AREA(ON,2) SET(IVAR2,0) }
IF(IVAR2==,2) { AREA(SET,1) SET(IVAR2,0) }
SLEEP(0)
GOTO(LOOP)
}
end
template XD ROUTINE_KILLER
  id 2
  area 2
  text
#ROUTINE SETUP
{
ADD(IVAR1,1)
}
#ROUTINE MAIN
{
SET(IVAR2,1)
KILL(ROUTINE)
SET(IVAR3,1)
}
end
template XD SELF_KILLER
  id 3
  area 2
  text
#ROUTINE MAIN
{
SET(FVAR1,1)
KILL()
SET(FVAR2,1)
}
end
template X STATIC
  id 4
  text
#ROUTINE MAIN
{
KILL()
SET(IVAR1,5)
KILL(OBJECT)
SET(IVAR2,6)
}
end
)";

TEST_F(ComTest, KillEndsRoutinesKillsObjectsAndMarksTemplates) {
  ASSERT_TRUE(Level(kKillLevel, "KILLS"));
  Object* control = Made("XD CONTROL");
  Object* stat = Made("X STATIC");
  ASSERT_NE(control, nullptr);
  ASSERT_NE(stat, nullptr);
  EXPECT_EQ(Made("XD ROUTINE_KILLER"), nullptr) << "area 2 is not shown yet";
  control->intVars[1] = 1;
  Frames(2);
  Object* routineKiller = Made("XD ROUTINE_KILLER");
  Object* selfKiller = Made("XD SELF_KILLER");
  ASSERT_NE(routineKiller, nullptr);
  ASSERT_NE(selfKiller, nullptr);
  Frame();
  // KILL R ends the routine; the object lives on and its template keeps MAIN from starting again.
  EXPECT_EQ(routineKiller->intVars[1], 1);
  EXPECT_EQ(routineKiller->intVars[2], 0);
  EXPECT_EQ(routineKiller->state, OBJ_STATE_RUNNING);
  EXPECT_TRUE(routineKiller->tmpl->item.flags & TEMPLATE_NO_MAIN);
  // KILL of a dynamic object kills it and ends the routine; its template is marked killed.
  EXPECT_EQ(selfKiller->floatVars[0], 1.0f);
  EXPECT_EQ(selfKiller->floatVars[1], 0.0f);
  EXPECT_EQ(selfKiller->state, OBJ_STATE_DYING);
  EXPECT_EQ(selfKiller->tmpl->item.flags & (TEMPLATE_KILLED | TEMPLATE_NO_MAIN), TEMPLATE_KILLED | TEMPLATE_NO_MAIN);
  // A static object is not killed: logged, and the routine goes on.
  EXPECT_EQ(stat->intVars[0], 5);
  EXPECT_EQ(stat->intVars[1], 6);
  EXPECT_EQ(stat->state, OBJ_STATE_RUNNING);
  EXPECT_EQ(testfiles::CountOf(Log(), "Tried to kill a non-dynamic object"), 2u);

  // Area 2 hidden and shown again: the routine killer is made again with
  // SETUP only; the killed template is not made again.
  control->intVars[1] = 2;
  Frames(6);
  EXPECT_EQ(Made("XD ROUTINE_KILLER"), nullptr);
  control->intVars[1] = 1;
  Frames(3);
  Object* again = Made("XD ROUTINE_KILLER");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->intVars[0], 1) << "SETUP ran";
  EXPECT_EQ(again->intVars[1], 0) << "a new object, and MAIN did not run";
  EXPECT_EQ(Made("XD SELF_KILLER"), nullptr);
}

TEST_F(ComTest, KillObjectRunsTheRoutineOnUntilItsObjectIsSeenDying) {
  Object* obj = Run("KILL(O)\nADD(IVAR1,1)\nSLEEP(0)\nADD(IVAR1,1)");
  EXPECT_EQ(obj->state, OBJ_STATE_DYING);
  EXPECT_EQ(obj->intVars[0], 1);
  Frame();
  EXPECT_EQ(RoutineNamed("MAIN", obj), nullptr) << "dropped: its object is dying";
  EXPECT_EQ(obj->intVars[0], 1);
  // KILL R without an object still ends the routine.
  ScriptRoutine* r = SCR_StartRoutine(Text("KILL(R)\nSET(TIMER1,5)"), "LOOSE", nullptr);
  ASSERT_NE(r, nullptr);
  SCR_Timers[1] = 0;
  Frame();
  EXPECT_EQ(SCR_Timers[1], 0.1f);
}

const char* const kObjectsLevel = R"(
level
#NAME(OBJS)
end
template XD ALPHA
  id 1
  key 5
  text #NAME(ALPHA)
template X BETA
  id 2
  key 5
  text #NAME(beta)
template X BETA_OTHER_KEY
  id 3
  key 6
  text #NAME(BETA)
template XD CHOOSER
  id 4
  key 5
  text
#ROUTINE MAIN
{
OBJ(GROUP,alpha)
SET(IVAR1,1)
OBJ(LVL,BETA)
SET(IVAR1,2)
OBJ(GUID,3)
SET(IVAR1,3)
OBJ(ME)
SET(IVAR1,4)
OBJ(PLAYER)
SET(IVAR1,5)
OBJ(ME)
OBJ(GROUP,NOBODY)
SET(IVAR2,1)
OBJ(GUID,99)
SET(IVAR2,2)
OBJ(SET,HERE)
OBJ(GET,NOWHERE)
SET(IVAR3,7)
OBJ(GUID,1)
OBJ(GET,HERE)
SET(FVAR1,1)
}
end
)";

TEST_F(ComTest, ObjChoosesWhatTheStatementsActOn) {
  ASSERT_TRUE(Level(kObjectsLevel, "OBJS"));
  Object* player = OBJ_NewPlayer();
  Frame();
  Object* chooser = Made("XD CHOOSER");
  EXPECT_EQ(Made("XD ALPHA")->intVars[0], 1) << "GR: the same (no) group, by NAME in any case";
  EXPECT_EQ(Made("X BETA")->intVars[0], 2) << "LV: a static object with the same template key";
  EXPECT_EQ(Made("X BETA_OTHER_KEY")->intVars[0], 3) << "GU: the object of item 3";
  EXPECT_EQ(chooser->intVars[0], 4) << "ME: the routine's owner";
  EXPECT_EQ(player->intVars[0], 5) << "PL";
  EXPECT_EQ(chooser->intVars[1], 2) << "none found: unchanged";
  EXPECT_EQ(chooser->intVars[2], 7) << "GE of an unregistered name: the owner";
  EXPECT_EQ(chooser->floatVars[0], 1.0f) << "GE of a registered name";
  EXPECT_EQ(SCR_FindName("HERE"), chooser);
}

TEST_F(ComTest, AreaCommandsRequestSwitchAndJoinAreas) {
  ASSERT_TRUE(Level(R"(
level
#NAME(AREAS)
end
template XD ONE
  area 1
template XD TWO
  area 2
template XD THREE
  area 3
template XD FOUR
  area 4
)", "AREAS"));
  Object* obj = Run("AREA(ALL)");
  EXPECT_EQ(obj->area, -1);
  Run("AREA(SET,2,3)");
  Frame();
  EXPECT_EQ(Areas[1].state, AREA_HIDDEN);
  EXPECT_EQ(Areas[2].state, AREA_SHOWN);
  EXPECT_EQ(Areas[3].state, AREA_SHOWN);
  EXPECT_EQ(Made("XD ONE")->state, OBJ_STATE_DYING) << "area 1's object was killed";
  EXPECT_NE(Made("XD THREE"), nullptr);
  Run("AREA(ON,4)");
  EXPECT_EQ(Areas[2].state, AREA_SHOWN);
  EXPECT_EQ(Areas[4].state, AREA_SHOWN);
  // Switched off alone, an area is hidden without an apply that kills its
  // objects: only a request of another area makes the apply take effect.
  Run("AREA(OFF,2)");
  EXPECT_EQ(Areas[2].state, AREA_HIDDEN);
  EXPECT_EQ(Made("XD TWO")->state, OBJ_STATE_RUNNING);
  EXPECT_EQ(Areas[3].state, AREA_SHOWN);
  EXPECT_EQ(obj->state, OBJ_STATE_RUNNING) << "an object of every area stays";
  Run("AREA(SET,-1)");   // requests none: the apply keeps nothing
  Run("AREA(ON,40)\nAREA(SET,1,99)");   // areas outside the table are passed over
  EXPECT_EQ(Areas[1].state, AREA_SHOWN);
}

TEST_F(ComTest, LeechBindsToANamedObject) {
  Object* target = Make("#NAME(TARGET)");
  target->transform.position = Vector{3, 4, 5};
  Object* obj = Run("LEECH(TARGET,S,0,*)");
  ASSERT_NE(LeechHead, nullptr);
  EXPECT_EQ(LeechHead->object, obj);
  EXPECT_EQ(LeechHead->target, target);
  EXPECT_EQ(LeechHead->mode, 'S');
  EXPECT_EQ(LeechHead->priority, LEECH_DEFAULT_PRIORITY);
  EXPECT_EQ(LeechHead->flags, LEECH_ALL);
  Frame();
  EXPECT_EQ(obj->transform.position.z, 5.0f);
  // No such target: the object that asked is killed.
  Object* lost = Run("LEECH(NOBODY,F,0,P)");
  EXPECT_EQ(lost->state, OBJ_STATE_DYING);
}

}  // namespace
