// The world's seams: the stand-ins do what the world needs until their
// modules exist.
#include "world/worldhooks.h"

#include <gtest/gtest.h>

#include "support/world.h"

namespace {

class WorldHooksTest : public worldtest::WorldTest {};

}  // namespace
