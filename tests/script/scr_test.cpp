// The routine interpreter on objects carrying script texts, run frame by
// frame with a fixed frame time: wait timing, block and section ends, jumps,
// calls and their depth limit, the record limit, events registered and
// dropped with their objects, runaway routines, keyword lookup and inline
// texts (puppet frame events among them).
#include "script/scr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/com.h"
#include "effects/fx.h"
#include "script/script_fixture.h"
#include "tools/lib/pan_write.h"

namespace {

using script_fixture::ScriptTest;

class ScrTest : public ScriptTest {
 protected:
  // Frames until integer variable 1 of the object has grown past what it
  // was after the first frame (at most limit).
  static int FramesUntilNext(Object* obj, int limit = 50) {
    Frame();
    const int32_t first = obj->intVars[0];
    for (int n = 1; n <= limit; n++) {
      Frame();
      if (obj->intVars[0] != first) return n;
    }
    return -1;
  }
};

TEST_F(ScrTest, WaitsResumeOnTheirFrames) {
  struct Case {
    const char* wait;
    float dt;
    int frames;   // from the frame that ran the wait to the frame that runs the next statement
  };
  const Case cases[] = {
      {"SLEEP(0)", 0.1f, 2},   {"SLEEP(1)", 0.1f, 2},   {"SLEEP(-4)", 0.1f, 2},  {"SLEEP(3)", 0.1f, 4},
      {"SLEEP(10)", 0.1f, 11}, {"WAIT(0.5)", 0.125f, 6}, {"WAIT(0.25)", 0.125f, 4}, {"WAIT(0)", 0.1f, 1},
      {"WAIT()", 0.1f, 1},     {"WAIT(-1)", 0.1f, 2},
  };
  for (const Case& c : cases) {
    FrameTimer.scaledFrameSeconds = c.dt;
    Object* obj = Spawn(std::string("#ROUTINE MAIN\n{\nADD(IVAR1,1)\n") + c.wait + "\nADD(IVAR1,1)\nSLEEP(1000)\n}\n");
    EXPECT_EQ(obj->intVars[0], 0) << "a new routine runs at the next update";
    EXPECT_EQ(FramesUntilNext(obj), c.frames) << c.wait;
    SCR_StopAllRoutines(obj);
  }
  // The game clock stands still at time scale 0, and so does a WAIT.
  FrameTimer.scaledFrameSeconds = 0.0f;
  Object* obj = Spawn("#ROUTINE MAIN\n{\nWAIT(0.1)\nADD(IVAR1,1)\n}\n");
  Frames(20);
  EXPECT_EQ(obj->intVars[0], 0);
  FrameTimer.scaledFrameSeconds = 0.5f;
  Frames(2);
  EXPECT_EQ(obj->intVars[0], 1);
}

TEST_F(ScrTest, SetupAndMainStartAndTheTimersRunOnTheGameClock) {
  FrameTimer.scaledFrameSeconds = 0.25f;
  Object* obj = Spawn(
      "#NAME(LIFT)\n#ROUTINE SETUP\n{\nSET(FVAR1,2.5)\n}\n#ROUTINE MAIN\n{\nSET(TIMER3,0)\nSLEEP(2)\n"
      "IF(TIMER3>=,0.5) ADD(IVAR1,1)\n}\n");
  ASSERT_NE(RoutineNamed("SETUP", obj), nullptr);
  ASSERT_NE(RoutineNamed("MAIN", obj), nullptr);
  EXPECT_EQ(RoutineNamed("MAIN", obj)->owner, obj);
  Frame();
  EXPECT_FLOAT_EQ(obj->floatVars[0], 2.5f);
  EXPECT_EQ(RoutineNamed("SETUP", obj), nullptr) << "SETUP ended at its closing brace";
  Frames(3);
  EXPECT_EQ(obj->intVars[0], 1);
  EXPECT_FLOAT_EQ(SCR_Timers[3], 0.75f);
  EXPECT_EQ(Routines(), 0);
}

TEST_F(ScrTest, ARoutineEndsAtItsBlockOrItsSection) {
  Object* a = Spawn("#ROUTINE MAIN\n{\nADD(IVAR1,1)\n}\nADD(IVAR1,100)\n#ROUTINE OTHER\n{\nADD(IVAR1,1000)\n}\n");
  // Without braces a routine runs up to the next section.
  Object* b = Spawn("#ROUTINE MAIN ADD(IVAR1,1)\nADD(IVAR1,1)\n#ROUTINE OTHER\n{\nADD(IVAR1,1000)\n}\n");
  // A failing IF at the end of a block skips nothing: the '}' still closes it.
  Object* c = Spawn("#ROUTINE MAIN\n{\nADD(IVAR1,1)\nIF(IVAR1>,5)\n}\nADD(IVAR1,100)\n");
  Frames(3);
  EXPECT_EQ(a->intVars[0], 1);
  EXPECT_EQ(b->intVars[0], 2);
  EXPECT_EQ(c->intVars[0], 1);
  EXPECT_EQ(Routines(), 0);
  // A script with no such routine starts nothing.
  EXPECT_EQ(SCR_StartNamedRoutine("MISSING", a), nullptr);
  EXPECT_EQ(SCR_LastStarted, nullptr);
  EXPECT_EQ(SCR_StartNamedRoutine("MAIN", nullptr), nullptr) << "no current object, no script";
  EXPECT_NE(SCR_StartNamedRoutine("main", a), nullptr) << "names are compared in any case";
}

TEST_F(ScrTest, JumpsYieldAndKeepTheRoutinesEnd) {
  // A loop runs once a frame.
  Object* loop = Spawn("#ROUTINE MAIN\n{\n[LOOP]\nADD(IVAR1,1)\nGOTO(loop)\n}\n");
  // A jump out of a nested block back to the top still ends at the outer brace.
  Object* nested = Spawn(
      "#ROUTINE MAIN\n{\n[TOP]\nADD(IVAR1,1)\nIF(IVAR1<,3)\n{\nGOTO(TOP)\n}\nSET(IVAR2,7)\n}\n"
      "#ROUTINE NEXT\n{\nSET(IVAR3,99)\n}\n");
  // A missing label starts the routine over, inside its block.
  Object* restart = Spawn("#ROUTINE MAIN\n{\nADD(IVAR1,1)\nGOTO(NOWHERE)\n}\n#ROUTINE NEXT\n{\nSET(IVAR3,99)\n}\n");
  Frames(5);
  EXPECT_EQ(loop->intVars[0], 5);
  EXPECT_EQ(nested->intVars[0], 3);
  EXPECT_EQ(nested->intVars[1], 7);
  EXPECT_EQ(nested->intVars[2], 0);
  EXPECT_EQ(RoutineNamed("MAIN", nested), nullptr);
  EXPECT_EQ(restart->intVars[0], 5);
  EXPECT_EQ(restart->intVars[2], 0);
  ASSERT_NE(RoutineNamed("MAIN", restart), nullptr);
  EXPECT_EQ(RoutineNamed("MAIN", restart)->depth, 0) << "back at the start, before its brace";
}

TEST_F(ScrTest, ACallWaitsForItsRoutineByRecordOrder) {
  const std::string script =
      "#ROUTINE MAIN\n{\nROU(GOSUB,SUB)\nADD(IVAR1,1)\n}\n#ROUTINE SUB\n{\nSLEEP(2)\nSET(IVAR2,1)\n}\n";
  // The caller's record comes first: it goes on in the frame after the callee ends.
  Object* first = Spawn(script);
  Frame();   // MAIN calls; SUB starts later in the same update and sleeps
  const ScriptRoutine* main = RoutineNamed("MAIN", first);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->state, SCR_STATE_CALL);
  Frames(2);
  EXPECT_EQ(first->intVars[1], 0);
  Frame();   // SUB ends
  EXPECT_EQ(first->intVars[1], 1);
  EXPECT_EQ(first->intVars[0], 0);
  Frame();
  EXPECT_EQ(first->intVars[0], 1);
  SCR_ClearRoutines();

  // The callee's record comes first: the caller goes on in the same frame.
  ScriptRoutine* placeholder = SCR_StartRoutine(Text("{ SLEEP(1000) }"), "HOLD", nullptr);
  Object* second = Spawn(script);
  ASSERT_EQ(RoutineNamed("MAIN", second), &SCR_Routines[2]);
  SCR_FreeRoutine(placeholder);
  Frame();   // SUB takes the freed first record and runs from the next update
  EXPECT_EQ(RoutineNamed("SUB", second), &SCR_Routines[1]);
  Frames(3);
  EXPECT_EQ(second->intVars[1], 0);
  Frame();
  EXPECT_EQ(second->intVars[1], 1);
  EXPECT_EQ(second->intVars[0], 1) << "woken by a callee with a lower record, in the same update";
}

TEST_F(ScrTest, CalledStartedStoppedAndMissingRoutines) {
  // A call of a name the script does not hold goes on at once.
  Object* missing = Spawn("#ROUTINE MAIN\n{\nROU(GOSUB,NOPE)\nADD(IVAR1,1)\n}\n");
  // The start form goes on; WAIT(0) then waits for the started routine.
  Object* started = Spawn(
      "#ROUTINE MAIN\n{\nROU(START,SUB)\nADD(IVAR1,1)\nWAIT(0)\nADD(IVAR1,1)\n}\n"
      "#ROUTINE SUB\n{\nSLEEP(3)\n}\n");
  // A WAIT(0) after the started routine has ended already goes on.
  Object* late = Spawn(
      "#ROUTINE MAIN\n{\nROU(START,SUB)\nSLEEP(5)\nWAIT(0)\nADD(IVAR1,1)\n}\n#ROUTINE SUB\n{\nRETURN\n}\n");
  // The jump form ends the caller.
  Object* jump = Spawn("#ROUTINE MAIN\n{\nROU(GOTO,SUB)\nADD(IVAR1,100)\n}\n#ROUTINE SUB\n{\nADD(IVAR1,1)\n}\n");
  Frame();
  EXPECT_EQ(missing->intVars[0], 1);
  EXPECT_EQ(started->intVars[0], 1);
  EXPECT_EQ(jump->intVars[0], 1);
  Frames(3);
  EXPECT_EQ(started->intVars[0], 1) << "SUB still sleeps";
  Frames(2);
  EXPECT_EQ(started->intVars[0], 2);
  Frames(6);
  EXPECT_EQ(late->intVars[0], 1) << "no routine of its own left to wait for";
  EXPECT_EQ(jump->intVars[0], 1);

  // The stop form: of another routine (its caller runs on), and of itself.
  Object* stopper = Spawn(
      "#ROUTINE MAIN\n{\nROU(GOSUB,LONG)\nADD(IVAR1,1)\n}\n#ROUTINE LONG\n{\nSLEEP(1000)\n}\n"
      "#ROUTINE KILLER\n{\nSLEEP(2)\nROU(STOP,long)\nROU(STOP,)\nADD(IVAR1,100)\n}\n");
  SCR_StartNamedRoutine("KILLER", stopper);
  Frames(3);
  EXPECT_NE(RoutineNamed("LONG", stopper), nullptr);
  Frame();
  EXPECT_EQ(RoutineNamed("LONG", stopper), nullptr);
  EXPECT_EQ(RoutineNamed("KILLER", stopper), nullptr);
  Frame();
  EXPECT_EQ(stopper->intVars[0], 1);
}

TEST_F(ScrTest, NestedCallsStopAtTheDepthLimit) {
  Object* obj = Spawn("#ROUTINE MAIN\n{\nROU(GOSUB,R)\nSET(IVAR2,1)\n}\n#ROUTINE R\n{\nADD(IVAR1,1)\nROU(GOSUB,R)\n}\n");
  Frame();
  // Every call lands in a later record, so the whole chain starts in one update.
  EXPECT_EQ(obj->intVars[0], SCR_MAX_CALL_DEPTH);
  EXPECT_EQ(Routines(), SCR_MAX_CALL_DEPTH) << "the deepest, refused a call, ended at once";
  EXPECT_TRUE(Logged("calls nested deeper than 64"));
  EXPECT_FALSE(Logged("Out of Script Routines"));
  // The chain unwinds one routine a frame, each woken by the one it called.
  Frames(SCR_MAX_CALL_DEPTH - 1);
  EXPECT_EQ(obj->intVars[1], 0);
  EXPECT_EQ(Routines(), 1);
  Frame();
  EXPECT_EQ(obj->intVars[1], 1);
  EXPECT_EQ(Routines(), 0);
}

TEST_F(ScrTest, AllRecordsInUseRefuseAStart) {
  const char* hold = Text("{ SLEEP(1000) }");
  for (int i = 1; i < SCR_ROUTINES; i++) ASSERT_NE(SCR_StartRoutine(hold, "HOLD", nullptr), nullptr);
  Object* obj = Make("#ROUTINE MAIN\n{\nADD(IVAR1,1)\n}\n");
  EXPECT_EQ(SCR_StartNamedRoutine("MAIN", obj), nullptr);
  EXPECT_EQ(SCR_LastStarted, nullptr);
  EXPECT_TRUE(Logged("Out of Script Routines : MAIN"));
  EXPECT_TRUE(Logged("FATAL"));
  // A record freed is taken again.
  SCR_FreeRoutine(&SCR_Routines[200]);
  EXPECT_EQ(SCR_StartNamedRoutine("MAIN", obj), &SCR_Routines[200]);
  EXPECT_EQ(SCR_LastStarted, &SCR_Routines[200]);
  // A name of 32 characters or more is not kept.
  SCR_FreeRoutine(&SCR_Routines[201]);
  ScriptRoutine* r = SCR_StartRoutine(hold, std::string(32, 'N').c_str(), obj);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "");
}

TEST_F(ScrTest, EventsStartForEveryRegistrationAndGoWithTheirObjects) {
  const std::string script = "#EVENT PING\n{\nADD(IVAR1,1)\n}\n#event LOWER\n{\nADD(IVAR1,100)\n}\n";
  Object* a = Spawn(script);
  Object* b = Spawn(script);
  Object* caller = Spawn("#ROUTINE MAIN\n{\nEVENT(PING)\nEVENT(ping)\nEVENT(LOWER)\n}\n");
  EXPECT_EQ(SCR_EventCount, 2) << "EVENT must be written in upper case";
  OBJ_Current = caller;
  Frame();   // MAIN fires; the event routines start in later records and run in this update
  EXPECT_EQ(a->intVars[0], 1);
  EXPECT_EQ(b->intVars[0], 1);
  const ScriptRoutine* anyPing = RoutineNamed("PING");
  EXPECT_EQ(anyPing, nullptr) << "the event routines ended at their braces";

  // Destroying an object drops its registrations: firing starts nothing for it.
  OBJ_Kill(a);
  Frames(4);
  EXPECT_EQ(SCR_EventCount, 1);
  EXPECT_EQ(SCR_Events[0].owner, b);
  OBJ_Current = b;
  SCR_FireEvent("PING");
  EXPECT_EQ(Routines(), 1);
  EXPECT_EQ(RoutineNamed("PING")->owner, b);
  EXPECT_EQ(OBJ_Current, b) << "the current object is restored";
  Frame();
  EXPECT_EQ(b->intVars[0], 2);
  // A dying owner starts nothing.
  OBJ_Kill(b);
  SCR_FireEvent("PING");
  EXPECT_EQ(Routines(), 0);

  // The registry holds 100; a further registration is refused and logged.
  for (int i = 0; i < 60; i++) Spawn("#EVENT ONE\n{\n}\n#EVENT TWO\n{\n}\n");
  EXPECT_EQ(SCR_EventCount, SCR_EVENTS);
  EXPECT_TRUE(Logged("Out of script events : "));
  // The registry outlives a level end; objects destroyed then leave it.
  SCR_ClearRoutines();
  EXPECT_EQ(SCR_EventCount, SCR_EVENTS);
  OBJ_DestroyAll();
  EXPECT_EQ(SCR_EventCount, 0);
}

TEST_F(ScrTest, ARunawayRoutineIsStoppedWithALogLine) {
  std::string script = "#ROUTINE MAIN\n{\n";
  for (int i = 0; i < SCR_MAX_STATEMENTS + 50; i++) script += "ADD(IVAR1,1)\n";
  script += "}\n";
  Object* obj = Spawn(script);
  Object* other = Spawn("#ROUTINE MAIN\n{\nADD(IVAR1,1)\n}\n");
  Frame();
  EXPECT_EQ(obj->intVars[0], SCR_MAX_STATEMENTS);
  EXPECT_EQ(RoutineNamed("MAIN", obj), nullptr);
  EXPECT_TRUE(Logged("Script routine \"MAIN\" ran 10000 statements without waiting and is stopped"));
  EXPECT_EQ(other->intVars[0], 1) << "the frame goes on with the other routines";
}

TEST_F(ScrTest, KeywordsAreLookedUpByTheirTable) {
  for (int i = 0; SCR_Commands[i].keyword; i++) {
    const ScriptCommand* row = SCR_FindCommand(SCR_Commands[i].keyword);
    ASSERT_NE(row, nullptr) << SCR_Commands[i].keyword;
    EXPECT_STREQ(row->keyword, SCR_Commands[i].keyword);
    EXPECT_EQ(row->length, strlen(row->keyword));
  }
  EXPECT_STREQ(SCR_FindCommand("TRANS")->keyword, "TRANS");
  EXPECT_STREQ(SCR_FindCommand("TRANSANIM")->keyword, "TRANSANIM");
  EXPECT_STREQ(SCR_FindCommand("Sleep")->keyword, "SLEEP");
  EXPECT_EQ(SCR_FindCommand("sleep"), nullptr);
  EXPECT_EQ(SCR_FindCommand("SLEEPY"), nullptr);
  EXPECT_EQ(SCR_FindCommand(""), nullptr);
  EXPECT_EQ(SCR_FindCommand("#ROUTINE"), nullptr);
  EXPECT_EQ(SCR_FindCommand("CLICKED")->handler, SCR_FindCommand("ELSE")->handler);
  EXPECT_EQ(SCR_FindCommand("PLR")->handler, SCR_FindCommand("DEBUG")->handler);

  // Arguments are read only from a '(' on the keyword's line; else absent.
  const ScriptCommand* row = nullptr;
  SCR_Args.integer[0] = 77;
  const char* text = " (5) next";
  EXPECT_STREQ(SCR_LookupCommand("SLEEP", text, &row), ") next");
  EXPECT_EQ(SCR_Args.integer[0], 5);
  const char* other = " \r\n(5)";
  EXPECT_STREQ(SCR_LookupCommand("SLEEP", other, &row), "\r\n(5)");
  EXPECT_EQ(SCR_Args.integer[0], 0);
  EXPECT_EQ(SCR_LookupCommand("RETURN", text, &row), text) << "a row without codes reads nothing";
  EXPECT_EQ(SCR_LookupCommand("nothing", text, &row), text);
  EXPECT_EQ(row, nullptr);

  // A keyword in lower case is unknown: logged once, it swallows the word
  // after it (with that word's arguments) and nothing runs.
  Object* obj = Spawn(
      "#ROUTINE MAIN\n{\nadd(IVAR1,50)\nADD(IVAR1,1)\nsleep SLEEP(100)\nAdd(IVAR1,1)\nsleep(1)\nADD(IVAR1,1)\n}\n");
  Frame();
  EXPECT_EQ(obj->intVars[0], 3);
  const std::string log = Log();
  EXPECT_EQ(testfiles::CountOf(log, "Unknown script command : sleep"), 1u);
  EXPECT_EQ(testfiles::CountOf(log, "Unknown script command : add"), 1u);
}

TEST_F(ScrTest, RoutinesOfDyingAndDestroyedObjects) {
  Object* caller = Spawn("#ROUTINE MAIN\n{\nROU(GOSUB,SUB)\nADD(IVAR1,1)\n}\n#ROUTINE SUB\n{\nSLEEP(1000)\n}\n");
  Frame();
  // The callee works on another object that dies: it is freed at the next
  // update and its caller runs on.
  Object* victim = Make("");
  ScriptRoutine* sub = const_cast<ScriptRoutine*>(RoutineNamed("SUB", caller));
  ASSERT_NE(sub, nullptr);
  sub->object = victim;
  OBJ_Kill(victim);
  Frame();
  EXPECT_EQ(RoutineNamed("SUB", caller), nullptr);
  Frame();
  EXPECT_EQ(caller->intVars[0], 1);

  // A routine of one object that works on another that is destroyed goes
  // back to its owner; the names the destroyed object registered go.
  Object* owner = Spawn("#ROUTINE MAIN\n{\nSLEEP(1000)\n}\n");
  Object* other = Make("");
  Frame();
  ScriptRoutine* r = const_cast<ScriptRoutine*>(RoutineNamed("MAIN", owner));
  r->object = other;
  SCR_AddName(other, "OTHER");
  SCR_AddName(owner, "OWNER");
  OBJ_Current = other;
  OBJ_Destroy();
  EXPECT_EQ(r->object, owner);
  EXPECT_EQ(SCR_FindName("OTHER"), nullptr);
  EXPECT_EQ(SCR_FindName("OWNER"), owner);
}

TEST_F(ScrTest, ONEKeepsASingleRoutineOfAName) {
  const std::string script = "#ROUTINE MAIN\n{\nONE\nADD(IVAR1,1)\nSLEEP(1000)\n}\n";
  Object* a = Spawn(script);
  Object* b = Spawn(script);
  Frame();
  EXPECT_EQ(a->intVars[0], 0) << "B's MAIN was running";
  EXPECT_EQ(b->intVars[0], 1) << "A's had ended by the time B's ran";
  Object* unnamed = Make("");
  SCR_StartRoutine(Text("ONE\nADD(IVAR1,1)"), nullptr, unnamed);
  SCR_StartRoutine(Text("ONE\nADD(IVAR1,1)"), nullptr, unnamed);
  Frame();
  EXPECT_EQ(unnamed->intVars[0], 2) << "routines without a name are never one of a kind";
}

TEST_F(ScrTest, NamedObjectsKeepThirtyTwo) {
  std::vector<Object*> objs;
  for (int i = 0; i < SCR_NAMES + 2; i++) {
    objs.push_back(Make(""));
    SCR_AddName(objs.back(), ("N" + std::to_string(i)).c_str());
  }
  EXPECT_EQ(SCR_NameCount, SCR_NAMES);
  EXPECT_EQ(SCR_FindName("N3"), objs[3]);
  EXPECT_EQ(SCR_FindName("n3"), nullptr) << "names are exact";
  EXPECT_EQ(SCR_FindName("N33"), nullptr);
  SCR_RemoveNames(objs[3]);
  EXPECT_EQ(SCR_FindName("N3"), nullptr);
  EXPECT_EQ(SCR_FindName("N31"), objs[31]);
  const std::string longName(40, 'L');
  SCR_AddName(objs[0], longName.c_str());
  EXPECT_EQ(SCR_FindName(longName.c_str()), objs[0]) << "kept as its first 31 characters";
  EXPECT_EQ(strlen(SCR_Names[SCR_NameCount - 1].name), (size_t)SCR_NAME_FIELD - 1);
  SCR_ClearRoutines();
  EXPECT_EQ(SCR_NameCount, 0);
}

TEST_F(ScrTest, InlineTextsRunAtOnceUpToTheirFirstYield) {
  Object* obj = Make("");
  OBJ_Current = obj;
  EXPECT_EQ(SCR_RunInline(Text("ADD(IVAR1,1)\nADD(IVAR1,1)\nSLEEP(1)\nADD(IVAR1,100)")), 0);
  EXPECT_EQ(obj->intVars[0], 2);
  Frames(5);
  EXPECT_EQ(obj->intVars[0], 2) << "what follows a yield never runs";
  EXPECT_EQ(SCR_Routines[0].inUse, 0);
  OBJ_Current = obj;
  SCR_RunInline(Text("{\nADD(IVAR1,1)\n}\nADD(IVAR1,100)"));
  EXPECT_EQ(obj->intVars[0], 3) << "up to its outer brace";
  SCR_RunInline(nullptr);
  OBJ_Current = nullptr;
  SCR_RunInline(Text("ADD(IVAR1,1)\nSET(TIMER4,3)"));
  EXPECT_FLOAT_EQ(SCR_Timers[4], 3.0f) << "commands without an object still run";
  EXPECT_EQ(obj->intVars[0], 3);
}

TEST_F(ScrTest, PuppetFrameEventsRunAsInlineTexts) {
  Object* obj = MakePuppet();
  ASSERT_NE(obj->puppet, nullptr);
  PanwAnim anim;
  anim.boneCount = 2;
  for (int k = 0; k < 3; k++) {
    PanwKey key;
    key.time = (float)k;
    for (int b = 0; b < 2; b++) key.bones.push_back({0, 1, 0, 0, 0, 1, 1, 1, 1});
    key.event = "ADD(IVAR1," + std::to_string(k + 1) + ")\r\nSLEEP(1)\r\nADD(IVAR1,100)";
    anim.keys.push_back(key);
  }
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(PANW_Build(anim, &bytes, &error)) << error;
  const int32_t index = PUP_RegisterAnim("PAN_EVENTS", testmesh::Tracked(bytes), (int32_t)bytes.size());
  ASSERT_NE(index, 0);
  OBJ_Current = obj;
  ASSERT_TRUE(PUP_SetAnim(index, false));
  for (int i = 0; i < 16; i++) {
    FrameTimer.scaledFrameSeconds = 0.25f;
    OBJ_Current = obj;
    PUP_Update();
  }
  // Keys 0, 1, 2, 0 and 1 have run, each once and none past its SLEEP.
  EXPECT_EQ(obj->intVars[0], 1 + 2 + 3 + 1 + 2);
}

TEST_F(ScrTest, CompareFloatFailsWhenTheComparisonHolds) {
  struct Case {
    float a, b;
    int32_t op;
    bool skip;
  };
  const Case cases[] = {
      {1, 1, SCR_OP_EQUAL, false},         {1, 2, SCR_OP_EQUAL, true},      {1, 2, SCR_OP_NOT_EQUAL, false},
      {1, 2, SCR_OP_LESS, false},          {2, 2, SCR_OP_LESS, true},       {2, 2, SCR_OP_LESS_EQUAL, false},
      {3, 2, SCR_OP_GREATER, false},       {2, 2, SCR_OP_GREATER, true},    {2, 2, SCR_OP_GREATER_EQUAL, false},
      {1, 2, SCR_OP_GREATER_EQUAL, true},  {1, 1, 6, true},                 {1, 1, -1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SCR_CompareFloat(c.a, c.b, c.op), c.skip) << c.a << " " << c.op << " " << c.b;
}

}  // namespace

namespace {

// The rooms as the game builds them, with their scripts and scenes.
class RoomScriptTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    const std::filesystem::path folder = std::filesystem::path(ZEMBROLA_BINARY_DIR) / "content" / "gen" / "chunks";
    for (const char* file : {"room01.lvl", "room02.lvl"}) {
      const std::string bytes = testfiles::ReadFile(folder / file);
      ASSERT_FALSE(bytes.empty()) << file;
      uint8_t* block = (uint8_t*)MEM_Alloc(bytes.size() + 1, "test chunk");
      memcpy(block, bytes.data(), bytes.size());
      ASSERT_TRUE(LVL_Register(block, (int32_t)bytes.size(), file)) << file;
    }
    FrameTimer.scaledFrameSeconds = FrameTimer.smoothedFrameSeconds = 1.0f / 60.0f;
  }
  // Frames until no scene plays, at most limit.
  static int FramesUntilNoScene(int limit) {
    for (int n = 1; n <= limit; n++) {
      Frame();
      if (ScenePlayingCount == 0) return n;
    }
    return -1;
  }
  void ExpectCleanLog(const char* room) {
    const std::string log = Log();
    for (const char* bad : {"Unknown script command", "names no timer", "Out of Script", "calls nested",
                            "without waiting", "Too many tracks", "Couldn't find"})
      EXPECT_EQ(log.find(bad), std::string::npos) << room << ": " << bad << "\n" << log;
  }
};

TEST_F(RoomScriptTest, TheArcadeRoomsLiftRidesItsBeaconsBlinkAndItsSceneFliesDownTheShaft) {
  LVL_Start("ROOM01");
  ASSERT_NE(LvlCurrent, nullptr);
  Object* lift = Made("ROOM LIFT");
  Object* beacon = Made("ROOM BEACON");
  ASSERT_NE(lift, nullptr);
  ASSERT_NE(beacon, nullptr);
  const float bottom = lift->transform.position.z;
  const float size = beacon->transform.scale.x;
  bool pulsed = false;
  for (int i = 0; i < 46; i++) {   // the director's SLEEP(45) began in the first
    Frame();
    pulsed = pulsed || beacon->transform.scale.x > size * 1.2f;
  }
  EXPECT_GT(lift->transform.position.z, bottom) << "the lift is on its way up";
  EXPECT_TRUE(pulsed) << "the beacon swelled";
  Frame();
  ASSERT_EQ(ScenePlayingCount, 1) << "the director starts the fly-down";
  EXPECT_EQ(ScenePlaying[0].kind, SCENE_KIND_CUT);
  EXPECT_EQ(FxLetterbox.on, 1);
  ASSERT_NE(ScenePlaying[0].camera[0], nullptr) << "its track moves the scene camera";
  EXPECT_EQ(CamState.requested, ScenePlaying[0].camera[0]->index) << "and the view follows it";
  const int frames = FramesUntilNoScene(900);
  EXPECT_GT(frames, 5 * 60) << "five seconds of keys";
  EXPECT_EQ(FxLetterbox.on, 0);
  Frames(2);   // the wait ends, then KILL(R)
  EXPECT_EQ(RoutineNamed("MAIN", Made("XD DIRECTOR")), nullptr) << "played once";
  // Up the shaft and back down.
  float highest = lift->transform.position.z;
  for (int i = 0; i < 60 * 30; i++) {
    Frame();
    if (lift->transform.position.z > highest) highest = lift->transform.position.z;
  }
  EXPECT_NEAR(highest, bottom + 50.0f, 0.01f);
  ExpectCleanLog("ROOM01");
}

TEST_F(RoomScriptTest, ThePuzzleRoomsOrbsBreatheAndBobAndItsSceneGlidesRound) {
  LVL_Start("ROOM02");
  ASSERT_NE(LvlCurrent, nullptr);
  Object* orb = Made("ROOM ORB");
  ASSERT_NE(orb, nullptr);
  const float z = orb->transform.position.z;
  Frames(40);
  EXPECT_EQ(TransAnimCount, 4) << "every orb breathes";
  Frames(80);
  EXPECT_NE(orb->transform.position.z, z) << "and bobs";
  ASSERT_EQ(ScenePlayingCount, 1);
  EXPECT_EQ(FxLetterbox.on, 1);
  EXPECT_GT(FramesUntilNoScene(900), 5 * 60);
  EXPECT_EQ(FxLetterbox.on, 0);
  ExpectCleanLog("ROOM02");
}

}  // namespace
