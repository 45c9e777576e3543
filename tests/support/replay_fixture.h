// A suite of scripted runs of the real game: each test gets a home of its
// own for the game's data and what the run leaves behind, and reads its
// state files back by name. Without a display the tests are skipped.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/files.h"
#include "support/replay.h"

namespace replay {

class ScriptedRun : public ::testing::Test {
 protected:
  explicit ScriptedRun(const char* folder = "replay") : folder_(folder) {}
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    home = testfiles::MakeTempDir(folder_).string();
    ASSERT_FALSE(home.empty());
  }
  void TearDown() override {
    if (!home.empty()) testfiles::RemoveDir(home);
  }
  std::string File(const std::string& name) const { return home + "/" + name; }
  GameState State(const std::string& name) const {
    GameState state;
    EXPECT_TRUE(state.Read(File(name))) << "no state file " << name;
    return state;
  }
  std::string home;

 private:
  const char* folder_;
};

}  // namespace replay
