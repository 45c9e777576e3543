// Trackers: made from a template's object and kept once, refused when full
// or without an object, released densely, and forgotten by a destroyed object.
#include "world/save.h"

#include <gtest/gtest.h>

#include <string>

#include "support/world.h"

namespace {

using worldtest::RegisterChunk;

// The base SetUp runs before the hook is replaced, so every test here starts its level with game
// mode 1 in force.
class SaveTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    WORLD_Hooks.gameMode = [] { return 1; };   // placed as authored, as on the title
  }
};

TEST_F(SaveTest, ATrackerKeepsTheTransformOfTheFirstCall) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(T)\nend\ntemplate XDACTOR\n  id 7\n  position 1 2 3\n"));
  LVL_Start("T");
  Object* actor = OBJ_DynamicList.First();
  Template* t = actor->tmpl;
  Tracker* first = SAVE_Tracker_Get(t);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->templateId, 7);
  EXPECT_EQ(first->position.z, 3.0f);
  // Moving the object after its tracker exists tells a kept tracker from a refreshed one: a second
  // Get that copied the transform again would give 99, not 3.
  actor->transform.position.z = 99;
  Tracker* again = SAVE_Tracker_Get(t);
  EXPECT_EQ(again, first);
  EXPECT_EQ(SaveTrackerCount, 1);
  EXPECT_EQ(again->position.z, 3.0f);

  Object* other = OBJ_New(nullptr, nullptr);
  // Read places an object other than the one the tracker was made from, so the lookup goes by
  // template and not by object.
  EXPECT_TRUE(SAVE_Tracker_Read(other, t));
  EXPECT_EQ(other->transform.position.z, 3.0f);
  EXPECT_EQ(first->object, other);   // the tracker now names the object it placed
  SAVE_Tracker_Release(t);
  EXPECT_EQ(SaveTrackerCount, 0);
  EXPECT_TRUE(t->item.flags & TEMPLATE_KEPT);   // the mark stays
  // The template still carries TEMPLATE_KEPT here, yet Read fails, so the flag alone does not
  // prove that a tracker exists.
  EXPECT_FALSE(SAVE_Tracker_Read(other, t));
}

TEST_F(SaveTest, ATemplateWithoutAnObjectGetsNoTrackerButTheMark) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(T)\nend\ntemplate XDNOBODY\n  area 2\n"));
  LVL_Start("T");
  Template* t = &LvlCurrent->Templates()[0];
  // The mark is set even when Get returns null, so callers have to test the returned pointer and
  // not the flag.
  EXPECT_EQ(SAVE_Tracker_Get(t), nullptr);
  EXPECT_TRUE(t->item.flags & TEMPLATE_KEPT);
  EXPECT_EQ(SaveTrackerCount, 0);
  EXPECT_NE(Log().find("SAVE_Tracker_Get : Couldn't find a object for : XDNOBODY"), std::string::npos);
  EXPECT_EQ(SAVE_Tracker_Get(nullptr), nullptr);
}

TEST_F(SaveTest, TheHundredAndFirstTrackerRunsOut) {
  std::string chunk = "level\n#NAME(MANY)\nend\n";
  // One template more than the table holds, so the template at index SAVE_MAX_TRACKERS is the one
  // refused.
  for (int i = 0; i < SAVE_MAX_TRACKERS + 1; i++) chunk += "template XDACTOR\n";
  ASSERT_TRUE(RegisterChunk(chunk));
  LVL_Start("MANY");
  Template* templates = LvlCurrent->Templates();
  for (int i = 0; i < SAVE_MAX_TRACKERS; i++) ASSERT_NE(SAVE_Tracker_Get(&templates[i]), nullptr) << i;
  EXPECT_EQ(SAVE_Tracker_Get(&templates[SAVE_MAX_TRACKERS]), nullptr);
  EXPECT_NE(Log().find("Ran out of trackers"), std::string::npos);
  // Releasing one from the middle moves the last into its slot.
  const int32_t lastId = SaveTrackers[SAVE_MAX_TRACKERS - 1].templateId;
  // Slots have to stay packed from 0 to SaveTrackerCount - 1, so a tracker pointer or index held
  // across a release may afterwards refer to another template's tracker.
  SAVE_Tracker_Release(&templates[10]);
  EXPECT_EQ(SaveTrackerCount, SAVE_MAX_TRACKERS - 1);
  EXPECT_EQ(SaveTrackers[10].templateId, lastId);
  EXPECT_NE(SAVE_Tracker_Get(&templates[SAVE_MAX_TRACKERS]), nullptr);   // room again
  SAVE_Reset();
  EXPECT_EQ(SaveTrackerCount, 0);
}

TEST_F(SaveTest, ADestroyedObjectIsForgottenByItsTrackerButItsTransformStays) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(T)\nend\ntemplate XDACTOR\n  position 4 5 6\n"));
  LVL_Start("T");
  Object* actor = OBJ_DynamicList.First();
  Tracker* t = SAVE_Tracker_Get(actor->tmpl);
  ASSERT_NE(t, nullptr);
  OBJ_Kill(actor);
  // The kill is followed by OBJ_KILL_WAIT updates before the object is expected to be gone; actor
  // must not be used after this loop.
  for (int i = 0; i < OBJ_KILL_WAIT; i++) OBJ_UpdateAll(false);
  EXPECT_TRUE(OBJ_DynamicList.Empty());
  // The tracker outlives its object: the pointer is cleared so that it cannot dangle, while the
  // slot and the saved position 4 5 6 remain readable.
  EXPECT_EQ(t->object, nullptr);
  EXPECT_EQ(t->position.y, 5.0f);
}

}  // namespace
