// Level chunks: registration with its scale and its refusals, look-up by
// name with turns, the process table, the objects made from templates and
// their order, item look-up, kept transforms, the rule that no pointer
// outlives its object, and the game's own room chunks.
#include "world/lvl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scenery/room.h"
#include "script/scr.h"
#include "script/scrtext.h"
#include "support/content.h"
#include "support/world.h"

namespace {

using worldtest::Count;
using worldtest::Names;
using worldtest::RegisterChunk;

std::vector<std::string> gCalls;

// The base set-up runs before the list is cleared, and the tests below start from its world, with
// no chunk registered: several of them address LvlChunks by fixed slot numbers.
class LvlTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gCalls.clear();
  }
};

/*---- registration ----*/

TEST_F(LvlTest, RegistrationScalesPositionsAndSizesButNotDirections) {
  // One record of each kind goes through a scale of 2. Position 1 2 3 becomes 2 4 6 and size 1 1 2
  // becomes 2 2 4, while the camera's x goes from 4 to 8, the marker's y from 5 to 10 and the
  // link's size from 3 to 6.
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(BIG)
#SCALE(2)
end
template XTHING
  position 1 2 3
  direction 0.6 0.8 0
  size 1 1 2
camera GAME
  position 4 0 0
marker SPOT
  position 0 5 0
link LINK
  size 3 3 3
record PLAIN
  position 7 0 0
path ROUTE
  position 1 1 1
  point 1 2 3
)"));
  ASSERT_EQ(LvlChunkCount, 1);
  const LevelChunk& c = LvlChunks[0];
  const LevelItem& t = c.Templates()[0].item;
  EXPECT_EQ(t.position.x, 2.0f);
  EXPECT_EQ(t.position.z, 6.0f);
  EXPECT_EQ(t.size.z, 4.0f);
  EXPECT_EQ(t.direction.x, 0.6f);   // directions keep their length
  EXPECT_EQ(c.Cameras()[0].item.position.x, 8.0f);
  EXPECT_EQ(c.KindOnes()[0].position.y, 10.0f);
  EXPECT_EQ(c.KindFours()[0].item.size.x, 6.0f);
  EXPECT_EQ(c.Records()[0].item.position.x, 14.0f);
  EXPECT_EQ(c.Paths()[0].item.position.y, 2.0f);
  // A path's point is scaled by itself and is not offset by its path: z is 3 x 2 = 6, where adding
  // the path's own scaled z of 2 would give 8.
  EXPECT_EQ(c.Points(c.Paths()[0])[0].position.z, 6.0f);
}

TEST_F(LvlTest, ScenesAreScaledOnceWithTheChunk) {
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(MOVIE)
#SCALE(3)
end
scene INTRO
  track 0 0
    key 0 1 2 3 0 1 0 0 0 1
)"));
  const LevelChunk& c = LvlChunks[0];
  // Keys are reached from the top down, each accessor taking the record above it. The file's
  // position 1 2 3 must come out as 3 6 9; scaling the scene a second time would give x = 9 and z
  // = 27.
  const SceneKey& key = c.Keys(c.Tracks(c.Scenes()[0])[0])[0];
  EXPECT_EQ(key.position.x, 3.0f);
  EXPECT_EQ(key.position.z, 9.0f);
  EXPECT_EQ(key.direction.y, 1.0f);
}

TEST_F(LvlTest, ABrokenChunkIsRefusedWithALogLineAndTheGameGoesOn) {
  int32_t size = 0;
  uint8_t* block = worldtest::BuildChunk("level\n#NAME(BAD)\nend\n", &size);
  ASSERT_NE(block, nullptr);
  // Only the first byte is spoilt, after a good build, so the refusal comes from the chunk's
  // opening and not from a fault in its records.
  block[0] = 'X';
  EXPECT_FALSE(LVL_Register(block, size, "LVL_BAD"));
  MEM_Free(block, "test chunk");   // refused: still the caller's
  // A refusal takes no slot, so the good chunk registered next is the first in the table.
  EXPECT_EQ(LvlChunkCount, 0);
  EXPECT_NE(Log().find("LVL_Register : LVL_BAD refused (not a level chunk)"), std::string::npos) << Log();
  ASSERT_TRUE(RegisterChunk("level\n#NAME(GOOD)\nend\n"));
  EXPECT_NE(LVL_FindByName("GOOD"), nullptr);
  EXPECT_EQ(LVL_FindByName("BAD"), nullptr);
}

TEST_F(LvlTest, ATwentyFirstChunkIsOutOfLevels) {
  for (int i = 0; i < LVL_MAX_CHUNKS; i++)
    ASSERT_TRUE(RegisterChunk("level\n#NAME(C" + std::to_string(i) + ")\nend\n"));
  // Checked while the table is exactly full: filling the last slot must not log the message, only
  // the registration after it.
  EXPECT_EQ(Log().find("OUT OF LEVELS"), std::string::npos);
  EXPECT_FALSE(RegisterChunk("level\n#NAME(LAST)\nend\n"));
  EXPECT_EQ(LvlChunkCount, LVL_MAX_CHUNKS);
  EXPECT_NE(Log().find("OUT OF LEVELS"), std::string::npos);
  EXPECT_EQ(LVL_FindByName("LAST"), nullptr);
}

/*---- names and turns ----*/

TEST_F(LvlTest, EqualNamesAreTakenInTurnsAndTheStartAlwaysTakesTheSecond) {
  for (int i = 0; i < 3; i++) ASSERT_TRUE(RegisterChunk("level\n#NAME(SAME)\nend\n"));
  ASSERT_TRUE(RegisterChunk("level\n#name(OTHER)\nend\n"));   // the section in any case
  // The turn begins after the first match, so with SAME in slots 0, 1 and 2 the look-ups give 1,
  // 2, then wrap to 0, then 1 again. Callers must expect that a look-up changes what the next one
  // returns.
  EXPECT_EQ(LVL_FindByName("SAME"), &LvlChunks[1]);
  EXPECT_EQ(LVL_FindByName("SAME"), &LvlChunks[2]);
  EXPECT_EQ(LVL_FindByName("SAME"), &LvlChunks[0]);
  EXPECT_EQ(LVL_FindByName("SAME"), &LvlChunks[1]);
  // A name held by one chunk still finds that chunk, although the turn begins past the first
  // match.
  EXPECT_EQ(LVL_FindByName("OTHER"), &LvlChunks[3]);
  EXPECT_EQ(LVL_FindByName("same"), nullptr);   // the name itself is exact
  EXPECT_EQ(LVL_FindByName("SAM"), nullptr);
  // The last look-up of SAME gave slot 1, so without the reset the next would give slot 2.
  LVL_Reset();
  EXPECT_EQ(LVL_FindByName("SAME"), &LvlChunks[1]);   // after a reset, the second again
  // The start's level clear resets the turns after its own look-up: from a
  // reset on, every start takes the second.
  LVL_Reset();
  // If a start left the turn where its look-up put it, these three starts would run slots 1, 2 and
  // 0.
  for (int i = 0; i < 3; i++) {
    LVL_Start("SAME");
    EXPECT_EQ(LvlCurrent, &LvlChunks[1]);
  }
  LVL_Start("NOBODY");   // no such chunk: nothing changes
  EXPECT_EQ(LvlCurrent, &LvlChunks[1]);
}

/*---- the process table ----*/

TEST_F(LvlTest, ProcessLookupTakesTheFirstWordExactly) {
  struct Case {
    const char* name;
    const char* row;   // none: not found
  };
  // The word ends at the space and must equal a row's whole name. ROOM, ROOM2 and ROOMBLOCK are
  // separate rows with a shared beginning, while ROOMS and WATERFALL fail although ROOM and WATER
  // exist. A leading space or bracket is not skipped, and case counts.
  const Case cases[] = {
      {"ROOM2 lift", "ROOM2"}, {"ROOM2", "ROOM2"},     {"ROOM", "ROOM"},          {"ROOMBLOCK x", "ROOMBLOCK"},
      {"ROOMS", nullptr},      {"room2", nullptr},     {"ATTACHMENT", "ATTACHMENT"}, {"CLOTH", "CLOTH"},
      {"DYNAMIC", "DYNAMIC"},  {"TOBBOEAR left", "TOBBOEAR"}, {"TOBBODETAIL", "TOBBODETAIL"},
      {"TITLEBLOCK", "TITLEBLOCK"}, {"WATER", "WATER"}, {"WATERFALL", nullptr},  {"AREA", nullptr},
      {"9X", nullptr},         {"", nullptr},          {"[ROOM", nullptr},        {" ROOM", nullptr},
  };
  for (const Case& c : cases) {
    const LvlProcessRow* row = LVL_FindProcessByName(c.name);
    if (!c.row) {
      EXPECT_EQ(row, nullptr) << c.name;
    } else {
      ASSERT_NE(row, nullptr) << c.name;
      EXPECT_STREQ(row->name, c.row) << c.name;
    }
  }
  // DYNAMIC is found and runs nothing; the room's nodes run the room's processes.
  EXPECT_EQ(LVL_RowProcess(LVL_FindProcessByName("DYNAMIC")), nullptr);
  EXPECT_EQ(LVL_RowProcess(LVL_FindProcessByName("TOBBODETAIL")), &OBJ_IdleProcess);
  EXPECT_EQ(LVL_RowProcess(LVL_FindProcessByName("ROOM2")), &ROOM_Room2Process);
  // A null row gives the same null process as DYNAMIC does, so a caller that must tell "not found"
  // from "runs nothing" has to look at the row itself.
  EXPECT_EQ(LVL_RowProcess(nullptr), nullptr);
}

/*---- making objects ----*/

const char* kRoom = R"(
level
#NAME(ROOMTEST)
end
template XDMOVER
  position 1 0 0
template XSTATIC
  position 10 0 0
  size 2 2 2
  colour 10 20 30 40
  flags wall floor
  mesh BFM_T
  text #NAME(STATIC)
template DYNAMIC
template ROOM2 lift
  mesh BFM_MISSING
template room
template 9X
template FOO
template AREA
template XHIDDEN
  area 2
template XDLATE
  position 0 0 5
)";

TEST_F(LvlTest, TemplatesBecomeObjectsByTheirNamesInTheirOrder) {
  // The mesh has to be loaded before the level starts, because that is when a template's mesh name
  // is turned into a row number. BFM_MISSING in the same chunk shows the result for a name with no
  // row.
  const int32_t mesh = worldtest::LoadBoxMesh("BFM_T", 1.0f);
  ASSERT_NE(mesh, 0);
  ASSERT_TRUE(RegisterChunk(kRoom));
  LVL_Start("ROOMTEST");
  ASSERT_NE(LvlCurrent, nullptr);

  EXPECT_EQ(Names(OBJ_StaticList), (std::vector<std::string>{"XSTATIC"}));
  // XD names and names found in the process table go to the dynamic list, a plain X name to the
  // static one, both in template order. The lower-case room, 9X, FOO and AREA make nothing, and
  // XHIDDEN is left out because it belongs to area 2.
  EXPECT_EQ(Names(OBJ_DynamicList), (std::vector<std::string>{"XDMOVER", "DYNAMIC", "ROOM2 lift", "XDLATE"}));
  Object* mover = OBJ_DynamicList.First();
  Object* dynamic = mover->next;
  Object* lift = dynamic->next;
  EXPECT_EQ(mover->process, nullptr);
  EXPECT_EQ(dynamic->process, nullptr);
  EXPECT_EQ(lift->process, &ROOM_Room2Process);

  Object* stat = OBJ_StaticList.First();
  const Template* t = stat->tmpl;
  ASSERT_NE(t, nullptr);
  // The template has no area line, so 1 is what an item gets by default.
  EXPECT_EQ(stat->area, 1);
  EXPECT_EQ(stat->templateFlags, ITEM_FLAG_WALL | ITEM_FLAG_FLOOR);
  EXPECT_EQ(stat->colour.r, 10);
  EXPECT_EQ(stat->colour.a, 40);
  EXPECT_STREQ(stat->scriptText, "#NAME(STATIC)\r\n");
  // The room places its nodes: 1.8 times larger and 40 lower.
  EXPECT_FLOAT_EQ(stat->transform.position.x, 18.0f);
  // The file's z is 0, which leaves only the drop: 0 x 1.8 - 40 = -40. The size takes the factor
  // but no offset, 2 x 1.8 = 3.6.
  EXPECT_FLOAT_EQ(stat->transform.position.z, -40.0f);
  EXPECT_FLOAT_EQ(stat->transform.scale.x, 3.6f);
  EXPECT_EQ(stat->renderType, OBJ_RENDER_MESH);
  EXPECT_EQ(stat->mesh, mesh);
  EXPECT_EQ(lift->renderType, OBJ_RENDER_MESH);   // a mesh name that is not loaded draws nothing
  EXPECT_EQ(lift->mesh, 0);
  // No mesh line at all means no render type, unlike the lift, which named a mesh and so keeps the
  // mesh type with row 0.
  EXPECT_EQ(mover->renderType, OBJ_RENDER_NONE);
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) EXPECT_EQ(o->state, OBJ_STATE_NEW);
}

TEST_F(LvlTest, EachObjectIsPlacedThenGivenItsMeshEventsAndRoutines) {
  worldtest::LoadBoxMesh("BFM_T", 1.0f);
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(ORDER)
end
template XONE
  mesh BFM_T
  text
#EVENT PING
{
}
#ROUTINE SETUP
{
SLEEP(10)
}
#ROUTINE MAIN
{
SLEEP(10)
}
end
template XDTWO
  text
#EVENT PONG
{
}
#ROUTINE SETUP
{
SLEEP(10)
}
#ROUTINE MAIN
{
SLEEP(10)
}
end
)"));
  Template* two = &LvlChunks[0].Templates()[1];
  two->item.flags |= TEMPLATE_NO_MAIN;   // would be kept: the start's level clear drops the mark
  LVL_Start("ORDER");
  Object* one = OBJ_StaticList.First();
  Object* dtwo = OBJ_DynamicList.First();
  // Both placed in the room's space: 1.8 times larger, 40 lower.
  EXPECT_FLOAT_EQ(one->transform.position.z, -40.0f);
  EXPECT_FLOAT_EQ(dtwo->transform.position.z, -40.0f);
  // Events are registered in template order across both lists: the static object's first, then the
  // dynamic one's.
  ASSERT_EQ(SCR_EventCount, 2);
  EXPECT_EQ(SCR_Events[0].owner, one);
  EXPECT_STREQ(SCR_Events[1].name, "PONG");
  EXPECT_EQ(SCR_Events[1].owner, dtwo);
  // SETUP, then MAIN, object by object: the routines' records in start order.
  const std::pair<const char*, Object*> started[] = {{"SETUP", one}, {"MAIN", one}, {"SETUP", dtwo}, {"MAIN", dtwo}};
  // Routine records are filled from entry 1, hence i + 1. Entries 1 to 4 are taken here, which
  // makes 5 the next one for the object made below.
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(SCR_Routines[i + 1].inUse, 1) << i;
    EXPECT_STREQ(SCR_Routines[i + 1].name, started[i].first) << i;
    EXPECT_EQ(SCR_Routines[i + 1].owner, started[i].second) << i;
  }
  two->item.flags |= TEMPLATE_NO_MAIN;
  Template* it = nullptr;
  // The null iterator starts the walk at the first template, and the name is compared without
  // regard to case.
  ASSERT_TRUE(LVL_NextTemplate(&it, "xdtwo", nullptr));
  Object* again = LVL_NewTemplateObject(it, false);
  // The template must be attached before the scripts start: the no-MAIN mark is read from it, and
  // an object without a template starts both SETUP and MAIN.
  again->tmpl = it;
  again->scriptText = LVL_ItemText(&it->item);
  OBJ_StartScripts(again);
  EXPECT_STREQ(SCR_Routines[5].name, "SETUP");
  EXPECT_EQ(SCR_Routines[5].owner, again);
  EXPECT_EQ(SCR_Routines[6].inUse, 0) << "no MAIN for a marked template";
}

TEST_F(LvlTest, KilledAndPermanentTemplatesAreNotMadeAgainUntilTheLevelEnds) {
  ASSERT_TRUE(RegisterChunk(kRoom));
  LVL_Start("ROOMTEST");
  const int before = Count(OBJ_DynamicList) + Count(OBJ_StaticList);
  Template* templates = LvlCurrent->Templates();
  templates[0].item.flags |= TEMPLATE_KILLED;      // XDMOVER
  templates[1].item.flags |= TEMPLATE_PERMANENT;   // XSTATIC
  LVL_Instantiate(false);   // every area's templates, but not the marked ones
  // The first start made 5 objects. The second round adds those 5 less the 2 marked ones, plus
  // XHIDDEN, which makes 5 + 4 = 9.
  EXPECT_EQ(Count(OBJ_DynamicList) + Count(OBJ_StaticList), 2 * before - 2 + 1);   // XHIDDEN of area 2 too
  LVL_Reset();
  EXPECT_EQ(templates[0].item.flags & TEMPLATE_MARKS, 0u);
  EXPECT_EQ(templates[1].item.flags & TEMPLATE_MARKS, 0u);
}

TEST_F(LvlTest, TheLevelEndClearsTheMarksOfEveryChunk) {
  ASSERT_TRUE(RegisterChunk(kRoom));
  ASSERT_TRUE(RegisterChunk("level\n#NAME(GROUPED)\nend\ntemplate TOBBOHEAD\n  flags 0x81\n"));
  LVL_Start("ROOMTEST");
  Template& head = LvlChunks[1].Templates()[0];
  // GROUPED is registered but was not started, so its marks can go only if the reset visits chunks
  // other than the current one.
  head.item.flags |= TEMPLATE_NO_MAIN | TEMPLATE_KILLED;
  LVL_Reset();
  EXPECT_EQ(head.item.flags, 0x81u);   // the file's bits stay
}

/*---- templates and items ----*/

TEST_F(LvlTest, NextTemplateWalksToTheEndRecordWithAnOptionalName) {
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(WALK)
end
template AREA
template XONE
template area
template XTWO
)"));
  Template* it = nullptr;
  EXPECT_FALSE(LVL_NextTemplate(&it, nullptr, nullptr));   // no current chunk
  LVL_Start("WALK");
  std::vector<std::string> all, areas;
  while (LVL_NextTemplate(&it, nullptr, nullptr)) all.push_back(it->item.name);
  // The finished walk leaves the iterator null, which is also the starting value, so the same
  // variable serves the next walk.
  EXPECT_EQ(it, nullptr);
  while (LVL_NextTemplate(&it, "Area", nullptr)) areas.push_back(it->item.name);
  EXPECT_EQ(all, (std::vector<std::string>{"AREA", "XONE", "area", "XTWO"}));
  EXPECT_EQ(areas, (std::vector<std::string>{"AREA", "area"}));
  // A record with area -1 ends the array wherever it stands.
  LvlCurrent->Templates()[2].item.area = -1;
  all.clear();
  while (LVL_NextTemplate(&it, nullptr, nullptr)) all.push_back(it->item.name);
  // The walk stops at the -1 record instead of skipping it: XTWO behind it is lost as well.
  EXPECT_EQ(all, (std::vector<std::string>{"AREA", "XONE"}));
  // An iterator from somewhere else ends the walk.
  Template stray{};
  // The iterator must point into the current chunk's templates. A foreign one is set to null and
  // refused, so a loop on it ends.
  it = &stray;
  EXPECT_FALSE(LVL_NextTemplate(&it, nullptr, nullptr));
  EXPECT_EQ(it, nullptr);
}

TEST_F(LvlTest, ItemsAreFoundThroughTheBoundedIndex) {
  // The index has eight entries, ids 0 to 7. Ids 3, 0 and 1 are given in the text; SPOT and LINK
  // have none and take the free ones in order, 2 and 4.
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(ITEMS)
end
index 8
template XONE
  id 3
camera GAME
  id 0
path ROUTE
  id 1
marker SPOT
link LINK
)"));
  // The odd starting value shows that a failed look-up writes -1 instead of leaving the caller's
  // variable alone.
  int32_t kind = 99;
  EXPECT_EQ(LVL_GetItem(0, &kind), nullptr);   // no current chunk
  EXPECT_EQ(kind, -1);
  LVL_Start("ITEMS");
  struct Case {
    int32_t id;
    const char* name;   // none: no item
    int32_t kind;
  };
  const Case cases[] = {
      {0, "GAME", ITEM_KIND_CAMERA}, {1, "ROUTE", ITEM_KIND_PATH}, {2, "SPOT", ITEM_KIND_ONE},
      {3, "XONE", ITEM_KIND_TEMPLATE}, {4, "LINK", ITEM_KIND_FOUR},
      {5, nullptr, ITEM_KIND_TEMPLATE},   // an id nothing took: none, its kind still told
      {8, nullptr, -1}, {-1, nullptr, -1}, {1 << 20, nullptr, -1},
  };
  for (const Case& c : cases) {
    // The kind alone does not prove that there is an item: id 5 is inside the index and reports a
    // kind, yet gives null. Callers must test the pointer.
    LevelItem* item = LVL_GetItem(c.id, &kind);
    EXPECT_EQ(kind, c.kind) << c.id;
    if (c.name) {
      ASSERT_NE(item, nullptr) << c.id;
      EXPECT_STREQ(item->name, c.name);
    } else {
      EXPECT_EQ(item, nullptr) << c.id;
    }
  }
  EXPECT_NE(LVL_GetItem(3, nullptr), nullptr);
  // An index entry of a kind no table knows.
  ItemIndexEntry odd{9, 0};
  // The header word is the index's byte offset in the block, and an entry takes 4 bytes, so entry
  // 6, which no item uses, lies 24 bytes further on.
  const uint32_t at = (uint32_t)LvlCurrent->Word(CHUNK_AT_INDEX);
  std::memcpy(LvlCurrent->Block() + at + 6 * 4, &odd, 4);
  EXPECT_EQ(LVL_GetItem(6, &kind), nullptr);
  EXPECT_EQ(kind, -1);
}

TEST_F(LvlTest, ItemTextsAreFoundThroughTheirChunk) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(A)\nend\ntemplate XA\n  text #HELLO\n"));
  ASSERT_TRUE(RegisterChunk("level\n#NAME(B)\nend\ncamera GAME\n  text #USEUP\n"));
  // The owning chunk is found from the record's address, with no level started, so texts can be
  // read from chunks other than the current one. An item outside all chunks gives null.
  EXPECT_EQ(LVL_ChunkOf(&LvlChunks[1].Cameras()[0]), &LvlChunks[1]);
  EXPECT_STREQ(LVL_ItemText(&LvlChunks[0].Templates()[0].item), "#HELLO\r\n");
  EXPECT_STREQ(LVL_ItemText(&LvlChunks[1].Cameras()[0].item), "#USEUP\r\n");
  LevelItem stray{};
  EXPECT_EQ(LVL_ChunkOf(&stray), nullptr);
  EXPECT_EQ(LVL_ItemText(&stray), nullptr);
  EXPECT_EQ(LVL_ItemText(nullptr), nullptr);
}

TEST_F(LvlTest, TheRunTimeWordsOfLinksAreClearedAtLevelStartAndEnd) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(LINKS)\nend\nlink ONE\nlink TWO\n"));
  LVL_Start("LINKS");
  KindFourItem* links = LvlCurrent->KindFours();
  links[0].link1 = 5;
  links[1].link2 = 7;
  links[1].unused1 = 9;
  OBJ_ResetItemLinks();
  EXPECT_EQ(links[0].link1, 0);
  EXPECT_EQ(links[1].link2, 0);
  // Only the two link words are run-time state; the reset leaves the record's other words as they
  // were.
  EXPECT_EQ(links[1].unused1, 9);
  links[0].link2 = 3;
  OBJ_ResetItemLinksAtEnd();
  EXPECT_EQ(links[0].link2, 0);
}

/*---- kept transforms and dying objects ----*/

TEST_F(LvlTest, AMadeAgainObjectResumesFromItsTrackerWithoutBeingPlacedTwice) {
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(TRACK)
end
template XDACTOR
  position 1 2 3
  size 2 2 2
)"));
  LVL_Start("TRACK");
  Object* actor = OBJ_DynamicList.First();
  Template* t = actor->tmpl;
  Tracker* tracker = SAVE_Tracker_Get(t);
  ASSERT_NE(tracker, nullptr);
  EXPECT_TRUE(t->item.flags & TEMPLATE_KEPT);
  EXPECT_EQ(tracker->object, actor);
  // A scene moves the tracked object and its tracker.
  tracker->position = Vector{50, 60, 70};
  // OBJ_Destroy takes no argument and works on the current object, so the actor has to be made
  // current first.
  OBJ_Current = actor;
  OBJ_Destroy();
  EXPECT_EQ(tracker->object, nullptr);   // no tracker names a freed object

  LVL_Instantiate(false);
  Object* again = OBJ_DynamicList.First();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(tracker->object, again);
  // The tracker's position is already in the room's space. Placing it again would turn x into 50 x
  // 1.8 = 90 and z into 70 x 1.8 - 40 = 86.
  EXPECT_EQ(again->transform.position.x, 50.0f);   // in the room's space already
  EXPECT_EQ(again->transform.position.z, 70.0f);
  EXPECT_FLOAT_EQ(again->transform.scale.x, 3.6f);   // the size is still the room's
}

TEST_F(LvlTest, TheLevelClearLeavesNoPointerToADestroyedObject) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(ONE)\nend\ntemplate XDACTOR\n"));
  ASSERT_TRUE(RegisterChunk("level\n#NAME(TWO)\nend\n"));
  LVL_Start("ONE");
  Object* actor = OBJ_DynamicList.First();
  Tracker* tracker = SAVE_Tracker_Get(actor->tmpl);
  ASSERT_NE(tracker, nullptr);
  // Made after the level's own objects, the player is both OBJ_Player and OBJ_Newest, so the next
  // start has two globals and a tracker to clear.
  Object* player = OBJ_NewPlayer();
  ASSERT_EQ(OBJ_Player, player);
  ASSERT_EQ(OBJ_Newest, player);
  // The second chunk has no templates, so anything left in the dynamic list afterwards would be a
  // survivor of the first level.
  LVL_Start("TWO");
  EXPECT_EQ(tracker->object, nullptr);
  EXPECT_EQ(OBJ_Player, nullptr);
  EXPECT_EQ(OBJ_Newest, nullptr);
  EXPECT_TRUE(OBJ_DynamicList.Empty());
}

/*---- the game's own chunks ----*/

namespace fs = std::filesystem;

TEST_F(LvlTest, TheRoomAndMascotChunksOfTheContentRegisterAndNameExistingMeshes) {
  std::set<std::string> meshes;
  for (const ManifestLine& line : testcontent::ManifestLines())
    if (line.cid.rfind("BFM_", 0) == 0) meshes.insert(line.cid);
  const fs::path folder = fs::path(ZEMBROLA_BINARY_DIR) / "content" / "gen" / "chunks";
  for (const char* file : {"room01.lvl", "room02.lvl", "tobbo.lvl"}) {
    const std::string bytes = testfiles::ReadFile(folder / file);
    ASSERT_FALSE(bytes.empty()) << file;
    uint8_t* block = (uint8_t*)MEM_Alloc(bytes.size() + 1, "test chunk");
    std::memcpy(block, bytes.data(), bytes.size());
    // An accepted block is not freed here; only a refused one stays with the caller.
    ASSERT_TRUE(LVL_Register(block, (int32_t)bytes.size(), file)) << file << "\n" << Log();
  }
  for (const char* room : {"ROOM01", "ROOM02"}) {
    LevelChunk* c = LVL_FindByName(room);
    ASSERT_NE(c, nullptr) << room;
    ASSERT_GT(c->CameraCount(), 0) << room;
    EXPECT_TRUE(SCR_SameName(c->Cameras()[0].item.name, "GAME")) << room << ": camera item 1 is the play camera";
    int made = 0;
    for (int32_t i = 0; i < c->TemplateCount(); i++) {
      const Template& t = c->Templates()[i];
      if (t.mesh[0]) {
        EXPECT_TRUE(meshes.count(t.mesh)) << room << " " << t.item.name << " names " << t.mesh;
      }
      EXPECT_NE(t.item.name[0], 'A') << room << ": the room chunks keep away from areas";
      // Each template adds 1 when the process table knows its name or when the name begins with X.
      // The sum equals the template count only if none is passed over at level start.
      made += LVL_FindProcess(&t) != nullptr || t.item.name[0] == 'X';
    }
    EXPECT_EQ(made, c->TemplateCount()) << room << ": every template makes an object";
    int lifts = 0;
    for (int32_t i = 0; i < c->TemplateCount(); i++) lifts += std::string(c->Templates()[i].mesh) == "BFM_SURROUND02";
    EXPECT_EQ(lifts, 2) << room << ": two storeys of the lift give its length";
  }
  LevelChunk* tobbo = LVL_FindByName("TOBBO");
  ASSERT_NE(tobbo, nullptr);
  const std::set<std::string> words = {"TOBBOBODY", "TOBBOHEAD", "TOBBOEYES", "TOBBOKEY", "TOBBOEAR", "TOBBODETAIL"};
  int roots = 0;
  for (int32_t i = 0; i < tobbo->TemplateCount(); i++) {
    const Template& t = tobbo->Templates()[i];
    const std::string name = t.item.name;
    // The part's word is the text before the first space; with no space, find gives npos and
    // substr returns the whole name.
    EXPECT_TRUE(words.count(name.substr(0, name.find(' ')))) << name;
    EXPECT_TRUE(meshes.count(t.mesh)) << name << " names " << t.mesh;
    // Each part whose text has a ROOT section adds 1, and exactly one of them must be the root.
    roots += SCR_HasSection(tobbo->ItemText(t.item), "ROOT");
  }
  EXPECT_EQ(roots, 1);
}

}  // namespace
