// The fixture of the suites that play the whole game from a script: a home
// of the test's own for the game's data and the files the script asks for,
// and those files read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/files.h"
#include "support/replay.h"

namespace replay {

class ScriptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    home = testfiles::MakeTempDir("replay").string();
    ASSERT_FALSE(home.empty());
  }
  // ZEMBROLA_KEEP_HOME=1 leaves the home behind to look at its screens.
  void TearDown() override {
    if (home.empty()) return;
    if (std::getenv("ZEMBROLA_KEEP_HOME")) std::printf("home kept: %s\n", home.c_str());
    else testfiles::RemoveDir(home);
  }
  std::string File(const std::string& name) const { return home + "/" + name; }
  GameState State(const std::string& name) const {
    GameState state;
    EXPECT_TRUE(state.Read(File(name))) << "no state file " << name;
    return state;
  }
  std::string home;
};

}  // namespace replay
