// Groups: a chunk's templates made at once around a place, the root and the
// members, the objects it makes and refuses, and the group freed with its
// last object.
#include "world/group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scenery/mascot.h"
#include "support/world.h"

namespace {

using worldtest::Count;
using worldtest::Names;
using worldtest::RegisterChunk;

class GroupTest : public worldtest::WorldTest {};

const char* kMascot = R"(
level
#NAME(MASCOT)
end
template TOBBOHEAD
  position 0 1 2
  direction 0 1 0
  up 0 0 1
  text #NAME(HEAD)
template TOBBOBODY
  position 1 0 0
  text #ROOT
template XBUTTON
  mesh BFM_BUTTON
template DYNAMIC
template UNKNOWN
template area
)";

TEST_F(GroupTest, AGroupIsMadeAroundItsPlaceWithItsRoot) {
  const int32_t button = worldtest::LoadBoxMesh("BFM_BUTTON", 0.5f);
  ASSERT_TRUE(RegisterChunk(kMascot));
  Object* before = OBJ_New(nullptr, nullptr);
  OBJ_Current = before;
  // Turned a quarter about z: forward +y becomes -x.
  Vector up{0, 0, 2};
  Group* g = GROUP_MakeInstance("MASCOT", Vector{10, 20, 30}, Vector{-1, 0, 0}, up, 5);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(OBJ_Current, before);   // put back
  EXPECT_FLOAT_EQ(up.z, 1.0f);      // rewritten to its orthonormal form
  EXPECT_EQ(Count(OBJ_StaticList), 0);   // every group object is dynamic
  EXPECT_EQ(Names(OBJ_DynamicList), (std::vector<std::string>{"?", "TOBBOHEAD", "TOBBOBODY", "XBUTTON", "DYNAMIC"}));
  EXPECT_EQ(g->memberCount, 3);
  ASSERT_NE(g->root, nullptr);
  EXPECT_STREQ(g->root->tmpl->item.name, "TOBBOBODY");
  EXPECT_EQ(g->root->process, &MASCOT_BodyProcess);
  EXPECT_NE(Log().find("GROUP_MakeInstance failed to create an object"), std::string::npos);   // UNKNOWN and area

  Object* head = before->next;
  EXPECT_EQ(head->group, g);
  EXPECT_EQ(head->area, 5);
  EXPECT_EQ(head->templateFlags, 0u);
  EXPECT_EQ(head->renderType, OBJ_RENDER_MESH);   // also without a mesh
  EXPECT_STREQ(head->scriptText, "#NAME(HEAD)\r\n");
  EXPECT_NEAR(head->transform.position.x, 10 - 1, 1e-5);   // (0, 1, 2) turned to (-1, 0, 2), then moved
  EXPECT_NEAR(head->transform.position.y, 20, 1e-5);
  EXPECT_NEAR(head->transform.position.z, 32, 1e-5);
  EXPECT_NEAR(head->transform.direction.x, -1, 1e-5);
  EXPECT_NEAR(head->transform.direction.y, 0, 1e-5);
  EXPECT_NEAR(g->root->transform.position.y, 21, 1e-5);   // (1, 0, 0) turned to (0, 1, 0)
  Object* btn = g->root->next;
  EXPECT_EQ(btn->mesh, button);
  EXPECT_EQ(btn->process, nullptr);
  EXPECT_EQ(btn->puppet, nullptr);   // no bones, no puppet
  EXPECT_EQ(GROUP_MakeInstance("NOBODY", Vector{0, 0, 0}, Vector{0, 1, 0}, up, 1), nullptr);
}

TEST_F(GroupTest, TheGroupIsFreedWithItsLastObject) {
  ASSERT_TRUE(RegisterChunk(kMascot));
  Vector up{0, 0, 1};
  Group* g = GROUP_MakeInstance("MASCOT", Vector{0, 0, 0}, Vector{0, 1, 0}, up, 1);
  ASSERT_NE(g, nullptr);
  Object* head = OBJ_DynamicList.First();
  Object* body = head->next;
  // A member leaves while the root is there: only its link goes.
  OBJ_Current = head;
  OBJ_Destroy();
  EXPECT_EQ(g->memberCount, 2);
  OBJ_Current = body;
  OBJ_Destroy();
  EXPECT_EQ(g->root, nullptr);
  EXPECT_EQ(g->memberCount, 2);
  // The rest go; the last one frees the group.
  OBJ_DestroyAll();
  EXPECT_TRUE(OBJ_DynamicList.Empty());
}

TEST_F(GroupTest, AReplacedRootStaysInTheGroup) {
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(TWOROOTS)
end
template XDFIRST
  text #ROOT
template XDSECOND
  text #root
)"));
  Vector up{0, 0, 1};
  Group* g = GROUP_MakeInstance("TWOROOTS", Vector{0, 0, 0}, Vector{0, 1, 0}, up, 1);
  ASSERT_NE(g, nullptr);
  Object* first = OBJ_DynamicList.First();
  Object* second = first->next;
  EXPECT_EQ(g->root, second);
  ASSERT_EQ(g->memberCount, 1);
  EXPECT_EQ(g->members[0], first);
  // The new root goes first: the group lives on in the old one.
  OBJ_Current = second;
  OBJ_Destroy();
  EXPECT_EQ(first->group, g);
  EXPECT_EQ(g->memberCount, 1);
  OBJ_Current = first;
  OBJ_Destroy();
  EXPECT_TRUE(OBJ_DynamicList.Empty());
}

TEST_F(GroupTest, AnObjectOutsideAnyGroupLeavesNothing) {
  Object* loose = OBJ_New(nullptr, nullptr);
  OBJ_Current = loose;
  GROUP_RemoveObject();
  EXPECT_EQ(loose->group, nullptr);
  OBJ_Current = nullptr;
  GROUP_RemoveObject();
}

TEST_F(GroupTest, NamesAreCutToThirtyOneCharactersAndAGroupNeedsNoRoot) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(ABCDEFGHIJKLMNOPQRSTUVWXYZ01234)\nend\ntemplate XDONE\ntemplate XDTWO\n"));
  Vector up{0, 0, 1};
  Group* g = GROUP_MakeInstance("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", Vector{0, 0, 0}, Vector{0, 1, 0}, up, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->root, nullptr);
  EXPECT_EQ(g->memberCount, 2);
  OBJ_Current = OBJ_DynamicList.First();
  OBJ_Destroy();
  EXPECT_EQ(g->memberCount, 1);   // no root: the group lives on in its other member
  EXPECT_EQ(OBJ_DynamicList.First()->group, g);
}

}  // namespace
