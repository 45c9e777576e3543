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
  SCR_Hooks.itemGet = [](const char* name) { return std::string(name) == "KEYS" ? 2 : 0; };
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
  static bool walking;
  static int32_t walkMode;
  SCR_Hooks.walkerOf = [](Object*, float* progress, int32_t* mode) {
    if (progress) *progress = 0.25f;
    if (mode) *mode = walkMode;
    return walking;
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
      {"IF(WRATIO<,0.5) ADD(IVAR1,1)", [](Object*) { walking = true; }, 1},
      {"IF(WRATIO>,0.5) ADD(IVAR1,1)", [](Object*) { walking = true; }, 0},
      {"IF(WM_STRAIGHT) ADD(IVAR1,1)", [](Object*) { walking = true; walkMode = 2; }, 1},
      {"IF(wm_straight) ADD(IVAR1,1)", nullptr, 1},   // no test: true
      {"IF(WM_Straight!) ADD(IVAR1,1)", [](Object*) { walking = true; walkMode = 2; }, 0},
      {"IF(WM_STRAIGHT) ADD(IVAR1,1)", [](Object*) { walking = true; walkMode = 5; }, 0},   // follow has no name
  };
  for (const IfCase& c : cases) {
    walking = false;
    walkMode = 0;
    FxLetterbox.on = 0;
    Object* obj = Run(c.line, c.prepare, "#SPIN(1)\n#ROUTINE OTHER\n{\nSLEEP(100)\n}\n");
    EXPECT_EQ(obj->intVars[0], c.ivar1) << c.line;
    SCR_StopAllRoutines(obj);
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
  static std::vector<std::string> marks;
  marks.clear();
  SCR_Hooks.templateMark = [](Template*, uint32_t bits, bool set) {
    marks.push_back(std::to_string(bits) + (set ? " on" : " off"));
  };
  alignas(8) static char fakeTemplate[136];
  Object* obj = Run(
      "SET(FVAR2,1.5)\nSET(IVAR3,2.7)\nSET(IVAR9,5)\nSET(TIMER7,4)\nSET(TIMERX,1)\nSET(DFG_HIDE,1)\n"
      "SET(DFG_PERMINANT,1)\nSET(dfg_perminant,0)\nSET(TFG_NONE,1)\nSET(CONSTANT,3)\n"
      "ADD(IVAR1,2.9)\nADD(IVAR1,-1.5)\nADD(IVAR2,5)\nADD(I1,5)",
      [](Object* o) { o->tmpl = (Template*)fakeTemplate; });
  EXPECT_FLOAT_EQ(obj->floatVars[1], 1.5f);
  EXPECT_EQ(obj->intVars[2], 2);
  EXPECT_FLOAT_EQ(SCR_Timers[7], 4.0f);
  EXPECT_TRUE(Logged("Script SET : \"TIMERX\" names no timer"));
  EXPECT_EQ(obj->flags, DFG_HIDE | DFG_PERMINANT) << "'dfg_' names no sub-command: PERMINANT stays";
  EXPECT_EQ(marks, (std::vector<std::string>{"268435456 on"}));
  EXPECT_EQ(obj->intVars[0], 1);
  EXPECT_EQ(obj->intVars[1], 0);
  obj->tmpl = nullptr;

  // DF and TF both name the display flag; without a template only the object's bit.
  marks.clear();
  Object* plain = Run("SET(DFG_PERMINANT,1)\nSET(TFG_PERMINANT,1)\nSET(DFG_HIDE,1)\nSET(DFG_HIDE,0)");
  EXPECT_EQ(plain->flags, DFG_PERMINANT);
  EXPECT_TRUE(marks.empty());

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
