/*
 * Keeps a fixed table of solutions and looks them up by title. All builds the table on its first
 * call and returns the same one after that, so the pointers from Find stay good while the program
 * runs. The first three numbers of a move are the cell the block stands in at that moment, so the
 * moves only work in their order; Step turns the fourth into a change of x and y.
 */
#include "support/solutions.h"

#include "board/block.h"

namespace solutions {

namespace {
constexpr int32_t MX = BLOCK_MOVE_MINUS_X, PX = BLOCK_MOVE_PLUS_X, MY = BLOCK_MOVE_MINUS_Y, PY = BLOCK_MOVE_PLUS_Y;
}  // namespace

const std::vector<Solution>& All() {
  // In "Respray" the moves start at x 4, 3 and 2: each begins in the cell the push before it led
  // to.
  static const std::vector<Solution> all = {
      {"Stack'Em", {{0, 1, 2, PX}, {3, 1, 2, MX}}},
      {"Up We Go", {{0, 0, 0, PX}, {0, 1, 0, PX}, {1, 1, 1, PX}}},
      {"Symmetry", {{2, 0, 0, PY}, {2, 2, 0, MY}, {0, 1, 0, PX}, {4, 1, 0, MX}}},
      {"Mind Your Head", {{0, 1, 0, PX}, {1, 1, 0, PX}}},
      {"Climb the Mountain",
       {{1, 0, 0, PY}, {1, 1, 1, PX}, {0, 1, 0, PX}, {1, 1, 1, PX}, {2, 1, 2, PX}, {2, 1, 1, MY}}},
      {"What a Gem", {{1, 3, 0, PX}, {2, 3, 1, PX}, {1, 2, 0, PX}, {2, 2, 1, PX}}},
      {"Barrels of Fun", {{3, 3, 0, PX}, {4, 3, 0, MY}, {3, 1, 0, PX}, {2, 0, 0, PY}}},
      {"Stacks of Time",
       {{2, 1, 1, PX}, {4, 1, 1, MX}, {3, 1, 1, MX}, {2, 1, 1, MX}, {0, 1, 0, PX}, {1, 1, 0, PX}}},
      {"The Spiral", {{2, 0, 0, PX}, {4, 0, 0, PY}, {0, 4, 0, PX}, {4, 4, 0, MY}, {4, 0, 0, MX}, {0, 0, 0, PY}}},
      {"Mixed Gems",
       {{1, 1, 0, PX}, {2, 1, 0, PY}, {2, 0, 0, PY}, {2, 1, 0, PY}, {2, 2, 1, PY}, {2, 3, 2, PX}, {3, 1, 0, MX},
        {0, 3, 0, PX}, {1, 3, 0, MY}, {0, 1, 0, MY}, {3, 0, 0, MX}}},
      {"First Steps", {{2, 1, 0, MY}}},
      {"Hop Over", {{0, 0, 0, PX}}},
      {"Slide Away", {{0, 0, 0, PX}, {1, 1, 0, PX}}},
      {"Crumbling Bridge", {{0, 1, 1, PX}, {1, 1, 2, PX}, {2, 1, 2, PX}}},
      {"Short Fuse", {{0, 2, 0, MY}, {2, 0, 0, MX}, {1, 1, 0, PX}, {2, 1, 0, PX}, {3, 1, 0, PX}}},
      {"Respray", {{4, 1, 0, MX}, {3, 1, 0, MX}, {2, 1, 0, MX}}},
      {"Clone", {{1, 0, 0, PY}, {1, 1, 0, PY}, {4, 0, 0, MX}, {3, 0, 0, MX}, {2, 0, 0, MX}, {1, 0, 0, MX}}},
      {"Magnetic", {{4, 2, 0, MX}, {3, 2, 0, MX}, {0, 0, 0, PX}, {1, 0, 0, PY}, {1, 1, 1, PY}}},
      {"Black Hole", {{2, 2, 0, PX}, {1, 1, 0, PX}, {4, 0, 0, PY}}},
      {"Teleport", {{0, 1, 0, PX}, {3, 1, 1, PX}, {3, 0, 0, PY}, {1, 1, 1, MX}}, 90},
      {"Absorber", {{3, 1, 0, MX}, {4, 1, 0, MX}, {1, 2, 0, MY}}},
  };
  return all;
}

const Solution* Find(const std::string& title) {
  // The title must match exactly, capitals included.
  for (const Solution& s : All())
    if (title == s.title) return &s;
  return nullptr;
}

std::array<int32_t, 2> Step(int32_t direction) {
  switch (direction) {
    case MX: return {-1, 0};
    case PX: return {1, 0};
    case MY: return {0, -1};
    case PY: return {0, 1};
    // An unknown direction stays in its cell.
    default: return {0, 0};
  }
}

}  // namespace solutions
