// The world's seams: the stand-ins do what the world needs until their
// modules exist.
#include "world/worldhooks.h"

#include <gtest/gtest.h>

#include "support/world.h"

namespace {

class WorldHooksTest : public worldtest::WorldTest {};

TEST_F(WorldHooksTest, TheRoomStandInPlacesNodesAsPlayDoes) {
  Object* node = OBJ_New(nullptr, nullptr);
  node->transform.position = Vector{10, 0, 25};
  node->transform.scale = Vector{1, 2, 1};
  node->transform.worldValid = true;
  WORLD_Hooks.scaleNode(node);
  EXPECT_FLOAT_EQ(node->transform.position.x, 18.0f);
  EXPECT_FLOAT_EQ(node->transform.position.z, 5.0f);
  EXPECT_FLOAT_EQ(node->transform.scale.y, 3.6f);
  EXPECT_FALSE(node->transform.worldValid);
}

}  // namespace
