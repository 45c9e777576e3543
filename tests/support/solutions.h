// How a player solves every level of the stock packs: the moves in order,
// each a block's cell and the way it is pushed. The catalogue suite plays
// them through the rules, the whole-game runs through the real game.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace solutions {

struct Solution {
  const char* title;
  std::vector<std::array<int32_t, 4>> moves;   // x, y, z, direction (BLOCK_MOVE_*)
  int32_t wait = 0;                            // frames after each move (a teleporter takes a second)
};

const std::vector<Solution>& All();
const Solution* Find(const std::string& title);   // none for a level without one

// The cell a push goes to, one along x and y.
std::array<int32_t, 2> Step(int32_t direction);

}  // namespace solutions
